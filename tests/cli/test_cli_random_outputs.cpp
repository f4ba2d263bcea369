// kalder-cli random and convert on the files a simulation takes: velocity bounds counted in the
// report, the progress naming the FFT grid of the report, the types listed as numbered, and FD
// components named in NetCDF.

#include "CliRunner.h"

#include "support/TestServices.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using testing_support::CliRun;
using testing_support::RunCli;

namespace {

class CliRandomOutputs : public ::testing::Test {
protected:
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }
    std::string Text(const std::string& name)
    {
        std::ifstream in(dir.File(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Component c of an FD 3D model file of n cells.
    std::vector<float> Block(const std::string& name, int c, std::size_t n)
    {
        const std::string bytes = Text(name);
        std::vector<float> v(n);
        if (bytes.size() >= 28 + 4 * (c + 1) * n)
            std::memcpy(v.data(), bytes.data() + 28 + 4 * c * n, 4 * n);
        return v;
    }

    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    testing_support::HeadlessServices services;
};

} // namespace

// e = 25 % drives Vs far below any rock's: --vs-min/--vs-max and --vp-min set the cells beyond
// them to the bound, and the report counts them as the model without bounds says it must.
TEST_F(CliRandomOutputs, Random_VelocityBoundsClipAndAreCountedProgressNamesTheReportsFftGrid)
{
    const std::vector<std::string> common = {
        "random", "--grid", "40,30,20", "--steps",       "50,50,50", "--type", "exponential",
        "--ax",   "100",    "--ay",     "100",           "--az",     "100",    "--e",
        "25",     "--seed", "3",        "--nonpositive", "clip"};
    std::vector<std::string> args = common;
    args.insert(args.end(),
                {"-o", "m.dat", "--vs-min", "300", "--vs-max", "560", "--vp-min", "1200"});
    const CliRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t n = 40 * 30 * 20;
    const std::vector<float> vp = Block("m.dat", 0, n), vs = Block("m.dat", 1, n);
    // the same model without bounds: the same seed gives the same xi
    args = common;
    args.insert(args.end(), {"-o", "free.dat"});
    ASSERT_EQ(Run(args).status, 0);
    const std::vector<float> freeVp = Block("free.dat", 0, n), freeVs = Block("free.dat", 1, n);
    long long vsBelow = 0, vsAbove = 0, vpBelow = 0;
    for (std::size_t k = 0; k < n; ++k) {
        vsBelow += freeVs[k]<300, vsAbove += freeVs[k]> 560, vpBelow += freeVp[k] < 1200;
        const float expectVs = freeVs[k] < 300 ? 300 : freeVs[k] > 560 ? 560 : freeVs[k];
        ASSERT_EQ(vs[k], expectVs) << k;
        ASSERT_EQ(vp[k], freeVp[k] < 1200 ? 1200 : freeVp[k]) << k;
    }
    EXPECT_GT(vsBelow, 0);
    EXPECT_GT(vsAbove, 0);
    const std::string report = Text("m.dat.report.txt");
    EXPECT_NE(report.find("velocity bounds: Vp 1200 to inf m/s, Vs 300 to 560 m/s; cells set to "
                          "them: Vp " +
                          std::to_string(vpBelow) + " below, 0 above, Vs " +
                          std::to_string(vsBelow) + " below, " + std::to_string(vsAbove) +
                          " above"),
              std::string::npos)
        << report;

    // the progress states the FFT grid the report states
    std::smatch grid;
    ASSERT_TRUE(std::regex_search(report, grid, std::regex("FFT grid (\\d+) x (\\d+) x (\\d+)")));
    const std::string line =
        "nfftx=" + grid[1].str() + " : nffty=" + grid[2].str() + " : nfftz=" + grid[3].str();
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;

    args = common;
    args.insert(args.end(), {"-o", "bad.dat", "--vs-min", "600", "--vs-max", "500"});
    EXPECT_EQ(Run(args).status, 2);

    // the types as numbered
    const CliRun help = Run({"random", "--help"});
    for (const char* type :
         {"0 homogeneous", "1 read", "2 noise", "3 vonkarman", "4 exponential", "5 gaussian"})
        EXPECT_NE(help.out.find(type), std::string::npos) << type << "\n" << help.out;
}

// An FD component converted to NetCDF is named after what it holds; --all-components writes all
// five into one file, each equal to its block of the model.
TEST_F(CliRandomOutputs, Convert_FdComponentsNamedInNetcdf)
{
    ASSERT_EQ(Run({"random", "--grid", "12,10,8", "--steps", "50,50,50", "--ax", "100", "--ay",
                   "100", "--az", "100", "--e", "5", "-o", "m.dat"})
                  .status,
              0);
    const std::size_t n = 12 * 10 * 8;
    const char* names[5] = {"vp", "vs", "rho", "qp", "qs"};
    const char* units[5] = {"m/s", "m/s", "kg/m3", "1", "1"};
    auto check = [&](const std::string& file, int c) {
        int nc = -1, var = -1;
        ASSERT_EQ(nc_open(dir.File(file).c_str(), NC_NOWRITE, &nc), NC_NOERR) << file;
        ASSERT_EQ(nc_inq_varid(nc, names[c], &var), NC_NOERR) << file << " " << names[c];
        char unit[32] = {};
        ASSERT_EQ(nc_get_att_text(nc, var, "units", unit), NC_NOERR);
        EXPECT_STREQ(unit, units[c]);
        std::vector<float> values(n);
        ASSERT_EQ(nc_get_var_float(nc, var, values.data()), NC_NOERR);
        EXPECT_EQ(values, Block("m.dat", c, n)) << names[c];
        nc_close(nc);
    };
    CliRun run = Run({"convert", "m.dat", "vs.nc", "--component", "1", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    check("vs.nc", 1);
    run = Run({"convert", "m.dat", "all.nc", "--all-components", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int c = 0; c < 5; ++c)
        check("all.nc", c);
    EXPECT_EQ(Run({"convert", "m.dat", "all.vol", "--all-components"}).status, 2);
}
