#pragma once
// Helpers of the kalder-random-mpi tests: tolerances, runs of the programs in a folder of their
// own, and model files read back as floats.

#include "distributed/PaddedModel.h"
#include "distributed/RandomMpiOptions.h"
#include "numeric/Allocation.h"
#include "random_media/Noise.h"
#include "random_media/PaddedSynthesis.h"
#include "support/TextNumbers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mpi_test {

// Relative agreement of model values: between rank counts (FFTW's plans differ with the slab
// split), and with the single-machine synthesis (double-precision radix-2 transforms there,
// single-precision FFTW here).
inline constexpr double kAcrossRanks = 1e-5;
inline constexpr double kAgainstSingleMachine = 1e-4;
// The padded synthesis against BuildPerturbation: the difference of xi, in units of the unit
// field (xi divided by the zones' e), from the transforms' rounding (FFTW in single precision
// here, double precision rounded to float after each axis there).
inline constexpr double kUnitField = 1e-5;
// No run may hang a test: mpirun is ended after this many seconds.
inline constexpr int kRunTimeoutSeconds = 120;

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

// Starts command with /bin/sh in folder dir, its output and errors kept in files there; the
// process id, or -1.
inline pid_t StartIn(const std::string& dir, const std::string& command)
{
    const std::string line = "cd '" + dir + "' && exec timeout " +
                             std::to_string(kRunTimeoutSeconds) + " " + command + " >'" + dir +
                             "/run.out' 2>'" + dir + "/run.err'";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for a run that StartIn started and collects what it printed.
inline RunResult FinishIn(const std::string& dir, pid_t pid)
{
    RunResult r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(dir + "/run.out");
    r.err = ReadText(dir + "/run.err");
    return r;
}

// Runs command with /bin/sh in folder dir, its output and errors kept.
inline RunResult RunIn(const std::string& dir, const std::string& command)
{
    return FinishIn(dir, StartIn(dir, command));
}

// The command line of mpirun -np ranks kalder-random-mpi arguments (oversubscribed beyond the
// machine's cores). With fileSizeLimit > 0 the ranks (not mpirun) may write files of at most that
// many bytes, so a write beyond fails the way it fails on a full disk; environment (NAME=VALUE
// ...) is set for mpirun and the ranks.
inline std::string MpiCommand(int ranks, const std::string& arguments, long long fileSizeLimit = 0,
                              const std::string& environment = "")
{
    const std::string limit =
        fileSizeLimit > 0 ? "prlimit --fsize=" + std::to_string(fileSizeLimit) + " " : "";
    return (environment.empty() ? "" : "env " + environment + " ") + std::string(KALDER_MPIEXEC) +
           " -np " + std::to_string(ranks) + (ranks > 2 ? " --oversubscribe " : " ") + limit +
           KALDER_RANDOM_MPI + " " + arguments;
}

inline RunResult RunMpi(const std::string& dir, int ranks, const std::string& arguments,
                        long long fileSizeLimit = 0, const std::string& environment = "")
{
    return RunIn(dir, MpiCommand(ranks, arguments, fileSizeLimit, environment));
}

// The processes below pid whose name begins with name (the kernel keeps 15 characters).
inline std::vector<pid_t> Descendants(pid_t pid, const std::string& name)
{
    std::map<pid_t, std::pair<pid_t, std::string>> all; // pid: parent, name
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = ReadText(e.path().string() + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1)
            all[std::atoi(stat.c_str())] = {parent, stat.substr(open + 1, close - open - 1)};
    }
    std::vector<pid_t> found;
    for (const auto& [p, info] : all) {
        bool below = false;
        for (pid_t up = info.first; up > 1 && !below; up = all.count(up) ? all[up].first : 0)
            below = up == pid;
        if (below && name.rfind(info.second, 0) == 0)
            found.push_back(p);
    }
    return found;
}

// The single-machine synthesis and export with the same options.
inline RunResult RunReference(const std::string& dir, const std::string& arguments)
{
    return RunIn(dir, std::string(KALDER_RANDOM_REFERENCE) + " " + arguments);
}

// The floats of an FD 3D model file after its 28-byte header.
inline std::vector<float> ModelValues(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    std::vector<float> v(bytes.size() > 28 ? (bytes.size() - 28) / 4 : 0);
    if (!v.empty())
        std::memcpy(v.data(), bytes.data() + 28, v.size() * 4);
    return v;
}

// Lines of a text that contain needle.
inline int CountLines(const std::string& text, const std::string& needle)
{
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

using testing_support::Numbers;

inline std::vector<std::string> Lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The files in dir whose names start with prefix.
inline std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

// One grid and model of the comparisons.
struct Case {
    const char* name;
    int nx, ny, nz;
    std::string options; // the model options, without -o
};

// A folder for one run, removed with the test program.
class Folders {
public:
    ~Folders()
    {
        std::error_code ec;
        for (const std::string& d : made)
            std::filesystem::remove_all(d, ec);
    }
    std::string Make()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kalder-mpi-XXXXXX").string();
        const char* dir = ::mkdtemp(pattern.data());
        made.push_back(dir ? dir : "");
        return made.back();
    }

private:
    std::vector<std::string> made;
};

inline Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

struct Made {
    std::string dir;
    RunResult run;
    std::string Model() const { return dir + "/model.fd3d"; }
    std::string Noise() const { return dir + "/noise.raw"; }
    std::string Report() const { return dir + "/model.fd3d.report.txt"; }
    // the single-machine program's report keeps the window's name
    std::string WindowReport() const { return dir + "/VonKarmanModel3D.txt"; }
};

// The runs of a case, each made once for all the tests that compare them.
inline const Made& MpiRun(const Case& c, int ranks)
{
    static std::map<std::string, Made> runs;
    const std::string key = std::string(c.name) + "/" + std::to_string(ranks);
    auto it = runs.find(key);
    if (it == runs.end()) {
        Made m;
        m.dir = TheFolders().Make();
        m.run = RunMpi(m.dir, ranks, c.options + " --dump-noise noise.raw -o model.fd3d");
        it = runs.emplace(key, m).first;
    }
    return it->second;
}

inline const Made& ReferenceRun(const Case& c)
{
    static std::map<std::string, Made> runs;
    auto it = runs.find(c.name);
    if (it == runs.end()) {
        Made m;
        m.dir = TheFolders().Make();
        m.run = RunReference(m.dir, c.options + " -o model.fd3d");
        it = runs.emplace(c.name, m).first;
    }
    return it->second;
}

// Largest |a - b| / |b| over the values; the sizes must agree.
inline double LargestRelativeDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double d = std::fabs(static_cast<double>(a[i]) - b[i]) / std::fabs(b[i]);
        worst = std::max(worst, std::isnan(d) ? 1e30 : d);
    }
    return worst;
}

// The single-machine noise of a grid, bytes in storage order.
inline std::vector<std::uint8_t> SingleMachineNoise(int nx, int ny, int nz)
{
    float*** t = f3tensor(0, nz, 0, ny, 0, nx);
    FillUniformNoise(nx, ny, nz, t, 0);
    std::vector<std::uint8_t> bytes;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(t[z][y]);
            bytes.insert(bytes.end(), row, row + 4 * nx);
        }
    FreeTensor3(t, 0, nz, 0, ny, 0, nx);
    return bytes;
}

// The noise a run dumps, bytes in storage order: on the window's cubes the grid's noise; on
// padded grids the FFT grid of the first zone synthesised, its noise stream the zone's index.
// The options of a case, as the program reads them.
inline RandomMpiOptions CaseOptions(const Case& c)
{
    RandomMpiOptions o;
    std::vector<std::string> args;
    std::istringstream words(c.options);
    for (std::string w; words >> w;)
        args.push_back(w);
    EXPECT_EQ(ParseRandomMpiOptions(args, o), "");
    return o;
}

inline std::vector<std::uint8_t> DumpedNoise(const Case& c)
{
    const RandomMpiOptions o = CaseOptions(c);
    if (UsesPeriodicCube(o))
        return SingleMachineNoise(c.nx, c.ny, c.nz);
    PerturbationSettings s;
    s.zones = o.zones.empty() ? std::vector<DepthZone>{ZoneOfAllDepths(o.model)} : o.zones;
    for (DepthZone& z : s.zones) // the margin asked for, as MakePaddedModel applies it
        for (std::size_t a = 0; a < 3 && !o.margin.empty(); ++a)
            z.statistics.margin[a] = o.margin[o.margin.size() == 3 ? a : 0];
    s.taper = o.taper;
    const CellGrid grid{o.nx, o.ny, o.nz, o.stepX, o.stepY, o.stepZ};
    NoiseChoice noise;
    noise.seed = o.seed;
    noise.kind = o.noise == "counter"        ? NoiseKind::Counter
                 : o.noise == "congruential" ? NoiseKind::Congruential
                                             : AutomaticNoise(grid, s.zones);
    for (std::size_t i = 0; i < s.zones.size(); ++i) {
        const ZonePlanes planes = PlanesOfZone(grid, 0, s, i);
        if (!s.zones[i].statistics.Present() || planes.Empty())
            continue;
        CellGrid zone = grid;
        zone.nz = planes.last - planes.first + 1;
        const auto fft = FftGridFor(zone, s.zones[i].statistics);
        const std::size_t nx = static_cast<std::size_t>(fft[0]);
        std::vector<float> cells(nx * fft[1] * fft[2]);
        noise.stream = static_cast<std::uint32_t>(i);
        FillNoiseRows(noise, 0, fft[0], cells.size() / nx, cells.data(), nx);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(cells.data());
        return {bytes, bytes + 4 * cells.size()};
    }
    return {};
}

inline void ExpectRunSucceeded(const Made& m)
{
    ASSERT_EQ(m.run.status, 0) << m.run.err << m.run.out;
    ASSERT_TRUE(std::filesystem::exists(m.Model()));
}

// Numbers of two report lines agree to the tolerance (relative, or absolute near 0).
inline void ExpectSameNumbers(const std::string& got, const std::string& want, double tolerance)
{
    const std::vector<double> a = Numbers(got), b = Numbers(want);
    ASSERT_EQ(a.size(), b.size()) << got << " | " << want;
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance * std::max(1.0, std::fabs(b[i]))) << got << " | " << want;
}

} // namespace mpi_test
