// The view's data commands whose records their modules are still writing (readers, models,
// transforms, the perturbation), moved here whole from KalderView.cpp; each goes with its record.

#include "platform/Services.h"
#include "random_media/Utility.h"
#include "readers/TomographyFile.h"
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "spectral/SpectralCommands.h"
#include "volume/SnapshotSeries.h"
#include "volume/VolumeFile.h"

namespace {

using platform::ProgressSurface;

void Repaint()
{
    platform::RequestRepaint();
}

ViewLoadMemory MemoryOf(const CKalderView& view)
{
    return {view.RememberedNX, view.RememberedNY, view.RememberedNZ, view.Component};
}

void Remember(CKalderView& view, const ViewLoadMemory& m)
{
    view.RememberedNX = m.RememberedNX;
    view.RememberedNY = m.RememberedNY;
    view.RememberedNZ = m.RememberedNZ;
    view.Component = m.Component;
}

} // namespace

void CKalderView::OnOpenBinaryNoHeader()
{
    ReplaceVolumeBy([this] {
        ViewLoadMemory memory = MemoryOf(*this);
        CommandResult r = ::OnOpenBinaryNoHeader(theVolume(), memory);
        Remember(*this, memory);
        return r;
    });
}

void CKalderView::OnVelocityModel()
{
    ReplaceVolumeBy([this] {
        ViewLoadMemory memory = MemoryOf(*this);
        CommandResult r = OnVelocityModelWithHeader(theVolume(), memory);
        Remember(*this, memory);
        return r;
    });
}

void CKalderView::OnAppendAll()
{
    ReplaceVolumeBy([this] {
        CUtility utility; // the series commands keep their utility object (and "utility.txt")
        ViewLoadMemory memory = MemoryOf(*this);
        CommandResult r = OnAppendAllFiles(theVolume(), memory, DrawEnabled);
        Remember(*this, memory);
        DrawEnabled = 1;
        return r;
    });
}

void CKalderView::OnOpenAft()
{
    ReplaceVolumeBy([] { return OnOpenAftFile(theVolume()); });
}

void CKalderView::OnTestData()
{
    ReplaceVolume([] {
        theVolume().FillTestData();
        Repaint();
        return true;
    });
}

// The transforms change what the values mean (a spectrum and back): an undo copy taken before
// would put values of the other domain under the wrong flag, so the history ends with them.
void CKalderView::OnForwardTransform()
{
    if (RunOnSnapshot([](CData3DEx& volume) {
            ProgressSurface surface;
            return ForwardTransformCommand(volume, surface);
        }))
        ForgetHistory();
}

void CKalderView::OnInverseTransform()
{
    if (RunOnSnapshot([](CData3DEx& volume) {
            ProgressSurface surface;
            return InverseTransformCommand(volume, surface);
        }))
        ForgetHistory();
}

void CKalderView::OnAutoCorrelation()
{
    if (RunOnSnapshot([](CData3DEx& volume) {
            ProgressSurface surface;
            return AutoCorrelationCommand(volume, surface);
        }))
        ForgetHistory();
}
