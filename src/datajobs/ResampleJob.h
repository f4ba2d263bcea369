#pragma once
// Resample: the volume on a new regular grid over the same span, by new cell sizes or new cell
// counts per axis, linear (trilinear) or nearest. Linear is NaN-aware: a NaN neighbour is left
// out and the weights of the others are renormalised, so a NaN spreads no further than the cells
// that have no finite neighbour at all.
//
// New grid along an axis of n cells, start s and step d: start s; with a new step d', the cells
// s + i d' for i = 0 .. floor((n - 1) d / d'); with a new count m, the step (n - 1) d / (m - 1).
// Cell i of the new grid lies at input index position i d' / d (computed in double).

#include "datajobs/CellSource.h"
#include "platform/Form.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Outcome.h"

bool CanResample(const CData3D& volume);

struct ResampleOptions {
    float StepX = 0, StepY = 0, StepZ = 0;  // new cell sizes, axis units; 0 keeps the axis
    int CellsX = 0, CellsY = 0, CellsZ = 0; // or new cell counts over the same span; 0 keeps
    int Method = 0;                         // 0 linear, 1 nearest

    void Describe(platform::Form& form);
    void Flags(platform::OptionFlags& flags);
    std::string Refusal() const;
};

Outcome RunResample(const CellSource& in, const ResampleOptions& options, CData3D& out,
                    platform::Progress& progress);
// In place (Edit > Resample). The caller keeps its undo copy.
Outcome RunResample(CData3D& volume, const ResampleOptions& options, platform::Progress& progress);
