#pragma once
// The perturbation view: a cell's value as dV/V in percent of the horizontal mean of its depth,
// 100 (v - m(z)) / m(z), with m(z) the mean of the finite values of the whole XY plane z, or the
// value of a 1D reference table at the plane's depth. A view of the values, never stored in them.

#include "render/PlotSettings.h"
#include "volume/Data3D.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// A 1D reference model: (depth, value) rows by increasing depth, depths in the Z axis's unit and
// counted as its coordinates are.
using ReferenceTable = std::vector<std::pair<double, double>>;
// Reads a text table of two numbers per line (blanks or a comma between them; empty lines and
// lines starting with '#' skipped). Empty with error set ("line 3: ...") when the file cannot be
// read, a line does not hold two finite numbers, the depths do not increase, or no row is left.
ReferenceTable ReadReferenceTable(const std::string& path, std::string& error);
// The table's value at depth: linear between rows, the end rows' values beyond them.
double ReferenceAt(const ReferenceTable& table, double depth);

// The mean of the finite values of each Z plane, in double, z = 0..NZ-1; NaN for a plane
// without one. Empty when the volume has no readable cells.
std::vector<double> DepthMeans(const CData3D& volume);
// The same of one plane z, for the readout.
double DepthMean(const CData3D& volume, int z);

// dV/V in percent of value against mean; NaN for a value without a number and against a mean
// that is 0 or not a number.
inline float PerturbationPercent(float value, double mean)
{
    if (!(mean != 0) || !std::isfinite(mean))
        return NAN;
    return static_cast<float>(100.0 * (value - mean) / mean);
}

// The largest |dV/V| of the volume's cells (0 when none is finite): the colour range of the
// view is -m..m, centred on 0.
float LargestPerturbation(const CData3D& volume, const std::vector<double>& means);

// What the perturbation view compares with, worked out once for a volume's values: the means of
// its depths and the largest |dV/V|, which sets the colour range.
struct DepthReference {
    std::vector<double> means;
    float largest = 0;
};
// With a table, its values at the coordinates of the Z planes stand for the depth means.
DepthReference MakeDepthReference(const CData3D& volume, const ReferenceTable* table = nullptr);

// The perturbation view's colours in drawn: dV/V over -m..m (m the reference's largest |dV/V|,
// 1 when the volume equals its reference) in the diverging map, titled "dV/V (%)".
void UsePerturbationColours(CPlotSettings& drawn, const DepthReference& reference);

// A plane's cells as perturbations; reads like a PlaneAccessor.
struct PerturbedPlane {
    PlaneAccessor plane;
    const std::vector<double>* means = nullptr; // DepthMeans of the volume

    float operator()(int column, int row) const
    {
        // An XY plane's cells share its Z; the rows of XZ and YZ planes are Z.
        const int z = plane.kind == PlaneZ ? plane.index : row;
        return PerturbationPercent(plane(column, row), (*means)[static_cast<std::size_t>(z)]);
    }
};
