// The colour scale's title (the values' name and unit, or the view's own) and the perturbation
// view: dV/V of each depth's mean equal to NumPy's on a volume with gaps, a plane of no numbers
// and a plane of mean 0, drawn over a range symmetric about 0, the values left as they were.
#include "RenderTestSupport.h"
#include "platform/RecordingSurface.h"
#include "render/DrawSlice.h"
#include "render/Perturbation.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using platform::OpKind;
using platform::RecordingSurface;

namespace {

// One scene shared by repeated paints. ScopedCwd is declared after dir, and members are built in
// declaration order, so the working directory already exists when it is entered.
struct Painter {
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    render_test::ScopedCwd cwd{dir.path};
    CPlotSettings settings;
    CDrawingParameter layout;
    CData3DEx volume;
    RecordingSurface surface{platform::Rect{0, 0, 3000, -2000}};

    // Clears the recorded ops first, so FindText and Texts see only this paint. An empty title
    // leaves the volume's own name and unit to title the colour scale.
    SlicePicture Paint(int orientation, int index, const std::string& title = "")
    {
        surface.ops.clear();
        SliceViewState view;
        view.orientation = orientation;
        view.planeIndex = index;
        view.client = surface.client;
        view.valueTitle = title;
        return DrawSlice(settings, surface, "", layout, volume, view);
    }
};

// Random values 3..5 with gaps; plane 2 of no numbers, plane 4 of mean 0.
void FillWithGaps(CData3D& v, int nx, int ny, int nz)
{
    v.NX = nx, v.NY = ny, v.NZ = nz;
    v.Allocate(nx, ny, nz);
    // A fixed seed, so the volume, and any failure, is the same on every run.
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> value(3.0f, 5.0f);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                float& c = v.Values[z][y][x];
                c = value(gen);
                // Scattered gaps: a cell is NaN when 7x + 3y + z is a multiple of 11, for example
                // cell (1, 0, 4) where 7 + 0 + 4 = 11.
                if ((x * 7 + y * 3 + z) % 11 == 0)
                    c = NAN;
                // All of depth 2 is NaN, a depth with no numbers to average.
                if (z == 2)
                    c = NAN;
                // Depth 4 overwrites any earlier gap with +1.5 or -1.5 by the parity of x + y.
                if (z == 4)
                    c = (x + y) % 2 ? 1.5f : -1.5f;
            }
    v.Values[4][0][0] = 1.5f; // nx x ny even: the plane's mean is exactly 0
}

// NumPy's perturbations of the volume's order and its largest |dV/V|; empty without NumPy.
// table: a reference table's path, or empty for the depth means.
std::vector<double> NumpyPerturbation(const CData3D& v, const std::string& dir, double& largest,
                                      const std::string& table = "")
{
    // The volume goes to the script as raw floats, with its sizes and an output path. The script
    // prints the largest |dV/V| and writes the perturbations as doubles. With a table it also gets
    // StartZ and StepZ, so it can place each plane's depth.
    testing_support::WriteRawValues(v, dir + "/v.f32");
    std::ostringstream cmd;
    cmd << KALDER_SYSTEM_PYTHON << ' ' << KALDER_TEST_SOURCE_DIR << "/render/perturbation_numpy.py "
        << dir << "/v.f32 " << v.NX << ' ' << v.NY << ' ' << v.NZ << ' ' << dir << "/dv.f64";
    if (!table.empty())
        cmd << ' ' << table << ' ' << v.StartZ << ' ' << v.StepZ;
    std::FILE* pipe = ::popen(cmd.str().c_str(), "r");
    // A script that fails to start, or prints no number, gives an empty result, which the callers
    // report as NumPy being missing.
    if (!pipe || std::fscanf(pipe, "%lf", &largest) != 1) {
        if (pipe)
            ::pclose(pipe);
        return {};
    }
    ::pclose(pipe);
    // NX * NY * NZ doubles of 8 bytes, in z, y, x order. A short file leaves the stream failed and
    // the result empty.
    std::vector<double> dv(static_cast<std::size_t>(v.NX) * v.NY * v.NZ);
    std::ifstream in(dir + "/dv.f64", std::ios::binary);
    in.read(reinterpret_cast<char*>(dv.data()), static_cast<std::streamsize>(dv.size() * 8));
    return in ? dv : std::vector<double>{};
}

} // namespace

TEST(PictureTitle, NameAndUnitOfTheFileOrTheViewsOwnOverTheColourScale)
{
    Painter p;
    testing_support::FillCoded(p.volume, 6, 5, 4);
    // FillCoded leaves the name and unit empty, so the title is empty. The texts of this paint
    // become the baseline that the titled paint is checked against.
    EXPECT_EQ(ValueTitleOf(p.volume), "");
    p.Paint(PlaneZ, 1);
    EXPECT_EQ(p.surface.FindText("Vs (km/s)"), nullptr);
    const std::vector<std::string> untitled = p.surface.Texts();

    p.volume.ValueName = "Vs", p.volume.ValueUnit = "km/s";
    SlicePicture picture = p.Paint(PlaneZ, 1);
    EXPECT_EQ(picture.drawn.ColourBarTitle, "Vs (km/s)");
    const platform::DrawOp* title = p.surface.FindText("Vs (km/s)");
    ASSERT_NE(title, nullptr);
    // Over the legend: above its highest label, the over box's.
    const platform::DrawOp* over = nullptr;
    for (const auto& op : p.surface.OpsOf(OpKind::Text))
        if (op.text.rfind(">= ", 0) == 0)
            over = p.surface.FindText(op.text);
    ASSERT_NE(over, nullptr);
    // The surface's y runs from 0 down to -2000, so a larger args[1] is higher up.
    EXPECT_GT(title->args[1], over->args[1]);
    // Only the title is added.
    std::vector<std::string> texts = p.surface.Texts();
    // Removes one copy of the title; what is left must equal the untitled paint's texts exactly.
    texts.erase(std::find(texts.begin(), texts.end(), "Vs (km/s)"));
    EXPECT_EQ(texts, untitled);

    p.Paint(PlaneY, 0, "S velocity (m/s)");
    EXPECT_NE(p.surface.FindText("S velocity (m/s)"), nullptr);
    EXPECT_EQ(p.surface.FindText("Vs (km/s)"), nullptr);
    p.volume.ValueName.clear(), p.volume.ValueLongName = "P-wave speed";
    // With no name the long name is used, and with neither, "Value" comes before the unit.
    EXPECT_EQ(ValueTitleOf(p.volume), "P-wave speed (km/s)");
    p.volume.ValueLongName.clear();
    EXPECT_EQ(ValueTitleOf(p.volume), "Value (km/s)");
}

TEST(PerturbationView, EqualsNumpyOnEveryPlaneAndIsDrawnSymmetricWithoutChangingTheValues)
{
    Painter p;
    FillWithGaps(p.volume, 8, 6, 7);
    testing_support::TempDir dir;
    double largest = 0;
    const std::vector<double> expected = NumpyPerturbation(p.volume, dir.path, largest);
    ASSERT_FALSE(expected.empty()) << "Debian's python3 with NumPy is needed";
    const CData3D& v = p.volume;
    const std::vector<double> means = DepthMeans(v);
    auto at = [&](int x, int y, int z) {
        return expected[(static_cast<std::size_t>(z) * v.NY + y) * v.NX + x];
    };
    auto same = [](float got, double want) {
        return std::isnan(want) ? std::isnan(got)
                                : std::fabs(got - want) <= 1e-4 * (1 + std::fabs(want));
    };
    // Every cell of every plane of the three kinds, read as the picture reads it.
    for (int kind : {PlaneZ, PlaneY, PlaneX})
        for (int i = 0; i < v.GetPlaneCount(kind); ++i) {
            int columns = 0, rows = 0;
            float cs = 0, rs = 0;
            v.GetPlaneGeometry(kind, columns, rows, cs, rs);
            // The same means the view uses, applied to the plane's own accessor, so each cell is
            // read exactly as the picture reads it.
            const PerturbedPlane plane{v.Plane(kind, i), &means};
            for (int c = 0; c < columns; ++c)
                for (int r = 0; r < rows; ++r) {
                    // On XY planes the columns run along Y and the rows count X down from the
                    // largest, so with NX 8 row 0 is x 7. On vertical sections the rows are Z.
                    const int x = kind == PlaneZ ? v.NX - 1 - r : kind == PlaneX ? i : c;
                    const int y = kind == PlaneZ ? c : kind == PlaneY ? i : c;
                    const int z = kind == PlaneZ ? i : r;
                    ASSERT_TRUE(same(plane(c, r), at(x, y, z)))
                        << "kind " << kind << " plane " << i << " cell " << c << "," << r << ": "
                        << plane(c, r) << " against " << at(x, y, z);
                }
        }
    EXPECT_NEAR(LargestPerturbation(v, means), largest, 1e-4 * largest);

    auto cells = [&v] {
        std::vector<float> all;
        for (int z = 0; z < v.NZ; ++z)
            for (int y = 0; y < v.NY; ++y)
                all.insert(all.end(), v.Values[z][y], v.Values[z][y] + v.NX);
        return all;
    };
    const std::vector<float> before = cells();
    p.settings.Display.PerturbationView = 1;
    // Contours of 100 to 200 lie far from any dV/V, so the checks below show that the view puts
    // its own range of plus and minus the largest value in their place.
    p.settings.ManualContour = 1; // the view's range is its own, whatever the contours
    p.settings.ContourMin = 100, p.settings.ContourMax = 200, p.settings.ContourCount = 4;
    for (int kind : {PlaneZ, PlaneY, PlaneX}) {
        const SlicePicture picture = p.Paint(kind, 1);
        EXPECT_NEAR(picture.drawn.ContourMax, largest, 1e-4 * largest);
        EXPECT_EQ(picture.drawn.ContourMin, -picture.drawn.ContourMax);
        EXPECT_EQ(picture.drawn.Display.ColourMap, ColourMapBlueWhiteRed);
        EXPECT_EQ(picture.drawn.ColourBarTitle, "dV/V (%)");
        EXPECT_NE(p.surface.FindText("dV/V (%)"), nullptr);
        // Cells without a number and vertical sections through the planes of no mean.
        EXPECT_EQ(picture.drawn.PlaneHasNoData, 1);
    }
    const std::vector<float> after = cells();
    // memcmp rather than ==, so NaN cells compare equal and any changed bit in a value shows.
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(float)));
    // The paint's own range comes back in picture.drawn, while the settings passed in keep the
    // manual minimum.
    EXPECT_EQ(p.settings.ContourMin, 100); // the document's settings as they were
}

TEST(PerturbationView, AgainstAReferenceTableEqualsNumpyInterpolation)
{
    CData3DEx v;
    FillWithGaps(v, 5, 4, 8);
    v.StartZ = 5, v.StepZ = 10; // planes at 5 .. 75: the last ones beyond the table's end
    testing_support::TempDir dir;
    const std::string path = dir.File("ref.txt");
    {
        std::ofstream out(path);
        // Comma and space separators, a '#' line and a blank line are mixed, so the reader must
        // accept all of them to give the four rows checked below.
        out << "# depth, vs\n0, 4.0\n\n25 3.5\n30,0\n60 4.4\n";
    }
    std::string error;
    const ReferenceTable table = ReadReferenceTable(path, error);
    ASSERT_EQ(table.size(), 4u) << error;
    double largest = 0;
    const std::vector<double> expected = NumpyPerturbation(v, dir.path, largest, path);
    ASSERT_FALSE(expected.empty()) << "Debian's python3 with NumPy is needed";
    // One reference value per plane, taken from the table by depth, together with the largest
    // |dV/V| against them.
    const DepthReference r = MakeDepthReference(v, &table);
    ASSERT_EQ(r.means.size(), 8u);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x) {
                const double want = expected[(static_cast<std::size_t>(z) * v.NY + y) * v.NX + x];
                // Each raw cell against its depth's reference; where NumPy gives NaN the result
                // must be NaN too.
                const float got = PerturbationPercent(v.Values[z][y][x], r.means[z]);
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(got)) << x << "," << y << "," << z;
                else
                    EXPECT_NEAR(got, want, 1e-4 * (1 + std::fabs(want)))
                        << x << "," << y << "," << z;
            }
    EXPECT_NEAR(r.largest, largest, 1e-4 * largest);
}
