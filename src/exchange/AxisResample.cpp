#include "exchange/AxisResample.h"

#include "numeric/NodeBracket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool IsNonDecreasing(const std::vector<double>& nodes)
{
    if (nodes.size() < 2)
        return false;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!std::isfinite(nodes[i]) || (i > 0 && nodes[i] < nodes[i - 1]))
            return false;
    return true;
}

double SmallestSpacing(const std::vector<double>& nodes)
{
    if (nodes.size() < 2)
        return 0;
    // A discontinuity is often written as two depths a hair apart (220 and 220.0001) to keep the
    // coordinate strictly increasing; that hair is a repeat, not a spacing to resample at.
    const double hair = 1e-6 * (nodes.back() - nodes.front());
    double smallest = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const double d = nodes[i] - nodes[i - 1];
        if (d > hair && (smallest == 0 || d < smallest))
            smallest = d;
    }
    return smallest;
}

double LargestSpacing(const std::vector<double>& nodes)
{
    double largest = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i)
        largest = std::max(largest, nodes[i] - nodes[i - 1]);
    return largest;
}

double DefaultResampleStep(const std::vector<double>& nodes)
{
    const double smallest = SmallestSpacing(nodes);
    if (smallest <= 0)
        return 0;
    const double span = nodes.back() - nodes.front();
    // A span that is a whole number of spacings (to rounding) keeps the spacing itself.
    const double steps = std::max(1.0, std::ceil(span / smallest - 1e-6));
    return span / steps;
}

RegularAxis ResampleAxis(const std::vector<double>& nodes, double step, std::int64_t maxCount)
{
    RegularAxis axis;
    if (nodes.empty() || !(step > 0) || !std::isfinite(step))
        return axis;
    // A step kept as float is off by up to a few parts in 1e8; over the whole axis that must not
    // cost the last node.
    double steps = (nodes.back() - nodes.front()) / step;
    steps += 1e-6 * (1 + steps);
    if (!(steps >= 0) || steps >= static_cast<double>(maxCount))
        return axis;
    axis.Start = nodes.front();
    axis.Step = step;
    axis.Count = static_cast<std::int64_t>(std::floor(steps)) + 1;
    return axis;
}

AxisWeights InterpolationWeights(const std::vector<double>& nodes,
                                 const std::vector<double>& coordinates, double tolerance)
{
    AxisWeights w;
    const std::size_t n = coordinates.size();
    w.Lower.resize(n), w.Upper.resize(n), w.Weight.resize(n);
    if (nodes.empty())
        return w;
    // The depth tables' rule: on a repeated node, the value below the jump.
    for (std::size_t j = 0; j < n; ++j) {
        const NodeBracket b = BracketNodes(nodes, coordinates[j], tolerance);
        w.Lower[j] = b.Lower, w.Upper[j] = b.Upper, w.Weight[j] = b.Weight;
    }
    return w;
}

namespace {

inline float Blend(float a, float b, double weight)
{
    if (weight == 0)
        return a;
    return static_cast<float>((1.0 - weight) * static_cast<double>(a) +
                              weight * static_cast<double>(b));
}

} // namespace

void ResampleBlock(const float* in, const std::int64_t n[3], int axis, const AxisWeights& w,
                   float* out)
{
    const std::int64_t nx = n[0], ny = n[1], nz = n[2];
    const std::int64_t count = static_cast<std::int64_t>(w.Weight.size());
    if (axis == 0) {
        // Along rows: every row of nx values becomes a row of count values.
        for (std::int64_t row = 0; row < ny * nz; ++row) {
            const float* src = in + row * nx;
            float* dst = out + row * count;
            for (std::int64_t j = 0; j < count; ++j)
                dst[j] = Blend(src[w.Lower[j]], src[w.Upper[j]], w.Weight[j]);
        }
        return;
    }
    // Along Y or Z: whole rows blended, outer counts before and after the axis.
    const std::int64_t rowsInside = axis == 1 ? 1 : ny; // rows per index along the axis
    const std::int64_t outer = axis == 1 ? nz : 1;      // blocks before the axis
    const std::int64_t along = axis == 1 ? ny : nz;
    const std::int64_t run = rowsInside * nx; // contiguous values per index along the axis
    for (std::int64_t o = 0; o < outer; ++o) {
        const float* base = in + o * along * run;
        float* dst = out + o * count * run;
        for (std::int64_t j = 0; j < count; ++j) {
            const float* a = base + w.Lower[j] * run;
            const float* b = base + w.Upper[j] * run;
            float* d = dst + j * run;
            const double weight = w.Weight[j];
            for (std::int64_t i = 0; i < run; ++i)
                d[i] = Blend(a[i], b[i], weight);
        }
    }
}

bool SameEndPlanesAlongY(const float* block, const std::int64_t n[3])
{
    const std::int64_t nx = n[0], ny = n[1], nz = n[2];
    if (ny < 2)
        return false;
    for (std::int64_t z = 0; z < nz; ++z) {
        const float* first = block + z * ny * nx;
        const float* last = first + (ny - 1) * nx;
        for (std::int64_t x = 0; x < nx; ++x)
            if (!(first[x] == last[x] || (std::isnan(first[x]) && std::isnan(last[x]))))
                return false;
    }
    return true;
}

void DropLastPlaneAlongY(float* block, std::int64_t n[3])
{
    const std::int64_t nx = n[0], ny = n[1], nz = n[2];
    if (ny < 1)
        return;
    // Rows move toward the front only, so a forward copy never overwrites a row still to move.
    for (std::int64_t z = 0; z < nz; ++z)
        for (std::int64_t y = 0; y + 1 < ny; ++y)
            std::memmove(block + (z * (ny - 1) + y) * nx, block + (z * ny + y) * nx,
                         static_cast<std::size_t>(nx) * sizeof(float));
    n[1] = ny - 1;
}
