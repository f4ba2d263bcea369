// The view's picture as the user reads it: the cursor readout names the cell painted under the
// cursor, and the axis titles name the unit the labels are written in.

#include "platform/RecordingSurface.h"
#include "shell/CommandIds.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using platform::OpKind;
using platform::RecordingSurface;
using testing_support::FillCoded;

namespace {

// A view on theVolume with a fresh document, in a scratch home and working directory.
struct Window {
    testing_support::HeadlessServices services;
    testing_support::TempDir home;
    testing_support::ScopedEnv env{"KALDER_HOME", home.path};
    testing_support::ScopedCwd cwd{home.path};
    CKalderDoc doc;
    CKalderView view{doc};
    CData3DEx& v = theVolume();

    Window()
    {
        FillCoded(v, 12, 3, 64);
        v.StepX = v.StepY = v.StepZ = 1000; // 10 units per cell at the default 1/1000000
        v.StartX = v.StartY = v.StartZ = 0;
        v.TitleX = "X", v.TitleY = "Y", v.TitleZ = "Z";
        v.UnitX = v.UnitY = v.UnitZ = "m";
        v.FixedScale = 1, v.ZAxisDown = 1, v.DrawColourScale = 1, v.DataType = 0;
        v.PlaneKind = PlaneY;
        v.PlaneIndex = 1;
        v.Stretch->Reset();
        // The described map scale, not the fitted first start.
        doc.PlotSettings->Display.FitToWindow = 0;
    }
    ~Window()
    {
        v.Stretch->Reset();
        v.PlaneKind = PlaneZ;
        v.PlaneIndex = 0;
    }
};

// The text drawn with a font of this escapement and height, after the three header lines.
std::vector<std::string> TextsInFont(const RecordingSurface& s, int escapement, int height)
{
    std::vector<std::string> out;
    for (const auto& op : s.OpsOf(OpKind::Text))
        if (op.font.escapement == escapement && op.font.height == height)
            out.push_back(op.text);
    return out;
}

} // namespace

TEST(ViewPicture, ReadoutNamesTheRowPaintedUnderTheCursorWhateverTheStretch)
{
    Window w;
    struct Table {
        int nArea;
        int cells[4];
        float factors[4];
    };
    // As the "Set Z axis stretch" dialog leaves them: four rows, NArea untouched.
    const Table tables[] = {
        {1, {20, 1000, 0, 0}, {3, 1, 1, 1}}, // areas in use end at row 20 of 64
        {2, {10, 100, 0, 0}, {1, 2, 1, 1}},  // the second area runs past NZ
        {4, {5, 5, 5, 5}, {2, 0.5f, 4, 1}},  // four short areas, 44 rows left
        {1, {64, 0, 0, 0}, {1.5f, 1, 1, 1}}, // exactly NZ
    };
    for (const Table& t : tables) {
        StretchInfo& st = *w.v.Stretch;
        st.StretchOn = 1;
        st.NArea = t.nArea;
        for (int k = 0; k < 4; ++k)
            st.Boundary[k] = t.cells[k], st.Stretch[k] = t.factors[k];
        RecordingSurface surface;
        w.view.OnDraw(surface);
        const auto images = surface.OpsOf(OpKind::Image);
        // Image rows from the top down are plane rows 0, 1, 2, ...: read each painted row's
        // middle back through the readout.
        int row = 0;
        for (const auto& op : images) {
            const int top = op.args[1], height = op.args[3];
            for (int r = 0; r < op.image.Height(); ++r, ++row) {
                const int y =
                    top - static_cast<int>(std::floor((r + 0.5) * height / op.image.Height()));
                const int x = op.args[0] + 35; // column 3 of 10-unit columns
                const std::string readout = w.view.DescribePoint(x, y);
                if (row >= w.v.NZ) {
                    EXPECT_EQ(readout, "") << "area rows beyond NZ, row " << row;
                    continue;
                }
                const std::string expected = "Cell X 3, Y 1, Z " + std::to_string(row) + " ";
                EXPECT_EQ(readout.substr(0, expected.size()), expected)
                    << "NArea " << t.nArea << ", painted row " << row;
            }
        }
        EXPECT_GE(row, w.v.NZ) << "NArea " << t.nArea << ": every row of the section is drawn";
    }
}

TEST(ViewPicture, AxisTitlesNameTheUnitOfTheLabels)
{
    Window w;
    ASSERT_EQ(w.view.bKiloMeter, 1); // the default
    RecordingSurface surface;
    w.view.OnDraw(surface);
    EXPECT_EQ(TextsInFont(surface, 0, 40), std::vector<std::string>{"X (km)"});
    EXPECT_EQ(TextsInFont(surface, -900, 35), std::vector<std::string>{"Z (km)"});

    // "Axis setup", OK with the values offered: the titles keep their unit.
    w.services.ui.AnswerForm({true, {}});
    w.view.OnCommand(ID_AXIS_SETUP);
    ASSERT_EQ(w.doc.PlotSettings->ManualAxis, 1);
    RecordingSurface manual;
    w.view.OnDraw(manual);
    EXPECT_EQ(TextsInFont(manual, 0, 40), std::vector<std::string>{"X (km)"});
    EXPECT_EQ(TextsInFont(manual, -900, 35), std::vector<std::string>{"Z (km)"});

    // Labels in metres: the titles say metres.
    w.view.OnCommand(ID_KILOMETER);
    ASSERT_EQ(w.view.bKiloMeter, 0);
    RecordingSurface metres;
    w.view.OnDraw(metres);
    EXPECT_EQ(TextsInFont(metres, 0, 40), std::vector<std::string>{"X (m)"});
    EXPECT_EQ(TextsInFont(metres, -900, 35), std::vector<std::string>{"Z (m)"});
}

// The readout at the pixel of every labelled depth tick names a cell the tick lies in (or next
// to): for stretch tables, unequal steps, V/H 1 and 2, the map scale and the fitted picture,
// labels in km and in metres.
TEST(ViewPicture, ReadoutAtEveryLabelledTickAgreesWithTheLabel)
{
    Window w;
    struct Table {
        int on, nArea;
        int cells[4];
        float factors[4];
        double planeEnds; // depth of the last row's bottom, StepZ units
    };
    const Table tables[] = {
        {0, 1, {1000, 0, 0, 0}, {1, 1, 1, 1}, 64},
        {1, 3, {20, 20, 20, 0}, {1, 2, 4, 1}, 144}, // the crust of three areas, 4 rows left
        {1, 4, {5, 5, 5, 5}, {2, 0.5f, 4, 1}, 81.5},
        {1, 2, {10, 100, 0, 0}, {1, 2, 1, 1}, 118}, // rows reserved beyond the plane
    };
    int checked = 0;
    for (const Table& t : tables)
        for (float stepZ : {1000.0f, 500.0f})
            for (float vh : {1.0f, 2.0f})
                for (int fit : {0, 1})
                    for (int km : {1, 0}) {
                        StretchInfo& st = *w.v.Stretch;
                        st.StretchOn = t.on, st.NArea = t.nArea;
                        float largest = 1;
                        for (int k = 0; k < 4; ++k) {
                            st.Boundary[k] = t.cells[k], st.Stretch[k] = t.factors[k];
                            largest = std::max(largest, t.factors[k]);
                        }
                        w.v.StepZ = stepZ;
                        w.doc.PlotSettings->VHRatio = vh;
                        w.doc.PlotSettings->Display.FitToWindow = fit;
                        w.view.bKiloMeter = km;
                        RecordingSurface surface;
                        w.view.OnDraw(surface);
                        const CPlotSettings ps = w.view.CurrentPicture().drawn;
                        const std::string where =
                            "table " + std::to_string(t.nArea) + ", StepZ " +
                            std::to_string(stepZ) + ", V/H " + std::to_string(vh) + ", fit " +
                            std::to_string(fit) + ", km " + std::to_string(km);
                        const double tolerance = 2.0 * stepZ * largest;
                        int labels = 0;
                        for (const auto& op : surface.OpsOf(OpKind::Text)) {
                            if (op.args[0] != ps.OriginX - 150)
                                continue; // not a vertical tick label
                            const double label = std::stod(op.text) * (km ? 1000.0 : 1.0);
                            const int tick = op.args[1] - 20;
                            std::string readout = w.view.DescribePoint(ps.OriginX + 35, tick - 1);
                            // The bottom edge: the row above it (each area's painted height
                            // is truncated, so the picture may end a few units short).
                            for (int up = 1; readout.empty() && up < 8; ++up)
                                readout = w.view.DescribePoint(ps.OriginX + 35, tick + up);
                            if (readout.empty()) { // only where the axis runs past the plane
                                EXPECT_GT(label, t.planeEnds * stepZ) << where << ", " << op.text;
                                continue;
                            }
                            const std::size_t at = readout.find("Z = ");
                            ASSERT_NE(at, std::string::npos) << readout;
                            const double z = std::stod(readout.substr(at + 4)) * (km ? 1000 : 1);
                            EXPECT_NEAR(z, label, tolerance) << where << ": " << readout;
                            EXPECT_NE(readout.find(km ? " km," : " m,"), std::string::npos)
                                << readout;
                            ++labels;
                        }
                        EXPECT_GE(labels, 3) << where;
                        ++checked;
                    }
    EXPECT_EQ(checked, 64);
}
