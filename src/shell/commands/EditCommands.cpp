// The Edit menu's commands that change the values in place.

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
    std::unique_ptr<CData3DEx> earlier = std::move(c.View.UndoCopy);
    c.View.SaveUndoCopy();
    Outcome outcome;
    {
        UiProgress progress(c.Ui);
        outcome = RunMedianFilter(c.Volume, MedianFilterOptions{}, progress);
    }
    if (outcome.Cancelled()) {
        PutBackValues(*c.View.UndoCopy, c.Volume);
        c.View.UndoCopy = std::move(earlier);
        return;
    }
    // a new change: what Undo took back is no longer ahead of the values
    if (outcome.Changed)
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
}
