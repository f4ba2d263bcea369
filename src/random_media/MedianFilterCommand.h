#pragma once
// The Edit command "Medien filter". It lives beside the statistics object it constructs for its
// duration (creating "utility.txt"); the filter itself is MedianFilter3D in spectral/.
//
// The caller keeps its undo copy before running it, and afterwards repeats the picking when
// pick mode is on and repaints, as the outcome says. The data range is kept.

#include "platform/Form.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Data3D.h"
#include "volume/Outcome.h"

bool CanMedianFilter(const CData3D& volume);

// The filter asks nothing: its options are empty, and so are its dialog and its flags.
struct MedianFilterOptions {
    void Describe(platform::Form&) {}
    void Flags(platform::OptionFlags&) {}
};

// Filters the volume in place in one stage. Nothing to do when the volume has no data;
// cancelled (values partly filtered: the caller puts back its copy) when progress says so.
Outcome RunMedianFilter(CData3D& volume, const MedianFilterOptions& options,
                        platform::Progress& progress);
