#pragma once
// Stepping through the planes and zooming, as the navigation buttons and keys do: each step ends
// with the picks following the plane on screen (in pick mode) and a repaint.

class CKalderView;

// Steps delta planes (-10, -1, 1, 10), stopping at the first and the last plane.
void StepPlanes(CKalderView& view, int delta);
void ShowFirstPlane(CKalderView& view);
void ShowLastPlane(CKalderView& view);
// Shows sections of kind (PlaneZ, PlaneY, PlaneX) at the plane index in use, or the last one.
void ShowPlaneKind(CKalderView& view, int kind);
// Enlarges (in) or shrinks the picture by 1.5, leaving the fitted view at the scale it showed.
void Zoom(CKalderView& view, bool in);
