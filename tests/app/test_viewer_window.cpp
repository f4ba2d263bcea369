// Smoke tests of the viewer's additions in the Qt window (offscreen): the plane slider follows
// the navigation commands and the keys, Ctrl + wheel zooms about the cursor, the picture export
// writes complete files, and the profile and histogram windows show what the shell computed.

#include "MainWindow.h"
#include "QtProfile.h"
#include "SliceWidget.h"
#include "ViewerDocks.h"
#include "ViewerFixture.h"
#include "platform/Services.h"
#include "shell/CommandIds.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>

#include "support/OffscreenApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

namespace {

struct Viewer : testing_support::ViewerFixture {
    Viewer() : ViewerFixture(40, 30, 20, QSize(1100, 780)) {}
};

} // namespace

TEST(ViewerWindow, SliderAndSpinBoxFollowEveryWayOfStepping)
{
    Viewer w;
    CData3DEx& v = theVolume();
    EXPECT_EQ(w.window->PlaneSlider()->maximum(), 19);
    w.window->RunCommand(ID_FAST_FORWARD);
    EXPECT_EQ(w.window->PlaneSlider()->value(), 10);
    EXPECT_EQ(w.window->PlaneSpin()->value(), 10);
    // The keys reach the commands through the window's shortcuts.
    w.window->Slice()->setFocus();
    for (auto [key, expected] : {std::pair{Qt::Key_PageDown, 11},
                                 {Qt::Key_End, 19},
                                 {Qt::Key_PageUp, 18},
                                 {Qt::Key_Home, 0}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                      : static_cast<QWidget*>(w.window.get());
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
        // Offscreen windows may not take the focus: then the key's action is triggered as the
        // shortcut would.
        if (v.PlaneIndex != expected)
            for (QAction* a : static_cast<QWidget*>(w.window.get())->actions())
                if (a->shortcut() == QKeySequence(key))
                    a->trigger();
        EXPECT_EQ(v.PlaneIndex, expected) << key;
        EXPECT_EQ(w.window->PlaneSlider()->value(), expected);
    }
    // Moving the slider shows the plane.
    w.window->PlaneSpin()->setValue(7);
    EXPECT_EQ(v.PlaneIndex, 7);
    EXPECT_EQ(w.window->PlaneSlider()->value(), 7);
    w.window->RunCommand(ID_PLANE_X);
    EXPECT_EQ(w.window->PlaneSlider()->maximum(), 39);
}

TEST(ViewerWindow, FirstStartFitsAndCtrlWheelZoomsAboutTheCursor)
{
    Viewer w;
    CPlotSettings& s = *w.window->Doc().PlotSettings;
    EXPECT_TRUE(w.window->Action(ID_FIT_TO_WINDOW)->isChecked());
    w.window->RunCommand(ID_PLANE_Y); // 40 columns by 20 rows: as wide as the window allows
    w.window->Slice()->viewport()->repaint();
    const float fitted = w.window->View().CurrentLayout().scaleDenominator;
    EXPECT_LT(fitted, 2000.0f); // 40 cells of 1 m across most of the window
    QWidget* port = w.window->Slice()->viewport();
    const QPointF at(port->width() * 0.45, port->height() * 0.4);
    const QPointF before = w.window->Slice()->ToLogical(at);
    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    EXPECT_FALSE(w.window->Action(ID_FIT_TO_WINDOW)->isChecked());
    EXPECT_NEAR(s.ScaleDenominator, fitted / 1.5f, 1.0f);
    // The page point under the cursor moved by the zoom, and the view scrolled after it.
    const SliceLayout shown = w.window->View().CurrentLayout();
    const QPointF origin(shown.originX, shown.originY);
    const QPointF moved = origin + (before - origin) * 1.5;
    const QPointF now = w.window->Slice()->ToLogical(at);
    EXPECT_NEAR(now.x(), moved.x(), 5.0);
    // Vertically the page may end first: scrolling stops at the picture's edge.
    const QScrollBar* down = w.window->Slice()->verticalScrollBar();
    if (down->value() < down->maximum())
        EXPECT_NEAR(now.y(), moved.y(), 5.0);
    else
        EXPECT_GT(now.y(), moved.y());
    EXPECT_GT(w.window->Slice()->horizontalScrollBar()->value(), 0);
}

// A print or preview paints a page of its own size and leaves the window's picture alone: with
// no repaint after it, the readout, the fitted scale that Fit to window hands on and the range
// shown are the window's.
TEST(ViewerWindow, PrintingLeavesTheWindowsPictureAsItWas)
{
    Viewer w;
    w.window->RunCommand(ID_PLANE_Y);
    w.window->Slice()->viewport()->repaint();
    CKalderView& view = w.window->View();
    const SliceLayout shown = view.CurrentLayout();
    ASSERT_TRUE(shown.fittedScale);
    const SlicePoint cell = shown.CellCentre(30, 12);
    const std::string readout =
        view.DescribePoint(static_cast<int>(cell.x), static_cast<int>(cell.y));
    ASSERT_NE(readout, "");
    for (QSize page : {QSize(1662, 1140), QSize(600, 1600)}) {
        QImage image(page, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            w.window->PaintOnPage(painter, page, 6.0, 6.0);
        }
        EXPECT_EQ(view.CurrentLayout().scaleDenominator, shown.scaleDenominator);
        EXPECT_EQ(view.CurrentLayout().imageWidth, shown.imageWidth);
        EXPECT_EQ(view.DescribePoint(static_cast<int>(cell.x), static_cast<int>(cell.y)), readout);
    }
    w.window->RunCommand(ID_FIT_TO_WINDOW); // off: the map scale takes the window's
    EXPECT_FLOAT_EQ(w.window->Doc().PlotSettings->ScaleDenominator, shown.scaleDenominator);
}

TEST(ViewerWindow, ExportPictureWritesCompleteFilesOnly)
{
    Viewer w;
    const QString png = QString::fromStdString(w.dir.File("figure.png"));
    ASSERT_TRUE(w.window->ExportPicture(png, 1600));
    const QImage image(png);
    EXPECT_EQ(image.width(), 1600);
    EXPECT_GT(image.height(), 800);
    for (const char* name : {"figure.pdf", "figure.svg"})
        EXPECT_TRUE(w.window->ExportPicture(QString::fromStdString(w.dir.File(name)), 1000))
            << name;
    QFile svg(QString::fromStdString(w.dir.File("figure.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
    // An unwritable place: false, and nothing half-written left behind.
    EXPECT_FALSE(
        w.window->ExportPicture(QString::fromStdString(w.dir.File("missing/figure.png")), 800));
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path))
        EXPECT_EQ(e.path().string().find("kalder-part"), std::string::npos) << e.path();
}

TEST(ViewerWindow, ProfileAndHistogramWindows)
{
    Viewer w;
    theVolume().PlaneKind = PlaneY;
    w.window->RunCommand(ID_PLANE_Y);
    w.window->Slice()->viewport()->repaint();
    const SliceLayout layout = w.window->View().CurrentLayout();
    const SlicePoint c = layout.CellCentre(12, 5);
    ASSERT_TRUE(w.window->ShowProfilesAt(static_cast<int>(c.x), static_cast<int>(c.y)));
    EXPECT_TRUE(w.window->Profiles()->isVisible());
    const CellProfiles& p = w.window->Profiles()->Profiles();
    EXPECT_EQ(p.column, 12);
    EXPECT_EQ(p.row, 5);
    EXPECT_EQ(p.vertical.values.size(), 20u);
    EXPECT_FALSE(w.window->ShowProfilesAt(0, 0)); // the page corner holds no cell
    // The profiles follow the plane on screen and say which it is.
    w.window->RunCommand(ID_NEXT);
    EXPECT_EQ(w.window->Profiles()->Profiles().index, 1);
    EXPECT_EQ(w.window->Profiles()->Profiles().value, theVolume().GetPlaneValue(PlaneY, 1, 12, 5));
    EXPECT_NE(w.window->Profiles()->Profiles().plane.find("(plane 1)"), std::string::npos);

    w.window->RunCommand(ID_HISTOGRAM);
    ASSERT_TRUE(w.window->Histogram()->isVisible());
    const ValueHistogram& h = w.window->Histogram()->Histogram();
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), std::int64_t{0}), 40 * 30 * 20);
    // New values reach the open window.
    w.window->RunCommand(ID_CLEAR_VOLUME);
    EXPECT_TRUE(w.window->Histogram()->Histogram().counts.empty());
    EXPECT_FALSE(w.window->Profiles()->HasProfiles()); // of a volume that is gone
}

TEST(ViewerWindow, BothDocksFitAScreenAThousandPixelsHigh)
{
    Viewer w;
    w.window->RunCommand(ID_HISTOGRAM);
    const SliceLayout layout = w.window->View().CurrentLayout();
    const SlicePoint c = layout.CellCentre(3, 3);
    ASSERT_TRUE(w.window->ShowProfilesAt(static_cast<int>(c.x), static_cast<int>(c.y)));
    QApplication::processEvents();
    // A title bar of about 30 pixels leaves 970 for the window with its status bar.
    EXPECT_LE(w.window->minimumSizeHint().height(), 970);
    EXPECT_LE(w.window->minimumSize().height(), 970);
}

TEST(ViewerWindow, HistogramShowsTheColourRangeOfEachDisplayCommandAtOnce)
{
    Viewer w;
    w.window->RunCommand(ID_HISTOGRAM);
    // The levels of the picture the window shows.
    auto drawn = [&] { return w.window->View().CurrentPicture().drawn; };
    QLabel* caption = w.window->Histogram()->findChildren<QLabel*>().value(0);
    ASSERT_NE(caption, nullptr);
    // The range a fresh paint draws with, in the caption's own form.
    auto painted = [&] {
        w.window->Slice()->viewport()->repaint();
        const CPlotSettings s = drawn();
        return QString("range %1 to %2").arg(s.ContourMin, 0, 'g', 6).arg(s.ContourMax, 0, 'g', 6);
    };
    const QString full = painted();
    // Clip on, off, on again, then symmetric: before any paint, the caption tells the range the
    // picture is drawn with.
    for (const char* clip : {"1", "0", "1", ""}) {
        if (*clip)
            w.ui.AnswerForm(
                {true, {{"Clip to percentiles", clip}, {"Lower percentile (%)", "20"}}});
        w.window->RunCommand(*clip ? ID_CLIP_PERCENTILES : ID_SYMMETRIC_ABOUT_ZERO);
        const QString shown = caption->text();
        EXPECT_EQ(shown.contains(full), *clip == '0') << shown.toStdString();
        EXPECT_TRUE(shown.contains(painted())) << shown.toStdString();
    }
    EXPECT_LT(drawn().ContourMin, 0.0f); // symmetric about zero
}
