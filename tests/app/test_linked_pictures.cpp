// The linked layout keeps each section's picture while only another section's plane steps: what
// the panes show must always equal the three sections drawn afresh, whatever happened between,
// and a step of the active section draws one picture, not three.

#include "LinkedSectionsView.h"
#include "ViewerFixture.h"
#include "platform/qt/QtSurface.h"
#include "shell/CommandIds.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace {

// The pane of kind as the layout draws it with nothing kept: the section, its crossing lines and
// the active section's frame.
QImage FreshPicture(LinkedSectionsView& linked, CKalderView& view, int kind)
{
    QWidget& pane = *linked.Pane(kind);
    QImage image(pane.size() * pane.devicePixelRatioF(), QImage::Format_RGB32);
    image.setDevicePixelRatio(pane.devicePixelRatioF());
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        platform::QtSurface surface(painter, pane.logicalDpiX() / 25.4, pane.logicalDpiY() / 25.4,
                                    QRectF(pane.rect()));
        linked.Sections().Draw(view, surface, kind);
    }
    if (theVolume().PlaneKind == kind) {
        painter.setPen(QPen(QColor(0, 90, 200), 3));
        painter.drawRect(pane.rect().adjusted(1, 1, -2, -2));
    }
    return image;
}

} // namespace

TEST(LinkedPictures, PanesAlwaysShowWhatAFreshDrawingShows)
{
    testing_support::ViewerFixture w(24, 18, 12, QSize(1200, 900));
    MainWindow& window = *w.window;
    // Repaint requests reach the window, as in the program.
    platform::ScopedServices repaints(
        platform::Services{.profile = &w.profile, .ui = &w.ui, .repaint = &window});
    window.RunCommand(ID_LINKED_SECTIONS);
    LinkedSectionsView& linked = *window.Linked();
    CData3DEx& v = theVolume();
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    // A seeded run of steps, turns, clicks and changes of colours, scale, labels and values.
    std::mt19937 random(38);
    for (int round = 0; round < 60; ++round) {
        const int action = static_cast<int>(random() % 8);
        SCOPED_TRACE("round " + std::to_string(round) + ", action " + std::to_string(action));
        for (int kind : {PlaneZ, PlaneY, PlaneX})
            linked.Pane(kind)->grab(); // everything painted before the action
        const int drawn = linked.PicturesDrawn();
        switch (action) {
        case 0:
        case 1: // a step of the active section: one picture drawn, the others kept
            window.RunCommand(action == 0 ? ID_NEXT : ID_PREVIOUS);
            break;
        case 2:
            window.RunCommand(ID_PLANE_Z + static_cast<int>(random() % 3));
            break;
        case 3:
            window.RunCommand(ID_COLOUR_MAP_FIRST + static_cast<int>(random() % ColourMapCount));
            break;
        case 4:
            window.RunCommand(ID_KILOMETER);
            break;
        case 5:
            window.Doc().PlotSettings->VHRatio = 1.0f + static_cast<float>(random() % 3);
            window.RequestRepaint();
            break;
        case 6: // new values at the cell
            v.Values[linked.Sections().Cell().z][linked.Sections().Cell().y][0] += 500.0f;
            window.View().ValuesChanged();
            window.RequestRepaint();
            break;
        default: {
            const int kind = static_cast<int>(random() % 3);
            const VolumeCell c{static_cast<int>(random() % v.NX), static_cast<int>(random() % v.NY),
                               static_cast<int>(random() % v.NZ)};
            linked.Sections().SetCell(c);
            v.PlaneKind = kind;
            window.View().GoToPlane(PlaneIndexOf(c, kind));
        }
        }
        settle();
        const bool stepped =
            action < 2 && v.PlaneIndex > 0 && v.PlaneIndex < v.GetPlaneCount(v.PlaneKind) - 1;
        for (int kind : {PlaneZ, PlaneY, PlaneX}) {
            const QImage shown =
                linked.Pane(kind)->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown, FreshPicture(linked, window.View(), kind)) << "pane " << kind;
        }
        if (stepped)
            EXPECT_EQ(linked.PicturesDrawn(), drawn + 1);
    }
}
