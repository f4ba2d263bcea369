// The main window's part of seeing the whole model: the 3D overview dock kept in step with the
// planes and colours on screen, and the sections along a line drawn on the XY section.

#include "LineSectionTool.h"
#include "LineSectionWindow.h"
#include "LinkedSectionsView.h"
#include "MainWindow.h"
#include "OverviewDock.h"
#include "OverviewWidget.h"
#include "SliceWidget.h"
#include "platform/Services.h"
#include "render/LineSection.h"
#include "render/Perturbation.h"
#include "shell/CommandIds.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {

// Whether the 3D overview dock is open, remembered for the next start.
constexpr const char* OverviewKey = "bOverview3D";

void RememberOverview(bool shown)
{
    platform::GetProfile().WriteInt("General", OverviewKey, shown ? 1 : 0);
}

} // namespace

void MainWindow::BuildOverview()
{
    overviewDock = new OverviewDock(this);
    addDockWidget(Qt::RightDockWidgetArea, overviewDock);
    overviewDock->hide();
    connect(overviewDock, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown)
            ShowOverviewNow();
        UpdateActions();
    });
    connect(overviewDock, &OverviewDock::Closed, this, [] { RememberOverview(false); });
    connect(overviewDock, &OverviewDock::ResetRequested, this, [this]() { ResetOverview(); });
    if (platform::GetProfile().GetInt("General", OverviewKey, 0) == 1)
        QTimer::singleShot(0, this, [this]() {
            if (overviewInPane)
                dockShownBeforePane = true;
            else if (overviewDock->isHidden())
                ToggleOverview();
        });
    connect(overviewDock, &OverviewDock::ExportRequested, this,
            [this]() { RunCommand(ID_OVERVIEW_EXPORT); });
    lineTool = new LineSectionTool(*slice, [this](QPointF logical) -> std::optional<QPointF> {
        const CData3DEx& v = theVolume();
        const std::optional<SliceCell> cell =
            view->CellAtPoint(static_cast<int>(logical.x()), static_cast<int>(logical.y()));
        if (!cell || v.PlaneKind != PlaneZ)
            return std::nullopt;
        // An XY section's columns run along Y, its rows along X from the largest X down.
        const int x = v.NX - 1 - cell->row, y = cell->column;
        return QPointF(v.StartX + x * double(v.StepX), v.StartY + y * double(v.StepY));
    });
    connect(lineTool, &LineSectionTool::Finished, this, [this](const std::vector<double>& points) {
        messagePane->setText("Ready");
        OpenLineSection(points);
    });
}

void MainWindow::ToggleOverview()
{
    if (overviewInPane) { // the linked layout's fourth pane shows it, or is left empty
        QWidget* body = overviewDock->Body();
        body->setVisible(body->isHidden());
        RefreshOverview();
        return;
    }
    if (overviewDock->isHidden() && !overviewDock->EnsureView()) {
        platform::GetUi().MessageBox("The 3D overview needs OpenGL, which this display does not "
                                     "offer.");
        return;
    }
    overviewDock->setVisible(overviewDock->isHidden());
    RememberOverview(!overviewDock->isHidden());
    if (!overviewDock->isHidden()) {
        overviewDock->raise();
        // Room for the box beside the section: a third of the window.
        resizeDocks({overviewDock}, {width() / 3}, Qt::Horizontal);
    }
}

bool MainWindow::OverviewShown() const
{
    if (!overviewDock || !overviewDock->View())
        return false;
    return overviewInPane ? !overviewDock->Body()->isHidden() : !overviewDock->isHidden();
}

void MainWindow::PlaceOverview(bool linkedShown)
{
    if (linkedShown && !overviewInPane) {
        if (!overviewDock->EnsureView())
            return; // no OpenGL: the fourth pane stays empty
        dockShownBeforePane = !overviewDock->isHidden();
        overviewInPane = true; // first: hiding the dock updates the commands, which ask
        overviewDock->hide();
        linked->PlaceFourth(overviewDock->Body());
        RefreshOverview();
    } else if (!linkedShown && overviewInPane) {
        linked->PlaceFourth(nullptr);
        overviewInPane = false;
        overviewDock->PutBackBody();
        overviewDock->setVisible(dockShownBeforePane);
    }
}

void MainWindow::ResetOverview()
{
    if (OverviewShown())
        overviewDock->View()->ResetView();
}

void MainWindow::ExportOverview(platform::Ui& ui)
{
    if (!OverviewShown())
        return;
    QString path =
        QFileDialog::getSaveFileName(this, "Export 3D view", "overview.png", "PNG picture (*.png)");
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += ".png";
    QString error;
    if (!overviewDock->View()->ExportPng(path, &error))
        ui.MessageBox("Cannot write the 3D view to " + path.toStdString() + ": " +
                      error.toStdString() + ".");
}

void MainWindow::TrackOverviewPlanes()
{
    const CData3DEx& v = theVolume();
    for (int kind = 0; kind < 3; ++kind) {
        const int count = v.HasReadableData() ? v.GetPlaneCount(kind) : 0;
        int& index = overviewIndices[kind];
        if (count == 0)
            index = -1; // none yet: the planes of a volume read later start in its middle
        else if (overviewInPane)
            index = linked->Sections().IndexOf(kind);
        else if (kind == v.PlaneKind && v.PlaneIndex >= 0 && v.PlaneIndex < count)
            index = v.PlaneIndex;
        else if (index < 0 || index >= count)
            index = count / 2;
    }
}

void MainWindow::RefreshOverview()
{
    // The planes are followed while the overview is hidden too, so it opens on them.
    TrackOverviewPlanes();
    if (!OverviewShown() || overviewPending)
        return;
    // Commands, steps and repaints come in bursts: the overview follows once they are over.
    overviewPending = true;
    QTimer::singleShot(0, this, [this]() {
        overviewPending = false;
        ShowOverviewNow();
    });
}

void MainWindow::ShowOverviewNow()
{
    if (!OverviewShown() || !doc->PlotSettings)
        return;
    const CData3DEx& v = theVolume();
    OverviewInput input;
    TrackOverviewPlanes();
    if (v.HasReadableData()) {
        for (int kind = 0; kind < 3; ++kind)
            input.indices[kind] = overviewIndices[kind];
        input.volume = &v;
    }
    const CPlotSettings& s = *doc->PlotSettings;
    input.drawn = PrepareColourRange(s, v, v.PlaneKind);
    // the perturbation view's planes as the sections show them: dV/V in the diverging map
    const SliceViewState picture = view->PictureState();
    if (s.Display.PerturbationView && picture.depthReference && input.volume) {
        UsePerturbationColours(input.drawn, *picture.depthReference);
        input.depthMeans = &picture.depthReference->means;
    }
    input.colours =
        ColourChoice(view->ColourMode, input.drawn.Display.ColourMap, s.Display.ContinuousShading);
    input.stretchOn = v.Stretch && v.Stretch->StretchOn != 0;
    input.coastlines = picture.mapLines;
    input.valuesVersion = view->ValuesVersion;
    overviewDock->View()->ShowScene(input);
}

void MainWindow::StartLineSection()
{
    lineTool->Start();
    messagePane->setText("Click the line's points on the section; double-click or Enter ends "
                         "it, Esc drops it.");
}

QWidget* MainWindow::OpenLineSection(const std::vector<double>& points)
{
    if (!doc->PlotSettings)
        return nullptr;
    auto section = std::make_unique<LineSection>();
    LineSectionOptions options;
    options.Points = points;
    const Outcome outcome = RunLineSection(theVolume(), options, platform::Unwatched(), *section);
    if (!outcome.Ok()) {
        ShowOutcome(platform::GetUi(), outcome);
        return nullptr;
    }
    const CData3DEx& v = theVolume();
    auto* window = new LineSectionWindow(std::move(section),
                                         PrepareColourRange(*doc->PlotSettings, v, v.PlaneKind),
                                         view->PictureState(), doc->WorkingFolder, this);
    window->show();
    return window;
}
