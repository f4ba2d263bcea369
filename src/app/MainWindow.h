#pragma once
// The main frame: menu bar, toolbar and status bar built from the command records and the menu
// table, the slice view, and what only a window can do for a command (printing, its bars and
// side windows, help). The update rules run before every menu opens and after every command, so
// enabling and check marks are always right.

#include "HelpWindow.h"
#include "RecentFilesMenu.h"
#include "platform/System.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/commands/Command.h"
#include "shell/commands/OverviewCommands.h"

#include <QMainWindow>
#include <QMap>
#include <QPrinter>

#include <memory>

class QAction;
class QLabel;
class QSlider;
class QSpinBox;
class ProfileDock;
class HistogramDock;
class LineSectionTool;
class OverviewDock;
class PlaneStepper;
class PlayControls;
class LinkedSectionsView;
class QStackedWidget;
class QMenu;
class SliceWidget;
struct MenuEntry;

class MainWindow : public QMainWindow,
                   public platform::RepaintTarget,
                   public WindowHooks,
                   public OverviewHooks {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Opens a volume file as the document, after the question about unsaved changes unless the
    // caller asked it already; false when nothing was read (cancelled, refused, not found).
    bool OpenDocument(const QString& path, bool saveQuestionAsked = false);
    // Runs a command by id, as the menu, toolbar or an accelerator would.
    void RunCommand(int id);
    // Applies the update rules to every action.
    void UpdateActions();

    void RequestRepaint() override;

    QAction* Action(int id) const { return actions.value(id, nullptr); }
    CKalderView& View() { return *view; }
    CKalderDoc& Doc() { return *doc; }
    SliceWidget* Slice() const { return slice; }
    // The status bar's message pane ("Ready" or the readout under the mouse).
    QString StatusText() const;
    // Prints through the paint entry onto printer (also used for PDF output).
    void PrintTo(QPrinter& printer);
    // Paints the view on a page of page device pixels (dpmm pixels per millimetre), fitted to it
    // as on screen, or at the map scale shrunk where it is larger than the page.
    void PaintOnPage(QPainter& painter, QSizeF page, double dpmmX, double dpmmY);
    // Writes the picture to path (PNG, PDF or SVG by extension; PNG widthPixels wide), as the
    // window shows it: the window's page when fitted, else the whole picture. The file appears
    // only when complete. False when nothing could be written.
    bool ExportPicture(const QString& path, int widthPixels);
    // The profiles through the cell under a logical point, shown in the profile window; false
    // when no cell is there.
    bool ShowProfilesAt(int x, int y);
    ProfileDock* Profiles() const { return profileDock; }
    HistogramDock* Histogram() const { return histogramDock; }
    QSlider* PlaneSlider() const;
    QSpinBox* PlaneSpin() const;

    // What the command records ask of the window.
    void Print() override;
    void PrintPreview() override;
    void PrintSetup() override;
    void Exit() override { close(); }
    void ToggleToolbar() override;
    bool ToolbarShown() const override;
    void ToggleStatusBar() override;
    bool StatusBarShown() const override;
    void ShowHelp() override { help.ShowGuide(); }
    void ShowAbout() override { help.ShowAbout(); }
    void FocusView() override;
    // Shows the histogram window and brings it up to date.
    void ShowHistogram() override;
    void ExportPicture(platform::Ui& ui) override;
    void TogglePlaying() override;
    bool Playing() const override;

    // The linked layout (shown while View > Linked sections is checked) and the play controls.
    LinkedSectionsView* Linked() const { return linked; }
    PlayControls* Player() const { return player.get(); }

    // The 3D overview and the sections along a line (MainWindowOverview.cpp).
    void ToggleOverview() override;
    bool OverviewShown() const override;
    void ResetOverview() override;
    void ExportOverview(platform::Ui& ui) override;
    void StartLineSection() override;
    OverviewDock* Overview() const { return overviewDock; }
    LineSectionTool* LineTool() const { return lineTool; }
    // Cuts the section along the line (X, Y of each point) and opens it in its own window;
    // the window, or null when the line was refused (the reason shown).
    QWidget* OpenLineSection(const std::vector<double>& points);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* CommandAction(int id);
    void BuildMenus();
    QMenu* BuildMenu(const MenuEntry& entry, QWidget* parent);
    void BuildToolbar();
    void BuildStatusBar();
    void BuildDocks();
    void BuildOverview();
    // Hands the overview the planes and colours on screen when it is shown (later, once per
    // burst of changes).
    void RefreshOverview();
    void ShowOverviewNow();
    // The overview's plane of each kind: the section's own, the others as last seen; in the
    // linked layout the planes through its cell.
    void TrackOverviewPlanes();
    // Puts the overview into the linked layout's fourth pane while that is shown, else back
    // into its dock, shown again when it was before.
    void PlaceOverview(bool linkedShown);
    void UpdateTitle();
    // Shows the single section or the linked layout, as the display option says.
    void ShowLayout();
    // After the cell of the linked layout moved: the stepper, the readout and the profiles.
    void LinkedCellMoved();
    // The linked layout's readout: the cell where the three sections cross.
    void ShowLinkedReadout();
    // Recomputes the histogram when the window is shown and the values or range changed.
    void RefreshHistogram(bool force = false);
    // The profiles follow the plane on screen and the values; they are cleared when the volume
    // was replaced or the section turned.
    void RefreshProfiles();
    // After the document may have changed: title, picture, commands, histogram and profiles.
    void DocumentChanged();

    std::unique_ptr<CKalderDoc> doc;
    std::unique_ptr<CKalderView> view;
    SliceWidget* slice = nullptr;
    QStackedWidget* layouts = nullptr;
    LinkedSectionsView* linked = nullptr;
    std::unique_ptr<PlayControls> player;
    QMap<int, QAction*> actions;
    RecentFilesMenu recent;
    HelpWindow help;
    QToolBar* toolbar = nullptr;
    std::unique_ptr<PlaneStepper> stepper;
    QLabel* messagePane = nullptr;
    QPrinter printer;
    ProfileDock* profileDock = nullptr;
    HistogramDock* histogramDock = nullptr;
    OverviewDock* overviewDock = nullptr;
    LineSectionTool* lineTool = nullptr;
    bool overviewPending = false;
    bool overviewInPane = false, dockShownBeforePane = false;
    // The overview's plane per kind: the section's own as it is stepped, the others as last seen.
    int overviewIndices[3] = {-1, -1, -1};
    // What the histogram shows was computed for: the values' version and storage, the range.
    long long histogramVersion = -1;
    const void* histogramValues = nullptr;
    int histogramExtents[3] = {-1, -1, -1};
    // The document generation and values version the profiles were taken from.
    long long profilesGeneration = -1;
    long long profilesVersion = -1;
};
