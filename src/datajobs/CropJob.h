#pragma once
// Crop: a sub-box of the volume by coordinate ranges (inclusive, in the axis unit) or by cell
// index ranges (inclusive), with an optional decimation that keeps every n-th cell from the
// first. The starts and steps of the result follow: start = the first cell kept, step = step x n.

#include "datajobs/CellSource.h"
#include "platform/Form.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

bool CanCrop(const CData3D& volume);

struct CropOptions {
    // "A:B" inclusive, either end may be left out ("A:", ":B"); "A" alone is one cell; "" the
    // whole axis. Coordinates are in the axis unit; a cell on a bound belongs to the range.
    std::string X, Y, Z;
    std::string CellsX, CellsY, CellsZ; // the same with cell indices, 0-based
    std::vector<int> Every;             // keep every n-th cell along X, Y, Z (empty: 1, 1, 1)

    void Describe(platform::Form& form);
    void Flags(platform::OptionFlags& flags);
    // A range that does not parse, an axis given both ways, or a step below 1.
    std::string Refusal() const;
};

// The box the options choose on grid; empty, or why none can be chosen.
std::string ChooseCropBox(const CData3D& grid, const CropOptions& options, CellBox& box);

// The chosen cells of in as the new volume out.
Outcome RunCrop(const CellSource& in, const CropOptions& options, CData3D& out,
                platform::Progress& progress);
// The same in place: the volume becomes its crop (Edit > Crop). The caller keeps its undo copy.
Outcome RunCrop(CData3D& volume, const CropOptions& options, platform::Progress& progress);
