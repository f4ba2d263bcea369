// kalder-random-mpi on a grid that is no cube: two depth zones, a 1D background table, unequal
// steps and counter noise give one file for every rank count, and the model of the single-machine
// BuildPerturbation and WritePerturbedModel; the dry run and the Slurm rank check.

#include "DistributedTestSupport.h"
#include "random_media/Background.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace mpi_test;

namespace {

// Depths in metres: a gradient to 15 m, a step there, a gradient below.
const char* const kTable = "# depth  Vp    Vs    density Qp  Qs\n"
                           "0        3000  1700  2200    200 100\n"
                           "15       3400  1950  2350    300 150\n"
                           "15       4500  2600  2550    500 250\n"
                           "60       5200  3000  2700    600 300\n";

// 40 x 24 x 18 cells of 2 x 3 x 2.5 m; zones above and below 20 m blended over 5 m, correlation
// distances of 3 to 5 cells; a margin asked for (about a correlation distance), which keeps the FFT
// grids at 64 x 32 x 16, where single-precision FFTW agrees with the single-machine transforms to
// 1e-5 of the unit field.
const Case& Zones()
{
    static const Case c = [] {
        const std::string table = TheFolders().Make() + "/table.txt";
        std::ofstream(table) << kTable;
        return Case{"zones40x24x18", 40, 24, 18,
                    "--nx 40 --ny 24 --nz 18 --stepx 2 --stepy 3 --stepz 2.5 --noise counter "
                    "--seed 7 --zone :20:vonkarman:8:9:7.5:5:0.3 "
                    "--zone 20::exponential:10:12:10:4:0.5:30 --taper 5 --margin 10,12,10 "
                    "--background-table " +
                        table};
    }();
    return c;
}

RandomMpiOptions Options(const Case& c)
{
    return CaseOptions(c);
}

} // namespace

TEST(RandomMpiPadded, ZonesAndATableOnANonCubeGiveOneFileOnOneTwoAndThreeRanks)
{
    const Made& one = MpiRun(Zones(), 1);
    ExpectRunSucceeded(one);
    EXPECT_TRUE(ReadBytes(one.Noise()) == DumpedNoise(Zones()));
    for (int ranks : {2, 3}) {
        const Made& m = MpiRun(Zones(), ranks);
        ExpectRunSucceeded(m);
        EXPECT_TRUE(ReadBytes(m.Model()) == ReadBytes(one.Model())) << ranks << " ranks";
        EXPECT_TRUE(ReadBytes(m.Noise()) == ReadBytes(one.Noise())) << ranks << " ranks";
        EXPECT_EQ(ReadText(m.Report()), ReadText(one.Report())) << ranks << " ranks";
    }
}

TEST(RandomMpiPadded, ZonesAndATableMatchTheSingleMachinePerturbation)
{
    const Case& c = Zones();
    const Made& ref = ReferenceRun(c);
    ASSERT_EQ(ref.run.status, 0) << ref.run.err;
    const Made& m = MpiRun(c, 3);
    ExpectRunSucceeded(m);
    const std::vector<std::uint8_t> got = ReadBytes(m.Model()), want = ReadBytes(ref.Model());
    ASSERT_EQ(got.size(), 28u + 20u * 40 * 24 * 18);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 28, want.begin())) << "header";

    // xi = Vs / background - 1 (factor 1), compared in units of the zones' e at each depth
    const RandomMpiOptions o = Options(c);
    PaddedModel model;
    ASSERT_EQ(MakePaddedModel(o, o.seed, model), "");
    const std::vector<float> a = ModelValues(m.Model()), b = ModelValues(ref.Model());
    const std::size_t plane = 40 * 24, cells = plane * 18;
    std::vector<float> bg(5 * 40);
    const BackgroundRow row{&bg[0], &bg[40], &bg[80], &bg[120], &bg[160]};
    double worst = 0;
    for (int z = 0; z < 18; ++z) {
        model.background->Row(model.placement, 0, z, row);
        double e = 0;
        for (std::size_t i = 0; i < o.zones.size(); ++i)
            e += ZoneWeight(o.zones, i, o.taper, z * 2.5) * o.zones[i].statistics.e;
        for (std::size_t k = 0; k < plane; ++k) {
            const std::size_t at = z * plane + k;
            worst = std::max(worst, std::fabs(static_cast<double>(a[cells + at]) - b[cells + at]) /
                                        row.vs[0] / e);
            for (int block : {3, 4}) // Q is the table's, untouched
                ASSERT_EQ(a[block * cells + at], b[block * cells + at]) << block << " " << at;
        }
    }
    EXPECT_LE(worst, kUnitField);
    EXPECT_LE(LargestRelativeDifference(a, b), kUnitField * 0.05);

    // the report names the generator, seed, FFT grids and zones as the single-machine one does
    const std::vector<std::string> lines = Lines(ReadText(m.Report())),
                                   expected = Lines(ReadText(ref.Report()));
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ExpectSameNumbers(lines[i], expected[i], 1e-3);
    const std::string report = ReadText(m.Report());
    for (const char* words :
         {"noise generator: counter, seed 7", "FFT grid 64 x 32 x 16, planes 0 to 8 synthesised",
          "FFT grid 64 x 32 x 16, planes 8 to 17 synthesised", "zone 2: depth 20 to",
          "e 5 %, h 0.3; planes 0 to 7\n", "angle 30 degrees; planes 8 to 17\n",
          "margin 24, 8, 7 cells (48, 24, 17.5) as asked, correlation across the wrap"})
        EXPECT_NE(report.find(words), std::string::npos) << words << "\n" << report;
}

TEST(RandomMpiPadded, DryRunPrintsEveryRankAndTheDiskSpaceAndWritesNothing)
{
    const std::string dir = TheFolders().Make();
    const RunResult r = RunMpi(dir, 3, Zones().options + " --quiet --dry-run -o dry.fd3d");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    for (const char* words :
         {"zone 1: planes 0 to 8, FFT grid 64 x 32 x 16 on 3 ranks; margin 24, 8, 7 cells",
          "memory per rank: estimated", "memory of each rank (estimated):\n  ranks 0-2: ",
          "disk space needed: 345628 bytes (337.5 KiB) for \"dry.fd3d\"",
          "dry run: the model fits in memory and on the disk; nothing was allocated or written"})
        EXPECT_NE(r.out.find(words), std::string::npos) << words << "\n" << r.out;
    EXPECT_TRUE(FilesStartingWith(dir, "dry.fd3d").empty());
    EXPECT_TRUE(FilesStartingWith(dir, ".dry.fd3d").empty());

    // 4e11 cells: terabytes per rank and of file; the gate of "--dry-run && srun" closes
    const RunResult huge =
        RunMpi(dir, 2, "--nx 10000 --ny 10000 --nz 4000 --quiet --dry-run -o huge.fd3d");
    EXPECT_EQ(huge.status, 1) << huge.err << huge.out;
    EXPECT_NE(huge.out.find("dry run: the model fits neither in memory nor on the disk"),
              std::string::npos)
        << huge.out;
    EXPECT_TRUE(FilesStartingWith(dir, "huge.fd3d").empty());
}

TEST(RandomMpiPadded, RanksOtherThanSlurmNtasksAreRefusedAsAnSrunWithoutPmi)
{
    const std::string dir = TheFolders().Make();
    const RunResult r = RunMpi(dir, 1, "--size 16 -o m.fd3d", 0, "SLURM_NTASKS=3");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(CountLines(r.err, "kalder-random-mpi: SLURM_NTASKS is 3 but MPI started 1 rank"), 1)
        << r.err;
    EXPECT_NE(r.err.find("srun --mpi=pmix"), std::string::npos) << r.err;
    EXPECT_TRUE(FilesStartingWith(dir, "m.fd3d").empty());
}

// --xi-netcdf: xi gathered on rank 0 into OpenSWPC's layout (dimensions x, y, z first, xi the
// fourth variable), the same values for 1 and 3 ranks, and Vs = Vs0 (1 + xi) of the model file;
// --origin moves the table's depths with the grid.
TEST(RandomMpiPadded, XiNetcdfHoldsTheModelsXiOnAnyRankCount)
{
    const Case& c = Zones();
    std::vector<float> first;
    for (int ranks : {1, 3}) {
        const std::string dir = TheFolders().Make();
        const RunResult run =
            RunMpi(dir, ranks, c.options + " --origin 0,0,10 --xi-netcdf xi.nc -o model.fd3d");
        ASSERT_EQ(run.status, 0) << run.err;
        const RunResult read = RunIn(
            dir, "/usr/bin/python3 -c \"import netCDF4, numpy as np; d = netCDF4.Dataset('xi.nc'); "
                 "assert list(d.dimensions) == ['x', 'y', 'z'], list(d.dimensions); "
                 "assert list(d.variables)[3] == 'xi'; assert d.getncattr('seed') == 7; "
                 "d['xi'][:].filled(np.nan).astype('<f4').tofile('xi.raw')\"");
        ASSERT_EQ(read.status, 0) << read.err;
        const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/xi.raw");
        std::vector<float> xi(bytes.size() / 4);
        std::memcpy(xi.data(), bytes.data(), bytes.size());
        ASSERT_EQ(xi.size(), 40u * 24 * 18);
        if (first.empty())
            first = xi;
        EXPECT_TRUE(xi == first) << ranks << " ranks";

        RandomMpiOptions o = Options(c);
        o.origin = {0, 0, 10};
        PaddedModel model;
        ASSERT_EQ(MakePaddedModel(o, o.seed, model), "");
        const std::vector<float> values = ModelValues(dir + "/model.fd3d");
        const std::size_t plane = 40 * 24, cells = plane * 18;
        std::vector<float> bg(5 * 40);
        const BackgroundRow row{&bg[0], &bg[40], &bg[80], &bg[120], &bg[160]};
        for (int z = 0; z < 18; ++z) {
            model.background->Row(model.placement, 0, z, row);
            for (std::size_t k = 0; k < plane; ++k)
                ASSERT_FLOAT_EQ(values[cells + z * plane + k], row.vs[0] * (1 + xi[z * plane + k]))
                    << z << " " << k;
        }
    }
}

// Velocity bounds clip Vs and Vp as kalder-cli random does, on any rank count, counted alike.
TEST(RandomMpiPadded, VelocityBoundsAreTheSingleMachinesAndCounted)
{
    const std::string bounds = " --vs-min 1900 --vs-max 2700 --vp-max 4800";
    const Case c{"bounded", 40, 24, 18, Zones().options + bounds};
    const Made& ref = ReferenceRun(c);
    ASSERT_EQ(ref.run.status, 0) << ref.run.err;
    const Made& m = MpiRun(c, 3);
    ExpectRunSucceeded(m);
    const std::vector<float> a = ModelValues(m.Model());
    const std::size_t cells = 40 * 24 * 18;
    for (std::size_t k = 0; k < cells; ++k) {
        ASSERT_GE(a[cells + k], 1900.0f) << k;
        ASSERT_LE(a[cells + k], 2700.0f) << k;
        ASSERT_LE(a[k], 4800.0f) << k;
    }
    const std::string report = ReadText(m.Report()), expected = ReadText(ref.Report());
    const std::size_t at = report.find("velocity bounds: Vp 0 to 4800 m/s, Vs 1900 to 2700 m/s");
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.substr(at), expected.substr(expected.find("velocity bounds:")));
}

// --background FILE: an FD 3D model as the background of the grid it covers; Q is the file's,
// Vs its Vs times (1 + xi), the same file for 1 and 3 ranks.
TEST(RandomMpiPadded, AnFdModelBackgroundOnAnyRankCount)
{
    const int nx = 40, ny = 24, nz = 18;
    const std::size_t cells = static_cast<std::size_t>(nx) * ny * nz;
    const std::string background = TheFolders().Make() + "/background.fd3d";
    {
        std::ofstream out(background, std::ios::binary);
        const std::int32_t header[3] = {nx, ny, nz};
        const float steps[3] = {2, 3, 2.5f};
        const std::int32_t flag = 0;
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(steps), sizeof steps);
        out.write(reinterpret_cast<const char*>(&flag), sizeof flag);
        const float base[5] = {3000, 1700, 2200, 200, 100};
        for (int c = 0; c < 5; ++c)
            for (std::size_t k = 0; k < cells; ++k) {
                const float v = base[c] + static_cast<float>(k / (nx * ny)) * (c + 1);
                out.write(reinterpret_cast<const char*>(&v), 4);
            }
    }
    const std::string options = "--nx 40 --ny 24 --nz 18 --stepx 2 --stepy 3 --stepz 2.5 "
                                "--type exponential --ax 8 --ay 9 --az 7.5 --e 5 --background " +
                                background + " --xi-netcdf xi.nc";
    std::vector<float> first;
    for (int ranks : {1, 3}) {
        const std::string dir = TheFolders().Make();
        const RunResult run = RunMpi(dir, ranks, options + " -o model.fd3d");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<float> m = ModelValues(dir + "/model.fd3d");
        ASSERT_EQ(m.size(), 5 * cells);
        if (first.empty())
            first = m;
        EXPECT_TRUE(m == first) << ranks << " ranks";
        double sum2 = 0;
        for (std::size_t k = 0; k < cells; ++k) {
            const float z = static_cast<float>(k / (nx * ny));
            ASSERT_NEAR(m[3 * cells + k], 200 + 4 * z, 1e-3) << k; // Qp kept
            ASSERT_NEAR(m[4 * cells + k], 100 + 5 * z, 1e-3) << k; // Qs kept
            const double xi = m[cells + k] / (1700.0 + 2 * z) - 1;
            sum2 += xi * xi;
        }
        EXPECT_NEAR(std::sqrt(sum2 / cells), 0.05, 0.005);
    }
}
