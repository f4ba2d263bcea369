// Sections along a line in the window: the line is drawn with clicks on the XY section's cells,
// the section opens in its own window with the cells along the line, and it is written as a
// picture and as text data.

#include "LineSectionTool.h"
#include "LineSectionWindow.h"
#include "MainWindow.h"
#include "QtProfile.h"
#include "SliceWidget.h"
#include "platform/ScriptedUi.h"
#include "platform/Services.h"
#include "shell/CommandIds.h"
#include "support/OffscreenApp.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// A viewport pixel over the XY section's cell (x, y), found through the view's own cell lookup.
std::optional<QPointF> PixelOfCell(MainWindow& window, int x, int y)
{
    SliceWidget& slice = *window.Slice();
    const CData3DEx& v = theVolume();
    for (int py = 0; py < slice.viewport()->height(); py += 2)
        for (int px = 0; px < slice.viewport()->width(); px += 2) {
            const QPointF logical = slice.ToLogical(QPointF(px, py));
            const auto cell = window.View().CellAtPoint(int(logical.x()), int(logical.y()));
            if (cell && cell->column == y && v.NX - 1 - cell->row == x)
                return QPointF(px, py);
        }
    return std::nullopt;
}

LineSectionWindow* OpenedSection()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* section = qobject_cast<LineSectionWindow*>(w))
            return section;
    return nullptr;
}

} // namespace

TEST(LineSectionWindow, ClicksOnCellsOpenTheSectionAlongThemAndItIsExported)
{
    testing_support::OffscreenApplication<QApplication>();
    testing_support::TempDir dir;
    testing_support::ScopedEnv profileEnv("KALDER_PROFILE", dir.File("profile.ini"));
    testing_support::ScopedEnv homeEnv("KALDER_HOME", dir.path);
    QtProfile profile;
    platform::ScriptedUi ui;
    platform::ScopedServices services({.profile = &profile, .ui = &ui});
    CData3DEx& v = theVolume();
    testing_support::ResetToNew(v);
    testing_support::FillCoded(v, 12, 24, 6);
    v.UnitX = v.UnitY = v.UnitZ = "km";
    v.PlaneKind = PlaneZ, v.PlaneIndex = 2;
    {
        MainWindow window;
        window.resize(1100, 800);
        window.show();
        QApplication::processEvents();
        ASSERT_TRUE(window.View().IsEnabled(ID_LINE_SECTION));

        // Esc drops a line begun.
        window.RunCommand(ID_LINE_SECTION);
        ASSERT_TRUE(window.LineTool()->Active());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window.Slice(), &escape);
        EXPECT_FALSE(window.LineTool()->Active());
        EXPECT_EQ(OpenedSection(), nullptr);

        // A line along X index 7 from Y index 3 to the last Y index, ended with Enter.
        window.RunCommand(ID_LINE_SECTION);
        const auto a = PixelOfCell(window, 7, 3), b = PixelOfCell(window, 7, 23);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(window.LineTool()->AddPoint(*a));
        EXPECT_FALSE(window.LineTool()->AddPoint(QPointF(1, 1))); // the page's corner: no cell
        ASSERT_TRUE(window.LineTool()->AddPoint(*b));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(window.Slice(), &enter);
        LineSectionWindow* opened = OpenedSection();
        ASSERT_NE(opened, nullptr);
        const CData3D& s = opened->Section().Volume;
        ASSERT_EQ(s.NY, 21);
        ASSERT_EQ(s.NZ, 6);
        for (int c = 0; c < s.NY; ++c)
            for (int z = 0; z < s.NZ; ++z)
                EXPECT_FLOAT_EQ(s.Values[z][c][0], testing_support::Cell(7, 3 + c, z));

        const std::string png = dir.File("section.png"), text = dir.File("section.txt");
        ASSERT_TRUE(opened->ExportPicture(QString::fromStdString(png), 800));
        const QImage picture(QString::fromStdString(png));
        EXPECT_EQ(picture.width(), 800);
        ASSERT_TRUE(opened->SaveData(QString::fromStdString(text)));
        EXPECT_EQ(testing_support::ReadWholeFile(text).rfind("distance_km x y z value\n", 0), 0u);
        delete opened;

        // Vertical sections cannot take a line.
        window.RunCommand(ID_PLANE_Y);
        EXPECT_FALSE(window.View().IsEnabled(ID_LINE_SECTION));
    }
    testing_support::ResetToNew(v);
}
