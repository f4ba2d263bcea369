/*
 * Runs the volume median filter as an edit command and, when it succeeds, marks the volume changed
 * and asks the caller to repeat picking and repaint.
 */
#include "random_media/MedianFilterCommand.h"

#include "random_media/Utility.h"
#include "spectral/MedianFilter.h"

bool CanMedianFilter(const CData3D& volume)
{
    return volume.HasData();
}

Outcome RunMedianFilter(CData3D& volume, const MedianFilterOptions&, platform::Progress& progress)
{
    CUtility utility;
    progress.Plan(1);
    progress.Stage("Median filter");
    // A false result becomes Stopped when progress reports a cancel request and Nothing otherwise,
    // so a failed filter never counts as a change.
    if (!MedianFilter3D(volume, progress))
        return progress.CancelRequested() ? Outcome::Stopped() : Outcome::Nothing();
    Outcome outcome;
    outcome.Changed = true;
    outcome.Repick = true;
    outcome.Repaint = true;
    return outcome;
}
