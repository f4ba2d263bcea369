/*
 * Tests the average-velocity walk and the command that saves its map. AverageVelocityCells lists
 * the thickness of each plane the walk takes from the top, ending once the summed thickness
 * exceeds 8000, when the stretch areas run out, or at the last plane. ComputeAverageVelocity
 * gives, per column, the total thickness over the summed travel time. RunCalculatingAVS writes the
 * map to avs.dat in the given folder as a 24-byte header and one float per column, which ReadAvs
 * parses back. Two tests check the map against NumPy scripts run through KALDER_SYSTEM_PYTHON.
 */
#include "platform/Progress.h"
#include "regional/AverageVelocity.h"
#include "support/ShownOutcome.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

using testing_support::Shown;

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ReadWholeFile;

// Loads the stretch areas in order. Each pair's first value goes to Boundary, which the walk reads
// as that area's count of cells, as the NumPy script's list shows. Its second value goes to
// Stretch as the thickness factor. An empty list leaves NArea at 0.
void SetAreas(CData3D& v, std::vector<std::pair<int, float>> areas)
{
    v.Stretch->NArea = static_cast<int>(areas.size());
    for (std::size_t m = 0; m < areas.size(); ++m) {
        v.Stretch->Boundary[m] = areas[m].first;
        v.Stretch->Stretch[m] = areas[m].second;
    }
}

// Called as (volume, nx, ny, nz, value) to size the volume and set every sample to value.
constexpr auto& FillUniform = testing_support::FillConstant;

// Contents of avs.dat: three int32 (nx, ny, planes) and three float steps make the 24-byte header,
// followed by float32 values, one per column.
struct AvsFile {
    std::int32_t nx = 0, ny = 0, planes = 0;
    float step[3] = {};
    std::vector<float> values;
};

// Reads the bytes raw in host byte order. A file under 24 bytes gives a zeroed header and no
// values. Trailing bytes short of a whole float are dropped, so a file of 72 bytes gives 12
// values.
AvsFile ReadAvs(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    AvsFile f;
    if (bytes.size() < 24)
        return f;
    std::memcpy(&f.nx, bytes.data(), 4);
    std::memcpy(&f.ny, bytes.data() + 4, 4);
    std::memcpy(&f.planes, bytes.data() + 8, 4);
    std::memcpy(f.step, bytes.data() + 12, 12);
    f.values.resize((bytes.size() - 24) / 4);
    std::memcpy(f.values.data(), bytes.data() + 24, f.values.size() * 4);
    return f;
}

} // namespace

TEST(AverageVelocity, WalkStopsBelowTheDepthLimit)
{
    testing_support::HeadlessServices services;
    CData3DEx v;
    FillUniform(v, 2, 2, 200, 1.0f);
    // Stretched rows are factor x StepX thick; equal steps keep the walk's numbers.
    v.Stretch->StretchOn = 1;
    v.StepX = v.StepZ = 100;
    SetAreas(v, {{100, 1.0f}});
    // The stop needs the total strictly above 8000; 80 cells reach only 8000.
    EXPECT_EQ(AverageVelocityCells(v).size(), 81u); // 8100 > 8000: planes 0..80

    v.StepX = v.StepZ = 1000; // exactly 8000 after 8 cells: the walk goes on to the 9th
    SetAreas(v, {{20, 1.0f}});
    EXPECT_EQ(AverageVelocityCells(v).size(), 9u);

    v.StepX = v.StepZ = 100; // 50 cells of 100 and 16 of 200: 8200, planes 0..65
    SetAreas(v, {{50, 1.0f}, {100, 2.0f}});
    const std::vector<float> cells = AverageVelocityCells(v);
    ASSERT_EQ(cells.size(), 66u);
    // The cells hold each plane's thickness: plane 49 is the last of the first area's 50 cells,
    // and plane 50 is the first with factor 2.
    EXPECT_EQ(cells[49], 100.0f);
    EXPECT_EQ(cells[50], 200.0f);

    SetAreas(v, {{10, 1.0f}}); // the areas end at 1000: all ten cells
    EXPECT_EQ(AverageVelocityCells(v).size(), 10u);

    // The default single area of 1000 cells on 5 planes of 1: the walk stops at the last plane
    // instead of reading beyond it.
    FillUniform(v, 3, 2, 5, 2.0f);
    v.StepX = v.StepZ = 1;
    SetAreas(v, {{1000, 1.0f}});
    // With 1 m cells the total reaches only 5, so the plane count alone ends the walk. A uniform
    // 2.0 averages to 2.0 in every column, since the total divided by total/2 is 2.
    EXPECT_EQ(AverageVelocityCells(v).size(), 5u);
    for (float a : ComputeAverageVelocity(v))
        EXPECT_EQ(a, 2.0f);

    SetAreas(v, {}); // no areas: 0/0
    for (float a : ComputeAverageVelocity(v))
        EXPECT_TRUE(std::isnan(a));
}

TEST(AverageVelocity, CommandWritesTheMapAndReportsFailures)
{
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    CData3DEx v;
    FillUniform(v, 4, 3, 120, 3.5f);
    // Stretch is left off here; the steps come back as the header's three floats in X, Y, Z order.
    v.StepX = 250, v.StepY = 125, v.StepZ = 100;
    SetAreas(v, {{120, 1.0f}});
    CommandResult result =
        Shown(services.ui, RunCalculatingAVS(v, {dir.path}, platform::Unwatched()));
    // The command only writes a file: it asks for no repaint and reports the volume unchanged.
    EXPECT_FALSE(result.Repaint);
    EXPECT_FALSE(result.Changed);
    // Bytes counts the whole file: the 24-byte header plus 4 x 3 floats.
    EXPECT_EQ(result.Bytes, 24 + 4 * 3 * 4);
    EXPECT_TRUE(services.ui.MessageTexts().empty());
    AvsFile f = ReadAvs(dir.File("avs.dat"));
    EXPECT_EQ(f.nx, 4);
    EXPECT_EQ(f.ny, 3);
    // The map is a single plane.
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.step[0], 250.0f);
    EXPECT_EQ(f.step[1], 125.0f);
    EXPECT_EQ(f.step[2], 100.0f);
    ASSERT_EQ(f.values.size(), 12u);
    for (float a : f.values)
        EXPECT_FLOAT_EQ(a, 3.5f);
    EXPECT_EQ(v.Values[0][0][0], 3.5f); // volume untouched

    // A folder that does not exist: reported, nothing written.
    result = Shown(services.ui, RunCalculatingAVS(v, {dir.File("missing")}, platform::Unwatched()));
    EXPECT_EQ(result.Bytes, 0);
    // The log was empty after the first run, so exactly one message comes from the missing folder.
    ASSERT_EQ(services.ui.MessageTexts().size(), 1u);
    EXPECT_NE(services.ui.MessageTexts()[0].find("avs.dat"), std::string::npos);

    // No data: reported, the earlier file kept.
    CData3DEx empty;
    // Cleared so that the count below covers only the empty-volume run.
    services.ui.ClearLog();
    result = Shown(services.ui, RunCalculatingAVS(empty, {dir.path}, platform::Unwatched()));
    EXPECT_EQ(result.Bytes, 0);
    EXPECT_EQ(services.ui.MessageTexts().size(), 1u);
    // The failed run must not replace the avs.dat from the first run, which still holds 12 values.
    EXPECT_EQ(ReadAvs(dir.File("avs.dat")).values.size(), 12u);
}

// A layered volume with values varying by column, through two stretch areas, against the same
// walk written independently in NumPy (float32 throughout).
TEST(AverageVelocity, MatchesNumPyOnLayeredVolume)
{
    // Fails instead of skipping when the interpreter is absent, so the cross-check cannot pass
    // unnoticed.
    if (::access(KALDER_SYSTEM_PYTHON, X_OK) != 0)
        FAIL() << "cross-check tool missing (scripts/setup installs it): " << KALDER_SYSTEM_PYTHON
               << " is not available";
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    CData3DEx v;
    const int nx = 7, ny = 5, nz = 90;
    v.NX = nx, v.NY = ny, v.NZ = nz;
    // The values mix linear trends in x, y and z with a z % 7 term, so the planes are not a plain
    // ramp.
    v.Allocate(nx, ny, nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.Values[z][y][x] = 0.3f + 0.045f * z + 0.01f * x + 0.02f * y + (z % 7) * 0.013f;
    v.StepX = v.StepZ = 125; // stretched rows of factor x StepX
    v.Stretch->StretchOn = 1;
    // 20 cells of 125 (2500) and 2 of 250 (3000 in all) leave 5000 for cells of 500. After ten of
    // those the total is exactly 8000, so the eleventh ends the walk at 8500 on plane 32, well
    // inside the 90 planes.
    SetAreas(v, {{20, 1.0f}, {2, 2.0f}, {75, 4.0f}});
    ASSERT_EQ(Shown(services.ui, RunCalculatingAVS(v, {dir.path}, platform::Unwatched())).Bytes,
              24 + nx * ny * 4);

    {
        // The volume is dumped as float32 in z, y, x order, row by row, to match the script's
        // reshape(nz, ny, nx).
        std::ofstream raw(dir.File("volume.raw"), std::ios::binary);
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                raw.write(reinterpret_cast<const char*>(v.Values[z][y]), nx * 4);
    }
    // The script repeats the walk in float32. It adds each thickness to the total and thickness
    // over velocity to each column's time, stops once the total passes 8000 or the planes run out,
    // and writes total over time.
    std::ofstream(dir.File("avs.py")) << R"(import sys
import numpy as np
d = sys.argv[1]
nx, ny, nz = 7, 5, 90
v = np.fromfile(d + '/volume.raw', dtype=np.float32).reshape(nz, ny, nx)
h_list = [np.float32(125.0 * 1.0)] * 20 + [np.float32(125.0 * 2.0)] * 2 + [np.float32(125.0 * 4.0)] * 75
total = np.float32(0)
time = np.zeros((ny, nx), dtype=np.float32)
for l, h in enumerate(h_list):
    if l >= nz:
        break
    total = np.float32(total + h)
    time = (time + h / v[l]).astype(np.float32)
    if total > np.float32(8000.0):
        break
(total / time).astype(np.float32).tofile(d + '/expected.raw')
)";
    const std::string command =
        std::string(KALDER_SYSTEM_PYTHON) + " " + dir.File("avs.py") + " " + dir.path;
    // Any nonzero exit status is reported as NumPy being unavailable.
    if (std::system(command.c_str()) != 0)
        FAIL() << "cross-check tool missing (scripts/setup installs it): "
               << "NumPy is not available to " << KALDER_SYSTEM_PYTHON;
    const std::string expected = ReadWholeFile(dir.File("expected.raw"));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(nx * ny * 4));
    const AvsFile f = ReadAvs(dir.File("avs.dat"));
    ASSERT_EQ(f.values.size(), static_cast<std::size_t>(nx * ny));
    // EXPECT_FLOAT_EQ allows only a few ULPs, so the two float32 walks must agree almost bit for
    // bit. memcpy reads each expected float out of the byte string.
    for (int n = 0; n < nx * ny; ++n) {
        float e = 0;
        std::memcpy(&e, expected.data() + 4 * n, 4);
        EXPECT_FLOAT_EQ(f.values[n], e) << n;
    }
}

// An FD model of 200 layers of 50 m (StepX 100, StepZ 50) with a thickness block: the map is the
// travel-time average over the layers' true 50 m, as NumPy computes it, and the same as for the
// model without the block.
TEST(AverageVelocity, FDModelThicknessesAreTheLayersTrueThickness)
{
    if (::access(KALDER_SYSTEM_PYTHON, X_OK) != 0)
        FAIL() << "cross-check tool missing (scripts/setup installs it): " << KALDER_SYSTEM_PYTHON
               << " is not available";
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    const int nx = 4, ny = 3, nz = 200;
    // Writes an FD model file: int32 sizes, float steps 100, 100 and 50, an int32 flag and, when
    // the flag is set, a list of 50 per layer, then five blocks of nz x ny x nx floats of which
    // only block 1 varies.
    auto write = [&](const std::string& name, bool thicknesses) {
        std::ofstream f(dir.File(name), std::ios::binary);
        // Writes the 4 bytes of x; it is used only with int32 and float.
        auto put = [&f](const auto& x) { f.write(reinterpret_cast<const char*>(&x), 4); };
        put(std::int32_t{nx}), put(std::int32_t{ny}), put(std::int32_t{nz});
        put(100.0f), put(100.0f), put(50.0f);
        put(std::int32_t{thicknesses ? 1 : 0});
        if (thicknesses)
            for (int z = 0; z < nz; ++z)
                put(50.0f);
        for (int c = 0; c < 5; ++c)
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x)
                        put(c == 1 ? 800.0f + 9.0f * z + 13.0f * x + 7.0f * y + (z % 5) * 11.0f
                                   : 1.0f);
    };
    // Both files describe the same layers; only layered.dat lists their 50 m thicknesses
    // explicitly.
    write("layered.dat", true);
    write("plain.dat", false);
    std::vector<std::string> maps;
    for (const char* name : {"layered.dat", "plain.dat"}) {
        CData3DEx v;
        services.ui.AnswerForm({true, {}}); // "Data size" as the file says
        ASSERT_GT(v.ReadFDModel(dir.File(name), 1, 0, 1), 0) << name;
        ASSERT_EQ(v.NZ, nz);
        ASSERT_EQ(Shown(services.ui, RunCalculatingAVS(v, {dir.path}, platform::Unwatched())).Bytes,
                  24 + nx * ny * 4)
            << name;
        // Each run overwrites avs.dat in the same folder, so its bytes are kept before the next
        // model is read.
        maps.push_back(ReadWholeFile(dir.File("avs.dat")));
    }
    // The explicit thickness list must change nothing, down to the byte.
    EXPECT_EQ(maps[0], maps[1]);

    // Bottoms run 50, 100, …, 10000. The first above 8000 is 8050, at index 160, so the average is
    // 8050 over the float64 sum of 50/v for those layers.
    std::ofstream(dir.File("avs.py")) << R"(import sys
import numpy as np
d = sys.argv[1]
nx, ny, nz = 4, 3, 200
z, y, x = np.meshgrid(np.arange(nz), np.arange(ny), np.arange(nx), indexing='ij')
v = (800.0 + 9.0 * z + 13.0 * x + 7.0 * y + (z % 5) * 11.0).astype(np.float32)
# Layers down to the first whose bottom lies below 8000 m count in full: 161 of 50 m.
bottoms = 50.0 * np.arange(1, nz + 1)
n = int(np.argmax(bottoms > 8000.0)) + 1
avg = bottoms[n - 1] / np.sum(50.0 / v[:n].astype(np.float64), axis=0)
avg.astype(np.float32).tofile(d + '/expected.raw')
)";
    const std::string command =
        std::string(KALDER_SYSTEM_PYTHON) + " " + dir.File("avs.py") + " " + dir.path;
    ASSERT_EQ(std::system(command.c_str()), 0) << "NumPy is not available";
    const std::string expected = ReadWholeFile(dir.File("expected.raw"));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(nx * ny * 4));
    const AvsFile f = ReadAvs(dir.File("avs.dat"));
    ASSERT_EQ(f.values.size(), static_cast<std::size_t>(nx * ny));
    for (int k = 0; k < nx * ny; ++k) {
        float e = 0;
        std::memcpy(&e, expected.data() + 4 * k, 4);
        // The reference sums in float64, so the tolerance is relative: an average of 1500 may
        // differ by 0.15.
        EXPECT_NEAR(f.values[k], e, 1e-4 * e) << k;
    }
}
