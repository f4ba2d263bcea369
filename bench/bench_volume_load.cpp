// Loading a 512 x 512 x 512 volume file (512 MiB of values) from the page cache, against `cat`
// copying the same file to /dev/null in the same run. Prints the ratio of the best times.
#include "platform/BinaryFile.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int N = 512; // cells per side

std::string path;
double bestFresh = std::numeric_limits<double>::infinity(); // seconds
double bestReload = std::numeric_limits<double>::infinity();
double bestCat = std::numeric_limits<double>::infinity();
std::vector<double> freshTimes; // every fresh load, for the median

double Median(std::vector<double> t)
{
    if (t.empty())
        return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void CatToDevNull()
{
    std::string command = "cat '" + path + "' > /dev/null";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cat failed\n");
}

void WriteTestFile()
{
    CData3DEx v;
    v.AllocateCube(N);
    for (int z = 0; z < N; ++z)
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                v.Values[z][y][x] = static_cast<float>(x + y + z);
    if (!SaveVolumeFile(v, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    CatToDevNull(); // into the page cache
}

void Load(benchmark::State& state, CData3DEx& v, double& best)
{
    auto t0 = std::chrono::steady_clock::now();
    std::int64_t bytes = v.ReadVolumeFile(path, 1);
    best = std::min(best, Seconds(t0));
    if (&best == &bestFresh)
        freshTimes.push_back(Seconds(t0));
    if (bytes != std::int64_t{4} * N * N * N)
        state.SkipWithError("short read");
}

// The first load of a run: a fresh volume, whose new allocation is faulted in page by page.
void BM_ReadVolumeFile_Fresh(benchmark::State& state)
{
    for (auto _ : state) {
        CData3DEx v;
        Load(state, v, bestFresh);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{4} * N * N * N);
}

// Later loads of the same size into theVolume: the allocation is reused.
void BM_ReadVolumeFile_Reload(benchmark::State& state)
{
    CData3DEx v;
    v.ReadVolumeFile(path, 1);
    for (auto _ : state)
        Load(state, v, bestReload);
    state.SetBytesProcessed(state.iterations() * std::int64_t{4} * N * N * N);
}

void BM_CatToDevNull(benchmark::State& state)
{
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CatToDevNull();
        bestCat = std::min(bestCat, Seconds(t0));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{4} * N * N * N);
}

// The copies of the window's Undo machinery at 512^3: the undo copy (a fresh volume filled from
// the current one, as before the median filter), the exchange Undo and Redo make, and the
// put-back of Cancel into the existing volume.
double bestUndoCopy = std::numeric_limits<double>::infinity();
double bestSwap = std::numeric_limits<double>::infinity();
double bestPutBack = std::numeric_limits<double>::infinity();

void BM_UndoCopy(benchmark::State& state)
{
    CData3DEx v;
    v.ReadVolumeFile(path, 1);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CData3DEx copy;
        copy.CopyFrom(v);
        bestUndoCopy = std::min(bestUndoCopy, Seconds(t0));
    }
}

void BM_UndoSwap(benchmark::State& state)
{
    CData3DEx v, undo;
    v.ReadVolumeFile(path, 1);
    undo.CopyFrom(v);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        v.SwapValues(undo);
        bestSwap = std::min(bestSwap, Seconds(t0));
    }
}

void BM_PutBack(benchmark::State& state)
{
    CData3DEx v, undo;
    v.ReadVolumeFile(path, 1);
    undo.CopyFrom(v);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CopyCells(undo.Values, v.Values, v.NX, v.NY, v.NZ);
        bestPutBack = std::min(bestPutBack, Seconds(t0));
    }
}

// What exit frees with a 512^3 volume loaded and one undo copy kept.
double bestRelease = std::numeric_limits<double>::infinity();

void BM_Release(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<CData3DEx>();
        v->ReadVolumeFile(path, 1);
        auto undo = std::make_unique<CData3DEx>();
        undo->CopyFrom(*v);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        v.reset();
        undo.reset();
        bestRelease = std::min(bestRelease, Seconds(t0));
    }
}

BENCHMARK(BM_ReadVolumeFile_Fresh)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadVolumeFile_Reload)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_UndoCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_UndoSwap)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_PutBack)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Release)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

// Drops the page cache (root only); false when it could not.
bool DropCaches()
{
    ::sync();
    std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("3", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Seconds of one open into a fresh volume, up to the last value read; freeing the volume after
// it is not counted.
double FreshOpenSeconds()
{
    auto v = std::make_unique<CData3DEx>();
    const auto t0 = std::chrono::steady_clock::now();
    v->ReadVolumeFile(path, 1);
    return Seconds(t0);
}

// Fresh loads and cats, each from a cold page cache, three of each taken in turn; the medians.
void ColdFromDisk()
{
    std::vector<double> loads, cats;
    for (int round = 0; round < 3; ++round) {
        if (!DropCaches()) {
            std::printf("cold: skipped (dropping the page cache needs root)\n");
            return;
        }
        loads.push_back(FreshOpenSeconds());
        DropCaches();
        auto t0 = std::chrono::steady_clock::now();
        CatToDevNull();
        cats.push_back(Seconds(t0));
    }
    const double load = Median(loads), cat = Median(cats);
    std::printf("cold (median of 3): cat %.1f ms, fresh volume %.1f ms, ratio %.2f "
                "(target <= 1.2)\n",
                cat * 1e3, load * 1e3, load / cat);
    CatToDevNull(); // back into the page cache for the warm runs
}

// First opens from the page cache, each a fresh volume as the window's first open is, taken in
// turn with cats of the same file, so both meet the same load of the machine: the medians of
// kRounds of each.
constexpr int kRounds = 30;

void FirstOpensAgainstCat()
{
    std::vector<double> loads, cats;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        CatToDevNull();
        cats.push_back(Seconds(t0));
        loads.push_back(FreshOpenSeconds());
    }
    const double load = Median(loads), cat = Median(cats);
    std::printf("first open (median of %d, in turn with cat): cat %.1f ms, fresh volume %.1f ms, "
                "ratio %.2f (target <= 1.2)\n",
                kRounds, cat * 1e3, load * 1e3, load / cat);
}

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    path = (std::filesystem::path(tmp ? tmp : "/tmp") /
            ("kalder_bench_volume_" + std::to_string(::getpid()) + ".vol"))
               .string();
    WriteTestFile();
    ColdFromDisk();
    FirstOpensAgainstCat();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(path);
    const double median = Median(freshTimes);
    std::printf("best cat %.1f ms; reload %.1f ms, ratio %.2f; fresh volume %.1f ms, ratio %.2f "
                "(median of %zu: %.1f ms, ratio %.2f; target <= 1.5)\n",
                bestCat * 1e3, bestReload * 1e3, bestReload / bestCat, bestFresh * 1e3,
                bestFresh / bestCat, freshTimes.size(), median * 1e3, median / bestCat);
    std::printf("512^3 copies: undo copy %.1f ms, Undo/Redo exchange %.3f ms, Cancel's put-back "
                "%.1f ms (target <= 250); freeing the volume and its undo copy at exit %.1f ms "
                "(target <= 300)\n",
                bestUndoCopy * 1e3, bestSwap * 1e3, bestPutBack * 1e3, bestRelease * 1e3);
    return 0;
}
