// kalder-cli on NetCDF: the index along a fourth dimension, the step of an irregular axis, the
// data variable's name, units, long name and compression on output, and what `info` tells of
// the file; each compared with the reader run in this process.

#include "CliRunner.h"

#include "exchange/NetcdfFile.h"
#include "support/NetcdfBuilders.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using testing_support::CliRun;
using testing_support::RunCli;

namespace {

// Each test gets a fresh folder holding model.nc, a KALDER_HOME inside that folder, and headless
// services. Run passes dir.path to RunCli, so arguments name files relative to that folder and
// dir.File finds them afterwards.
class CliNetcdf : public ::testing::Test {
protected:
    // Written before every test. The info test shows what it holds: vs over time 3, depth 4,
    // latitude 2 and longitude 3, in km/s, with depth in km.
    void SetUp() override { testing_support::WriteTimeDepthModel(dir.File("model.nc")); }
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }

    testing_support::TempDir dir;
    // Members are built in declaration order, and this one reads dir.path, so it must stay below
    // dir.
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    testing_support::HeadlessServices services;
};

// Two volumes are equal only if they have the same shape and bit-identical cells.
bool SameCells(const CData3D& a, const CData3D& b)
{
    // Shapes are checked first so that memcmp never runs past the end of a shorter row.
    if (a.NX != b.NX || a.NY != b.NY || a.NZ != b.NZ)
        return false;
    for (int z = 0; z < a.NZ; ++z)
        for (int y = 0; y < a.NY; ++y)
            if (std::memcmp(a.Values[z][y], b.Values[z][y], static_cast<std::size_t>(a.NX) * 4))
                return false;
    return true;
}

} // namespace

// Reads time index 1, resamples Z at 20 km, and renames the variable with its units and long name.
// The CLI's output must equal the reader's result with the same options, and its three notes must
// each take one line.
TEST_F(CliNetcdf, Convert_IndexStepAndNames_AsTheReaderAndTheNotesALineEach)
{
    // Z=20 names the axis by its role. The reader below takes the dimension name depth, which the
    // axis rule maps to Z.
    CliRun run = Run({"convert", "model.nc", "out.nc", "--index", "time=1", "--resample-step",
                      "Z=20", "--variable-name", "vsv", "--units", "m/s", "--long-name",
                      "SV velocity", "--deflate", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_NE(lines[0].find("axes: latitude -> X (north), longitude -> Y (east), depth -> Z"),
              std::string::npos);
    // Time has 3 values, so index 1 is the middle one; its indices run from 0 to 2.
    EXPECT_NE(lines[1].find("read at index 1 of time (3 values, 0 to 2)"), std::string::npos);
    // Depth from 0 to 60 km at a step of 20 gives the nodes 0, 20, 40 and 60, which makes 4.
    EXPECT_NE(lines[2].find("onto 4 nodes from 0 to 60 km, step 20"), std::string::npos);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("kalder-cli: ", 0), 0u) << line;

    CData3DEx expected, written;
    NetcdfReadOptions o;
    o.Index["time"] = 1;
    o.ResampleStep["depth"] = 20;
    ASSERT_TRUE(ReadNetcdfFile(dir.File("model.nc"), expected, o).Ok());
    ASSERT_TRUE(ReadNetcdfFile(dir.File("out.nc"), written).Ok());
    EXPECT_TRUE(SameCells(expected, written));
    EXPECT_EQ(written.StepZ, 20.0f);
    EXPECT_EQ(written.ValueName, "vsv");
    EXPECT_EQ(written.ValueUnit, "m/s");
    EXPECT_EQ(written.ValueLongName, "SV velocity");
    // level starts at 0, so if the query sets nothing, the check against 4 fails.
    int nc = -1, var = -1, shuffle = 0, deflate = 0, level = 0;
    ASSERT_EQ(nc_open(dir.File("out.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(nc, "vsv", &var), NC_NOERR);
    nc_inq_var_deflate(nc, var, &shuffle, &deflate, &level);
    nc_close(nc);
    EXPECT_EQ(level, 4);

    // Without the options the variable keeps its own name and units.
    run = Run({"convert", "model.nc", "plain.nc", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    CData3DEx plain;
    ASSERT_TRUE(ReadNetcdfFile(dir.File("plain.nc"), plain).Ok());
    EXPECT_EQ(plain.ValueName, "vs");
    EXPECT_EQ(plain.ValueUnit, "km/s");
    // The same 0 to 60 km at the default 10 km step gives 7 nodes.
    EXPECT_EQ(plain.NZ, 7); // the default step, 10 km
}

// Checks the text listing line by line as substrings, then the same facts in the --json form.
TEST_F(CliNetcdf, Info_ListsEveryVariableMarksTheOneReadAndSaysWhichAxisIsWhich)
{
    CliRun run = Run({"info", "model.nc"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line :
         {"variable:       vs\n",
          "axis rule:      latitude -> X (north), longitude -> Y (east), depth -> Z (down)\n",
          "variables:      5 (* the one read)\n",
          "  * vs (time 3, depth 4, latitude 2, longitude 3) float, units \"km/s\"\n",
          "    depth (depth 4) double, units \"km\"\n",
          "    time (time 3) double, units \"days since 2000-01-01\"\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    run = Run({"info", "--json", "model.nc"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"variable\": \"vs\", \"axisRule\": \"latitude -> X (north), "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("{\"name\": \"vs\", \"dimensions\": [{\"name\": \"time\", \"length\": "
                           "3}, {\"name\": \"depth\", \"length\": 4}, {\"name\": \"latitude\", "
                           "\"length\": 2}, {\"name\": \"longitude\", \"length\": 3}], \"type\": "
                           "\"float\", \"units\": \"km/s\", \"longName\": \"\", \"read\": true}"),
              std::string::npos)
        << run.out;
}

// a.vol is a plain volume file, so NetCDF options given for it are usage errors. An index beyond
// the time axis is the file's error, with status 1.
TEST_F(CliNetcdf, OptionsThatDoNotFitTheFile_AreUsageErrorsNamingThem_ARangeIsTheFilesError)
{
    CData3D v;
    v.NX = v.NY = v.NZ = 2;
    v.Allocate(2, 2, 2);
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("a.vol")));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* said;
    } cases[] = {
        {{"convert", "a.vol", "b.vol", "--index", "time=1"}, 2, "--index (--dim-index)"},
        {{"convert", "model.nc", "b.nc", "--index", "tme=1"},
         2,
         "--index tme=1: \"vs\" holds no dimension \"tme\" at one index (held: time)"},
        {{"convert", "model.nc", "b.nc", "--index", "time=x"}, 2, "expected DIM=N"},
        {{"convert", "model.nc", "b.nc", "--resample-step", "latitude=1"},
         2,
         "\"vs\" has no irregular axis \"latitude\" (irregular: depth (Z))"},
        {{"convert", "model.nc", "b.nc", "--resample-step", "Z=0"}, 2, "STEP a positive number"},
        {{"convert", "model.nc", "b.vol", "--variable-name", "x"}, 2, "--variable-name"},
        {{"convert", "model.nc", "b.nc", "--deflate", "12"}, 2, "--deflate"},
        {{"render", "model.nc", "-o", "b.png", "--dim-index", "time=7"},
         1,
         "the index 7 along \"time\" is beyond its 3 values (0 to 2)"},
    };
    // Each case must end with its status and name the offending option or value somewhere in
    // stderr.
    for (const auto& c : cases) {
        CliRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.said << ": " << run.err;
        if (run.err.rfind("kalder-cli: ", 0) == 0) // the option parser's own adds a hint line
            EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // No case may write its output file, whatever status it ends with.
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.nc")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.vol")));
}

// A perturbed model on a 1D table with two zones: the FD model is the table times (1 + f xi)
// with the xi that the NetCDF for OpenSWPC holds, read by netCDF4 with its attributes; the
// report is named after the model; zones that overlap are a usage error.
TEST_F(CliNetcdf, Random_PerturbedModelTheNetcdfOfXiAndTheReportAgree)
{
    {
        // Depth 1 appears twice, which gives a step there: 1.0 km/s for vs above it and 3.5 below.
        // Between 1 and 3 km, vs rises from 3.5 to 3.7, i.e. 0.1 m/s per metre, as vs0 in the
        // script expects.
        std::ofstream table(dir.File("table.txt"));
        table << "# depth vp vs rho qp qs\n0 1.8 1.0 2.0 100 50\n1 1.8 1.0 2.0 100 50\n"
                 "1 6.0 3.5 2.7 600 300\n3 6.4 3.7 2.8 600 300\n";
    }
    // The grid 30,20,16 is X,Y,Z, so the script expects xi in the order z, y, x with shape (16,
    // 20, 30). A step of 100 puts z at 0 to 1.5 km.
    const std::vector<std::string> common = {
        "random", "--background-table", "table.txt", "--table-depth-unit", "km", "--grid",
        "30,20,16", "--steps", "100,100,100", "--zone", "0:800:vonkarman:300:300:200:5:0.4",
        "--zone", "800::exponential:500:500:300:4", "--taper", "200", "--seed", "5"};
    std::vector<std::string> args = common;
    for (const char* a : {"-o", "model.dat", "--xi-netcdf", "xi.nc"})
        args.push_back(a);
    const CliRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The report takes the output's name with .report.txt added.
    std::ifstream report(dir.File("model.dat.report.txt"));
    const std::string text((std::istreambuf_iterator<char>(report)), {});
    EXPECT_NE(text.find("noise generator: counter, seed 5"), std::string::npos) << text;
    // Z: 9 planes and a margin of 4.3 correlation distances of 2 cells
    EXPECT_NE(text.find("FFT grid 64 x 32 x 32"), std::string::npos) << text;

    // The model file is read as 5 fields of little-endian floats after 28 bytes. Field 1 must be
    // vs0 times (1 + xi), field 2 rho0 times (1 + 0.8 xi), and field 4 the table's qs untouched.
    const std::string script = R"(
import sys, numpy as np, netCDF4
d = netCDF4.Dataset('xi.nc')
xi = d['xi'][:].astype('f8')
assert xi.shape == (16, 20, 30), xi.shape
assert np.allclose(d['z'][:], (np.arange(16) * 100) / 1000.0) and d['z'].units == 'km'
assert d.getncattr('seed') == 5 and d.getncattr('noise_generator') == 'counter'
assert list(d.getncattr('zone1_correlation_distances')) == [300, 300, 200]
assert d.getncattr('zone2_e') == np.float64(np.float32(0.04)) and d.getncattr('zone2_top') == 800
assert list(d.getncattr('steps')) == [100, 100, 100] and d.getncattr('taper') == 200
assert list(d.dimensions) == ['x', 'y', 'z'] and list(d.variables)[3] == 'xi'
assert 'exponential' in d.getncattr('zone2')
m = np.fromfile('model.dat', dtype='<f4', offset=28).reshape(5, 16, 20, 30).astype('f8')
depth = np.arange(16) * 100.0
vs0 = np.where(depth < 1000, 1000.0, 3500.0 + (depth - 1000) * 0.1)[:, None, None]
rho0 = np.where(depth < 1000, 2000.0, 2700.0 + (depth - 1000) * 0.05)[:, None, None]
assert np.abs(m[1] / (vs0 * (1 + xi)) - 1).max() < 1e-5
assert np.abs(m[2] / (rho0 * (1 + 0.8 * xi)) - 1).max() < 1e-5
assert (m[4] == np.where(depth < 1000, 50.0, 300.0)[:, None, None]).all()
print('ok %.4f %.4f' % (xi[:5].std(), xi[11:].std()))
)";
    {
        std::ofstream out(dir.File("check.py"));
        out << script;
    }
    // KALDER_SYSTEM_PYTHON is a string literal joined to its neighbours at compile time. The
    // script's output goes to check.out, so a failing assert is shown in the expectation's
    // message.
    const std::string command = std::string("cd ") + dir.path + " && " KALDER_SYSTEM_PYTHON
                                " check.py > check.out 2>&1";
    // A non-zero status means the interpreter or netCDF4 could not run, or an assert failed.
    const int status = std::system(command.c_str());
    std::ifstream checked(dir.File("check.out"));
    const std::string said((std::istreambuf_iterator<char>(checked)), {});
    EXPECT_EQ(status, 0) << said;

    // args[12] is the value of the second --zone, so this run has zones 0:800 and 0:900, which
    // share the top 800.
    args = common;
    args[12] = "0:900:vonkarman:300:300:200:5:0.4"; // overlaps the zone below
    args.insert(args.end(), {"-o", "other.dat"});
    const CliRun overlap = Run(args);
    EXPECT_EQ(overlap.status, 2);
    EXPECT_NE(overlap.err.find("overlap"), std::string::npos) << overlap.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.dat")));
}
