// Picking along the horizontal axis: the largest value of every column of the plane on screen,
// at or above the lower limit, and the file the picks are saved to.

#include "platform/Services.h"
#include "platform/TextFile.h"
#include "plot/Settings.h"
#include "shell/KalderView.h"
#include "shell/Picks.h"
#include "shell/commands/Command.h"

int CKalderView::Pick()
{
    CData3DEx& v = theVolume();
    int columns = 0, rows = 0;
    float columnStep = 0, rowStep = 0;
    v.GetPlaneGeometry(v.PlaneKind, columns, rows, columnStep, rowStep);
    int planes = v.GetPlaneCount(v.PlaneKind);
    // No picks of an earlier plane may stay on one that has none.
    PickedCount = 0;
    PickedPoints.clear();
    if (columns <= 0 || rows <= 0 || columnStep == 0 || rowStep == 0)
        return 0;
    // Never read a plane that is not there (a plane index left from a larger volume).
    if (v.PlaneIndex < 0 || v.PlaneIndex >= planes || !v.ExtentsFitAllocation())
        return 0;
    PickedPoints.assign(static_cast<std::size_t>(columns), PickedPoint{});
    const PlaneAccessor plane = v.Plane(v.PlaneKind, v.PlaneIndex);
    for (int i = 0; i < columns; ++i) {
        float best = 0, bestY = 0;
        for (int n = rows - 1; n >= 0; --n) {
            float y = static_cast<float>(rows - 1 - n) * rowStep;
            float value = plane(i, n);
            if (y >= yMinPick && best < value) {
                best = value;
                bestY = y;
            }
        }
        PickedPoints[static_cast<std::size_t>(i)] = {static_cast<float>(i) * columnStep, bestY};
        ++PickedCount;
    }
    return 1;
}

void CKalderView::SavePicks()
{
    CommandContext context = Context();
    ApplyOutcome(context,
                 SavePickedPoints(theVolume(), Doc.WorkingFolder, PickedPoints, PickedCount));
}

Outcome SavePickedPoints(const CData3DEx& v, const std::string& folder,
                         const std::vector<PickedPoint>& points, int count)
{
    if (count <= 0)
        return Outcome::Nothing();
    std::string path =
        platform::JoinPath(folder, platform::Format("PickDataHorizontal_%d.txt", v.PlaneIndex));
    platform::AtomicTextFile file; // a failed save keeps the picks saved before
    std::string error;
    if (!file.Create(path, &error))
        return Outcome::Fail("Cannot write the picked data to " + path + ": " + error + ".");
    float c = v.GetPlaneCoordinate(v.PlaneKind, v.PlaneIndex);
    for (int i = 0; i < count; ++i) {
        const PickedPoint& p = points[static_cast<std::size_t>(i)];
        file.Printf("%f %f %f %f\n", p.x, p.y, c, p.y / c / 3);
    }
    if (!file.Commit(&error))
        return Outcome::Fail("Cannot write the picked data to " + path + ": " + error +
                             ". The file was not changed.");
    Outcome done;
    done.Message = platform::Format("Picked %d data and saved as %s", count, path.c_str());
    return done;
}

void TogglePickMode(CKalderView& view)
{
    if (view.PickMode == 1) {
        view.PickMode = 0;
        platform::RequestRepaint();
        return;
    }
    view.PickMode = 1;
    if (view.Pick() == 1)
        platform::RequestRepaint();
}

std::optional<CDlgGetFloat> AskMinPick(platform::Ui& ui, float current)
{
    CDlgGetFloat dlg;
    dlg.Prompt = "Minimum value to pcik = ";
    dlg.Value = current;
    if (!platform::RunDialog(ui, dlg))
        return std::nullopt;
    return dlg;
}

Outcome RunMinPick(CKalderView& view, float limit)
{
    view.yMinPick = limit;
    WriteSettingFloat(CKalderView::YMinPickKey, view.yMinPick);
    Outcome done;
    done.Repaint = view.Pick() == 1;
    return done;
}
