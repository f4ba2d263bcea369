/*
 * Provides per-depth reference values for perturbation colouring. The reference is either each Z
 * layer's mean of finite cells or a depth/value table read from text and interpolated at each
 * layer's Z coordinate. MakeDepthReference picks the source and records the largest perturbation
 * against it. UsePerturbationColours then sets a symmetric colour range from that largest value.
 */
#include "render/Perturbation.h"

#include "render/ColorPalette.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Extents must be positive and fit the allocation before any cell is read.
bool Readable(const CData3D& v)
{
    return v.NX > 0 && v.NY > 0 && v.NZ > 0 && v.IsAllocated(1) && v.ExtentsFitAllocation();
}

// Non-finite cells are skipped; a layer with no finite cell gives NaN.
double PlaneMean(const CData3D& v, int z)
{
    double sum = 0;
    long long count = 0;
    for (int y = 0; y < v.NY; ++y) {
        const float* row = v.Values[z][y];
        for (int x = 0; x < v.NX; ++x)
            if (std::isfinite(row[x])) {
                sum += row[x];
                ++count;
            }
    }
    return count > 0 ? sum / static_cast<double>(count) : NAN;
}

} // namespace

std::vector<double> DepthMeans(const CData3D& volume)
{
    if (!Readable(volume))
        return {};
    std::vector<double> means(static_cast<std::size_t>(volume.NZ));
#pragma omp parallel for schedule(static)
    for (int z = 0; z < volume.NZ; ++z)
        means[static_cast<std::size_t>(z)] = PlaneMean(volume, z);
    return means;
}

double DepthMean(const CData3D& volume, int z)
{
    if (!Readable(volume) || z < 0 || z >= volume.NZ)
        return NAN;
    return PlaneMean(volume, z);
}

void UsePerturbationColours(CPlotSettings& drawn, const DepthReference& reference)
{
    float m = reference.largest;
    if (!(m > 0))
        m = 1; // a volume equal to its depth means: a range around 0 all the same
    drawn.ManualContour = 0;
    // A symmetric range keeps 0, no perturbation, at the middle of the blue-white-red map.
    SetAutoContours(drawn, -m, m);
    drawn.Display.ColourMap = ColourMapBlueWhiteRed;
    drawn.ColourBarTitle = "dV/V (%)";
}

DepthReference MakeDepthReference(const CData3D& volume, const ReferenceTable* table)
{
    DepthReference r;
    // An empty table, or a volume that cannot be read, falls back to the layer means.
    if (table && !table->empty() && Readable(volume)) {
        for (int z = 0; z < volume.NZ; ++z)
            r.means.push_back(ReferenceAt(*table, volume.GetPlaneCoordinate(PlaneZ, z)));
    } else {
        r.means = DepthMeans(volume);
    }
    r.largest = LargestPerturbation(volume, r.means);
    return r;
}

double ReferenceAt(const ReferenceTable& table, double depth)
{
    if (table.empty())
        return NAN;
    // Depths beyond the table take the nearest end value instead of extrapolating.
    if (depth <= table.front().first)
        return table.front().second;
    if (depth >= table.back().first)
        return table.back().second;
    // Here the depth lies strictly between the first and last depths, so above is never the first
    // row. For example, rows (0, 5) and (10, 7) at depth 4 give t = 0.4 and 5.8.
    const auto above = std::lower_bound(table.begin(), table.end(), depth,
                                        [](const auto& row, double d) { return row.first < d; });
    const auto below = above - 1;
    const double t = (depth - below->first) / (above->first - below->first);
    return below->second + t * (above->second - below->second);
}

namespace {

// The two numbers of a table line; false when it holds anything else.
bool ParseRow(std::string line, double& depth, double& value)
{
    // Commas are turned into spaces, so "4,5" and "4 5" read alike.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream in(line);
    std::string rest;
    // A third token on the line makes the row invalid.
    return static_cast<bool>(in >> depth >> value) && !(in >> rest) && std::isfinite(depth) &&
           std::isfinite(value);
}

} // namespace

ReferenceTable ReadReferenceTable(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the reference table " + path;
        return {};
    }
    ReferenceTable table;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Blank lines and lines starting with # are skipped but still counted in the line numbers
        // of errors.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        double depth = 0, value = 0;
        if (!ParseRow(line, depth, value)) {
            error = path + " line " + std::to_string(number) + ": not a depth and a value";
            return {};
        }
        // Depths must strictly increase, which keeps the divisor in ReferenceAt non-zero.
        if (!table.empty() && depth <= table.back().first) {
            error = path + " line " + std::to_string(number) + ": the depths must increase";
            return {};
        }
        table.emplace_back(depth, value);
    }
    // A file with no data rows returns an empty table and sets error.
    if (table.empty())
        error = path + ": no depth and value in the reference table";
    return table;
}

float LargestPerturbation(const CData3D& volume, const std::vector<double>& means)
{
    // A means vector that does not match the layer count gives 0, which UsePerturbationColours
    // turns into a range of ±1.
    if (!Readable(volume) || means.size() != static_cast<std::size_t>(volume.NZ))
        return 0;
    float largest = 0;
#pragma omp parallel for reduction(max : largest) schedule(static)
    for (int z = 0; z < volume.NZ; ++z)
        for (int y = 0; y < volume.NY; ++y)
            for (int x = 0; x < volume.NX; ++x) {
                const float p =
                    PerturbationPercent(volume.Values[z][y][x], means[static_cast<std::size_t>(z)]);
                if (std::isfinite(p))
                    largest = std::max(largest, std::fabs(p));
            }
    return largest;
}
