// The simulation-format writers below the command line: the rfile gathered in slabs of X is the
// same file whatever the slab width; the FD model reader takes a layer-thickness block of equal
// layers and refuses what a regular grid cannot hold; the model check refuses bad values.

#include "exchange/SimulationFormats.h"

#include "support/TestServices.h"
#include "support/VolumeBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Values that tell their component and point: c * 1000 + x + 10 y + 100 z (+ 5000 for Vp).
class CodedModel : public SimulationModel {
public:
    // Sets a 7-style coded grid with X and Y steps of 100 and a Z step of 50; q alone decides
    // whether the model reports the two quality components.
    CodedModel(int nx, int ny, int nz, bool q) : q(q)
    {
        grid.nx = nx, grid.ny = ny, grid.nz = nz;
        grid.stepX = grid.stepY = 100, grid.stepZ = 50;
    }
    // Each component and point gets its own value while x, y and z stay below 10; for example, Vs
    // (c = 1) at x = 3, y = 2, z = 1 is 5000 + 1000 + 3 + 20 + 100 = 6123.
    static float Value(int c, int x, int y, int z)
    {
        return 5000.0f + c * 1000.0f + x + 10.0f * y + 100.0f * z;
    }
    const SimulationGrid& Grid() const override { return grid; }
    bool HasQuality() const override { return q; }
    std::string Describe() const override { return "coded"; }
    // Fills count values from x0 for every requested component and skips null pointers, so a
    // caller that wants no quality can leave qp and qs empty; it always succeeds and never writes
    // the error.
    bool ReadRow(int y, int z, int x0, int count, const SimulationRows& out, std::string*) override
    {
        // The index c here is the same c that Value takes: 0 Vp, 1 Vs, 2 density, 3 Qp, 4 Qs.
        float* to[5] = {out.vp, out.vs, out.density, out.qp, out.qs};
        for (int c = 0; c < 5; ++c)
            if (to[c])
                for (int i = 0; i < count; ++i)
                    to[c][i] = Value(c, x0 + i, y, z);
        return true;
    }

private:
    SimulationGrid grid;
    bool q;
};

// Builds the file in memory in host byte order: three int32 sizes, the steps 100, 100 and stepZ,
// an int flag, the layer thicknesses only when the flag is 1, then five component blocks each
// ordered z, y, x with x fastest; dropBytes are cut from the end.
void WriteFD(const std::string& path, int nx, int ny, int nz, float stepZ, int flag,
             const std::vector<float>& thickness, std::int64_t dropBytes = 0)
{
    std::vector<char> bytes;
    auto put = [&](const void* p, std::size_t n) {
        bytes.insert(bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    };
    const std::int32_t head[3] = {nx, ny, nz};
    const float steps[3] = {100, 100, stepZ};
    put(head, 12), put(steps, 12), put(&flag, 4);
    if (flag == 1)
        put(thickness.data(), thickness.size() * 4);
    for (int c = 0; c < 5; ++c)
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    const float v = CodedModel::Value(c, x, y, z);
                    put(&v, 4);
                }
    // With dropBytes 4 the last Qs value of the last point is lost, so the body falls short of 5 *
    // nx * ny * nz floats.
    bytes.resize(bytes.size() - static_cast<std::size_t>(dropBytes));
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

TEST(SimulationFormats, Sw4Rfile_SameBytesWhateverTheSlabWidth)
{
    testing_support::TempDir dir;
    for (bool q : {true, false}) {
        CodedModel model(7, 3, 4, q);
        Sw4RfileOptions o;
        o.lon0 = 139.75, o.lat0 = 35.5, o.place.elevation = 25;
        o.projection = "+proj=utm +zone=54 +ellps=WGS84";
        ASSERT_EQ(WriteSw4Rfile(model, o, dir.File("whole.rfile")), "");
        const std::string whole = testing_support::ReadWholeFile(dir.File("whole.rfile"));
        const int nc = q ? 5 : 3;
        // For q true: 4 * (7 * 3 + 7 * 3 * 4 * 5) = 4 * 441 = 1764 bytes after the header; the 7 *
        // 3 term is one value per X, Y column.
        const std::size_t header = 44 + o.projection.size() + 80;
        ASSERT_EQ(whole.size(), header + 4 * (7 * 3 + 7 * 3 * 4 * nc));
        // one X at a time, and three (the last slab of one)
        for (std::int64_t memory : {std::int64_t{1}, std::int64_t{3} * 3 * 4 * nc * 4}) {
            // A memory of 1 forces slabs of one X; the second memory is exactly three X columns (3
            // Y * 4 Z * nc components * 4 bytes), so the seven columns go as 3, 3 and 1.
            ASSERT_EQ(WriteSw4Rfile(model, o, dir.File("slabs.rfile"), memory), "");
            EXPECT_EQ(testing_support::ReadWholeFile(dir.File("slabs.rfile")), whole) << memory;
        }
        // the last point of the file is i, j, k = 6, 2, 3 with its last component
        float last = 0;
        std::memcpy(&last, whole.data() + whole.size() - 4, 4);
        // With quality the last component is Qs (c = 4), giving 5000 + 4000 + 6 + 20 + 300 = 9326;
        // without quality, Vs (c = 1) ends each point.
        EXPECT_EQ(last, CodedModel::Value(q ? 4 : 1, 6, 2, 3));
    }
}

TEST(SimulationFormats, FDModelFile_EqualLayersRead_OtherShapesRefused)
{
    testing_support::TempDir dir;
    std::string error;
    // Both files must give the same grid: the flag-1 file's two 50 m layers equal its step of 50,
    // so they fit a regular Z axis.
    WriteFD(dir.File("flat.dat"), 4, 3, 2, 50, 0, {});
    WriteFD(dir.File("layers.dat"), 4, 3, 2, 50, 1, {50, 50});
    for (const char* name : {"flat.dat", "layers.dat"}) {
        auto model = OpenFDModelFile(dir.File(name), &error);
        ASSERT_TRUE(model) << error;
        EXPECT_EQ(model->Grid().nz, 2);
        EXPECT_EQ(model->Grid().stepZ, 50);
        float v[5][2];
        // Row y = 2, z = 1 from x0 = 2 with count 2 reads x = 2 and 3; v[c][1] is x = 3, the
        // file's last X.
        ASSERT_TRUE(model->ReadRow(2, 1, 2, 2, {v[0], v[1], v[2], v[3], v[4]}, &error)) << error;
        for (int c = 0; c < 5; ++c) // the last two points of the last row, every component
            EXPECT_EQ(v[c][1], CodedModel::Value(c, 3, 2, 1)) << name << c;
    }
    // Layers of 50 and 100 m cannot share one Z step, so the reader refuses and names both
    // thicknesses.
    WriteFD(dir.File("stretched.dat"), 4, 3, 2, 50, 1, {50, 100});
    EXPECT_FALSE(OpenFDModelFile(dir.File("stretched.dat"), &error));
    EXPECT_NE(error.find("50 m to 100 m thick"), std::string::npos) << error;
    // Four bytes short of 5 * 4 * 3 * 2 floats, the file no longer matches its own header.
    WriteFD(dir.File("short.dat"), 4, 3, 2, 50, 0, {}, 4);
    EXPECT_FALSE(OpenFDModelFile(dir.File("short.dat"), &error));
    EXPECT_NE(error.find("not a five-component FD 3D model"), std::string::npos) << error;
}

TEST(SimulationFormats, Scan_RangesAndRefusals)
{
    CodedModel model(3, 2, 2, true);
    SimulationRanges r;
    ASSERT_EQ(ScanSimulationModel(model, r), "");
    // Value grows with x, y and z, so minima sit at (0, 0, 0) and maxima at the far corner (2, 1,
    // 1), e.g. Vp max = 5000 + 2 + 10 + 100 = 5112.
    EXPECT_EQ(r.vpMin, CodedModel::Value(0, 0, 0, 0));
    EXPECT_EQ(r.vpMax, CodedModel::Value(0, 2, 1, 1));
    EXPECT_EQ(r.densityMax, CodedModel::Value(2, 2, 1, 1));
    EXPECT_EQ(r.qsMin, CodedModel::Value(4, 0, 0, 0));

    // a NaN at the last point, and a model in km/s
    class Edited : public CodedModel {
    public:
        Edited(float scale, bool nan) : CodedModel(3, 2, 2, false), scale(scale), nan(nan) {}
        bool ReadRow(int y, int z, int x0, int count, const SimulationRows& out,
                     std::string* e) override
        {
            // Scaling Vp by 0.001 turns 5000..5112 into about 5.0..5.1, values the scan takes for
            // km/s.
            CodedModel::ReadRow(y, z, x0, count, out, e);
            for (int i = 0; i < count; ++i)
                out.vp[i] *= scale;
            // The NaN goes to the row's last filled element, x0 + count - 1; the expected message
            // places it at x = 2, the last X of the 3-wide grid.
            if (nan && y == 1 && z == 1)
                out.vs[count - 1] = NAN;
            return true;
        }
        float scale;
        bool nan;
    };
    Edited withNan(1, true), kms(0.001f, false);
    EXPECT_NE(ScanSimulationModel(withNan, r).find("Vs is nan at x = 2, y = 1, z = 1"),
              std::string::npos);
    EXPECT_NE(ScanSimulationModel(kms, r).find("km/s"), std::string::npos);
}
