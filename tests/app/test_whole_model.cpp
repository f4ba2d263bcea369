// Seeing the whole model in the window (offscreen): the three linked sections follow a click in
// any of them, and playing through the planes visits every plane once per turn and stops at a
// key.

#include "LinkedClick.h"
#include "LinkedSectionsView.h"
#include "MainWindow.h"
#include "PlayControls.h"
#include "QtProfile.h"
#include "QtUi.h"
#include "ViewerDocks.h"
#include "ViewerFixture.h"
#include "platform/Services.h"
#include "shell/CommandIds.h"
#include "support/OffscreenApp.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LinkedWindow : testing_support::ViewerFixture {
    LinkedWindow() : ViewerFixture(24, 18, 12, QSize(1200, 900))
    {
        theVolume().PlaneIndex = 5;
        window->UpdateActions();
    }
    // A left press at the centre of a cell of the pane of kind.
    void ClickCell(int kind, int column, int row)
    {
        testing_support::ClickLinkedCell(*window, kind, column, row);
    }
};

} // namespace

TEST(WholeModel, AClickInOneLinkedSectionMovesTheOtherTwo)
{
    LinkedWindow w;
    ASSERT_FALSE(w.window->Action(ID_LINKED_SECTIONS)->isChecked()); // single section by default
    w.window->RunCommand(ID_LINKED_SECTIONS);
    ASSERT_TRUE(w.window->Action(ID_LINKED_SECTIONS)->isChecked());
    ASSERT_TRUE(w.window->Linked()->isVisible());
    // Remembered for the next start.
    EXPECT_EQ(w.profile.GetInt("General", "bLinkedSections", 0), 1);
    const CData3DEx& v = theVolume();
    CLinkedSections& sections = w.window->Linked()->Sections();
    // Clicks at the first and last column and row of each section, and one inside: the clicked
    // section becomes the active one at its own plane, the other two cross at the cell.
    for (int kind : {PlaneZ, PlaneY, PlaneX}) {
        int columns = 0, rows = 0;
        float cs = 0, rs = 0;
        v.GetPlaneGeometry(kind, columns, rows, cs, rs);
        for (auto [column, row] : {std::pair{0, 0}, {columns - 1, rows - 1}, {columns / 3, 2}}) {
            SCOPED_TRACE(std::to_string(kind) + ": " + std::to_string(column) + ", " +
                         std::to_string(row));
            const int index = sections.IndexOf(kind);
            w.ClickCell(kind, column, row);
            const VolumeCell expected = CellOfPlane(v, kind, index, column, row);
            EXPECT_EQ(v.PlaneKind, kind);
            EXPECT_EQ(v.PlaneIndex, index); // the clicked section stays on its plane
            EXPECT_EQ(sections.IndexOf(PlaneZ), expected.z);
            EXPECT_EQ(sections.IndexOf(PlaneY), expected.y);
            EXPECT_EQ(sections.IndexOf(PlaneX), expected.x);
            EXPECT_EQ(w.window->PlaneSlider()->value(), index);
            // The readout names the cell by its indices, and the profiles go through it.
            EXPECT_TRUE(w.window->StatusText().startsWith(
                QString("Cell X %1, Y %2, Z %3").arg(expected.x).arg(expected.y).arg(expected.z)))
                << w.window->StatusText().toStdString();
            const CellProfiles& p = w.window->Profiles()->Profiles();
            EXPECT_EQ(p.kind, kind);
            EXPECT_EQ(p.column, column);
            EXPECT_EQ(p.row, row);
        }
    }
    // The keys step the active section; the others stay.
    const int y = sections.IndexOf(PlaneY), z = sections.IndexOf(PlaneZ);
    const int x = sections.IndexOf(PlaneX);
    w.window->RunCommand(ID_PREVIOUS);
    EXPECT_EQ(sections.IndexOf(PlaneX), x - 1);
    EXPECT_TRUE(w.window->StatusText().startsWith(
        QString("Cell X %1, Y %2, Z %3").arg(x - 1).arg(y).arg(z)))
        << w.window->StatusText().toStdString();
    EXPECT_EQ(sections.IndexOf(PlaneY), y);
    EXPECT_EQ(sections.IndexOf(PlaneZ), z);
    w.window->RunCommand(ID_LINKED_SECTIONS);
    EXPECT_FALSE(w.window->Linked()->isVisible());
}

TEST(WholeModel, PlayingVisitsEveryPlaneOncePerTurnAndStopsAtAKey)
{
    LinkedWindow w;
    PlayControls& player = *w.window->Player();
    CData3DEx& v = theVolume();
    for (int kind : {PlaneZ, PlaneY, PlaneX}) {
        w.window->RunCommand(kind == PlaneZ   ? ID_PLANE_Z
                             : kind == PlaneY ? ID_PLANE_Y
                                              : ID_PLANE_X);
        const int count = v.GetPlaneCount(kind);
        for (int bounce : {0, 1}) {
            player.Mode()->setCurrentIndex(bounce);
            w.window->RunCommand(ID_PLAY_PLANES);
            ASSERT_TRUE(w.window->Playing());
            EXPECT_TRUE(w.window->Action(ID_PLAY_PLANES)->isChecked());
            // Two turns: a loop shows each plane once per turn; a bounce turn goes there and
            // back, the ends once, every plane between them once each way.
            const int turn = bounce ? 2 * (count - 1) : count;
            std::vector<int> seen(count, 0);
            for (int step = 0; step < 2 * turn; ++step) {
                player.Step();
                ++seen[v.PlaneIndex];
                EXPECT_EQ(w.window->PlaneSlider()->value(), v.PlaneIndex);
            }
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(seen[i], bounce && i > 0 && i < count - 1 ? 4 : 2)
                    << "kind " << kind << " bounce " << bounce << " plane " << i;
            w.window->RunCommand(ID_PLAY_PLANES);
            EXPECT_FALSE(w.window->Playing());
        }
    }
    // The timer steps on its own at the rate set; a key stops it and does nothing else.
    player.Mode()->setCurrentIndex(0);
    player.Rate()->setValue(50);
    EXPECT_EQ(w.profile.GetInt("General", "PlayFramesPerSecond", 0), 50);
    w.window->RunCommand(ID_PLAY_PLANES);
    const int start = v.PlaneIndex;
    QElapsedTimer clock;
    clock.start();
    while (v.PlaneIndex == start && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(v.PlaneIndex, start);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &press);
    const int stopped = v.PlaneIndex;
    QApplication::sendEvent(w.window.get(), &release);
    EXPECT_FALSE(w.window->Playing());
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(v.PlaneIndex, stopped);
}

TEST(WholeModel, ArrowKeysStepPlanesAndCtrlYRedoes)
{
    LinkedWindow w;
    CData3DEx& v = theVolume();
    auto press = [&](const char* key) {
        for (QAction* a : static_cast<QWidget*>(w.window.get())->actions())
            if (a->shortcuts().contains(QKeySequence(key)) && a->isEnabled()) {
                a->trigger();
                return true;
            }
        return false;
    };
    // From the first plane to the last and back: the arrows stop at the ends as Page Up and
    // Page Down do.
    v.PlaneIndex = 0;
    for (const char* key : {"Down", "Right"}) {
        for (int i = 1; i <= v.NZ; ++i) {
            ASSERT_TRUE(press(key)) << key;
            EXPECT_EQ(v.PlaneIndex, std::min(i, v.NZ - 1)) << key;
        }
        for (const char* back : {"Up", "Left"}) {
            v.PlaneIndex = v.NZ - 1;
            for (int i = v.NZ - 2; i >= -1; --i) {
                ASSERT_TRUE(press(back)) << back;
                EXPECT_EQ(v.PlaneIndex, std::max(i, 0)) << back;
            }
            EXPECT_EQ(w.window->PlaneSlider()->value(), 0);
        }
    }
    // Both usual redo keys bring back what Undo took back.
    float changed = 1234.5f;
    for (const char* key : {"Ctrl+Y", "Ctrl+Shift+Z"}) {
        CKalderView& view = w.window->View();
        view.SaveUndoCopy();
        v.Values[0][0][0] = changed += 1;
        w.window->RunCommand(ID_EDIT_UNDO);
        ASSERT_NE(v.Values[0][0][0], changed);
        w.window->UpdateActions();
        ASSERT_TRUE(press(key)) << key;
        EXPECT_EQ(v.Values[0][0][0], changed) << key;
    }
}

TEST(WholeModel, FileDialogsStartInTheDocumentsFolder)
{
    testing_support::TempDir dir;
    const std::string doc = dir.File("model.vol");
    const QString folder = QDir(QString::fromStdString(dir.path)).absolutePath();
    EXPECT_EQ(QtUi::DialogStart(doc, ""), folder);
    EXPECT_EQ(QtUi::DialogStart(doc, "kalder.png"), folder + "/kalder.png");
    EXPECT_EQ(QtUi::DialogStart(doc, "*.*"), folder + "/*.*");
    // A name with its own folder, no document, a folder gone: as given.
    EXPECT_EQ(QtUi::DialogStart(doc, "/elsewhere/a.vol"), "/elsewhere/a.vol");
    EXPECT_EQ(QtUi::DialogStart("", "kalder.png"), "kalder.png");
    EXPECT_EQ(QtUi::DialogStart("", ""), "");
    EXPECT_EQ(QtUi::DialogStart(dir.File("gone/model.vol"), "x.dat"), "x.dat");
}
