// Random media at full size, one measurement per process so that the peak resident set is that
// of the measured command alone. bench/speed_compare.py runs it beside the NumPy/SciPy version
// (bench/random_media_numpy.py) and dd.
//
//   bench_random_media synth N [field.f32]  Von Karman synthesis on N^3 cells (a = 5 cells,
//                                           h = 0.5, unit steps, no rotation); optionally writes
//                                           the field, x fastest, for a comparison
//   bench_random_media export N model.fd    the same synthesis, then the five-component FD model
//                                           written and committed (fsync) like the command does
//   bench_random_media cancel N             the synthesis the window runs for a standard size,
//                                           once to the end and then with Cancel clicked at five
//                                           times spread over it: the longest time between two
//                                           Cancel polls, and from a click to the return
//   bench_random_media planes KIND NX NY NZ the noise generator alone (counter or congruential)
//                                           over NX x NY x NZ cells: a 64-bit hash of every Z
//                                           plane and how many planes repeat an earlier one
//
// Prints one JSON object: seconds of each step, peak resident set (MiB), bytes and MB/s written.
// The scratch and report files go to the current directory.

#include "numeric/Allocation.h"
#include "platform/BinaryFile.h"
#include "platform/ScriptedUi.h"
#include "platform/Services.h"
#include "platform/Progress.h"
#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/RandomFDModel.h"
#include "random_media/RandomField.h"
#include "random_media/Utility.h"
#include "volume/Data3D.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Progress texts go nowhere; Cancel is the installed Ui's, so that its polls can be timed.
class UiPolls : public platform::Progress {
public:
    bool CancelRequested() override { return platform::GetUi().CancelRequested(); }
};

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double PeakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

int Threads()
{
#ifdef _OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_random_media synth N [field.f32] | export N model.fd | "
                         "cancel N | "
                         "planes counter|congruential NX NY NZ\n");
    return 2;
}

// FNV-1a over the plane's bytes, 8 at a time.
std::uint64_t Hash(const std::vector<float>& plane)
{
    std::uint64_t h = 1469598103934665603ull;
    const std::size_t words = plane.size() / 2;
    const auto* w = reinterpret_cast<const std::uint64_t*>(plane.data());
    for (std::size_t k = 0; k < words; ++k)
        h = (h ^ w[k]) * 1099511628211ull;
    return h;
}

// The generator alone: every plane's hash, the planes that repeat an earlier one.
int NoisePlanes(int argc, char** argv)
{
    if (argc < 6)
        return Usage();
    const std::string kind = argv[2];
    const int nx = std::atoi(argv[3]), ny = std::atoi(argv[4]), nz = std::atoi(argv[5]);
    const NoiseChoice noise{kind == "counter" ? NoiseKind::Counter : NoiseKind::Congruential, 10,
                            0};
    const std::size_t plane = static_cast<std::size_t>(nx) * ny;
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(nz));
    const double t0 = Now();
#pragma omp parallel
    {
        std::vector<float> values(plane);
#pragma omp for schedule(dynamic, 1)
        for (int z = 0; z < nz; ++z) {
            FillNoiseRows(noise, static_cast<std::uint64_t>(z) * plane, nx,
                          static_cast<std::size_t>(ny), values.data(),
                          static_cast<std::size_t>(nx));
            hashes[static_cast<std::size_t>(z)] = Hash(values);
        }
    }
    const double t1 = Now();
    std::unordered_map<std::uint64_t, int> first;
    int repeats = 0, firstRepeat = -1, of = -1;
    for (int z = 0; z < nz; ++z) {
        auto [at, fresh] = first.emplace(hashes[static_cast<std::size_t>(z)], z);
        if (!fresh) {
            if (repeats++ == 0)
                firstRepeat = z, of = at->second;
        }
    }
    std::printf("{\"kind\": \"%s\", \"cells\": %.0f, \"planes\": %d, \"repeated_planes\": %d, "
                "\"first_repeat\": %d, \"repeats_plane\": %d, \"seconds\": %.2f}\n",
                kind.c_str(), static_cast<double>(plane) * nz, nz, repeats, firstRepeat, of,
                t1 - t0);
    return 0;
}

// A Ui whose Cancel button is clicked at clickAt (seconds of Now()); every poll is timed.
class ClockUi : public platform::ScriptedUi {
public:
    double clickAt = 1e300;
    std::vector<double> polls;
    bool CancelRequested() override
    {
        polls.push_back(Now());
        return polls.back() >= clickAt;
    }
};

int CancelTimes(int n, const RandomModelSettings& s, CData3DEx& volume, platform::Progress& surface)
{
    ClockUi ui;
    platform::ScopedServices services(platform::Services{nullptr, &ui, nullptr, nullptr, nullptr});
    auto run = [&] {
        return VonKarmanNoise3D(s.correlationType, n, n, n, volume.Values, 1, 1, 1, s.ax, s.ay,
                                s.az, s.e, s.h, s.angle, s.randomNoise, surface);
    };
    const double t0 = Now();
    if (!run())
        return 1;
    const double t1 = Now();
    double gap = 0, last = t0;
    for (double p : ui.polls) {
        if (std::getenv("KALDER_BENCH_GAPS"))
            std::fprintf(stderr, "poll at %.3f s, %.3f s after the one before\n", p - t0, p - last);
        gap = std::max(gap, p - last), last = p;
    }
    gap = std::max(gap, t1 - last);
    const std::size_t polls = ui.polls.size();
    double latency = 0;
    for (int k = 1; k <= 5; ++k) {
        ui.polls.clear();
        const double start = Now();
        ui.clickAt = start + (t1 - t0) * k / 6.0;
        run();
        latency = std::max(latency, Now() - ui.clickAt);
    }
    std::printf("{\"n\": %d, \"threads\": %d, \"synthesis_s\": %.3f, \"polls\": %zu, "
                "\"longest_gap_s\": %.3f, \"longest_click_to_return_s\": %.3f}\n",
                n, Threads(), t1 - t0, polls, gap, latency);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "planes")
        return NoisePlanes(argc, argv);
    const int n = std::atoi(argv[2]);
    if ((mode != "synth" && mode != "export" && mode != "cancel") || n < 8 ||
        (mode == "export" && argc < 4))
        return Usage();

    platform::ScriptedUi ui;
    platform::ScopedServices services(platform::Services{nullptr, &ui, nullptr, nullptr, nullptr});
    UiPolls surface;

    RandomModelSettings s;
    s.correlationType = CorrelationVonKarman;
    s.ax = s.ay = s.az = 5;
    s.h = 0.5f;
    s.e = 0.05f;
    s.angle = 0;
    s.randomNoise = 0;

    CData3DEx volume;
    volume.NX = volume.NY = volume.NZ = n;
    volume.StepX = volume.StepY = volume.StepZ = 1;
    volume.Allocate(n, n, n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                volume.Values[z][y][x] = 0.0f;

    if (mode == "cancel")
        return CancelTimes(n, s, volume, surface);
    const double t0 = Now();
    const int made = VonKarmanNoise3D(s.correlationType, n, n, n, volume.Values, 1, 1, 1, s.ax,
                                      s.ay, s.az, s.e, s.h, s.angle, s.randomNoise, surface);
    const double t1 = Now();
    if (!made) {
        std::fprintf(stderr, "synthesis failed\n");
        return 1;
    }

    if (mode == "synth") {
        if (argc > 3) {
            std::FILE* f = std::fopen(argv[3], "wb");
            for (int z = 0; f && z < n; ++z)
                for (int y = 0; y < n; ++y)
                    std::fwrite(volume.Values[z][y], sizeof(float), static_cast<std::size_t>(n), f);
            if (f)
                std::fclose(f);
        }
        std::printf("{\"n\": %d, \"threads\": %d, \"synthesis_s\": %.4f, \"peak_rss_mib\": %.1f}\n",
                    n, Threads(), t1 - t0, PeakRssMiB());
        return 0;
    }

    std::string error;
    auto file = platform::AtomicFile::Create(argv[3], &error);
    if (!file) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    file->WriteBehind(); // as the window's FD3D command writes its model
    platform::TextFile report;
    report.Create("VonKarmanModel3D.txt");
    CUtility utility;
    const double t2 = Now();
    const bool written = ExportRandomFDModel(volume, s, *file, report, utility);
    const double t3 = Now();
    const bool committed = written && file->Commit(&error);
    const double t4 = Now();
    if (!committed) {
        std::fprintf(stderr, "export failed: %s\n", error.c_str());
        return 1;
    }
    const double bytes = 28.0 + 5.0 * 4.0 * n * static_cast<double>(n) * n;
    std::printf("{\"n\": %d, \"threads\": %d, \"synthesis_s\": %.4f, \"export_write_s\": %.4f, "
                "\"export_commit_s\": %.4f, \"export_s\": %.4f, \"bytes\": %.0f, "
                "\"export_mb_s\": %.1f, \"peak_rss_mib\": %.1f}\n",
                n, Threads(), t1 - t0, t3 - t2, t4 - t3, t4 - t2, bytes, bytes / 1e6 / (t4 - t2),
                PeakRssMiB());
    return 0;
}
