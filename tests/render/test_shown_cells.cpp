// The cells a picture shows are read once, in the volume's memory order, into rows of the
// picture: each must be the volume's own cell at the place the picture puts it, on every kind of
// plane (the first, a middle and the last), with gaps, in the perturbation view too, and the
// no-data flag must see a gap in a plane's corner.
#include "RenderTestSupport.h"
#include "platform/RecordingSurface.h"
#include "render/DrawSlice.h"
#include "render/Perturbation.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

struct Cell {
    int x, y, z;
};

// The volume's cell at column c, row r of plane i: an XY plane's columns run along Y and its rows
// along X from the largest, its planes counted from the largest Z when Z points up; XZ and YZ
// rows run along Z.
Cell CellAt(const CData3D& v, int kind, int i, int c, int r)
{
    if (kind == PlaneZ)
        return {v.NX - 1 - r, c, v.ZAxisDown == 0 ? v.NZ - 1 - i : i};
    if (kind == PlaneY)
        return {c, i, r};
    return {i, c, r};
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(ShownCells, EveryCellIsTheVolumesOwnOnEveryKindOfPlane)
{
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    render_test::ScopedCwd cwd{dir.path};
    CPlotSettings settings;
    CDrawingParameter layout;
    CData3DEx v;
    // Odd sizes: columns not a whole number of the XY gather's bands.
    v.NX = 37, v.NY = 21, v.NZ = 19;
    v.Allocate(v.NX, v.NY, v.NZ);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> value(2.0f, 6.0f);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                v.Values[z][y][x] = (x + 2 * y + 5 * z) % 13 == 0 ? NAN : value(gen);
    platform::RecordingSurface surface{platform::Rect{0, 0, 3000, -2000}};
    auto prepare = [&](int kind, int i) {
        SliceViewState view;
        view.orientation = kind;
        view.planeIndex = i;
        view.client = surface.client;
        return PrepareSlice(settings, layout, v, view);
    };
    for (int perturbation : {0, 1, 2}) {
        settings.Display.PerturbationView = perturbation > 0 ? 1 : 0;
        v.ZAxisDown = perturbation == 2 ? 0 : 1;
        const std::vector<double> means = DepthMeans(v);
        for (int kind : {PlaneZ, PlaneY, PlaneX}) {
            const int count = v.GetPlaneCount(kind);
            for (int i : {0, count / 2, count - 1}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " plane " << i
                                                << (perturbation ? " perturbed" : ""));
                const SlicePicture p = prepare(kind, i);
                ASSERT_TRUE(p.cellsRead && p.cells);
                ASSERT_EQ(p.cells->columns, p.layout.hcells);
                for (const SliceArea& a : p.layout.areas)
                    for (int r = a.first; r <= std::min(a.last, a.first + a.imageRows - 1); ++r)
                        for (int c = 0; c < p.layout.hcells; ++c) {
                            const Cell at = CellAt(v, kind, i, c, r);
                            float want = v.Values[at.z][at.y][at.x];
                            if (perturbation)
                                want = PerturbationPercent(want, means[at.z]);
                            ASSERT_TRUE(SameBits((*p.cells)(c, r), want))
                                << "cell " << c << "," << r << ": " << (*p.cells)(c, r)
                                << " against " << want;
                        }
            }
        }
    }

    // One gap only, in the corner cell (the largest X, Y and Z): the planes through it, and no
    // other, have no data.
    settings.Display.PerturbationView = 0;
    v.ZAxisDown = 1;
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                v.Values[z][y][x] = static_cast<float>(x + y + z);
    v.Values[v.NZ - 1][v.NY - 1][v.NX - 1] = NAN;
    settings.DataRangeValid = 0;
    for (int kind : {PlaneZ, PlaneY, PlaneX}) {
        const int count = v.GetPlaneCount(kind);
        for (int i : {0, 1, count - 2, count - 1}) {
            const int expected = i == count - 1 ? 1 : 0;
            EXPECT_EQ(prepare(kind, i).drawn.PlaneHasNoData, expected)
                << "kind " << kind << " plane " << i;
        }
    }
}
