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

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::CliRun;
using testing_support::RunCli;

namespace {

class CliNetcdf : public ::testing::Test {
protected:
    void SetUp() override { testing_support::WriteTimeDepthModel(dir.File("model.nc")); }
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }

    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    testing_support::HeadlessServices services;
};

bool SameCells(const CData3D& a, const CData3D& b)
{
    if (a.NX != b.NX || a.NY != b.NY || a.NZ != b.NZ)
        return false;
    for (int z = 0; z < a.NZ; ++z)
        for (int y = 0; y < a.NY; ++y)
            if (std::memcmp(a.Values[z][y], b.Values[z][y], static_cast<std::size_t>(a.NX) * 4))
                return false;
    return true;
}

} // namespace

TEST_F(CliNetcdf, Convert_IndexStepAndNames_AsTheReaderAndTheNotesALineEach)
{
    CliRun run = Run({"convert", "model.nc", "out.nc", "--index", "time=1", "--resample-step",
                      "Z=20", "--variable-name", "vsv", "--units", "m/s", "--long-name",
                      "SV velocity", "--deflate", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_NE(lines[0].find("axes: latitude -> X (north), longitude -> Y (east), depth -> Z"),
              std::string::npos);
    EXPECT_NE(lines[1].find("read at index 1 of time (3 values, 0 to 2)"), std::string::npos);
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
    EXPECT_EQ(plain.NZ, 7); // the default step, 10 km
}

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
    for (const auto& c : cases) {
        CliRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.said << ": " << run.err;
        if (run.err.rfind("kalder-cli: ", 0) == 0) // the option parser's own adds a hint line
            EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.nc")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.vol")));
}
