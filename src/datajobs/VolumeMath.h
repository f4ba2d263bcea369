#pragma once
// Arithmetic on volumes: scale and offset, unit conversion of the values (m/s <-> km/s) and of
// the axes (m <-> km), the perturbation against each depth's horizontal mean (dv/v in %); and
// volumes put side by side along an axis (merge), or compared cell by cell on one grid
// (difference, ratio).

#include "datajobs/CellSource.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

struct MathOptions {
    std::string Units; // "m/s" or "km/s": the values converted to it; "" as they are
    double Scale = 1;  // then v = v x Scale + Offset
    double Offset = 0;
    bool Perturbation = false; // then v = 100 (v - m) / m, m the mean of the finite values of
                               // v's Z plane (dv/v in %)
    std::string AxisUnits;     // "m" or "km": the three axes converted to it; "" as they are

    void Flags(platform::OptionFlags& flags);
    std::string Refusal() const;
};

// Changes the volume in place, in the order of the fields above. Sums in double, stored as float.
Outcome RunMath(CData3D& volume, const MathOptions& options, platform::Progress& progress);

struct MergeOptions {
    int Axis = 0; // the parts follow one another along X (0), Y (1) or Z (2)

    void Flags(platform::OptionFlags& flags);
};

// The parts side by side along the axis, in order; their steps and their extents across the axis
// must agree (the refusal names the part and the axis that do not). The start is the first
// part's. names: each part's file, for the messages.
Outcome RunMerge(const std::vector<const CellSource*>& parts, const std::vector<std::string>& names,
                 const MergeOptions& options, CData3D& out, platform::Progress& progress);

// first - second (ratio: first / second) cell by cell; the grids must have the same extents and
// steps (the refusal names what differs).
Outcome RunCompare(const CellSource& first, const CellSource& second,
                   const std::vector<std::string>& names, bool ratio, CData3D& out,
                   platform::Progress& progress);
