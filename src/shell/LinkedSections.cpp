/*
 * Converts between a plane's (column, row) cells and the volume's X, Y, Z cells, and keeps one
 * shared cell for linked sections, one pane per plane kind. Each pane is drawn with white lines
 * crossing at that cell. DrawSection stores each pane's layout per slot, and the crossing and
 * clicks in MoveTo read it back. A pane that was never drawn, or could not be drawn, therefore
 * ignores clicks. The shared cell follows the volume's current PlaneKind and PlaneIndex.
 */
#include "shell/LinkedSections.h"

#include "shell/KalderView.h"

#include <algorithm>

// The coordinate a plane of this kind holds fixed; any kind other than PlaneZ or PlaneY counts as
// X.
int PlaneIndexOf(const VolumeCell& cell, int kind)
{
    return kind == PlaneZ ? cell.z : kind == PlaneY ? cell.y : cell.x;
}

VolumeCell CellOfPlane(const CData3D& v, int kind, int index, int column, int row)
{
    // The plane's cell (column, row) as PlaneValues reads it.
    switch (kind) {
    case PlaneZ:
        // Rows of a Z plane run down X: with NX = 10, row 7 is x = 2.
        return {v.NX - 1 - row, column, index};
    case PlaneY:
        return {column, index, row};
    default:
        return {index, column, row};
    }
}

SliceCell PlaneCellOf(const CData3D& v, int kind, const VolumeCell& c)
{
    switch (kind) {
    case PlaneZ:
        // Inverse of CellOfPlane: with NX = 10, x = 2 gives row 7, and row 7 gives back x = 2.
        return {c.y, v.NX - 1 - c.x};
    case PlaneY:
        return {c.x, c.z};
    default:
        return {c.y, c.z};
    }
}

namespace {

int& AxisOf(VolumeCell& cell, int kind)
{
    return kind == PlaneZ ? cell.z : kind == PlaneY ? cell.y : cell.x;
}

// The two lines through the cell's centre across the whole image, white: the grid is black.
void DrawCrossingLines(platform::Surface& surface, const SliceLayout& g, SliceCell at)
{
    // A layout left empty by DrawSection, or a cell off the grid, draws nothing.
    if (!g.HasCells() || at.column < 0 || at.column >= g.hcells || at.row < 0 || at.row >= g.vcells)
        return;
    const SlicePoint centre = g.CellCentre(at.column, at.row);
    const int x = static_cast<int>(centre.x), y = static_cast<int>(centre.y);
    // originY is the image's bottom edge, so the vertical line runs up by imageHeight.
    const int bottom = g.originY - static_cast<int>(g.imageHeight);
    const platform::Pen old = surface.SelectPen(platform::Pen{5, platform::MakeRgb(255, 255, 255)});
    surface.MoveTo(x, g.originY);
    surface.LineTo(x, bottom);
    surface.MoveTo(g.originX, y);
    surface.LineTo(g.originX + g.imageWidth, y);
    surface.SelectPen(old);
}

} // namespace

const VolumeCell& CLinkedSections::Cell()
{
    const CData3DEx& v = theVolume();
    // All three negative means no cell yet, so start at the volume's centre.
    if (cell.x < 0 && cell.y < 0 && cell.z < 0)
        cell = {v.NX / 2, v.NY / 2, v.NZ / 2};
    // Clamped to 0..N-1, or to 0 when an extent is 0, in case the volume has shrunk.
    cell.x = std::clamp(cell.x, 0, std::max(v.NX - 1, 0));
    cell.y = std::clamp(cell.y, 0, std::max(v.NY - 1, 0));
    cell.z = std::clamp(cell.z, 0, std::max(v.NZ - 1, 0));
    // The current plane's axis follows PlaneIndex, so navigation done elsewhere moves the
    // crossing.
    if (v.PlaneKind >= PlaneZ && v.PlaneKind <= PlaneX && v.PlaneIndex >= 0 &&
        v.PlaneIndex < v.GetPlaneCount(v.PlaneKind))
        AxisOf(cell, v.PlaneKind) = v.PlaneIndex;
    return cell;
}

void CLinkedSections::SetCell(const VolumeCell& c)
{
    cell = c;
    CData3DEx& v = theVolume();
    cell.x = std::clamp(cell.x, 0, std::max(v.NX - 1, 0));
    cell.y = std::clamp(cell.y, 0, std::max(v.NY - 1, 0));
    cell.z = std::clamp(cell.z, 0, std::max(v.NZ - 1, 0));
    if (v.PlaneKind >= PlaneZ && v.PlaneKind <= PlaneX)
        v.PlaneIndex = PlaneIndexOf(cell, v.PlaneKind);
}

void CLinkedSections::Draw(CKalderView& view, platform::Surface& surface, int kind)
{
    DrawSection(view, surface, kind);
    // The crossing reads the layout DrawSection just stored, so it must come second.
    DrawCrossing(surface, kind);
}

void CLinkedSections::DrawCrossing(platform::Surface& surface, int kind)
{
    DrawCrossingLines(surface, layouts[Slot(kind)], PlaneCellOf(theVolume(), kind, Cell()));
}

void CLinkedSections::DrawSection(CKalderView& view, platform::Surface& surface, int kind)
{
    CPlotSettings* document = view.Doc.PlotSettings.get();
    CData3DEx& v = theVolume();
    // Reset first, so an early return leaves no stale crossing and no clickable cells.
    layouts[Slot(kind)] = SliceLayout{}; // no crossing over a section not drawn
    if (!document || view.DrawEnabled != 1 || !v.ExtentsFitAllocation())
        return;
    view.ClampPlaneIndex();
    // Each section fills its own pane, whatever the window's scale.
    CPlotSettings settings = *document;
    settings.Display.FitToWindow = 1;
    SliceViewState state = view.PictureState();
    state.orientation = kind;
    state.planeIndex = IndexOf(kind);
    state.stretch = v.Stretch.get();
    state.client = surface.ClientRect();
    // Picks belong to the active section only.
    if (kind != v.PlaneKind)
        state.pickedCount = 0, state.pickedPoints = nullptr, state.pickDisplay = 0;
    const SlicePicture picture = PrepareSlice(settings, *view.Doc.DrawingParameter, v, state);
    // The three share one colour range, scanned once.
    document->KeepRangeOf(picture.drawn);
    DrawPreparedSlice(picture, surface, view.Doc.WorkingFolder, *view.Doc.DrawingParameter, v);
    layouts[Slot(kind)] = picture.layout;
}

bool CLinkedSections::MoveTo(CKalderView& view, int kind, int x, int y)
{
    CData3DEx& v = theVolume();
    if (!v.HasReadableData())
        return false;
    const std::optional<SliceCell> at = layouts[Slot(kind)].CellAt(x, y);
    if (!at)
        return false;
    cell = CellOfPlane(v, kind, IndexOf(kind), at->column, at->row);
    // PlaneKind is set before GoToPlane, because GoToPlane clamps to the planes of the current
    // kind.
    v.PlaneKind = kind;
    view.GoToPlane(PlaneIndexOf(cell, kind));
    return true;
}
