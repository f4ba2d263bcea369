// kalder-random-mpi under mpirun with 1, 2 and 4 ranks on a cube of 128 (the window's periodic
// synthesis) and a 32 x 64 x 128 grid (the padded synthesis): the noise is the same bit for bit
// whatever the rank count, the model files agree with each other and with the single-machine
// programs; bad options, a model too large for memory, a failing disk and a time limit's SIGTERM
// end the run cleanly, on every rank.

#include "DistributedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <memory>

using namespace mpi_test;

namespace {

// With equal extents of 128 given by --size, this cube goes through the periodic synthesis; the
// padded case below is its counterpart. The Case extents must match the options, since the size
// checks below multiply them.
const Case kCube{"cube128", 128, 128, 128,
                 "--size 128 --type vonkarman --ax 5 --ay 5 --az 5 --e 10"};
// Not a cube, unequal steps, a rotation and the exponential model: the padded synthesis
const Case kSlab{"grid32x64x128", 32, 64, 128,
                 "--nx 32 --ny 64 --nz 128 --type exponential --stepx 2 --stepy 1 --stepz 1.5 "
                 "--ax 6 --ay 4 --az 8 --e 5 --angle 30 --vp 3000 --vs 1700 --density 2400"};

// Runs the case on 1, 2 and 4 ranks and compares each run's noise byte for byte with what
// DumpedNoise gives for the case. An empty reference fails at once, because an empty run output
// would otherwise compare equal to it.
void ExpectNoiseIdenticalAcrossRanks(const Case& c)
{
    const std::vector<std::uint8_t> expected = DumpedNoise(c);
    ASSERT_FALSE(expected.empty());
    for (int ranks : {1, 2, 4}) {
        const Made& m = MpiRun(c, ranks);
        ExpectRunSucceeded(m);
        EXPECT_TRUE(ReadBytes(m.Noise()) == expected) << ranks << " ranks: the noise differs";
    }
}

// Takes the 1-rank model as the reference, then requires the 2- and 4-rank models to lie within
// kAcrossRanks relative difference of it. The reference's size is checked as five blocks of
// nx*ny*nz values before any comparison.
void ExpectModelsAgreeAcrossRanks(const Case& c)
{
    const Made& one = MpiRun(c, 1);
    ExpectRunSucceeded(one);
    const std::vector<float> base = ModelValues(one.Model());
    ASSERT_EQ(base.size(), 5u * c.nx * c.ny * c.nz);
    const std::vector<std::uint8_t> header = ReadBytes(one.Model());
    for (int ranks : {2, 4}) {
        const Made& m = MpiRun(c, ranks);
        ExpectRunSucceeded(m);
        EXPECT_LE(LargestRelativeDifference(ModelValues(m.Model()), base), kAcrossRanks)
            << ranks << " ranks";
        const std::vector<std::uint8_t> bytes = ReadBytes(m.Model());
        // The first 28 bytes are the header (three int32 extents, three float steps and an int32
        // flag) and must be identical.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 28, header.begin()));
    }
}

// Compares runs on 1, 2 and 4 ranks with the single-machine file from ReferenceRun. The file must
// be the 28-byte header plus five 4-byte values per cell: for the 128 cube, 28 + 20 * 2097152 =
// 41943068 bytes. The header must match exactly and the values within kAgainstSingleMachine.
void ExpectModelMatchesSingleMachine(const Case& c)
{
    const Made& ref = ReferenceRun(c);
    ASSERT_EQ(ref.run.status, 0) << ref.run.err;
    const std::vector<std::uint8_t> refBytes = ReadBytes(ref.Model());
    const std::vector<float> expected = ModelValues(ref.Model());
    ASSERT_EQ(refBytes.size(), 28u + 20u * c.nx * c.ny * c.nz);
    for (int ranks : {1, 2, 4}) {
        const Made& m = MpiRun(c, ranks);
        ExpectRunSucceeded(m);
        const std::vector<std::uint8_t> bytes = ReadBytes(m.Model());
        ASSERT_EQ(bytes.size(), refBytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 28, refBytes.begin())) << "header";
        EXPECT_LE(LargestRelativeDifference(ModelValues(m.Model()), expected),
                  kAgainstSingleMachine)
            << ranks << " ranks";
    }
}

} // namespace

TEST(RandomMpi, NoiseIsTheSingleMachineNoiseBitForBitOnAnyRankCount_Cube128)
{
    ExpectNoiseIdenticalAcrossRanks(kCube);
}

TEST(RandomMpi, NoiseIsTheSingleMachineNoiseBitForBitOnAnyRankCount_Grid32x64x128)
{
    ExpectNoiseIdenticalAcrossRanks(kSlab);
}

TEST(RandomMpi, ModelsOfOneTwoAndFourRanksAgree_Cube128)
{
    ExpectModelsAgreeAcrossRanks(kCube);
}

TEST(RandomMpi, ModelsOfOneTwoAndFourRanksAgree_Grid32x64x128)
{
    ExpectModelsAgreeAcrossRanks(kSlab);
}

TEST(RandomMpi, ModelMatchesTheSingleMachineSynthesisAndExport_Cube128)
{
    ExpectModelMatchesSingleMachine(kCube);
}

TEST(RandomMpi, ModelMatchesTheSingleMachineSynthesisAndExport_Grid32x64x128)
{
    ExpectModelMatchesSingleMachine(kSlab);
}

TEST(RandomMpi, ReportMatchesTheSingleMachineReport_Cube128)
{
    const Made& ref = ReferenceRun(kCube);
    ASSERT_EQ(ref.run.status, 0) << ref.run.err;
    const std::vector<std::string> want = Lines(ReadText(ref.WindowReport()));
    // The window's report has 143 lines (2 + 128 + 3 + 10). The 1- and 4-rank reports must have
    // the same count before they are compared line by line.
    ASSERT_EQ(want.size(), 2u + 128 + 3 + 10);
    for (int ranks : {1, 4}) {
        const Made& m = MpiRun(kCube, ranks);
        ExpectRunSucceeded(m);
        const std::vector<std::string> got = Lines(ReadText(m.Report()));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // the same words, numbers to the model tolerance
            EXPECT_EQ(got[i].substr(0, got[i].find_first_of("=0123456789-")),
                      want[i].substr(0, want[i].find_first_of("=0123456789-")));
            ExpectSameNumbers(got[i], want[i], kAgainstSingleMachine);
        }
    }
}

TEST(RandomMpi, MoreRanksThanModelPlanesGiveTheSameModel)
{
    // NZ = 3 over 4 ranks: rank 0 holds no model plane, the FFT grid's 16 planes are 4 each
    const Case c{"uneven", 10, 12, 3,
                 "--nx 10 --ny 12 --nz 3 --type vonkarman --ax 3 --ay 2 "
                 "--az 4 --hurst 0.3"};
    // Here the whole model file, not just the noise, must be byte-identical between 1 and 4 ranks,
    // which is stricter than the tolerance used for the larger cases.
    const Made& one = MpiRun(c, 1);
    const Made& four = MpiRun(c, 4);
    ExpectRunSucceeded(one);
    ExpectRunSucceeded(four);
    EXPECT_TRUE(ReadBytes(one.Noise()) == DumpedNoise(c));
    EXPECT_TRUE(ReadBytes(four.Noise()) == ReadBytes(one.Noise()));
    EXPECT_TRUE(ReadBytes(four.Model()) == ReadBytes(one.Model()));
}

TEST(RandomMpi, ClockSeedIsPrintedAndReproducesTheModel)
{
    Folders& folders = TheFolders();
    const std::string a = folders.Make(), b = folders.Make();
    // The clock run prints its seed after the word "seed "; stoul reads the digits that follow. A
    // second run in another folder, given that seed explicitly on the same 2 ranks, must write the
    // same model bytes.
    const RunResult clock = RunMpi(a, 2, "--size 16 --type exponential --clock -o model.fd3d");
    ASSERT_EQ(clock.status, 0) << clock.err;
    const std::size_t at = clock.out.find("seed ");
    ASSERT_NE(at, std::string::npos) << clock.out;
    const unsigned long seed = std::stoul(clock.out.substr(at + 5));
    const RunResult again = RunMpi(
        b, 2, "--size 16 --type exponential --seed " + std::to_string(seed) + " -o model.fd3d");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(ReadBytes(a + "/model.fd3d") == ReadBytes(b + "/model.fd3d"));
}

TEST(RandomMpi, BadOptionsAreRefusedByEveryRankWithOneMessage)
{
    struct Bad {
        int ranks;
        std::string arguments, message;
    };
    // Each case uses 2 ranks and an error that either the parser or the check raises, including a
    // table file that cannot be opened.
    const Bad cases[] = {
        {2, "--nx 1 -o m.fd3d", "--nx must be at least 2 cells"},
        {2, "--nz -5 -o m.fd3d", "--nz must be at least 2 cells"},
        {2, "--type vonkarman --ay 0 -o m.fd3d", "--ay must be a finite number greater than 0"},
        {2, "--size 8 --hurst 0 -o m.fd3d", "--hurst must lie in 0 < h <= 1"},
        {2, "--size 8 --e 120 -o m.fd3d", "--e must lie in 0 < e < 100 (percent)"},
        {2, "--stepz 0 -o m.fd3d", "--stepz must be positive"},
        {2, "--size 8 --zone 10:5:vonkarman:3:3:3:5 -o m.fd3d", "--zone: zone 1: its top (10)"},
        {2, "--size 8 --background-table no-table.txt -o m.fd3d",
         "cannot open the 1D table \"no-table.txt\""},
        {2, "--size 8 --hurst abc -o m.fd3d", "--hurst: \"abc\" is not a valid value"},
        {2, "--size 8 --colour red -o m.fd3d", "unknown option \"--colour\""},
        {2, "--size 8", "no output file"},
    };
    for (const Bad& bad : cases) {
        const std::string dir = TheFolders().Make();
        // A bad case must end with status 2 and leave no output file. It must also write exactly
        // one line prefixed with the program name, and that line must hold the expected message,
        // so only one of the 2 ranks reports.
        const RunResult r = RunMpi(dir, bad.ranks, bad.arguments);
        EXPECT_EQ(r.status, 2) << bad.arguments << "\n" << r.err; // 124 would be a hang
        EXPECT_EQ(CountLines(r.err, "kalder-random-mpi: " + bad.message), 1)
            << bad.arguments << "\n"
            << r.err;
        EXPECT_EQ(CountLines(r.err, "kalder-random-mpi:"), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/m.fd3d"));
    }
}

TEST(RandomMpi, CellsDrivenToZeroOrBelowAreRefusedOrClippedAsAsked)
{
    // e = 80 %: every cell with u <= -1.25 would have a negative velocity and density
    const std::string args = "--size 16 --type vonkarman --e 80 -o m.fd3d";
    // With the default handling, the run ends with status 1, prints one message counting the
    // cells, and writes no file.
    const std::string refused = TheFolders().Make();
    const RunResult r = RunMpi(refused, 2, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(CountLines(r.err, "cells of the model would have a velocity or density of 0 or "
                                "below"),
              1)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(refused + "/m.fd3d"));

    const std::string clipped = TheFolders().Make();
    // With --nonpositive clip, the run succeeds and says once that cells were set to 1 % of the
    // background value.
    const RunResult c = RunMpi(clipped, 2, args + " --nonpositive clip");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(CountLines(c.err, "were set to 1 % of the background value"), 1) << c.err;
    const std::vector<float> v = ModelValues(clipped + "/m.fd3d");
    const std::size_t n = 16 * 16 * 16;
    ASSERT_EQ(v.size(), 5 * n);
    long long floored = 0;
    // Blocks 0 to 2 (Vp, Vs, density) must all stay above zero after clipping; the Q blocks 3 and
    // 4 are not checked.
    for (std::size_t i = 0; i < 3 * n; ++i)
        EXPECT_GT(v[i], 0.0f) << "block " << i / n;
    for (std::size_t i = n; i < 2 * n; ++i)
        floored += v[i] == 0.01f * 440.0f ? 1 : 0;
    EXPECT_GT(floored, 0);
    EXPECT_NE(c.err.find(std::to_string(floored) + " of the 4096 cells"), std::string::npos)
        << c.err;
}

TEST(RandomMpi, AModelLargerThanTheMemoryIsRefusedBeforeAllocating)
{
    const std::string dir = TheFolders().Make();
    // 4096^3 cells need hundreds of GiB per rank
    const RunResult r = RunMpi(dir, 2, "--size 4096 --type vonkarman -o big.fd3d");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(CountLines(r.err, "the model needs an estimated"), 1) << r.err;
    EXPECT_NE(r.out.find("memory per rank: estimated"), std::string::npos) << r.out;
    EXPECT_TRUE(FilesStartingWith(dir, "big.fd3d").empty());
}

TEST(RandomMpi, AFailingDiskWriteLeavesNoCompleteLookingFile)
{
    const std::string dir = TheFolders().Make();
    {
        // Writes an earlier model in the output's place, so the test can check that a failed run
        // leaves it unchanged.
        std::ofstream old(dir + "/model.fd3d");
        old << "the previous model";
    }
    // files may grow to 1 MB; the model is 5.2 MB
    const RunResult r = RunMpi(dir, 2, "--size 64 --type exponential -o model.fd3d", 1000000);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.status, 124) << "the run hung";
    // The failure must be reported once, the old contents must survive, and model.fd3d must be the
    // only file with that prefix.
    EXPECT_EQ(CountLines(r.err, "\"model.fd3d\" was not changed"), 1) << r.err;
    EXPECT_EQ(ReadText(dir + "/model.fd3d"), "the previous model");
    // the temporary file is gone as well
    EXPECT_EQ(FilesStartingWith(dir, "model.fd3d").size(), 1u);
}

TEST(RandomMpi, AFullDiskUnderAggregatedCollectiveWritesFailsOnEveryRankAndKeepsTheModel)
{
    const std::string dir = TheFolders().Make();
    {
        std::ofstream old(dir + "/model.fd3d");
        old << "the previous model";
    }
    // Open MPI's dynamic_gen2 aggregators lose a failed write without telling the other ranks
    // (the default on Lustre); files may grow to 1 MB, the model is 5.2 MB.
    const RunResult r = RunMpi(dir, 3, "--size 64 --type exponential -o model.fd3d", 1000000,
                               "OMPI_MCA_fcoll=dynamic_gen2");
    EXPECT_EQ(r.status, 1) << r.err; // 124 would be a hang
    // Exactly one program-prefixed line: one rank reports, yet every rank stops, so stdout must
    // not mention a model written.
    EXPECT_EQ(CountLines(r.err, "kalder-random-mpi: "), 1) << r.err;
    EXPECT_EQ(CountLines(r.err, "\"model.fd3d\" was not changed"), 1) << r.err;
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadText(dir + "/model.fd3d") == "the previous model");
    // neither a temporary file nor a report of a model that was not made
    EXPECT_EQ(FilesStartingWith(dir, "model.fd3d").size(), 1u);
    EXPECT_TRUE(FilesStartingWith(dir, ".model.fd3d").empty());
}

TEST(RandomMpi, SigtermAtATimeLimitRemovesTheTemporaryFile)
{
    const std::string dir = TheFolders().Make();
    // Starts the 2-rank run without waiting, so that the test can signal it while its temporary
    // file exists.
    const pid_t run = StartIn(dir, MpiCommand(2, "--size 128 --type vonkarman -o model.fd3d"));
    // as a batch system's time limit does: SIGTERM to every rank once the model file exists
    bool made = false;
    // Polls every 2 ms until a model.fd3d.* or .model.fd3d.* file other than a lock file appears.
    // WNOHANG returns at once, with si_pid 0 while the run is alive; WNOWAIT leaves the exited
    // process for FinishIn to collect. The loop also stops if waitid fails or the run has already
    // ended.
    for (siginfo_t ended{}; !made; ::usleep(2000)) {
        for (const std::string& name : FilesStartingWith(dir, "")) {
            const bool lock = name.find("lock") != std::string::npos;
            made = made || (!lock && (name.rfind(".model.fd3d.", 0) == 0 ||
                                      name.rfind("model.fd3d.", 0) == 0));
        }
        if (::waitid(P_PID, static_cast<id_t>(run), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid == run)
            break;
    }
    ASSERT_TRUE(made) << "the run ended before its model file was made";
    // Signals each rank process found under the launcher, not only the launcher itself.
    for (pid_t rank : Descendants(run, "kalder-random-mpi"))
        ::kill(rank, SIGTERM);
    const RunResult r = FinishIn(dir, run);
    // The run must end with 128 + SIGTERM and leave no visible or hidden file for model.fd3d.
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(FilesStartingWith(dir, "model.fd3d").empty());
    EXPECT_TRUE(FilesStartingWith(dir, ".model.fd3d").empty());
}

TEST(RandomMpi, AnOutputFolderThatDoesNotExistIsRefused)
{
    const std::string dir = TheFolders().Make();
    // The output file's folder does not exist, so no temporary can be made beside it; the run ends
    // with status 1 and one message naming the path.
    const RunResult r = RunMpi(dir, 2, "--size 8 -o no/such/folder/model.fd3d");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(CountLines(r.err, "cannot create a file beside \"no/such/folder/model.fd3d\""), 1)
        << r.err;
}

TEST(RandomMpi, HelpNamesEveryOption)
{
    const std::string dir = TheFolders().Make();
    // --version must print a line that starts with the program name and exit 0, like --help.
    const RunResult version = RunMpi(dir, 1, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kalder-random-mpi ", 0), 0u) << version.out;
    const RunResult r = RunMpi(dir, 1, "--help");
    EXPECT_EQ(r.status, 0);
    // The help must mention each option the parser accepts, and the srun command to use under
    // Slurm.
    for (const char* option : {"--output",
                               "--type",
                               "--size",
                               "--nx",
                               "--ny",
                               "--nz",
                               "--step",
                               "--stepx",
                               "--stepy",
                               "--stepz",
                               "--ax",
                               "--ay",
                               "--az",
                               "--e",
                               "--hurst",
                               "--angle",
                               "--vp",
                               "--vs",
                               "--density",
                               "--seed",
                               "--clock",
                               "--quiet",
                               "--nonpositive",
                               "--noise",
                               "--zone",
                               "--taper",
                               "--margin",
                               "--background-table",
                               "--table-depth-unit",
                               "--vp-factor",
                               "--vs-factor",
                               "--density-factor",
                               "--dry-run",
                               "--origin",
                               "--version",
                               "--background",
                               "--background-holds",
                               "--xi-netcdf",
                               "--vs-min",
                               "--vp-max",
                               "srun --mpi=pmix"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}
