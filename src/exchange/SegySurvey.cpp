/*
 * Places SEG-Y traces on a regular inline by crossline grid, then fits that grid to map
 * coordinates. FindLattice keeps the traces of the requested offset and derives each axis's first
 * number, step and count. It writes each kept trace's cell y * NX + x into L.Cell and returns a
 * Problem with text for a missing offset, steps too wide for 32 bits, a sparse grid or two traces
 * in one cell. Traces that share one inline and crossline pair go along X in file order.
 * PlaceSurvey takes grid indices with map points and measures bin sizes, azimuth, mirroring,
 * origin and worst misfit.
 */
#include "exchange/SegySurvey.h"

#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

using platform::Format;

namespace {

// One axis of the lattice: the numbers the chosen traces carry along it.
struct AxisNumbers {
    int First = 0;
    std::int64_t Step = 1; // up to 2^32 - 1 between two 32-bit numbers
    std::int64_t Count = 1;
    int Min = 0, Max = 0;
};

// Step is the gcd of every |v - first|. For 100, 104, 110 the differences 0, 4 and 10 give step 2
// and Count (110 - 100) / 2 + 1 = 6. chosen must not be empty; FindLattice checks this first.
AxisNumbers Spread(const std::vector<int>& numbers, const std::vector<std::size_t>& chosen)
{
    AxisNumbers a;
    const std::int64_t first = numbers[chosen[0]];
    std::int64_t lo = first, hi = first, step = 0;
    for (std::size_t t : chosen) {
        const std::int64_t v = numbers[t];
        lo = std::min(lo, v), hi = std::max(hi, v);
        step = std::gcd(step, std::llabs(v - first));
    }
    a.Min = static_cast<int>(lo), a.Max = static_cast<int>(hi);
    // Every chosen trace carries the same number, so Count and Step stay 1.
    if (step == 0) {
        a.First = static_cast<int>(first);
        return a;
    }
    a.Count = (hi - lo) / step + 1;
    // Index 0 at the end the file starts from; from the smallest number when it starts inside.
    const bool down = first == hi;
    a.First = static_cast<int>(down ? hi : lo);
    a.Step = down ? -step : step;
    return a;
}

// Sorted distinct offsets, at most eight named: ten offsets give eight and "and 2 more".
std::string OffsetList(const std::vector<int>& offsets)
{
    std::vector<int> values = offsets;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < 8; ++i)
        text += Format("%s%d", i ? ", " : "", values[i]);
    if (values.size() > 8)
        text += Format(" and %zu more", values.size() - 8);
    return text;
}

// The traces of the offset asked for (every trace when none is).
std::vector<std::size_t> ChooseTraces(std::size_t n, const std::vector<int>& offsets,
                                      std::optional<int> offset)
{
    std::vector<std::size_t> chosen;
    chosen.reserve(n);
    for (std::size_t t = 0; t < n; ++t)
        if (!offset || (t < offsets.size() && offsets[t] == *offset))
            chosen.push_back(t);
    return chosen;
}

// Why the traces are too few for the lattice their numbers span.
std::string SparseText(const AxisNumbers& il, const AxisNumbers& xl, std::int64_t placed,
                       int inlineByte, int crosslineByte)
{
    return Format("the inline and crossline numbers (bytes %d and %d) spread %lld traces over a "
                  "grid of %lld inlines (%d to %d) by %lld crosslines (%d to %d), %.2g %% of it",
                  inlineByte, crosslineByte, static_cast<long long>(placed),
                  static_cast<long long>(il.Count), il.Min, il.Max,
                  static_cast<long long>(xl.Count), xl.Min, xl.Max,
                  100.0 * static_cast<double>(placed) /
                      (static_cast<double>(il.Count) * static_cast<double>(xl.Count)));
}

// Why two traces at one cell cannot both be placed.
std::string DuplicateText(const std::vector<int>& inlines, const std::vector<int>& crosslines,
                          const std::vector<int>& offsets, std::optional<int> offset,
                          int inlineByte, int crosslineByte, std::size_t o, std::size_t t)
{
    // o is a trace placed before t, so o < t, and t < offsets.size() keeps offsets[o] in range.
    // Trace numbers in the text count from 1.
    if (!offset && t < offsets.size() && offsets[o] != offsets[t])
        return Format("traces %lld and %zu both lie at inline %d, crossline %d, with the offsets "
                      "%d and %d (bytes 37-40): a pre-stack file; choose one offset of %s",
                      static_cast<long long>(o + 1), t + 1, inlines[t], crosslines[t], offsets[o],
                      offsets[t], OffsetList(offsets).c_str());
    return Format("traces %lld and %zu both lie at inline %d, crossline %d: the numbers at bytes "
                  "%d and %d do not tell the traces apart",
                  static_cast<long long>(o + 1), t + 1, inlines[t], crosslines[t], inlineByte,
                  crosslineByte);
}

// No numbering at all: the traces in file order, as a line along X.
void PlaceInFileOrder(const std::vector<std::size_t>& chosen, SurveyLattice& L)
{
    L.Numbered = false;
    L.NX = static_cast<int>(chosen.size());
    for (std::size_t k = 0; k < chosen.size(); ++k)
        L.Cell[chosen[k]] = static_cast<std::int64_t>(k);
}

} // namespace

LatticeResult FindLattice(const std::vector<int>& inlines, const std::vector<int>& crosslines,
                          const std::vector<int>& offsets, std::optional<int> offset,
                          int inlineByte, int crosslineByte, SurveyLattice& L)
{
    LatticeResult r;
    const std::size_t n = inlines.size();
    L = SurveyLattice();
    // -1 marks every trace that is not placed, which also covers the ones of other offsets.
    L.Cell.assign(n, -1);
    const std::vector<std::size_t> chosen = ChooseTraces(n, offsets, offset);
    if (chosen.empty()) {
        r.Problem = LatticeProblem::NoOffset;
        r.Text = Format("no trace has the offset %d (bytes 37-40); the file holds the offsets %s",
                        offset.value_or(0), OffsetList(offsets).c_str());
        return r;
    }
    const AxisNumbers il = Spread(inlines, chosen), xl = Spread(crosslines, chosen);
    // Numbers INT32_MIN and INT32_MAX alone give a step of 2^32 - 1, which the int step fields
    // cannot hold.
    if (std::llabs(il.Step) > INT32_MAX || std::llabs(xl.Step) > INT32_MAX) {
        r.Problem = LatticeProblem::Sparse;
        r.Text = Format("the inline and crossline numbers (bytes %d and %d) step by %lld and "
                        "%lld, beyond what line numbers of 32 bits can step by",
                        inlineByte, crosslineByte, static_cast<long long>(il.Step),
                        static_cast<long long>(xl.Step));
        return r;
    }
    L.FirstInline = il.First, L.InlineStep = static_cast<int>(il.Step);
    L.FirstCrossline = xl.First, L.CrosslineStep = static_cast<int>(xl.Step);
    L.Placed = static_cast<std::int64_t>(chosen.size());
    // Several traces with one number pair, for instance all zero at the chosen bytes, fall back to
    // file order. A lone trace goes on as a 1 by 1 grid.
    if (il.Count == 1 && xl.Count == 1 && chosen.size() > 1) {
        PlaceInFileOrder(chosen, L);
        return r;
    }
    std::int64_t cells = 0; // the counts reach 2^32 each: the product may not fit
    // The grid may have at most four cells per placed trace: 100 traces spanning 20 by 30 = 600
    // cells are rejected.
    if (__builtin_mul_overflow(il.Count, xl.Count, &cells) || cells > 4 * L.Placed) {
        r.Problem = LatticeProblem::Sparse;
        r.Text = SparseText(il, xl, L.Placed, inlineByte, crosslineByte);
        return r;
    }
    L.NX = static_cast<int>(xl.Count), L.NY = static_cast<int>(il.Count);
    std::vector<std::int64_t> holder(static_cast<std::size_t>(cells), -1);
    for (std::size_t t : chosen) {
        // Each difference is a multiple of the step, so the division is exact. A negative step
        // counts down: with First 110 and Step -2, number 104 gives (104 - 110) / -2 = 3.
        const std::int64_t x = (crosslines[t] - static_cast<std::int64_t>(xl.First)) / xl.Step;
        const std::int64_t y = (inlines[t] - static_cast<std::int64_t>(il.First)) / il.Step;
        // Rows run along the inline index (Y) and columns along the crossline index (X).
        const std::int64_t c = y * L.NX + x;
        const std::int64_t other = holder[static_cast<std::size_t>(c)];
        // The first clash stops the search, and L keeps the cells filled so far.
        if (other >= 0) {
            r.Problem = LatticeProblem::Duplicates;
            r.Text = DuplicateText(inlines, crosslines, offsets, offset, inlineByte, crosslineByte,
                                   static_cast<std::size_t>(other), t);
            return r;
        }
        holder[static_cast<std::size_t>(c)] = static_cast<std::int64_t>(t);
        L.Cell[t] = c;
    }
    // Missing is the number of grid cells that no trace reached.
    L.Missing = cells - L.Placed;
    return r;
}

namespace {

struct Vec {
    double X = 0, Y = 0;
};

double Length(Vec v)
{
    return std::hypot(v.X, v.Y);
}

// Sum of (last - first) over the lines of one direction, and of their index spans: the traces
// at the ends of every line, lines running along index a (x when alongX) at fixed b.
void SumOverLines(const std::vector<TraceOnMap>& traces, int lines, bool alongX, Vec& sum,
                  double& span)
{
    // lo and hi hold positions in traces of the lowest and highest index on each line. Every
    // trace's line index must lie in [0, lines).
    std::vector<int> lo(static_cast<std::size_t>(lines), -1), hi(lo);
    for (std::size_t k = 0; k < traces.size(); ++k) {
        const TraceOnMap& t = traces[k];
        const int a = alongX ? t.X : t.Y, line = alongX ? t.Y : t.X;
        int& l = lo[static_cast<std::size_t>(line)];
        int& h = hi[static_cast<std::size_t>(line)];
        const auto at = [&](int i) {
            return alongX ? traces[static_cast<std::size_t>(i)].X
                          : traces[static_cast<std::size_t>(i)].Y;
        };
        if (l < 0 || a < at(l))
            l = static_cast<int>(k);
        if (h < 0 || a > at(h))
            h = static_cast<int>(k);
    }
    for (int line = 0; line < lines; ++line) {
        const int l = lo[static_cast<std::size_t>(line)], h = hi[static_cast<std::size_t>(line)];
        // Lines with no trace, or a single trace (l == h), add nothing.
        if (l < 0 || l == h)
            continue;
        const TraceOnMap &a = traces[static_cast<std::size_t>(l)],
                         &b = traces[static_cast<std::size_t>(h)];
        // A line with traces at X 0 and 10 whose map points differ by (250, 0) adds that vector
        // and a span of 10. Dividing by the span later gives 25 per index step.
        sum.X += b.MapX - a.MapX, sum.Y += b.MapY - a.MapY;
        span += alongX ? b.X - a.X : b.Y - a.Y;
    }
}

} // namespace

SurveyPlacement PlaceSurvey(const std::vector<TraceOnMap>& traces, int nx, int ny)
{
    SurveyPlacement p;
    if (traces.empty())
        return p;
    p.Known = true;
    Vec u, v; // map vectors per index step along X and along Y
    double spanX = 0, spanY = 0;
    SumOverLines(traces, ny, true, u, spanX);
    SumOverLines(traces, nx, false, v, spanY);
    const bool hasU = spanX > 0 && Length(u) > 0, hasV = spanY > 0 && Length(v) > 0;
    // The map vectors are summed over all lines and divided by the total index span, so longer
    // lines weigh more.
    if (hasU)
        u.X /= spanX, u.Y /= spanX, p.StepX = Length(u);
    if (hasV)
        v.X /= spanY, v.Y /= spanY, p.StepY = Length(v);
    if (!hasU)
        u = Vec();
    if (!hasV)
        v = Vec();
    // The unit vector of +X; +Y is 90 degrees anticlockwise of it unless mirrored.
    Vec ax{1, 0};
    if (hasU)
        ax = {u.X / p.StepX, u.Y / p.StepX};
    else if (hasV)
        ax = {v.Y / p.StepY, -v.X / p.StepY}; // +X 90 degrees clockwise of +Y
    if (hasU && hasV) {
        // A negative cross product puts +Y clockwise of +X, so the grid is mirrored. AxisAngle is
        // 90 for square bins.
        const double cross = u.X * v.Y - u.Y * v.X;
        p.Mirrored = cross < 0;
        const double cosine = (u.X * v.X + u.Y * v.Y) / (p.StepX * p.StepY);
        p.AxisAngle = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI;
    }
    // atan2(x, y) measures clockwise from map +y: ax = (1, 0) gives 90 and (0, -1) gives 180. (-1,
    // 0) gives -90, which the wrap turns into 270.
    p.Azimuth = std::atan2(ax.X, ax.Y) * 180.0 / M_PI;
    if (p.Azimuth < 0)
        p.Azimuth += 360.0;
    // The comparisons are exact. v.X is also 0 when there is no Y direction, since v is cleared
    // above.
    p.Aligned = ax.Y == 0 && ax.X > 0 && !p.Mirrored && v.X == 0;

    // The origin: cell (0, 0)'s own trace, else the mean of every trace moved back to it.
    const auto corner = std::find_if(traces.begin(), traces.end(),
                                     [](const TraceOnMap& t) { return t.X == 0 && t.Y == 0; });
    if (corner != traces.end()) {
        p.OriginX = corner->MapX, p.OriginY = corner->MapY;
    } else {
        for (const TraceOnMap& t : traces) {
            // Each trace implies an origin, its map point less its indices times the step vectors;
            // the origin is the mean of these.
            p.OriginX += t.MapX - t.X * u.X - t.Y * v.X;
            p.OriginY += t.MapY - t.X * u.Y - t.Y * v.Y;
        }
        p.OriginX /= static_cast<double>(traces.size());
        p.OriginY /= static_cast<double>(traces.size());
    }
    // Misfit is the largest distance between any trace's map point and the point the fitted grid
    // predicts for its indices.
    for (const TraceOnMap& t : traces)
        p.Misfit = std::max(p.Misfit, std::hypot(t.MapX - (p.OriginX + t.X * u.X + t.Y * v.X),
                                                 t.MapY - (p.OriginY + t.X * u.Y + t.Y * v.Y)));
    return p;
}
