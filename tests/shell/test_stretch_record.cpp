// A stretch factor is a layer's thickness over the horizontal cell size StepX, as FD thickness
// blocks and volume files hold it: a stretched row is factor x StepX thick in the picture, the
// depth labels, the readout and the average S-wave velocity.

#include "platform/RecordingSurface.h"
#include "regional/AverageVelocity.h"
#include "shell/CommandIds.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using platform::OpKind;
using platform::RecordingSurface;

namespace {

// 4 x 3 x 120 cells of 100 m x 100 m x StepZ 50 m; the layers are 50 m thick down to 2000 m
// (rows 0..39), then 100 m down to 10000 m (rows 40..119). Vs = 1200 + 12 z + 15 x + 8 y m/s.
constexpr int NX = 4, NY = 3, NZ = 120;

float Vs(int x, int y, int z)
{
    return 1200.0f + 12.0f * z + 15.0f * x + 8.0f * y;
}

void Put(std::ofstream& f, std::int32_t v)
{
    f.write(reinterpret_cast<const char*>(&v), 4);
}
void Put(std::ofstream& f, float v)
{
    f.write(reinterpret_cast<const char*>(&v), 4);
}
void PutValues(std::ofstream& f, float offset)
{
    for (int z = 0; z < NZ; ++z)
        for (int y = 0; y < NY; ++y)
            for (int x = 0; x < NX; ++x)
                Put(f, Vs(x, y, z) + offset);
}

// The bytes of the stretch block at the end of a version-3 volume file of NX x NY x NZ values.
std::string StretchBlockOf(const std::string& path)
{
    const std::string bytes = testing_support::ReadWholeFile(path);
    const std::size_t at = 44 + 4u * NX * NY * NZ;
    return bytes.size() >= at + 20 ? bytes.substr(at, 20) : std::string();
}

std::string Block(std::int32_t n, std::int32_t b0, float s0, std::int32_t b1, float s1)
{
    std::string s(20, '\0');
    std::memcpy(&s[0], &n, 4), std::memcpy(&s[4], &b0, 4), std::memcpy(&s[8], &s0, 4);
    std::memcpy(&s[12], &b1, 4), std::memcpy(&s[16], &s1, 4);
    return s;
}

struct Window {
    testing_support::HeadlessServices services;
    testing_support::TempDir home;
    testing_support::ScopedEnv env{"KALDER_HOME", home.path};
    testing_support::ScopedCwd cwd{home.path};
    CKalderDoc doc;
    CKalderView view{doc};
    CData3DEx& v = theVolume();

    ~Window()
    {
        v.Stretch->Reset();
        v.PlaneKind = PlaneZ;
        v.PlaneIndex = 0;
    }
};

} // namespace

TEST(StretchThickness, AStretchedRowIsFactorTimesStepXThickEverywhere)
{
    Window w;
    // The FD model with its thickness block: factors are thickness / StepX.
    {
        std::ofstream f(w.home.File("model.fd"), std::ios::binary);
        Put(f, NX), Put(f, NY), Put(f, NZ);
        Put(f, 100.0f), Put(f, 100.0f), Put(f, 50.0f);
        Put(f, std::int32_t{1});
        for (int z = 0; z < NZ; ++z)
            Put(f, z < 40 ? 50.0f : 100.0f);
        for (int c = 0; c < 5; ++c)
            PutValues(f, c == 1 ? 0.0f : 5000.0f);
    }
    w.v.bReadStretchInfo = 1;
    w.services.ui.AnswerForm({true, {}}); // "Data size" as the file says
    ASSERT_GT(w.v.ReadFDModel(w.home.File("model.fd"), 1, 0, 1), 0);
    const StretchInfo& st = *w.v.Stretch;
    EXPECT_EQ(st.StretchOn, 1);
    ASSERT_EQ(st.NArea, 2);
    EXPECT_EQ(st.Boundary[0], 40);
    EXPECT_EQ(st.Stretch[0], 0.5f);
    EXPECT_EQ(st.Boundary[1], 80);
    EXPECT_EQ(st.Stretch[1], 1.0f);
    // Saved, the file holds the same factors, as the classic program wrote them.
    ASSERT_TRUE(w.doc.OnSaveDocument(w.home.File("saved.vol")));
    EXPECT_EQ(StretchBlockOf(w.home.File("saved.vol")), Block(2, 40, 0.5f, 80, 1.0f));

    // A file as the classic program saved such a model, with factors (40 x 0.5), (80 x 1.0),
    // opened: the picture, the labels, the readout and the average velocity use the layers'
    // true thicknesses.
    {
        std::string bytes = testing_support::ReadWholeFile(w.home.File("saved.vol"));
        ASSERT_GE(bytes.size(), 44u + 4u * NX * NY * NZ + 20);
        bytes.replace(44 + 4u * NX * NY * NZ, 20, Block(2, 40, 0.5f, 80, 1.0f));
        std::ofstream(w.home.File("classic.vol"), std::ios::binary) << bytes;
    }
    w.services.ui.AnswerForm({true, {}});
    ASSERT_TRUE(w.doc.OnOpenDocument(w.home.File("classic.vol")));
    ASSERT_EQ(w.v.NZ, NZ);
    w.v.Stretch->StretchOn = 1; // not stored in the file
    w.v.TitleZ = "Z", w.v.UnitZ = "m";
    w.v.ZAxisDown = 1, w.v.FixedScale = 1;
    w.v.PlaneKind = PlaneY, w.v.PlaneIndex = 1;
    CPlotSettings& ps = *w.doc.PlotSettings;
    ps.Display.FitToWindow = 0;
    ps.ScaleDenominator = 100000; // columns of 100 m: 10 units; unstretched rows of 50 m: 5
    ps.VHRatio = 1;
    w.view.bKiloMeter = 0;
    RecordingSurface surface;
    w.view.OnDraw(surface);
    const CPlotSettings shown = w.view.CurrentPicture().drawn; // where the picture is
    const auto images = surface.OpsOf(OpKind::Image);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].args[3], 200); // 2000 m at 1/100000
    EXPECT_EQ(images[1].args[3], 800); // 8000 m
    const auto* bottom = surface.FindText("10000");
    ASSERT_NE(bottom, nullptr) << surface.Describe();
    EXPECT_EQ(bottom->args[1], shown.OriginY - 1000 + 20);

    // The readout at the middle of rows: the depth of the row's top, as labelled.
    const std::pair<int, double> rows[] = {{0, 0}, {39, 1950}, {40, 2000}, {41, 2100}, {119, 9900}};
    for (const auto& [row, depth] : rows) {
        const double y = row < 40 ? shown.OriginY - 5.0 * row - 2.5
                                  : shown.OriginY - 200 - 10.0 * (row - 40) - 5;
        const std::string readout = w.view.DescribePoint(shown.OriginX + 15, static_cast<int>(y));
        EXPECT_NE(readout.find(", Z " + std::to_string(row) + " "), std::string::npos) << readout;
        const std::size_t at = readout.find("Z = ");
        ASSERT_NE(at, std::string::npos) << readout;
        EXPECT_DOUBLE_EQ(std::stod(readout.substr(at + 4)), depth) << readout;
    }

    // Travel-time average down to the first layer bottom below 8000 m (101 layers, 8100 m), as
    // NumPy computes it over the true thicknesses (float64):
    //   th = where(z < 40, 50, 100); n = argmax(cumsum(th) > 8000) + 1
    //   avg = cumsum(th)[n-1] / sum(th[:n] / v[:n], axis=0)
    const double expected[NY][NX] = {{1828.09516, 1843.65539, 1859.20529, 1874.74515},
                                     {1836.39526, 1851.94994, 1867.49445, 1883.02907},
                                     {1844.69237, 1860.24159, 1875.78079, 1891.31026}};
    const std::vector<float> avs = ComputeAverageVelocity(w.v);
    ASSERT_EQ(avs.size(), static_cast<std::size_t>(NX * NY));
    for (int y = 0; y < NY; ++y)
        for (int x = 0; x < NX; ++x)
            EXPECT_NEAR(avs[y * NX + x], expected[y][x], 2e-5 * expected[y][x]) << x << "," << y;

    // Steps in km and m compare as lengths; degrees and km do not, and a factor then counts in
    // unstretched rows.
    w.v.UnitX = "km", w.v.StepX = 0.1f;
    EXPECT_NEAR(StretchRowScale(w.v), 2.0, 1e-6); // 0.1f km is not exactly 100 m
    EXPECT_FLOAT_EQ(StretchedRowThickness(w.v, 0.5f), 50.0f);
    w.v.UnitX = "degrees_north", w.v.UnitZ = "km";
    EXPECT_EQ(StretchRowScale(w.v), 1.0);
    EXPECT_EQ(StretchedRowThickness(w.v, 0.5f), 25.0f);

    // With the stretch off the rows are StepZ thick, in the picture and in the average.
    w.v.Stretch->StretchOn = 0;
    const std::vector<float> cells = AverageVelocityCells(w.v);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(NZ)); // 120 x 50 m never passes 8000 m
    EXPECT_EQ(cells[0], 50.0f);
    EXPECT_EQ(cells[119], 50.0f);
}

// A volume file opened and saved without a change keeps its bytes, whatever its stretch block
// holds: no areas, the default 1000 cells on fewer planes, areas past NZ, more than five areas,
// cells below 0, factors of 0, NaN or 1e30. A changed record is saved as it is.
TEST(StretchRecord, AnUnchangedDocumentSavesTheBytesItWasOpenedFrom)
{
    Window w;
    const int nx = 2, ny = 3, nz = 6;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<std::pair<std::int32_t, float>>> blocks = {
        {},
        {{1000, 1.0f}},
        {{2, 1.0f}, {4, 2.5f}},
        {{4, 1.0f}, {30, 2.0f}},
        {{1, 1.0f}, {1, 2.0f}, {1, 3.0f}, {1, 4.0f}, {1, 5.0f}, {1, 6.0f}, {1, 7.0f}},
        {{-3, 0.0f}, {2, nan}, {7, 1e30f}},
    };
    int index = 0;
    for (const auto& block : blocks) {
        const std::string path = w.home.File("v" + std::to_string(index++) + ".vol");
        {
            std::ofstream f(path, std::ios::binary);
            for (std::int32_t i : {-1, 3, 3, 20, 44, nx, ny, nz})
                Put(f, i);
            Put(f, 100.0f), Put(f, 100.0f), Put(f, 50.0f);
            for (int c = 0; c < nx * ny * nz; ++c)
                Put(f, 0.25f * c);
            Put(f, static_cast<std::int32_t>(block.size()));
            for (const auto& [cells, factor] : block)
                Put(f, cells), Put(f, factor);
            for (std::int32_t i : {7, 8, 9})
                Put(f, i);
            Put(f, 1.0f), Put(f, 2.0f), Put(f, 3.0f), Put(f, std::int32_t{0});
        }
        const std::string before = testing_support::ReadWholeFile(path);
        w.services.ui.AnswerForm({true, {}});
        ASSERT_TRUE(w.doc.OnOpenDocument(path)) << path;
        ASSERT_TRUE(w.doc.OnSaveDocument(path)) << path;
        EXPECT_EQ(testing_support::ReadWholeFile(path), before) << path;

        // A record changed and changed back is unchanged; a changed one is written as it is.
        StretchInfo& st = *w.v.Stretch;
        const float kept = st.Stretch[0];
        st.Stretch[0] = 3.0f;
        st.Stretch[0] = kept;
        ASSERT_TRUE(w.doc.OnSaveDocument(path));
        EXPECT_EQ(testing_support::ReadWholeFile(path), before) << path;
        st.Stretch[0] = 3.0f;
        ASSERT_TRUE(w.doc.OnSaveDocument(path));
        const std::string after = testing_support::ReadWholeFile(path);
        const std::size_t at = 44 + 4u * nx * ny * nz;
        std::int32_t n = -1;
        float factor = 0;
        ASSERT_GE(after.size(), at + 12);
        std::memcpy(&n, after.data() + at, 4);
        std::memcpy(&factor, after.data() + at + 8, 4);
        EXPECT_EQ(n, st.AreaCount()) << path;
        EXPECT_EQ(factor, 3.0f) << path;
    }
}
