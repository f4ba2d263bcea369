#pragma once
// The view: the per-window state (colour mode, kilometre labels, picks, undo and redo copies,
// remembered dialog values), the paint entry, and the entry that runs, enables and checks every
// command by id through its record (shell/commands/). Navigation, picks and the history have
// their own files (ViewNavigation.cpp, ViewPicks.cpp, ViewHistory.cpp).

#include "platform/Surface.h"
#include "plot/Settings.h"
#include "render/DrawSlice.h"
#include "render/Perturbation.h"
#include "render/SliceLayout.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"
#include "volume/VolumeCommands.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Surface;
}

struct CommandContext;
class WindowHooks;

class CKalderView {
public:
    // Reads "NX", "NY", "NZ", "bKiloMeter" and "yMinPick" from the profile.
    explicit CKalderView(CKalderDoc& doc);
    ~CKalderView();
    CKalderView(const CKalderView&) = delete;
    CKalderView& operator=(const CKalderView&) = delete;

    // Shut-down: writes the volume's extents, "bKiloMeter" and the stretch settings to the
    // profile and releases the document's plot settings. Runs once; later calls do nothing.
    void OnDestroy();

    // The window's paint: the readout and the fitted scale then work in its client rectangle,
    // and the document keeps the data range the picture shows.
    void OnDraw(platform::Surface& surface, double paperShrink = 1.0);
    // A page away from the window (printing, print preview): drawn as the window would draw it
    // in the page's client rectangle, and nothing kept. paperShrink: how much smaller a print
    // puts the page on its paper, for the scale it states.
    void DrawPage(platform::Surface& surface, double paperShrink = 1.0);
    // The picture the window shows, prepared again from the settings as they are now.
    SlicePicture CurrentPicture();
    // The settings as that picture shows them: the scale in use (the fitted one while fitted),
    // the colour levels and, for automatic axes, the axis minima as drawn. For dialogs' defaults.
    CPlotSettings ShownSettings();

    // Runs the command by its record (the context carries Window, so the window's own commands
    // reach it); false when nothing runs it (the clipboard keys, the recent-file place).
    bool OnCommand(int id);
    // Update rules: whether the command is enabled, and whether it shows a check mark.
    bool IsEnabled(int id) const;
    bool IsChecked(int id) const;
    // True for commands whose check mark the update rules set.
    static bool IsCheckable(int id);

    // Picks, for every column of the plane on screen, the row with the largest value at or
    // above yMinPick. Returns 1 when picked, 0 when the plane has no cells or a zero step.
    int Pick();
    // Writes the picks to "PickDataHorizontal_<plane index>.txt" in the working folder and says
    // so (or why not).
    void SavePicks();

    // Undo and redo (ViewHistory.cpp): the copy kept before a change, brought back by Undo; the
    // values Undo replaced, brought back by Redo. No cell is copied by either.
    void SaveUndoCopy();
    // The same for a command that changes the grid too (Crop, Resample): the copy also keeps the
    // cell sizes and starts, and Undo and Redo exchange them with the values.
    void SaveUndoCopyWithGrid();
    // The undo copy set aside while a command that may stop runs, and put back when it changed
    // nothing (with whether it keeps the grid).
    struct SetAside {
        std::unique_ptr<CData3DEx> copy;
        bool grid = false;
    };
    SetAside SetAsideUndoCopy();
    void PutBackUndoCopy(SetAside earlier);
    bool CanUndo() const { return UndoCopy != nullptr; }
    bool CanRedo() const { return RedoCopy != nullptr; }
    void Undo();
    void Redo();

    // Brings PlaneIndex into 0..count-1 of the current plane kind (0 when there are no planes).
    void ClampPlaneIndex();
    // After any change of the volume's values or extents: the document holds unsaved changes
    // and the next paint rescans the data range (header and colour levels).
    void ValuesChanged();
    // What a command asks of the view once it returns: the one place where results are applied.
    void Apply(const CommandResult& r);

    // Shows plane index (clamped to the planes of the current kind), as the navigation
    // buttons do: picks follow the plane and the view repaints.
    void GoToPlane(int index);
    // The plane count of the current kind and the coordinate of a plane of it.
    int PlaneCount() const;
    float PlaneCoordinate(int index) const;
    // The layout of the plane in the window (client rectangle of its last paint).
    SliceLayout CurrentLayout() const;
    // The page the picture needs, logical units from the top-left corner (width, height > 0):
    // the scrolling stops at its edge.
    platform::Point PageExtent() const;
    // The cell of the plane on screen under a logical point, or none.
    std::optional<SliceCell> CellAtPoint(int x, int y) const;
    // Empties the volume after the question about unsaved changes; false when cancelled.
    bool ClearVolume();
    // What the view holds of the old data when the document says the volume was replaced: the
    // undo and redo copies are dropped, picks follow the new volume.
    void ForgetOldData();
    // After a command the undo copy cannot undo (a transform changes what the values mean):
    // Undo and Redo are no longer offered.
    void ForgetHistory();
    // Writes the display options to the profile.
    void SaveDisplayOptions();
    // Sets a display option, remembers it and repaints.
    void SetDisplayOption(int& option, int value);
    // The title over the colour scale set by View > "Value title..." for the document's kind of
    // file (CKalderDoc::FileKind), from the profile; empty: the file's own name and unit.
    std::string ValueTitle() const;
    // Remembers title for the document's kind of file and repaints.
    void SetValueTitle(const std::string& title);
    // The 1D reference table the perturbation view compares with (profile "General",
    // "PerturbationReference"); empty: the mean of each depth.
    std::string ReferenceTablePath() const;
    // Remembers path (empty: the means again) and repaints.
    void SetReferenceTablePath(const std::string& path);
    // Readout for the status bar: the cell under a logical point, its
    // coordinates and the cell value; empty when the point is outside the image.
    std::string DescribePoint(int x, int y) const;
    // The same of a cell of plane kind/index: the cell by its X, Y, Z indices in the volume, the
    // coordinates of the plane's axes and the value; empty when the plane has no such cell.
    std::string DescribeCell(int kind, int index, int column, int row) const;
    // A command that fills the volume anew with something other than the document's file (a
    // model, a reader of another format, Import): unsaved changes are asked about first, the
    // axis presentation starts from a new volume's, and once run reports that it replaced the
    // volume the document forgets the old data. A command that replaced nothing leaves the
    // presentation as it was.
    void ReplaceVolume(const std::function<bool()>& run);
    // The same for a command whose result says whether it changed the volume.
    void ReplaceVolumeBy(const std::function<CommandResult()>& command);
    // What the command records see of this view.
    CommandContext Context() const;

    // What every picture of the view shares (window, print, export, snapshot): picks, colour
    // mode, km labels, coastlines.
    SliceViewState PictureState();

    CKalderDoc& Doc;
    // What only the window can do for a command; null without a window.
    WindowHooks* Window = nullptr;

    int DrawEnabled = 1;
    int GetDataCell[3] = {0, 0, 0};
    int RememberedNX = 0, RememberedNY = 0, RememberedNZ = 0;
    int Component = 0;
    int ColourMode = 1;
    int bKiloMeter = 1;
    std::unique_ptr<CData3DEx> UndoCopy;
    bool HistoryHasGrid = false; // the undo and redo copies keep cell sizes and starts
    std::unique_ptr<CData3DEx> RedoCopy;
    int PickMode = 0;
    int PickedCount = 0;
    std::vector<PickedPoint> PickedPoints;
    float yMinPick = 120.0f;
    static constexpr const char* YMinPickKey = "yMinPick"; // written when it is set
    // Counts the changes of the volume's values the view was told of (ValuesChanged, clearing),
    // so windows derived from the values know when to refresh.
    long long ValuesVersion = 0;

private:
    // The keys read at start and written at shut-down, with the members that hold them.
    std::vector<SettingBinding> ShutDownSettings();
    // Undo and Redo: the values of copy come back, the values replaced go to other.
    void BringBack(std::unique_ptr<CData3DEx>& copy, std::unique_ptr<CData3DEx>& other);

    // The long commands the user may stop (the progress window's Cancel). A stopped command
    // leaves the volume as before it: restore puts back what the command changed; one that
    // finished is applied even when Cancel came too late.
    // True when the command's result was applied.
    bool RunCancellable(const std::function<CommandResult()>& run,
                        const std::function<void()>& restore);
    // Cancellable on a copy of the volume taken first (cheap for an empty volume; values and
    // the spectral grid in use otherwise). Runs nothing when the copy does not fit in memory.
    // True when the command's result was applied.
    bool RunOnSnapshot(const std::function<CommandResult(CData3DEx&)>& run);

    // Whether there is a picture to paint (the plane index clamped on the way).
    bool ReadyToDraw();
    // The picture of the plane on screen in a client rectangle.
    SlicePicture PreparePicture(const platform::Rect& client, double paperShrink);

    // The perturbation view's reference of the values on screen and what it was made of; null
    // while the view is off.
    mutable DepthReference depthReference;
    mutable struct {
        long long generation = -1, version = -1;
        const void* values = nullptr;
        int nx = 0, ny = 0, nz = 0;
        std::string table;
    } depthReferenceOf;
    const DepthReference* CurrentDepthReference() const;

    bool destroyed = false;
    bool mapLinesMissingSaid = false; // "Coastlines cannot be drawn" was shown
    platform::Rect lastClient{};      // the window's client rectangle, logical units
};
