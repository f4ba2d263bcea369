// The view's data commands whose records their modules are still writing (readers, models,
// transforms, the perturbation), moved here whole from KalderView.cpp; each goes with its record.

#include "platform/Services.h"
#include "random_media/Utility.h"
#include "readers/TomographyFile.h"
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "volume/SnapshotSeries.h"
#include "volume/VolumeFile.h"

namespace {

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

