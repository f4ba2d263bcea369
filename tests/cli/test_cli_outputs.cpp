// Where kalder-cli's outputs go and what a job that is interrupted or fails leaves: a link's
// target is replaced and the link stays, FIFOs and standard output are written straight through,
// standard input is read; a signal removes the temporary file and ends the job with the signal's
// status, the next run removes what a killed one left; a NetCDF export beyond a file-size limit
// fails with one line.

#include "CliRunner.h"

#include "platform/BinaryFile.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using testing_support::CliRun;
using testing_support::FinishCli;
using testing_support::ReadWholeFile;
using testing_support::RunCli;
using testing_support::StartCli;

namespace {

class CliOutputs : public ::testing::Test {
protected:
    std::string SaveCoded(const std::string& name, int nx, int ny, int nz)
    {
        CData3D v;
        testing_support::FillCoded(v, nx, ny, nz);
        EXPECT_TRUE(SaveVolumeFile(v, dir.File(name)));
        return dir.File(name);
    }
    static bool Load(const std::string& path, CData3D& v)
    {
        return testing_support::LoadVolumeFile(path, v);
    }
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }
    // Names in the folder that belong to the output name: the file, its temporaries, its lock.
    std::vector<std::string> Belonging(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            const std::string n = e.path().filename().string();
            if (n.rfind(name, 0) == 0 || n.rfind("." + name, 0) == 0)
                found.push_back(n);
        }
        return found;
    }
    // Hidden names in the folder: temporaries and locks left behind.
    std::vector<std::string> Hidden() const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            if (e.path().filename().string().front() == '.')
                found.push_back(e.path().filename().string());
        return found;
    }
    // Waits until a run that writes name has made its temporary file; false if it ended first.
    bool TemporaryAppears(pid_t pid, const std::string& name) const
    {
        for (;;) {
            for (const std::string& n : Belonging(name))
                if (n != name && n.find("lock") == std::string::npos)
                    return true;
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == pid)
                return false;
            ::usleep(2000);
        }
    }

    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    testing_support::HeadlessServices services;
};

// Reads a FIFO to its end in a thread of its own. A writing end is held open meanwhile, so the
// reader never waits for a writer that does not come; Join() lets go of it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : held(::open(path.c_str(), O_RDWR)), thread([this, path] { text = ReadWholeFile(path); })
    {
    }
    std::string Join()
    {
        ::close(held);
        thread.join();
        return text;
    }

private:
    int held;
    std::string text;
    std::thread thread;
};

TEST_F(CliOutputs, LinksAreFollowedStreamsWrittenThroughAndNothingMadeInDev)
{
    const std::string a = SaveCoded("a.vol", 4, 3, 2);
    const std::size_t npyBytes = 128 + 4 * 3 * 2 * 4; // header of 128 bytes, then the floats

    std::ofstream(dir.File("t.raw")) << "old";
    std::filesystem::create_symlink("t.raw", dir.File("link.raw"));
    CliRun linked = Run({"convert", "a.vol", "link.raw", "--to", "raw"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.raw")));
    EXPECT_EQ(std::filesystem::file_size(dir.File("t.raw")), 4u * 3 * 2 * 4);

    ASSERT_EQ(::mkfifo(dir.File("p").c_str(), 0600), 0);
    FifoReader reader(dir.File("p"));
    CliRun fifo = Run({"convert", "a.vol", "p", "--to", "npy"});
    const std::string fromFifo = reader.Join();
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(fromFifo.size(), npyBytes);
    EXPECT_EQ(fromFifo.substr(1, 5), "NUMPY");
    EXPECT_EQ(std::filesystem::status(dir.File("p")).type(), std::filesystem::file_type::fifo);

    for (const char* out : {"-", "/dev/stdout"}) {
        CliRun toStdout = Run({"convert", "a.vol", out, "--to", "npy"});
        EXPECT_EQ(toStdout.status, 0) << out << ": " << toStdout.err;
        EXPECT_EQ(toStdout.out.size(), npyBytes) << out;
        EXPECT_EQ(toStdout.out.substr(1, 5), "NUMPY") << out;
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/stdout.npy"));
    std::filesystem::remove("/dev/stdout.npy"); // what the fault made, if it came back

    // standard input from a pipe, read as any file is
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    auto in = StartCli(dir.path, {"convert", "-", "b.vol"}, {.input = pipeEnds[0]});
    ::close(pipeEnds[0]);
    const std::string bytes = ReadWholeFile(a);
    EXPECT_EQ(::write(pipeEnds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(pipeEnds[1]);
    CliRun fromStdin = FinishCli(in);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    CData3D original, copy;
    ASSERT_TRUE(Load(a, original));
    ASSERT_TRUE(Load(dir.File("b.vol"), copy));
    EXPECT_EQ(testing_support::Flatten(copy), testing_support::Flatten(original));

    // what cannot be done with a stream is a usage error of one line
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "a.vol", "-", "--to", "nc"},
          std::vector<std::string>{"slice2d", "-", "--x", "0"}}) {
        CliRun refused = Run(args);
        EXPECT_EQ(refused.status, 2) << args[1] << " " << args[2] << ": " << refused.err;
        EXPECT_EQ(refused.ErrLines().size(), 1u) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(Hidden(), std::vector<std::string>{}) << "a temporary file was left";
}

TEST_F(CliOutputs, InterruptedJobsRemoveTheirTemporaryAndEndWithTheSignalsStatus)
{
    const std::vector<std::string> job = {"-q",     "random", "-o",     "m.dat",
                                          "--size", "256",    "--type", "exponential"};
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        auto run = StartCli(dir.path, job);
        ASSERT_TRUE(TemporaryAppears(run.pid, "m.dat"));
        // The temporary is registered for removal a moment after it is made; a signal in that
        // moment leaves it to the next run (tested below), so the user's signal comes later.
        ::usleep(50000);
        ::kill(run.pid, signal);
        EXPECT_EQ(FinishCli(run).status, 128 + signal);
        EXPECT_TRUE(Belonging("m.dat").empty()) << "after signal " << signal;
    }

    // A killed job cannot clean up; the next one that writes the same output does.
    auto killed = StartCli(dir.path, job);
    ASSERT_TRUE(TemporaryAppears(killed.pid, "m.dat"));
    ::kill(killed.pid, SIGKILL);
    EXPECT_EQ(FinishCli(killed).status, 128 + SIGKILL);
    EXPECT_FALSE(Belonging("m.dat").empty());
    SaveCoded("a.vol", 4, 3, 2);
    ASSERT_EQ(Run({"convert", "a.vol", "m.dat"}).status, 0);
    EXPECT_EQ(Belonging("m.dat"), std::vector<std::string>{"m.dat"});
}

TEST_F(CliOutputs, NetcdfExportBeyondAFileSizeLimitFailsWithOneLineAndLeavesNothing)
{
    SaveCoded("a.vol", 64, 64, 16); // 256 KiB of values
    for (const char* out : {"o.nc", "o.vol"}) {
        CliRun run = RunCli(dir.path, {"convert", "a.vol", out}, {.fileSizeLimit = 50 * 1024});
        EXPECT_EQ(run.status, 1) << out << ": " << run.err;
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
        EXPECT_TRUE(Belonging(out).empty()) << out;
    }
}

} // namespace
