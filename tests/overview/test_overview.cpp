// The 3D overview in the real window under Xvfb's software OpenGL: its PNG shows a bright cell of
// each of the three planes where the model puts it (positions worked out here from the grid, V/H
// applied), and planes are coloured and uploaded again only when their values or colours change.

#include "LinkedSectionsView.h"
#include "MainWindow.h"
#include "OverviewDock.h"
#include "OverviewWidget.h"
#include "QtProfile.h"
#include "app/LinkedClick.h"
#include "platform/ScriptedUi.h"
#include "platform/Services.h"
#include "render/ColorPalette.h"
#include "shell/CommandIds.h"
#include "support/OffscreenApp.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr int NX = 20, NY = 30, NZ = 12; // 1 km cells: NY is the longest side
struct Cell {
    int x, y, z;
};
// One bright cell on each plane shown, on no other plane shown: XY at z 3, XZ at y 8, YZ at x 10.
constexpr Cell OnXY{4, 22, 3}, OnXZ{15, 8, 9}, OnYZ{10, 5, 6};

struct OverviewWindow {
    OverviewWindow()
        : profileEnv("KALDER_PROFILE", dir.File("profile.ini")), homeEnv("KALDER_HOME", dir.path)
    {
        testing_support::OffscreenApplication<QApplication>();
        services = std::make_unique<platform::ScopedServices>(
            platform::Services{.profile = &profile, .ui = &ui});
        CData3DEx& v = theVolume();
        testing_support::ResetToNew(v);
        testing_support::FillConstant(v, NX, NY, NZ, 0.0f);
        for (Cell c : {OnXY, OnXZ, OnYZ})
            v.Values[c.z][c.y][c.x] = 100.0f;
        v.UnitX = v.UnitY = v.UnitZ = "km";
        window = std::make_unique<MainWindow>();
        window->resize(1500, 950);
        window->show();
        Settle();
        ShowPlane(ID_PLANE_Y, OnXZ.y);
        ShowPlane(ID_PLANE_X, OnYZ.x);
        ShowPlane(ID_PLANE_Z, OnXY.z);
        window->RunCommand(ID_OVERVIEW_3D);
        Settle();
    }
    ~OverviewWindow()
    {
        window.reset();
        testing_support::ResetToNew(theVolume());
    }
    void ShowPlane(int kind, int index)
    {
        window->RunCommand(kind);
        window->PlaneSpin()->setValue(index);
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    OverviewWidget& Overview() { return *window->Overview()->View(); }
    QImage Picture()
    {
        const std::string path = dir.File("overview.png");
        QString error;
        EXPECT_TRUE(Overview().ExportPng(QString::fromStdString(path), &error))
            << error.toStdString();
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }

    testing_support::TempDir dir;
    testing_support::ScopedEnv profileEnv, homeEnv;
    QtProfile profile;
    platform::ScriptedUi ui;
    std::unique_ptr<platform::ScopedServices> services;
    std::unique_ptr<MainWindow> window;
};

// The centre of a cell in the overview's frame, from the grid alone: the longest side (Y, 30 km)
// is 1, the box centred; east along Y, north along X, up against Z (rows vh times as high).
QVector3D CellCentre(Cell c, double vh)
{
    const double longest = std::max({double(NX), double(NY), NZ * vh});
    return QVector3D(float((c.y + 0.5 - NY / 2.0) / longest),
                     float((c.x + 0.5 - NX / 2.0) / longest),
                     float(-(c.z + 0.5 - NZ / 2.0) * vh / longest));
}

QRgb LevelRgb(int level, int map = ColourMapClassic)
{
    const platform::Rgb c = GetColourMap(map).level[level];
    return qRgb(platform::RgbRed(c), platform::RgbGreen(c), platform::RgbBlue(c));
}

void ExpectColourAt(const QImage& image, QPointF at, QRgb expected, const char* what)
{
    const QPoint p = at.toPoint();
    ASSERT_TRUE(image.rect().contains(p)) << what;
    EXPECT_EQ(image.pixel(p) & 0xffffff, expected & 0xffffff)
        << what << " at " << p.x() << "," << p.y();
}

} // namespace

TEST(Overview, EachPlaneShowsItsBrightCellWhereTheModelPutsIt)
{
    OverviewWindow w;
    ASSERT_TRUE(w.window->OverviewShown());
    const QRgb bright = LevelRgb(LevelCount - 1), dark = LevelRgb(0);
    struct View {
        const char* plane;
        Cell cell, beside; // the bright cell and a dark one of the same plane
        float yaw, pitch;  // looking straight at the plane; the other two are edge-on
    };
    const View views[] = {
        {"XY from above", OnXY, {OnXY.x + 3, OnXY.y - 3, OnXY.z}, 0, 90},
        {"XZ from the west", OnXZ, {OnXZ.x - 3, OnXZ.y, OnXZ.z - 2}, 90, 0},
        {"YZ from the south", OnYZ, {OnYZ.x, OnYZ.y + 3, OnYZ.z + 2}, 0, 0},
    };
    for (double vh : {1.0, 2.0}) {
        w.window->Doc().PlotSettings->VHRatio = static_cast<float>(vh);
        w.window->RequestRepaint();
        w.Settle();
        for (const View& view : views) {
            w.Overview().SetCamera(view.yaw, view.pitch, 2.2f);
            const QImage image = w.Picture();
            ASSERT_FALSE(image.isNull());
            ExpectColourAt(image, w.Overview().ToPixel(CellCentre(view.cell, vh)), bright,
                           view.plane);
            ExpectColourAt(image, w.Overview().ToPixel(CellCentre(view.beside, vh)), dark,
                           view.plane);
        }
    }
}

TEST(Overview, PlanesAreUploadedAgainOnlyWhenTheirValuesOrColoursChange)
{
    OverviewWindow w;
    w.Picture(); // drawn once: the three planes are on the card
    const int first = w.Overview().Uploads();
    EXPECT_EQ(first, 3);
    // Orbiting, zooming and a label change leave the planes as they are.
    for (int k = 0; k < 10; ++k)
        w.Overview().SetCamera(10.0f * k, 30, 2.5f);
    w.window->RunCommand(ID_KILOMETER);
    w.Settle();
    w.Picture();
    EXPECT_EQ(w.Overview().Uploads(), first);
    // Stepping the section changes one plane.
    w.window->RunCommand(ID_NEXT);
    w.Settle();
    w.Picture();
    EXPECT_EQ(w.Overview().Uploads(), first + 1);
    // Another colour map changes all three.
    w.window->RunCommand(ID_COLOUR_MAP_FIRST + ColourMapViridis);
    w.Settle();
    w.Picture();
    EXPECT_EQ(w.Overview().Uploads(), first + 4);
    // The reset view command is the dock's button.
    w.window->RunCommand(ID_OVERVIEW_RESET);
    // Whether the dock is open is remembered for the next start.
    EXPECT_EQ(w.profile.GetInt("General", "bOverview3D", -1), 1);
    w.window->RunCommand(ID_OVERVIEW_3D);
    EXPECT_FALSE(w.window->OverviewShown());
    EXPECT_EQ(w.profile.GetInt("General", "bOverview3D", -1), 0);
}

// Under View > "Perturbation from depth mean" the slices show dV/V as the sections do. Each
// bright cell is alone in a plane of zeros, so its dV/V (100 (100 - m) / m, m = 100 / 600) is the
// largest of the volume: the diverging map's top colour. The planes are coloured anew on the
// switch and back.
TEST(Overview, ThePerturbationViewColoursTheSlicesAsTheSections)
{
    OverviewWindow w;
    w.Picture();
    const int first = w.Overview().Uploads();
    w.window->RunCommand(ID_PERTURBATION_VIEW);
    w.Settle();
    w.Overview().SetCamera(0, 90, 2.2f);
    const QImage image = w.Picture();
    EXPECT_EQ(w.Overview().Uploads(), first + 3);
    ExpectColourAt(image, w.Overview().ToPixel(CellCentre(OnXY, 1.0)),
                   LevelRgb(LevelCount - 1, ColourMapBlueWhiteRed), "the bright cell as dV/V");
    // -100 % against a range of +-59900 %: next to the map's white middle
    const QRgb zero = image.pixel(
        w.Overview().ToPixel(CellCentre({OnXY.x + 3, OnXY.y - 3, OnXY.z}, 1.0)).toPoint());
    EXPECT_TRUE(qRed(zero) > 0xc0 && qGreen(zero) > 0xc0 && qBlue(zero) > 0xc0) << std::hex << zero;
    w.window->RunCommand(ID_PERTURBATION_VIEW);
    w.Settle();
    ExpectColourAt(w.Picture(), w.Overview().ToPixel(CellCentre(OnXY, 1.0)),
                   LevelRgb(LevelCount - 1), "the bright cell as its value");
    EXPECT_EQ(w.Overview().Uploads(), first + 6);
}

using testing_support::ClickLinkedCell;

TEST(Overview, TheLinkedLayoutShowsItInItsFourthPaneFollowingTheCell)
{
    // Docked in the window, and floating in a window of its own: the view moves into the
    // linked layout and back, its pictures drawn anew where its context was made anew.
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating dock" : "docked");
        OverviewWindow w;
        w.window->Overview()->setFloating(floating);
        w.Settle();
        w.window->RunCommand(ID_LINKED_SECTIONS);
        w.Settle();
        LinkedSectionsView& linked = *w.window->Linked();
        ASSERT_TRUE(linked.isVisible());
        ASSERT_EQ(linked.Fourth(), w.window->Overview()->Body());
        EXPECT_TRUE(w.Overview().isVisible());
        EXPECT_TRUE(w.window->Overview()->isHidden());
        EXPECT_TRUE(w.window->OverviewShown());
        EXPECT_TRUE(w.window->Action(ID_OVERVIEW_3D)->isChecked());
        // The cell starts at the volume's centre on the XY plane shown: XZ at y 15, not the
        // bright cell's 8. From the west that plane's cell at the bright one's place is dark.
        const QRgb bright = LevelRgb(LevelCount - 1), dark = LevelRgb(0);
        using Indices = std::array<int, 3>;
        EXPECT_EQ(w.Overview().PlaneIndices(), (Indices{OnXY.z, NY / 2, NX / 2}));
        w.Overview().SetCamera(90, 0, 2.2f);
        ExpectColourAt(w.Picture(), w.Overview().ToPixel(CellCentre(OnXZ, 1.0)), dark,
                       "XZ before the click");
        // A click in the XY section at the YZ cell's X and the XZ cell's Y: the overview's
        // planes go through that cell, and each bright cell shows.
        ClickLinkedCell(*w.window, PlaneZ, OnXZ.y, NX - 1 - OnYZ.x);
        w.Settle();
        EXPECT_EQ(w.Overview().PlaneIndices(), (Indices{OnXY.z, OnXZ.y, OnYZ.x}));
        const struct {
            const char* plane;
            Cell cell;
            float yaw, pitch;
        } views[] = {{"XY", OnXY, 0, 90}, {"XZ", OnXZ, 90, 0}, {"YZ", OnYZ, 0, 0}};
        for (const auto& view : views) {
            w.Overview().SetCamera(view.yaw, view.pitch, 2.2f);
            ExpectColourAt(w.Picture(), w.Overview().ToPixel(CellCentre(view.cell, 1.0)), bright,
                           view.plane);
        }
        // View > 3D overview takes it out of the fourth pane and puts it back.
        w.window->RunCommand(ID_OVERVIEW_3D);
        EXPECT_FALSE(w.window->OverviewShown());
        EXPECT_FALSE(w.Overview().isVisible());
        w.window->RunCommand(ID_OVERVIEW_3D);
        EXPECT_TRUE(w.Overview().isVisible());
        // A step of the active XY section moves the overview's XY plane.
        w.window->RunCommand(ID_NEXT);
        w.Settle();
        EXPECT_EQ(w.Overview().PlaneIndices(), (Indices{OnXY.z + 1, OnXZ.y, OnYZ.x}));
        // Off again: the view goes back into its dock, shown as it was, and draws there.
        w.window->RunCommand(ID_LINKED_SECTIONS);
        w.Settle();
        EXPECT_EQ(linked.Fourth(), nullptr);
        EXPECT_FALSE(w.window->Overview()->isHidden());
        EXPECT_TRUE(w.Overview().isVisible());
        w.window->RunCommand(ID_PREVIOUS);
        w.Settle();
        w.Overview().SetCamera(90, 0, 2.2f);
        ExpectColourAt(w.Picture(), w.Overview().ToPixel(CellCentre(OnXZ, 1.0)), bright,
                       "XZ back in the dock");
    }
}

TEST(Overview, AVolumeReadLaterShowsItsMiddlePlanes)
{
    OverviewWindow w;
    // No volume for a while (as at a start without a file), then one: the planes not stepped
    // start in its middle, not on its faces.
    testing_support::ResetToNew(theVolume());
    w.window->RequestRepaint();
    w.Settle();
    testing_support::FillConstant(theVolume(), NX, NY, NZ, 0.0f);
    theVolume().PlaneKind = PlaneZ;
    theVolume().PlaneIndex = 3;
    w.window->RequestRepaint();
    w.Settle();
    EXPECT_EQ(w.Overview().PlaneIndices(), (std::array<int, 3>{3, NY / 2, NX / 2}));
}
