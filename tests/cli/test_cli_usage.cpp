// What kalder-cli refuses before it works, and what reaches standard output: every floating option
// refuses NaN and infinities, usage errors are one line, options that would do nothing and outputs
// that are another output or the input are refused; only data goes to standard output, and a
// failed write there fails the job; folders, mismatched series, NetCDF-4 through a pipe,
// headerless .raw/.bin outputs; a NetCDF export killed at any moment leaves no temporary.

#include "CliRunner.h"

#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using testing_support::CliRun;
using testing_support::CliStart;
using testing_support::ReadWholeFile;
using testing_support::RunCli;

namespace {

class CliUsage : public ::testing::Test {
protected:
    void SetUp() override
    {
        CData3D v;
        testing_support::FillCoded(v, 8, 8, 8);
        ASSERT_TRUE(SaveVolumeFile(v, dir.File("a.vol")));
    }
    CliRun Run(const std::vector<std::string>& args, const CliStart& how = {})
    {
        return RunCli(dir.path, args, how);
    }
    // A usage error: status 2 and one line "kalder-cli: ..." holding every text of named.
    void ExpectUsage(const std::vector<std::string>& args, const std::vector<std::string>& named)
    {
        const CliRun run = Run(args);
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_EQ(run.status, 2) << line << run.err;
        ASSERT_EQ(run.ErrLines().size(), 1u) << line << run.err;
        EXPECT_EQ(run.err.rfind("kalder-cli: ", 0), 0u) << run.err;
        for (const auto& n : named)
            EXPECT_NE(run.err.find(n), std::string::npos) << line << "-> " << run.err;
        // no bound printed with hundreds of digits
        EXPECT_FALSE(std::regex_search(run.err, std::regex("[0-9]{20}"))) << run.err;
    }
    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    bool homeMade = std::filesystem::create_directories(dir.path + "/home");
};

// An FD 3D model file with the given grid and steps, flag 0, five components.
void WriteModel(const std::string& path, int nx, int ny, int nz, float stepZ = 50)
{
    std::ofstream f(path, std::ios::binary);
    const std::int32_t ints[4] = {nx, ny, nz, 0};
    const float steps[3] = {100, 100, stepZ};
    f.write(reinterpret_cast<const char*>(ints), 12);
    f.write(reinterpret_cast<const char*>(steps), 12);
    f.write(reinterpret_cast<const char*>(&ints[3]), 4);
    const std::vector<float> values(static_cast<std::size_t>(5) * nx * ny * nz, 1500.0f);
    f.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * 4));
}

} // namespace

// Every option whose help names FLOAT, in every subcommand, refuses nan, inf and -inf (in any
// position of a list) with one line that names the option.
TEST_F(CliUsage, EveryFloatingOptionRefusesNonFiniteNumbers)
{
    const CliRun top = Run({"--help"});
    std::vector<std::string> subcommands;
    std::istringstream lines(top.out);
    bool listed = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("Subcommands:", 0) == 0)
            listed = true;
        else if (listed && l.size() > 2 && l[0] == ' ')
            subcommands.push_back(l.substr(2, l.find(' ', 2) - 2));
    }
    ASSERT_GE(subcommands.size(), 12u) << top.out;
    int tried = 0;
    const std::regex floatOption(R"((--[a-z-]+) FLOAT(?: x (\d+))?)");
    for (const std::string& sub : subcommands) {
        const std::string help = Run({sub, "--help"}).out;
        for (std::sregex_iterator m(help.begin(), help.end(), floatOption), end; m != end; ++m) {
            const std::string option = (*m)[1];
            const int count = (*m)[2].matched ? std::stoi((*m)[2]) : 1;
            for (const char* bad : {"nan", "inf", "-inf"})
                for (int at = 0; at < count; ++at) {
                    std::string value;
                    for (int k = 0; k < count; ++k)
                        value += (k ? "," : "") + std::string(k == at ? bad : "1");
                    ExpectUsage({sub, "a.vol", option, value, "-o", "x.vol"},
                                {option, "finite number", bad});
                    ++tried;
                }
        }
    }
    EXPECT_GE(tried, 60); // render, random and the steps of every reader
}

TEST_F(CliUsage, UsageErrorsAreOneLineInKaldersWords)
{
    // the reproductions: a crash and a picture of nothing before
    ExpectUsage({"random", "--background", "a.vol", "--origin", "nan,0,0", "-o", "r.dat"},
                {"--origin", "finite"});
    ExpectUsage({"render", "a.vol", "--vh", "nan", "-o", "p.png"}, {"--vh", "finite"});
    ExpectUsage({"random", "--seed", "abc", "-o", "m.dat"}, {"--seed", "not a number"});
    ExpectUsage({"render", "a.vol", "--index", "-1", "-o", "p.png"}, {"--index", "0 or more"});
    ExpectUsage({"render", "a.vol", "--index", "1.5", "-o", "p.png"}, {"whole number"});
    ExpectUsage({"render", "a.vol", "--interval", "0", "-o", "p.png"}, {"greater than 0"});
    ExpectUsage({"render", "a.vol", "--vh", "500", "-o", "p.png"}, {"between 0.01 and 100"});
    ExpectUsage({"bogus"}, {"unknown subcommand 'bogus'"});
    ExpectUsage({"-q", "--workdir", dir.path, "bogus"}, {"unknown subcommand 'bogus'"});
    ExpectUsage({}, {"a subcommand is required: info, render"});
    ExpectUsage({"info", "a.vol", "extra", "--bogus"}, {"--bogus"});
    // invalid steps are refused, never taken as 1
    for (const char* steps : {"-1,1,1", "0,1,1", "1,nan,1", "1,1,-inf"}) {
        ExpectUsage({"convert", "a.vol", "b.vol", "--steps", steps}, {"--steps"});
        ExpectUsage({"random", "--grid", "8,8,8", "--steps", steps, "--field", "f.vol"},
                    {"--steps"});
    }
    // options that would do nothing
    ExpectUsage({"render", "a.vol", "--grey", "--colormap", "viridis", "-o", "p.png"},
                {"--grey and --colormap"});
    ExpectUsage({"render", "a.vol", "--coastlines", "-o", "p.png"}, {"--coastlines", "latitude"});
    ExpectUsage({"convert", "a.vol", "b.vol", "--first-inline", "5"}, {"--first-inline"});
    ASSERT_EQ(Run({"convert", "a.vol", "a.vti", "-q"}).status, 0);
    ExpectUsage({"convert", "a.vti", "b.vol", "--steps", "2,2,2"}, {"--steps applies"});
    std::filesystem::remove(dir.File("a.vti"));
    ExpectUsage({"convert", "a.vol", "b.raw", "--first-crossline", "5"}, {"--first-crossline"});
    ExpectUsage({"random", "--size", "128", "--grid", "16,16,16", "-o", "m.dat"},
                {"--size and --grid"});
    ExpectUsage({"random", "--size", "128", "--background", "a.vol", "-o", "m.dat"}, {"--size"});
    ExpectUsage({"random", "--origin", "1,2,3", "--grid", "8,8,8", "--field", "f.vol"},
                {"--origin"});
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_TRUE(e.path().filename() == "a.vol" || e.path().filename() == "home" ||
                    e.path().filename().string().rfind(".cli-", 0) == 0)
            << e.path(); // nothing was written
}

TEST_F(CliUsage, AnOutputThatIsAnotherOutputOrTheInputIsRefused)
{
    std::filesystem::create_directories(dir.File("sub"));
    std::filesystem::create_symlink(dir.File("a.vol"), dir.File("link.vol"));
    const std::vector<std::vector<std::string>> cases = {
        {"fft", "a.vol", "-o", "same.vol", "--imag", "same.vol"},
        {"fft", "a.vol", "-o", "same.vol", "--imag", "./sub/../same.vol"},
        {"fft", "a.vol", "-o", "a.vol", "--imag", "i.vol"},
        {"fft", "a.vol", "-o", "r.vol", "--imag", "link.vol"},
        {"ifft", "a.vol", "--imag", "i.vol", "-o", "a.vol"},
        {"ifft", "a.vol", "-o", "r.vol", "--imag-out", dir.File("r.vol")},
        {"convert", "a.vol", "link.vol"},
        {"median", "link.vol", "-o", "a.vol"},
        {"render", "p.png", "-o", "p.png"},
        {"avs", "a.vol", "-o", "a.vol"},
        {"random", "-o", "m.dat", "--xi-netcdf", "m.dat", "--grid", "8,8,8"},
        {"random", "-o", "m.dat", "--field", "sub/../m.dat", "--grid", "8,8,8"},
        {"random", "--field", "a.vol", "--background", "link.vol"},
    };
    for (const auto& args : cases)
        ExpectUsage(args, {"the same file as"});
    EXPECT_FALSE(std::filesystem::exists(dir.File("same.vol")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.dat")));
    // /dev/null takes any number of outputs
    CliRun nulls = Run({"fft", "a.vol", "-o", "/dev/null", "--imag", "/dev/null", "-q"});
    EXPECT_EQ(nulls.status, 0) << nulls.err;
}

TEST_F(CliUsage, OnlyDataGoesToStandardOutputAndAFailedWriteThereFails)
{
    // a regional model whose reader prints its notes on standard output
    std::filesystem::create_directories(dir.File("reg"));
    std::ofstream model(dir.File("reg/aichi_model_new.dat"));
    for (int n = 0; n < 71 * 111; ++n)
        model << 1000 * (n % 111) - 80000 << " " << 1000 * (n / 111) - 130000 << " 7.5 "
              << 10 + n / 111 << " " << 100 + n % 111 << " " << 1000 + n / 111 + n % 111 << "\n";
    model.close();
    for (const bool quiet : {true, false}) {
        std::vector<std::string> args = {
            "random",  "--background-regional", "reg", "--grid", "8,8,8",
            "--steps", "100,100,100",           "-o",  "-"};
        if (quiet)
            args.push_back("-q");
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.size(), 28u + 5u * 512u * 4u); // the model and nothing else
    }
    // standard output on a full device: every way of writing there fails
    const std::vector<std::vector<std::string>> writers = {
        {"info", "a.vol"},
        {"info", "--json", "a.vol"},
        {"convert", "a.vol", "-"},
        {"render", "a.vol", "-o", "-"},
        {"random", "--grid", "8,8,8", "--field", "-", "-q"},
    };
    for (const auto& args : writers) {
        const CliRun run = Run(args, {.output = "/dev/full"});
        EXPECT_EQ(run.status, 1) << args[0] << " " << args[1] << ": " << run.err;
        EXPECT_NE(run.err.find("kalder-cli: "), std::string::npos) << run.err;
    }
}

TEST_F(CliUsage, FoldersAndMismatchedSeriesAreRefusedByName)
{
    std::filesystem::create_directories(dir.File("list"));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"station1d", "list"}, {"info", "list"}}) {
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("list: a folder"), std::string::npos) << run.err;
    }
    WriteModel(dir.File("snap1.dat"), 3, 4, 2);
    WriteModel(dir.File("snap2.dat"), 2, 4, 2);
    WriteModel(dir.File("snap3.dat"), 3, 5, 2);
    WriteModel(dir.File("snap4.dat"), 3, 4, 3);
    WriteModel(dir.File("snap5.dat"), 3, 4, 2, 25);
    CliRun good = Run({"append-series", "snap1.dat", "snap2.dat", "-o", "all.vol", "-q"});
    EXPECT_EQ(good.status, 0) << good.err; // NX may differ: the members lie side by side
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"snap3.dat", "NY 5, but snap1.dat has NY 4"},
        {"snap4.dat", "NZ 3, but snap1.dat has NZ 2"},
        {"snap5.dat", "StepZ 25, but snap1.dat has StepZ 50"},
        {"./snap1.dat", "./snap1.dat: the same file as snap1.dat"},
    };
    for (const auto& [second, named] : bad)
        for (const char* command : {"append-series", "slice2d"}) {
            std::vector<std::string> args = {command, "snap1.dat", second, "-o", "out.vol"};
            if (std::string(command) == "slice2d")
                args = {command, "snap1.dat", second, "--x", "0", "-o", "out.fd2"};
            const CliRun run = Run(args);
            EXPECT_EQ(run.status, 1) << command << " " << second << ": " << run.err;
            EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.vol")));
}

TEST_F(CliUsage, NetcdfFourReadsThroughAPipeAndRawNamesAreHeaderless)
{
    ASSERT_EQ(Run({"convert", "a.vol", "a.nc", "-q"}).status, 0);
    const std::string bytes = ReadWholeFile(dir.File("a.nc"));
    testing_support::TempDir tmp;
    testing_support::ScopedEnv tmpdir{"TMPDIR", tmp.path};
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    auto cli = testing_support::StartCli(dir.path, {"info", "--json", "-"}, {.input = channel[0]});
    ::close(channel[0]);
    std::thread feed([&] {
        (void)!::write(channel[1], bytes.data(), bytes.size());
        ::close(channel[1]);
    });
    const CliRun run = testing_support::FinishCli(cli);
    feed.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"format\": \"nc\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"extents\": [8, 8, 8]"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)); // the named copy is gone

    // .raw and .bin outputs hold the values alone, x fastest, as --to raw writes them
    CData3D v;
    testing_support::FillCoded(v, 8, 8, 8);
    const std::vector<float> values = testing_support::Flatten(v);
    for (const char* name : {"x.raw", "x.BIN"}) {
        ASSERT_EQ(Run({"convert", "a.vol", name, "-q"}).status, 0);
        const std::string raw = ReadWholeFile(dir.File(name));
        ASSERT_EQ(raw.size(), values.size() * 4) << name;
        EXPECT_EQ(std::memcmp(raw.data(), values.data(), raw.size()), 0) << name;
        ExpectUsage({"info", name}, {"headerless float32", "--dims"});
        const CliRun info = Run({"info", name, "--dims", "8,8,8", "--json"});
        EXPECT_NE(info.out.find("\"format\": \"raw\""), std::string::npos) << info.out;
    }
    // a volume file saved under such a name before still reads as one
    std::filesystem::copy_file(dir.File("a.vol"), dir.File("old.bin"));
    EXPECT_EQ(Run({"info", "old.bin", "-q"}).status, 0);
}

namespace {

// Waits (up to 20 s) until a file whose name starts with prefix, other than its lock, is created
// in the folder inotify watches.
bool WaitForCreation(int inotify, const std::string& prefix)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd p{inotify, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1)
            return false;
        const ssize_t n = ::read(inotify, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = e->len ? e->name : "";
            if (name.rfind(prefix, 0) == 0 && name.find("-lock") == std::string::npos)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

} // namespace

// SIGTERM to "convert big.vol out.nc" at spread moments after its scratch file appears: before
// and after the NetCDF writer (a process of its own) is started, while it creates and fills the
// file. Orphaned writers are waited for (this process adopts them), so a writer that outlived its
// job and created the scratch file again would be seen.
TEST_F(CliUsage, NetcdfExportKilledAtAnyMomentLeavesNoTemporary)
{
    CData3D v;
    testing_support::FillCoded(v, 256, 256, 64); // 16 MiB
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("big.vol")));
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(::inotify_add_watch(inotify, dir.path.c_str(), IN_CREATE), 0);
    constexpr int Kills = 40;
    for (int k = 0; k < Kills; ++k) {
        std::filesystem::remove(dir.File("out.nc"));
        auto job = testing_support::StartCli(dir.path, {"convert", "big.vol", "out.nc", "-q"});
        ASSERT_TRUE(WaitForCreation(inotify, ".out.nc.kalder-"));
        std::this_thread::sleep_for(std::chrono::microseconds(150 * k)); // 0 to 6 ms
        ::kill(job.pid, SIGTERM);
        const CliRun run = testing_support::FinishCli(job);
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind(".out.nc.kalder-", 0) != 0 || name == ".out.nc.kalder-lock")
                << "kill " << k << " (status " << run.status << ") left " << name;
        }
    }
    ::close(inotify);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
