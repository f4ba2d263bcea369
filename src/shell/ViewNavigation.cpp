// Which plane the view shows: the plane index kept in range, the steps of the navigation
// buttons and keys, the plane stepper's jumps, and the zoom of the green arrows.

#include "platform/Services.h"
#include "shell/KalderView.h"
#include "shell/Navigation.h"

#include <algorithm>

namespace {

void ClampHigh(CData3DEx& v)
{
    const int count = v.GetPlaneCount(v.PlaneKind);
    if (v.PlaneIndex >= count - 1)
        v.PlaneIndex = count - 1;
}

// The end of every navigation step.
void Finish(CKalderView& view, bool repick)
{
    CData3DEx& v = theVolume();
    // With no planes the clamp gives -1; no plane -1 exists, so stay at 0.
    if (v.PlaneIndex < 0)
        v.PlaneIndex = 0;
    if (repick && view.PickMode == 1)
        view.Pick();
    platform::RequestRepaint();
}

} // namespace

void StepPlanes(CKalderView& view, int delta)
{
    CData3DEx& v = theVolume();
    if (delta < 0) {
        v.PlaneIndex = std::max(v.PlaneIndex + delta, 0);
    } else {
        v.PlaneIndex += delta;
        ClampHigh(v);
    }
    Finish(view, true);
}

void ShowFirstPlane(CKalderView& view)
{
    theVolume().PlaneIndex = 0;
    Finish(view, true);
}

void ShowLastPlane(CKalderView& view)
{
    CData3DEx& v = theVolume();
    v.PlaneIndex = v.GetPlaneCount(v.PlaneKind) - 1;
    Finish(view, true);
}

void ShowPlaneKind(CKalderView& view, int kind)
{
    CData3DEx& v = theVolume();
    v.PlaneKind = kind;
    ClampHigh(v);
    Finish(view, true); // picks of another orientation would be drawn over this one
}

void Zoom(CKalderView& view, bool in)
{
    if (CPlotSettings* settings = view.Doc.PlotSettings.get()) {
        // Zooming leaves the fitted view at the scale it showed.
        if (settings->Display.FitToWindow) {
            if (settings->ScaleInUse > 0)
                settings->ScaleDenominator = settings->ScaleInUse;
            settings->Display.FitToWindow = 0;
            view.SaveDisplayOptions();
        }
        if (in)
            settings->ScaleDenominator /= 1.5f;
        else
            settings->ScaleDenominator *= 1.5f;
    }
    Finish(view, false);
}

void CKalderView::ClampPlaneIndex()
{
    CData3DEx& v = theVolume();
    int count = v.GetPlaneCount(v.PlaneKind);
    if (v.PlaneIndex > count - 1)
        v.PlaneIndex = count - 1;
    // An empty volume has no plane -1: stay at 0 so no paint or pick reads before the grid.
    if (v.PlaneIndex < 0)
        v.PlaneIndex = 0;
}

void CKalderView::GoToPlane(int index)
{
    CData3DEx& v = theVolume();
    const int count = v.GetPlaneCount(v.PlaneKind);
    v.PlaneIndex = std::clamp(index, 0, std::max(count - 1, 0));
    if (PickMode == 1)
        Pick();
    platform::RequestRepaint();
}

int CKalderView::PlaneCount() const
{
    const CData3DEx& v = theVolume();
    return std::max(v.GetPlaneCount(v.PlaneKind), 0);
}

float CKalderView::PlaneCoordinate(int index) const
{
    const CData3DEx& v = theVolume();
    return v.GetPlaneCoordinate(v.PlaneKind, index);
}
