#pragma once
// Three sections through one cell of the volume: the XY section at its Z, the XZ section at its
// Y and the YZ section at its X, each drawn by the same preparation and drawing as the window's
// picture, with lines crossing at the cell. The active section is the volume's own plane choice
// (PlaneKind, PlaneIndex): the navigation commands step it, and the cell follows along its axis.

#include "platform/Surface.h"
#include "render/DrawSlice.h"
#include "render/SliceLayout.h"
#include "volume/Data3D.h"

#include <optional>

class CKalderView;

// A cell of the volume by its indices, 0-based, x fastest.
struct VolumeCell {
    int x = 0, y = 0, z = 0;
    bool operator==(const VolumeCell&) const = default;
};

// The index along the axis that planes of kind cross: z for PlaneZ, y for PlaneY, x for PlaneX.
int PlaneIndexOf(const VolumeCell& cell, int kind);
// The cell at column, row of plane kind/index (an XY section has the largest X in row 0).
VolumeCell CellOfPlane(const CData3D& volume, int kind, int index, int column, int row);
// Where the cell lies in a plane of kind: its column and row.
SliceCell PlaneCellOf(const CData3D& volume, int kind, const VolumeCell& cell);

class CLinkedSections {
public:
    // The cell, kept inside the volume and on the active plane: PlaneIndex of the volume's
    // PlaneKind moves it along that axis. It starts at the volume's centre.
    const VolumeCell& Cell();
    // The plane index of kind shown now.
    int IndexOf(int kind) { return PlaneIndexOf(Cell(), kind); }
    // Draws the section of kind through the cell, fitted into the surface's client rectangle,
    // with the crossing lines; the picture is kept for finding cells under the mouse.
    void Draw(CKalderView& view, platform::Surface& surface, int kind);
    // The two steps of Draw: the section alone (what a pane may keep while only the cell moves
    // elsewhere), then the lines crossing at the cell over the section drawn last.
    void DrawSection(CKalderView& view, platform::Surface& surface, int kind);
    void DrawCrossing(platform::Surface& surface, int kind);
    // A click or drag at a logical point of the section of kind: that section becomes the
    // active one and the cell moves under the point; false when no cell is there.
    bool MoveTo(CKalderView& view, int kind, int x, int y);
    // Makes the cell this one (clamped to the volume), the active plane following.
    void SetCell(const VolumeCell& cell);
    // The layout of the section of kind at its last paint.
    const SliceLayout& LayoutOf(int kind) const { return layouts[Slot(kind)]; }

private:
    static int Slot(int kind) { return kind == PlaneY || kind == PlaneX ? kind : PlaneZ; }
    VolumeCell cell{-1, -1, -1}; // none yet: the first use takes the volume's centre
    SliceLayout layouts[3];
};
