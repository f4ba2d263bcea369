// The Edit menu's commands that change the values in place.

#include "datajobs/CropJob.h"
#include "datajobs/ResampleJob.h"
#include "random_media/MedianFilterCommand.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "shell/commands/Modules.h"

#include <memory>

namespace {

// The filter changes values in place: the undo copy is kept first. It also serves Cancel, which
// puts the values back from it and the earlier undo copy back in its place, so no second copy
// of the volume is needed.
void MedianFilterInWindow(CommandContext& c)
{
    CKalderView::SetAside earlier = c.View.SetAsideUndoCopy();
    c.View.SaveUndoCopy();
    Outcome outcome;
    {
        UiProgress progress(c.Ui);
        outcome = RunMedianFilter(c.Volume, MedianFilterOptions{}, progress);
    }
    if (outcome.Cancelled()) {
        PutBackValues(*c.View.UndoCopy, c.Volume);
        c.View.PutBackUndoCopy(std::move(earlier));
        return;
    }
    // a new change: what Undo took back is no longer ahead of the values
    if (outcome.Changed)
        c.View.RedoCopy.reset();
    ApplyOutcome(c, outcome);
}

// Crop and Resample change the grid in place: asked, then run with the undo copy (cell sizes and
// starts included) kept first; Cancel puts the earlier state back as the median filter does.
template <typename Options>
void GridChangeInWindow(CommandContext& c, Options options,
                        Outcome (*run)(CData3D&, const Options&, platform::Progress&))
{
    if (!platform::RunDialog(c.Ui, options))
        return;
    CKalderView::SetAside earlier = c.View.SetAsideUndoCopy();
    c.View.SaveUndoCopyWithGrid();
    Outcome outcome;
    {
        UiProgress progress(c.Ui);
        outcome = run(c.Volume, options, progress);
    }
    if (!outcome.Ok()) { // nothing of the volume changed: the history stays as it was
        c.View.PutBackUndoCopy(std::move(earlier));
        if (!outcome.Cancelled())
            ApplyOutcome(c, outcome);
        return;
    }
    c.View.RedoCopy.reset();
    ApplyOutcome(c, outcome);
}

} // namespace

void AddEditCommands(std::vector<CommandRecord>& records)
{
    CommandRecord median =
        Described(ID_MEDIAN_FILTER, "Medien filter",
                  "Replaces every cell by the median of itself and its six face neighbours.");
    median.Enabled = [](const CommandContext& c) { return CanMedianFilter(c.Volume); };
    median.Run = MedianFilterInWindow;
    records.push_back(std::move(median));

    CommandRecord crop =
        Described(ID_CROP, "Crop...", "Keeps the cells within coordinate ranges along X, Y and Z.");
    crop.Enabled = [](const CommandContext& c) { return CanCrop(c.Volume); };
    crop.Run = [](CommandContext& c) {
        GridChangeInWindow<CropOptions>(c, CropOptions{}, &RunCrop);
    };
    records.push_back(std::move(crop));

    CommandRecord resample =
        Described(ID_RESAMPLE, "Resample...",
                  "Puts the volume on new cell sizes or cell counts, linear or nearest.");
    resample.Enabled = [](const CommandContext& c) { return CanResample(c.Volume); };
    resample.Run = [](CommandContext& c) {
        GridChangeInWindow<ResampleOptions>(c, ResampleOptions{}, &RunResample);
    };
    records.push_back(std::move(resample));
}
