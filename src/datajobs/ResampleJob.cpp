/*
 * Resamples a volume onto a new grid with the same start and span along each axis, using a new
 * step or a new cell count per axis. MapAxis builds, for each axis separately, every new cell's
 * lower and upper input index and the weight of the upper one; axes with irregular node
 * coordinates go through MapNodes. RunResample then walks the new Z planes while holding two input
 * Z planes read through the CellSource, and Blend combines up to eight input cells into each new
 * cell.
 */
#include "datajobs/ResampleJob.h"

#include "exchange/AxisResample.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float NewStep(const ResampleOptions& o, int axis)
{
    return axis == 0 ? o.StepX : axis == 1 ? o.StepY : o.StepZ;
}

int NewCells(const ResampleOptions& o, int axis)
{
    return axis == 0 ? o.CellsX : axis == 1 ? o.CellsY : o.CellsZ;
}

// One axis of the new grid: its cell count, step, and each new cell's two input neighbours with
// the weight of the upper one (nearest: both the same cell, weight 0).
struct AxisMap {
    int count = 0;
    double step = 0;
    // low, high and weight hold one entry per new cell, count entries in all.
    std::vector<int> low, high;
    std::vector<double> weight;
};

// An axis whose cells lie at the given nodes (an irregular NetCDF axis): new cells from the
// first node by the step given, over the same span by the count given, or by the default step
// of an irregular axis (AxisResample.h), with the reader's neighbours and weights.
std::string MapNodes(const std::vector<double>& nodes, const ResampleOptions& o, int axis,
                     AxisMap& map)
{
    const double span = nodes.back() - nodes.front();
    const int cells = NewCells(o, axis);
    map.step = NewStep(o, axis) > 0 ? NewStep(o, axis)
               : cells > 1          ? span / (cells - 1)
                                    : DefaultResampleStep(nodes);
    // A given count wins. Otherwise the count is the number of cells that fit the span; the
    // 1+1e-12 factor keeps a last cell that rounding would place just short of the end.
    const double count = cells > 0 ? cells : std::floor(span / map.step * (1 + 1e-12)) + 1;
    // !(step > 0) also catches a NaN step. More than 2^24 cells along one axis is refused.
    if (!(map.step > 0) || count > 1 << 24)
        return platform::Format("a step of %g along %s makes %.0f cells", map.step, AxisWord(axis),
                                count);
    map.count = static_cast<int>(count);
    std::vector<double> at(static_cast<std::size_t>(map.count));
    for (int i = 0; i < map.count; ++i)
        at[i] = std::min(nodes.back(), nodes.front() + i * map.step);
    const AxisWeights w = InterpolationWeights(nodes, at, 1e-4 * map.step);
    for (int i = 0; i < map.count; ++i) {
        // Nearest picks the lower or upper node by the upper weight, then gives both neighbours
        // that node with weight 0.
        const bool upper = o.Method == 1 && w.Weight[i] >= 0.5; // nearest: the closer node
        map.low.push_back(static_cast<int>(upper ? w.Upper[i] : w.Lower[i]));
        map.high.push_back(static_cast<int>(o.Method == 1 ? map.low.back() : w.Upper[i]));
        map.weight.push_back(o.Method == 1 ? 0 : w.Weight[i]);
    }
    return {};
}

std::string MapAxis(const CellSource& in, const ResampleOptions& o, int axis, AxisMap& map)
{
    // Two or more irregular nodes go by their coordinates; otherwise the axis is even, and new
    // positions are measured in input cells.
    if (in.IrregularNodes[axis].size() >= 2)
        return MapNodes(in.IrregularNodes[axis], o, axis, map);
    const CData3D& grid = in.Grid();
    const int n = in.Extent(axis);
    const double d = AxisStep(grid, axis), span = (n - 1) * d;
    // When neither a step nor a count is given, the axis keeps its step and cell count.
    map.step = d, map.count = n;
    if (NewStep(o, axis) > 0) {
        map.step = NewStep(o, axis);
        // Example: 11 cells of step 10 span 100, and a new step of 25 gives floor(4) + 1 = 5
        // cells. The 1+1e-12 factor keeps a quotient such as 3.9999999999999996 from losing the
        // last cell.
        const double cells = std::floor(span / map.step * (1 + 1e-12)) + 1;
        if (cells > 1 << 24)
            return platform::Format("a step of %g along %s makes %.0f cells", map.step,
                                    AxisWord(axis), cells);
        map.count = static_cast<int>(cells);
    } else if (NewCells(o, axis) > 0) {
        map.count = NewCells(o, axis);
        // A count of 1 keeps the input step and leaves one cell at the start.
        map.step = map.count > 1 ? span / (map.count - 1) : d;
    }
    for (int i = 0; i < map.count; ++i) {
        // Position in input cells. In the example above, new cell 1 lies at 2.5, giving lo 2 and
        // weight 0.5; nearest rounds it to 3 with weight 0. p is clamped to n-1 so rounding cannot
        // pass the last cell.
        const double p = std::min<double>(n - 1, i * map.step / d);
        int lo = static_cast<int>(std::floor(p));
        double w = p - lo;
        if (o.Method == 1)
            lo = static_cast<int>(std::floor(p + 0.5)), w = 0;
        lo = std::min(lo, n - 1);
        map.low.push_back(lo);
        // At the last input cell, high stays at lo; a p clamped to n-1 has weight 0 there, so
        // Blend drops that neighbour.
        map.high.push_back(std::min(lo + 1, n - 1));
        map.weight.push_back(w);
    }
    return {};
}

// The eight neighbours of a new cell with their weights; NaN ones and weightless ones left out.
float Blend(const float* const planes[2], const AxisMap& mx, const AxisMap& my, int i, int j,
            double wz, int nx)
{
    // Weights multiply across the axes and are renormalised over the neighbours used, so a NaN
    // neighbour drops out. Between 2 and NaN with weight 0.5 each along X, the result is 2. When
    // all eight are NaN or weightless, the cell is NaN.
    double sum = 0, weights = 0;
    for (int c = 0; c < 2; ++c) {
        const double wc = c ? wz : 1 - wz;
        for (int b = 0; b < 2; ++b) {
            const double wb = wc * (b ? my.weight[j] : 1 - my.weight[j]);
            const float* row =
                planes[c] + static_cast<std::size_t>(b ? my.high[j] : my.low[j]) * nx;
            for (int a = 0; a < 2; ++a) {
                const double w = wb * (a ? mx.weight[i] : 1 - mx.weight[i]);
                const float v = row[a ? mx.high[i] : mx.low[i]];
                if (w > 0 && !std::isnan(v))
                    sum += w * v, weights += w;
            }
        }
    }
    return weights > 0 ? static_cast<float>(sum / weights) : NAN;
}

} // namespace

bool CanResample(const CData3D& volume)
{
    return volume.HasReadableData();
}

void ResampleOptions::Describe(platform::Form& form)
{
    form.caption = "Resample";
    form.Prompt("New cell sizes (axis units) or new cell counts; 0 keeps the axis")
        .Float("Step X", StepX)
        .Float("Step Y", StepY)
        .Float("Step Z", StepZ)
        .Int("Cells X", CellsX)
        .Int("Cells Y", CellsY)
        .Int("Cells Z", CellsZ)
        .Radio("Interpolation", Method, {"Linear", "Nearest"});
}

void ResampleOptions::Flags(platform::OptionFlags& f)
{
    f.Float("--step-x", StepX, "New X cell size, axis units (default: kept)")
        .Float("--step-y", StepY, "New Y cell size, axis units (default: kept)")
        .Float("--step-z", StepZ, "New Z cell size, axis units (default: kept)")
        .Int("--cells-x", CellsX, "Or the new number of X cells over the same span")
        .Int("--cells-y", CellsY, "Or the new number of Y cells over the same span")
        .Int("--cells-z", CellsZ, "Or the new number of Z cells over the same span")
        .Choice("--method", Method, {"linear", "nearest"},
                "linear (NaN-aware trilinear; default) or nearest");
}

std::string ResampleOptions::Refusal() const
{
    for (int a = 0; a < 3; ++a) {
        // A NaN or infinite step fails isfinite and is refused along with negative steps.
        if (NewStep(*this, a) < 0 || !std::isfinite(NewStep(*this, a)) || NewCells(*this, a) < 0)
            return platform::Format("the new %s step and cell count must not be negative",
                                    AxisWord(a));
        if (NewStep(*this, a) > 0 && NewCells(*this, a) > 0)
            return platform::Format("give the new %s step or the new %s cell count, not both",
                                    AxisWord(a), AxisWord(a));
    }
    return {};
}

Outcome RunResample(const CellSource& in, const ResampleOptions& options, CData3D& out,
                    platform::Progress& progress)
{
    const CData3D& grid = in.Grid();
    if (!in.Readable())
        return Outcome::Nothing("The volume holds no data to resample.");
    if (std::string refusal = options.Refusal(); !refusal.empty())
        return Outcome::Fail(refusal);
    AxisMap maps[3];
    for (int a = 0; a < 3; ++a)
        if (std::string why = MapAxis(in, options, a, maps[a]); !why.empty())
            return Outcome::Fail(why);
    CellBox box;
    // The box starts at 0 with steps of 1 over the new counts, so AllocateBoxGrid keeps the input
    // starts. Its steps are replaced by the new ones below.
    for (int a = 0; a < 3; ++a)
        box.Last[a] = maps[a].count - 1;
    // Counts only the new grid; the input is read two Z planes at a time.
    if (std::string refusal = HoldRefusal(box.Cells(), 1, "resample"); !refusal.empty())
        return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage("Resample");
    AllocateBoxGrid(grid, box, out);
    out.StepX = static_cast<float>(maps[0].step), out.StepY = static_cast<float>(maps[1].step);
    out.StepZ = static_cast<float>(maps[2].step);
    const int nx = in.Extent(0);
    std::vector<float> below(static_cast<std::size_t>(nx) * in.Extent(1)), above(below.size());
    // -1 matches no plane, so the first pass reads both planes.
    int belowZ = -1, aboveZ = -1; // the input planes held
    for (int k = 0; k < maps[2].count; ++k) {
        // An input plane is reread only when its Z neighbour changes, so new planes that share
        // neighbours reuse the planes already held.
        if (maps[2].low[k] != belowZ)
            in.ReadBox(in.Plane(2, belowZ = maps[2].low[k]), below.data());
        if (maps[2].high[k] != aboveZ)
            in.ReadBox(in.Plane(2, aboveZ = maps[2].high[k]), above.data());
        const float* const planes[2] = {below.data(), above.data()};
        for (int j = 0; j < maps[1].count; ++j)
            for (int i = 0; i < maps[0].count; ++i)
                out.Values[k][j][i] = Blend(planes, maps[0], maps[1], i, j, maps[2].weight[k], nx);
        // Cancellation is checked once per new Z plane.
        if (progress.CancelRequested())
            return Outcome::Stopped();
    }
    return GridMade();
}

Outcome RunResample(CData3D& volume, const ResampleOptions& options, platform::Progress& progress)
{
    return RunInPlace<ResampleOptions>(volume, options, &RunResample, progress);
}
