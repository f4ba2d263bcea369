#include "ShellTestSupport.h"
#include "platform/RecordingSurface.h"
#include "shell/CommandIds.h"

#include <gtest/gtest.h>

using shell_test::Session;

// The dialogs that start from what the picture shows (the automatic colour levels and axis
// minima) take them from the picture prepared again, not from the settings a paint wrote.
TEST(ViewPrepared, ContourAndAxisSetupStartFromThePictureShown)
{
    Session s;
    CData3DEx& v = theVolume();
    testing_support::FillCoded(v, 6, 5, 4); // values x + 10 y + 100 z: 0 .. 345
    v.StartX = 1000, v.StartZ = 500;
    v.PlaneKind = PlaneY;
    testing_support::TempDir dir;
    testing_support::ScopedCwd cwd{dir.path};
    platform::RecordingSurface surface;
    s.view.OnDraw(surface);
    CPlotSettings& ps = *s.doc.PlotSettings;
    // Accepted as proposed: the automatic levels become the manual ones.
    s.svc.ui.AnswerForm({true, {}});
    s.view.OnCommand(ID_CONTOUR_SETUP);
    EXPECT_EQ(ps.ManualContour, 1);
    EXPECT_EQ(ps.ContourMin, 0.0f);
    EXPECT_EQ(ps.ContourMax, 345.0f);
    EXPECT_EQ(ps.ContourInterval, 345.0f / 24);
    EXPECT_EQ(ps.ContourCount, 24);
    // The XZ section's axes start at X = 1000 and Z = 500.
    s.svc.ui.AnswerForm({true, {}});
    s.view.OnCommand(ID_AXIS_SETUP);
    EXPECT_EQ(ps.ManualAxis, 1);
    EXPECT_EQ(ps.AxisX.Min, 1000.0f);
    EXPECT_EQ(ps.AxisY.Min, 500.0f);
}
