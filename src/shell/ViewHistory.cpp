// The view's history and the volume's replacement: the undo and redo copies, emptying the
// volume, and the runs that replace or change it with a way back when they stop.

#include "platform/Services.h"
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "volume/AxisPresentation.h"

#include <new>
#include <utility>

namespace {

void Repaint()
{
    platform::RequestRepaint();
}

} // namespace

void CKalderView::SaveUndoCopy()
{
    UndoCopy = std::make_unique<CData3DEx>();
    UndoCopy->CopyFrom(theVolume());
    HistoryHasGrid = false;
}

void CKalderView::SaveUndoCopyWithGrid()
{
    SaveUndoCopy();
    const CData3DEx& v = theVolume();
    UndoCopy->StepX = v.StepX, UndoCopy->StepY = v.StepY, UndoCopy->StepZ = v.StepZ;
    UndoCopy->StartX = v.StartX, UndoCopy->StartY = v.StartY, UndoCopy->StartZ = v.StartZ;
    HistoryHasGrid = true;
}

CKalderView::SetAside CKalderView::SetAsideUndoCopy()
{
    return SetAside{std::move(UndoCopy), HistoryHasGrid};
}

void CKalderView::PutBackUndoCopy(SetAside earlier)
{
    UndoCopy = std::move(earlier.copy);
    HistoryHasGrid = earlier.grid;
}

void CKalderView::Undo()
{
    BringBack(UndoCopy, RedoCopy);
}

void CKalderView::Redo()
{
    BringBack(RedoCopy, UndoCopy);
}

void CKalderView::BringBack(std::unique_ptr<CData3DEx>& copy, std::unique_ptr<CData3DEx>& other)
{
    if (!copy)
        return;
    // The copy's cells become the volume's and the volume's the other copy: no cell is copied.
    CData3DEx& v = theVolume();
    v.SwapValues(*copy);
    if (HistoryHasGrid) {
        std::swap(v.StepX, copy->StepX), std::swap(v.StepY, copy->StepY);
        std::swap(v.StepZ, copy->StepZ), std::swap(v.StartX, copy->StartX);
        std::swap(v.StartY, copy->StartY), std::swap(v.StartZ, copy->StartZ);
        ClampPlaneIndex();
    }
    other = std::move(copy);
    ValuesChanged();
    Repaint();
}

void CKalderView::ForgetHistory()
{
    UndoCopy.reset();
    RedoCopy.reset();
}

bool CKalderView::ClearVolume()
{
    if (!Doc.SaveModified())
        return false;
    CData3DEx& v = theVolume();
    v.Release();
    v.ReleaseAux();
    v.NX = v.NY = v.NZ = 0;
    v.IsSpectrum = 0;
    v.PlaneIndex = 0;
    AxisPresentation().ApplyTo(v);
    // Nothing is left to save, and no longer under the old name: Save must not empty its file.
    Doc.VolumeReplaced(VolumeOrigin::Untitled);
    Repaint();
    return true;
}

void CKalderView::ReplaceVolume(const std::function<bool()>& run)
{
    if (!Doc.SaveModified())
        return;
    CData3DEx& v = theVolume();
    const AxisPresentation before(v);
    AxisPresentation().ApplyTo(v);
    if (!run()) {
        before.ApplyTo(v);
        return;
    }
    Doc.VolumeReplaced(VolumeOrigin::Built);
}

void CKalderView::ReplaceVolumeBy(const std::function<CommandResult()>& command)
{
    ReplaceVolume([&] {
        const CommandResult r = command();
        Apply(r);
        return r.Changed;
    });
}

bool CKalderView::RunCancellable(const std::function<CommandResult()>& run,
                                 const std::function<void()>& restore)
{
    const CommandResult r = run();
    // A command that stopped at the user's request leaves the volume as it found it; one that
    // finished keeps its result even when Cancel came too late.
    const bool stopped = !r.Changed && platform::GetUi().CancelRequested();
    platform::GetUi().EndProgress();
    if (stopped) {
        restore();
        return false;
    }
    Apply(r);
    return r.Changed;
}

bool CKalderView::RunOnSnapshot(const std::function<CommandResult(CData3DEx&)>& run)
{
    CData3DEx& v = theVolume();
    std::optional<VolumeSnapshot> before;
    try {
        before.emplace(v);
    } catch (const std::bad_alloc&) {
        platform::GetUi().MessageBox("Not enough memory to keep a copy of the volume for Cancel; "
                                     "nothing was changed.");
        return false;
    }
    return RunCancellable([&] { return run(v); }, [&] { before->Restore(v); });
}
