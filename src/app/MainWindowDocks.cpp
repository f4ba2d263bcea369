// The main window's side windows: the profiles through a cell and the histogram of the values,
// kept up to date with the volume on screen.

#include "MainWindow.h"
#include "ViewerDocks.h"
#include "render/ValueRange.h"
#include "shell/SliceProfile.h"

void MainWindow::BuildDocks()
{
    profileDock = new ProfileDock(this);
    addDockWidget(Qt::RightDockWidgetArea, profileDock);
    profileDock->hide();
    if (!doc->PlotSettings)
        return;
    histogramDock = new HistogramDock(doc->PlotSettings->Display.HistogramLog, this);
    addDockWidget(Qt::RightDockWidgetArea, histogramDock);
    histogramDock->hide();
    connect(histogramDock, &HistogramDock::LogCountsChanged, this,
            [this]() { view->SaveDisplayOptions(); });
    connect(histogramDock, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown)
            RefreshHistogram();
    });
}

bool MainWindow::ShowProfilesAt(int x, int y)
{
    const std::optional<SliceCell> cell = view->CellAtPoint(x, y);
    if (!cell)
        return false;
    const CData3DEx& v = theVolume();
    profileDock->ShowProfiles(ProfilesAt(v, v.PlaneKind, v.PlaneIndex, cell->column, cell->row));
    profilesGeneration = doc->Generation;
    profilesVersion = view->ValuesVersion;
    profileDock->show();
    profileDock->raise();
    return true;
}

void MainWindow::RefreshProfiles()
{
    if (!profileDock || !profileDock->HasProfiles())
        return;
    const CData3DEx& v = theVolume();
    const CellProfiles& shown = profileDock->Profiles();
    int columns = 0, rows = 0;
    float columnStep = 0, rowStep = 0;
    v.GetPlaneGeometry(v.PlaneKind, columns, rows, columnStep, rowStep);
    // Profiles of a volume that is gone, or of a section of another orientation, describe
    // nothing on screen.
    if (profilesGeneration != doc->Generation || shown.kind != v.PlaneKind ||
        shown.column >= columns || shown.row >= rows || v.PlaneIndex < 0 ||
        v.PlaneIndex >= v.GetPlaneCount(v.PlaneKind) || !v.ExtentsFitAllocation()) {
        profileDock->Clear();
        return;
    }
    // The same cell of the plane on screen, with the values as they are now.
    if (shown.index != v.PlaneIndex || profilesVersion != view->ValuesVersion) {
        profileDock->ShowProfiles(
            ProfilesAt(v, v.PlaneKind, v.PlaneIndex, shown.column, shown.row));
        profilesVersion = view->ValuesVersion;
    }
}

void MainWindow::ShowHistogram()
{
    if (!histogramDock)
        return;
    histogramDock->show();
    histogramDock->raise();
    RefreshHistogram(true);
}

void MainWindow::RefreshHistogram(bool force)
{
    if (!histogramDock || !histogramDock->isVisible() || !doc->PlotSettings)
        return;
    const CData3DEx& v = theVolume();
    CPlotSettings& s = *doc->PlotSettings;
    // The range the next paint will use: a command changed the settings, the paint comes later.
    PrepareColourRange(s, v, v.PlaneKind);
    const bool same = histogramVersion == view->ValuesVersion && histogramValues == v.Values &&
                      histogramExtents[0] == v.NX && histogramExtents[1] == v.NY &&
                      histogramExtents[2] == v.NZ;
    if (same && !force) {
        // The values are as they were; the colour range may have moved.
        histogramDock->ShowHistogram(histogramDock->Histogram(), s.ContourMin, s.ContourMax);
        return;
    }
    histogramVersion = view->ValuesVersion;
    histogramValues = v.Values;
    histogramExtents[0] = v.NX, histogramExtents[1] = v.NY, histogramExtents[2] = v.NZ;
    histogramDock->ShowHistogram(VolumeHistogram(v, 100), s.ContourMin, s.ContourMax);
}
