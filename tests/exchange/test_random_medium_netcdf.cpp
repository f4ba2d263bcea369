// The random medium for OpenSWPC: a non-cubic field with unequal steps read back by netCDF4, and
// inputs that are refused without leaving a file.
#include "ExchangeTestSupport.h"

#include "exchange/RandomMediumNetcdf.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <filesystem>
#include <limits>

using namespace exchange_test;

namespace {

// Exact in float and different in every cell: (x + 10 y + 100 z) / 1024 - 0.25.
float Coded(int x, int y, int z)
{
    // For example, Coded(1, 2, 1) = 121 / 1024 - 0.25. The division by 1024 is a power of two,
    // which is why the Python side can rebuild the same float32 values and compare with !=. Cells
    // stay distinct only while x and y are below 10, and every grid in this file keeps them there.
    return static_cast<float>(x + 10 * y + 100 * z) / 1024.0f - 0.25f;
}

// The names are sorted so that a comparison with a one-name vector does not depend on directory
// order. An extra entry would mean a scratch file was left behind.
std::vector<std::string> FilesIn(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// This must match the sys.exit(77) in the script below, so that a missing module skips the test
// instead of failing it.
constexpr int NoNetcdf4 = 77; // the script's exit status when netCDF4 cannot be imported

} // namespace

TEST(RandomMediumNetcdf, Netcdf4ReadsDimensionsKmCoordinatesEveryValueAndAttributes)
{
    TempDir dir;
    // The grid is given in metres as counts, origins, then steps. The reader expects km: x cell 3
    // is 500 + 3 * 250 = 1250 m, which prints as 1.25.
    const RandomMediumGrid g{7, 5, 3, 500.0, -1000.0, 25.0, 250.0, 100.0, 50.0};
    std::vector<float> xi;
    // x runs fastest, then y, then z, which matches the (z, y, x) dimension order that xi reports
    // below.
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x)
                xi.push_back(Coded(x, y, z));
    // Each attribute's fourth field chooses a string (true) or a number (false). The globals line
    // shows them coming back as str and float64.
    const std::vector<RandomMediumAttribute> attributes = {{"title", "von Karman medium", 0, true},
                                                           {"epsilon", "", 0.05, false},
                                                           {"kappa", "", 0.5, false},
                                                           {"psdf", "von_karman", 0, true}};
    // The error starts non-empty so that the check below shows a successful write clears it.
    std::string error = "not cleared";
    ASSERT_TRUE(WriteRandomMediumNetcdf(dir.File("rmed.nc"), g, xi.data(), attributes, &error))
        << error;
    EXPECT_EQ(error, "");
    // Only the target is present, so no temporary file survived the write.
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"rmed.nc"});

    // Each print starts with a label that the Field checks below look up. The mismatches count
    // compares every cell against values rebuilt with the same formula as Coded.
    PythonRun run = RunPython(dir, R"(
import sys
try:
    import numpy as np, netCDF4
except ImportError:
    sys.exit(77)
d = netCDF4.Dataset('rmed.nc')
print('format', d.data_model)
print('dims', *[f'{n}={len(v)}' for n, v in d.dimensions.items()])
print('vars', *d.variables)
for name in ('x', 'y', 'z'):
    c = d[name]
    print(name, c.units, c.dtype, *[f'{v:.6g}' for v in c[:]])
print('positive', d['z'].positive)
xi = d['xi']
print('xi', *xi.dimensions, xi.dtype, xi.units)
a = xi[:].filled(np.nan)
expected = np.array([[[(i + 10 * j + 100 * k) / 1024 - 0.25 for i in range(7)] for j in range(5)]
                     for k in range(3)], dtype=np.float32)
print('mismatches', int(np.count_nonzero(a != expected)))
print('globals', *[f'{n}={d.getncattr(n)!r}:{type(d.getncattr(n)).__name__}' for n in d.ncattrs()])
)");
    // Skipping, rather than failing, keeps hosts without netCDF4 green. Any other failure still
    // reaches EXPECT_PYTHON_OK.
    if (run.Status == NoNetcdf4)
        GTEST_SKIP() << "/usr/bin/python3 has no netCDF4";
    EXPECT_PYTHON_OK(run);
    EXPECT_EQ(Field(run.Output, "format"), "NETCDF4_CLASSIC");
    EXPECT_EQ(Field(run.Output, "dims"), "x=7 y=5 z=3");
    EXPECT_EQ(Field(run.Output, "vars"), "x y z xi");
    EXPECT_EQ(Field(run.Output, "x"), "km float64 0.5 0.75 1 1.25 1.5 1.75 2");
    EXPECT_EQ(Field(run.Output, "y"), "km float64 -1 -0.9 -0.8 -0.7 -0.6");
    EXPECT_EQ(Field(run.Output, "z"), "km float64 0.025 0.075 0.125");
    EXPECT_EQ(Field(run.Output, "positive"), "down");
    EXPECT_EQ(Field(run.Output, "xi"), "z y x float32 1");
    EXPECT_EQ(Field(run.Output, "mismatches"), "0");
    EXPECT_EQ(Field(run.Output, "globals"),
              "title='von Karman medium':str epsilon=0.05:float64 kappa=0.5:float64 "
              "psdf='von_karman':str");
}

// OpenSWPC's reader ignores names: the first three dimension ids are its nx, ny, nz and variable 4
// (Fortran's count, 3 in C) is rmed(nx, ny, nz), x fastest. Grids with nx != nz and nx == nz.
TEST(RandomMediumNetcdf, ReadByIdsAsOpenSwpcDoes)
{
    TempDir dir;
    // One grid has nx > nz, one nx < nz, and one nx == nz. If x and z ids were swapped, the
    // lengths would catch it in the first two grids; in the third only the values would.
    for (const RandomMediumGrid& g : {RandomMediumGrid{9, 4, 6, 0, 0, 0, 100, 100, 50},
                                      RandomMediumGrid{3, 8, 11, 0, 0, 0, 100, 100, 50},
                                      RandomMediumGrid{5, 2, 5, 0, 0, 0, 100, 100, 100}}) {
        std::vector<float> xi;
        for (int z = 0; z < g.nz; ++z)
            for (int y = 0; y < g.ny; ++y)
                for (int x = 0; x < g.nx; ++x)
                    xi.push_back(Coded(x, y, z));
        // steps is an array attribute, so it must come back with a length of 3.
        const std::vector<RandomMediumAttribute> attributes = {
            {"seed", "", 7, false}, {"steps", "", 0, false, {100, 100, 50}}};
        const std::string path = dir.File("rmed.nc");
        std::string error;
        ASSERT_TRUE(WriteRandomMediumNetcdf(path, g, xi.data(), attributes, &error)) << error;

        int nc = -1;
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &nc), NC_NOERR);
        std::size_t n[3] = {};
        // Dimension ids 0, 1 and 2 are taken by position alone, as a reader that ignores names
        // would take them.
        for (int id = 0; id < 3; ++id)
            ASSERT_EQ(nc_inq_dimlen(nc, id, &n[id]), NC_NOERR);
        EXPECT_EQ(n[0], static_cast<std::size_t>(g.nx));
        EXPECT_EQ(n[1], static_cast<std::size_t>(g.ny));
        EXPECT_EQ(n[2], static_cast<std::size_t>(g.nz));
        // Fortran sees the C dimensions reversed: rmed(dim 0, dim 1, dim 2) = (nx, ny, nz)
        int ndims = 0, dimids[3] = {};
        ASSERT_EQ(nc_inq_varndims(nc, 3, &ndims), NC_NOERR);
        ASSERT_EQ(ndims, 3);
        ASSERT_EQ(nc_inq_vardimid(nc, 3, dimids), NC_NOERR);
        // In C order the last dimension varies fastest, so ids (2, 1, 0) make x, id 0, the fastest
        // index.
        EXPECT_EQ(dimids[0], 2);
        EXPECT_EQ(dimids[1], 1);
        EXPECT_EQ(dimids[2], 0);
        std::vector<float> rmed(n[0] * n[1] * n[2]);
        ASSERT_EQ(nc_get_var_float(nc, 3, rmed.data()), NC_NOERR);
        int wrong = 0;
        // The flat index is i + nx * (j + ny * k). On the 9x4x6 grid, cell (1, 2, 1) sits at 1 + 9
        // * (2 + 4 * 1) = 55.
        for (std::size_t k = 0; k < n[2]; ++k)
            for (std::size_t j = 0; j < n[1]; ++j)
                for (std::size_t i = 0; i < n[0]; ++i)
                    wrong += rmed[i + n[0] * (j + n[1] * k)] !=
                             Coded(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k));
        EXPECT_EQ(wrong, 0);
        // numbers stay numbers
        nc_type type = NC_NAT;
        std::size_t length = 0;
        double steps[3] = {};
        ASSERT_EQ(nc_inq_att(nc, NC_GLOBAL, "seed", &type, &length), NC_NOERR);
        // A numeric attribute must be stored as NC_DOUBLE and not as text.
        EXPECT_EQ(type, NC_DOUBLE);
        ASSERT_EQ(nc_inq_att(nc, NC_GLOBAL, "steps", &type, &length), NC_NOERR);
        EXPECT_EQ(length, 3u);
        ASSERT_EQ(nc_get_att_double(nc, NC_GLOBAL, "steps", steps), NC_NOERR);
        EXPECT_EQ(steps[2], 50.0);
        nc_close(nc);
    }
}

TEST(RandomMediumNetcdf, RefusesBadGridValuesOrAttributeAndLeavesTargetAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("rmed.nc");
    // A file already sits at the target, and every refused write must leave its bytes unchanged.
    WriteText(path, "earlier file");
    const RandomMediumGrid good{4, 3, 2, 0, 0, 0, 100, 100, 100};
    std::vector<float> xi(4 * 3 * 2, 0.01f);
    std::vector<float> withNan = xi;
    // In the 4x3x2 grid a z plane holds 12 cells, so index 1 + 8 + 12 = 21 is cell (x 1, y 2, z
    // 1), the cell the expected message names.
    withNan[1 + 4 * 2 + 12 * 1] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<RandomMediumAttribute> none;
    // "a/b" passes our checks and is refused by the library once the scratch file exists.
    const std::vector<RandomMediumAttribute> badName = {{"a/b", "x", 0, true}};

    struct Case {
        const char* what;
        RandomMediumGrid grid;
        const float* values;
        const std::vector<RandomMediumAttribute>* attributes;
        const char* message;
    };
    RandomMediumGrid zeroNy = good, negativeDz = good, nanDx = good;
    // The comma operator makes these three separate assignments, each spoiling one copy of the
    // good grid.
    zeroNy.ny = 0, negativeDz.dz = -100, nanDx.dx = std::numeric_limits<double>::quiet_NaN();
    // Each case breaks exactly one input, so each message can be matched on its own. The last case
    // gets past the writer's own checks and fails only inside the library.
    const Case cases[] = {
        {"ny 0", zeroNy, xi.data(), &none, "ny must be at least 1 (got 0)"},
        {"dz < 0", negativeDz, xi.data(), &none, "dz must be a positive finite step"},
        {"dx NaN", nanDx, xi.data(), &none, "dx must be a positive finite step"},
        {"no values", good, nullptr, &none, "no values were given"},
        {"NaN value", good, withNan.data(), &none, "cell (x 1, y 2, z 1) is nan"},
        {"library refuses", good, xi.data(), &badName, "attribute \"a/b\""},
    };
    // Every case is checked against the same four conditions: false is returned, the message names
    // the path, the message gives the case's reason, and the directory and old contents are
    // unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(WriteRandomMediumNetcdf(path, c.grid, c.values, *c.attributes, &error));
        EXPECT_NE(error.find("Cannot write \"" + path + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"rmed.nc"});
        const std::vector<unsigned char> kept = ReadBytes(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier file");
    }
}
