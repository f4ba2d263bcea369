// The main window's linked layout and playing through the planes.

#include "LinkedSectionsView.h"
#include "MainWindow.h"
#include "PlayControls.h"
#include "SliceWidget.h"
#include "ViewerDocks.h"
#include "shell/SliceProfile.h"

#include <QLabel>
#include <QStackedWidget>

void MainWindow::ShowLayout()
{
    const bool wanted = doc->PlotSettings && doc->PlotSettings->Display.LinkedSections != 0;
    QWidget* shown = wanted ? static_cast<QWidget*>(linked) : slice;
    PlaceOverview(wanted);
    if (layouts->currentWidget() != shown) {
        layouts->setCurrentWidget(shown);
        RequestRepaint();
    }
}

void MainWindow::ShowLinkedReadout()
{
    if (layouts->currentWidget() != linked)
        return;
    const CData3DEx& v = theVolume();
    const SliceCell at = PlaneCellOf(v, v.PlaneKind, linked->Sections().Cell());
    messagePane->setText(
        QString::fromStdString(view->DescribeCell(v.PlaneKind, v.PlaneIndex, at.column, at.row)));
}

void MainWindow::LinkedCellMoved()
{
    UpdateActions();
    ShowLinkedReadout();
    const CData3DEx& v = theVolume();
    const SliceCell at = PlaneCellOf(v, v.PlaneKind, linked->Sections().Cell());
    // The profiles go through the cell, in the active section.
    profileDock->ShowProfiles(ProfilesAt(v, v.PlaneKind, v.PlaneIndex, at.column, at.row));
    profilesGeneration = doc->Generation;
    profilesVersion = view->ValuesVersion;
    // The overview's planes cross at the cell too, the two not stepped included.
    RefreshOverview();
}

void MainWindow::TogglePlaying()
{
    player->Toggle();
}

bool MainWindow::Playing() const
{
    return player && player->Playing();
}
