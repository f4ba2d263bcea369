/*
 * Finds the value range a volume plane is coloured over, and counts its values for a histogram.
 * Non-finite values are skipped throughout. Exact percentiles take four stages: ScanFinite finds
 * the finite min, max and count; Histogram spreads the values over 65536 bins; LocateRanks picks
 * the few bins holding the wanted ranks; ValuesOfBins gathers only those values, and nth_element
 * picks within them. Large volumes can instead be sampled at a fixed stride and ranked by
 * Percentiles. AutomaticRange caches its result in the plot settings, keyed by the range options
 * and the data min and max.
 */
#include "render/ValueRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bins of the selection histogram: the order statistics are then sorted out of a few bins only.
constexpr int SelectionBins = 1 << 16;
// Sampling applies only above twice this many cells, and the stride is cells / SampleTarget, so a
// sample holds about one to two million values.
constexpr std::int64_t SampleTarget = 1000000;

bool Readable(const CData3D& v)
{
    return v.HasReadableData();
}

struct FiniteRange {
    double min = 0, max = 0;
    std::int64_t count = 0;
};

// Reduces over z planes in parallel. With no finite value, lo and hi stay at plus and minus
// infinity, so callers check count before they use min or max.
FiniteRange ScanFinite(const CData3D& v)
{
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    std::int64_t count = 0;
    const int nx = v.NX, ny = v.NY, nz = v.NZ;
    float*** values = v.Values;
#pragma omp parallel for reduction(min : lo) reduction(max : hi) reduction(+ : count)
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const float* row = values[z][y];
            for (int x = 0; x < nx; ++x)
                if (std::isfinite(row[x])) {
                    lo = std::min(lo, row[x]);
                    hi = std::max(hi, row[x]);
                    ++count;
                }
        }
    return {lo, hi, count};
}

// The bin of a finite value over [min, max]; monotonic in the value.
struct Binning {
    // scale is bins / (max - min). Example: min 0, max 10, bins 4 give scale 0.4, so 2.4 falls in
    // bin 0 and 10 maps to 4, which is clamped to bin 3. With scale 0 every value falls in bin 0.
    double min = 0, scale = 0;
    int bins = 1;
    int operator()(float v) const
    {
        return std::min(static_cast<int>((static_cast<double>(v) - min) * scale), bins - 1);
    }
};

std::vector<std::int64_t> Histogram(const CData3D& v, const Binning& bin)
{
    // Each thread counts into its own vector and adds it to counts under the critical section.
    // nowait lets a thread merge as soon as its share of planes is done.
    std::vector<std::int64_t> counts(static_cast<std::size_t>(bin.bins), 0);
    const int nx = v.NX, ny = v.NY, nz = v.NZ;
#pragma omp parallel
    {
        std::vector<std::int64_t> mine(counts.size(), 0);
#pragma omp for nowait
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y) {
                const float* row = v.Values[z][y];
                for (int x = 0; x < nx; ++x)
                    if (std::isfinite(row[x]))
                        ++mine[static_cast<std::size_t>(bin(row[x]))];
            }
#pragma omp critical
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i] += mine[i];
    }
    return counts;
}

// The value of rank r (0-based) among the finite values, the histogram having placed it.
struct RankQuery {
    // The caller fills rank, LocateRanks fills bin and within, and ExactPercentiles fills value.
    std::int64_t rank = 0;
    int bin = 0;
    std::int64_t within = 0; // rank among the values of its bin
    double value = 0;
};

// NumPy's linear rule between the values of ranks k and k + 1.
double Interpolate(double a, double b, double fraction)
{
    return a + (b - a) * fraction;
}

void PercentPosition(double percent, std::int64_t n, std::int64_t& k, double& fraction)
{
    // pos = p / 100 × (n - 1). Example: n = 11 and 25 percent give pos 2.5, so k = 2 and fraction
    // 0.5, halfway between ranks 2 and 3. At 100 percent, k = n - 1 and fraction is 0. n must be
    // at least 1.
    const double pos = std::clamp(percent, 0.0, 100.0) / 100.0 * static_cast<double>(n - 1);
    k = std::min(static_cast<std::int64_t>(std::floor(pos)), n - 1);
    fraction = pos - static_cast<double>(k);
}

// The values of the bins listed, cell by cell in the grid's order: held[k] for bins[k].
std::vector<std::vector<float>> ValuesOfBins(const CData3D& v, const Binning& bin,
                                             const std::vector<int>& bins)
{
    // This is one serial pass. The lowest/highest test drops most cells before the search over the
    // few listed bins. bins must not be empty. held[k] ends with counts[bins[k]] values.
    std::vector<std::vector<float>> held(bins.size());
    const int lowest = *std::min_element(bins.begin(), bins.end());
    const int highest = *std::max_element(bins.begin(), bins.end());
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y) {
            const float* row = v.Values[z][y];
            for (int x = 0; x < v.NX; ++x) {
                if (!std::isfinite(row[x]))
                    continue;
                const int b = bin(row[x]);
                if (b < lowest || b > highest)
                    continue;
                for (std::size_t k = 0; k < bins.size(); ++k)
                    if (bins[k] == b)
                        held[k].push_back(row[x]);
            }
        }
    return held;
}

// Each query's bin and its rank within that bin; returns the few bins holding the ranks.
std::vector<int> LocateRanks(const std::vector<std::int64_t>& counts,
                             std::vector<RankQuery>& queries)
{
    // The bins are scanned from 0, adding counts while the running total stays at or below rank,
    // so rank must be below the total count. Example: counts {3, 0, 5} and rank 4 stop at bin 2
    // with below 3, so within is 1. A bin needed by several queries is listed once.
    std::vector<int> bins;
    for (RankQuery& q : queries) {
        std::int64_t below = 0;
        int b = 0;
        while (below + counts[static_cast<std::size_t>(b)] <= q.rank)
            below += counts[static_cast<std::size_t>(b++)];
        q.bin = b;
        q.within = q.rank - below;
        if (std::find(bins.begin(), bins.end(), b) == bins.end())
            bins.push_back(b);
    }
    return bins;
}

PercentileRange ExactPercentiles(const CData3D& v, double lowPercent, double highPercent)
{
    PercentileRange r;
    // A volume with no finite value returns r untouched. Constant data returns its one value for
    // both bounds, before the binning divides by max - min.
    const FiniteRange f = ScanFinite(v);
    if (f.count == 0)
        return r;
    r.valid = true;
    if (f.min == f.max) {
        r.low = r.high = f.min;
        return r;
    }
    const Binning bin{f.min, SelectionBins / (f.max - f.min), SelectionBins};
    const std::vector<std::int64_t> counts = Histogram(v, bin);

    std::int64_t k[2];
    double fraction[2];
    PercentPosition(lowPercent, f.count, k[0], fraction[0]);
    PercentPosition(highPercent, f.count, k[1], fraction[1]);
    std::vector<RankQuery> queries;
    // There are four queries in a fixed order: ranks k and k + 1 (capped at the last rank) for the
    // low bound, then the same for the high bound. The interpolation below reads them by these
    // positions.
    for (int i = 0; i < 2; ++i)
        for (std::int64_t rank : {k[i], std::min(k[i] + 1, f.count - 1)})
            queries.push_back({rank});
    const std::vector<int> bins = LocateRanks(counts, queries);
    std::vector<std::vector<float>> held = ValuesOfBins(v, bin, bins);
    for (RankQuery& q : queries) {
        const std::size_t at =
            static_cast<std::size_t>(std::find(bins.begin(), bins.end(), q.bin) - bins.begin());
        std::vector<float>& values = held[at];
        // Several queries may select in the same bin's vector. nth_element only reorders it and
        // keeps the same values, so each selection still finds its rank. within is below the
        // vector's size, since the vector holds all counts[bin] values of that bin.
        std::nth_element(values.begin(), values.begin() + q.within, values.end());
        q.value = values[static_cast<std::size_t>(q.within)];
    }
    r.low = Interpolate(queries[0].value, queries[1].value, fraction[0]);
    r.high = Interpolate(queries[2].value, queries[3].value, fraction[1]);
    return r;
}

} // namespace

// Drops the non-finite values from the caller's vector and reorders the rest in place. Each of the
// four ranks is a linear nth_element over the whole vector. r stays untouched when no finite value
// remains.
PercentileRange Percentiles(std::vector<float>& values, double lowPercent, double highPercent)
{
    PercentileRange r;
    values.erase(
        std::remove_if(values.begin(), values.end(), [](float x) { return !std::isfinite(x); }),
        values.end());
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    if (n == 0)
        return r;
    auto rankValue = [&values](std::int64_t rank) {
        std::nth_element(values.begin(), values.begin() + rank, values.end());
        return static_cast<double>(values[static_cast<std::size_t>(rank)]);
    };
    double results[2];
    const double percents[2] = {lowPercent, highPercent};
    for (int i = 0; i < 2; ++i) {
        std::int64_t k = 0;
        double fraction = 0;
        PercentPosition(percents[i], n, k, fraction);
        const double a = rankValue(k);
        const double b = rankValue(std::min(k + 1, n - 1));
        results[i] = Interpolate(a, b, fraction);
    }
    r.low = results[0];
    r.high = results[1];
    r.valid = true;
    return r;
}

bool PercentilesSampled(const CData3D& volume, bool sampled)
{
    // Volumes of at most 2×10^6 cells get exact percentiles even when sampling is asked for.
    const std::int64_t cells = static_cast<std::int64_t>(volume.NX) * volume.NY * volume.NZ;
    return sampled && cells > 2 * SampleTarget;
}

PercentileRange VolumePercentiles(const CData3D& volume, double lowPercent, double highPercent,
                                  bool sampled)
{
    // An unreadable volume yields a default-constructed range.
    if (!Readable(volume))
        return {};
    const std::int64_t cells = static_cast<std::int64_t>(volume.NX) * volume.NY * volume.NZ;
    if (!PercentilesSampled(volume, sampled))
        return ExactPercentiles(volume, lowPercent, highPercent);
    // Every k-th cell in storage order, k = cells / 10^6 (at least 10^6 cells).
    const std::int64_t stride = cells / SampleTarget;
    std::vector<float> sample;
    sample.reserve(static_cast<std::size_t>(cells / stride + 1));
    const std::int64_t nx = volume.NX, plane = nx * volume.NY;
    for (std::int64_t i = 0; i < cells; i += stride)
        sample.push_back(volume.Values[i / plane][(i % plane) / nx][i % nx]);
    return Percentiles(sample, lowPercent, highPercent);
}

bool RangeOptionsActive(const CDisplayOptions& o)
{
    return o.ClipToPercentiles != 0 || o.SymmetricAboutZero != 0;
}

namespace {

// Compares only the options that shape the automatic range, so changing other display options
// keeps the cached range.
bool SameRangeOptions(const CDisplayOptions& a, const CDisplayOptions& b)
{
    return a.ClipToPercentiles == b.ClipToPercentiles && a.ClipLowPercent == b.ClipLowPercent &&
           a.ClipHighPercent == b.ClipHighPercent && a.ClipSampled == b.ClipSampled &&
           a.SymmetricAboutZero == b.SymmetricAboutZero;
}

} // namespace

bool AutomaticRange(CPlotSettings& s, const CData3D& volume, float& min, float& max)
{
    const CDisplayOptions& o = s.Display;
    // The cached range is reused only while the options and the data min and max match those it
    // was computed with.
    if (s.AutoRangeValid && SameRangeOptions(o, s.AutoRangeOptions) &&
        s.AutoRangeDataMin == s.DataMin && s.AutoRangeDataMax == s.DataMax) {
        min = s.AutoRangeMin, max = s.AutoRangeMax;
        return true;
    }
    double lo = s.DataMin, hi = s.DataMax;
    if (o.ClipToPercentiles) {
        const PercentileRange p =
            VolumePercentiles(volume, o.ClipLowPercent, o.ClipHighPercent, o.ClipSampled != 0);
        // A failed percentile search leaves min, max and the cache unchanged.
        if (!p.valid)
            return false;
        // Ordering the two bounds gives lo ≤ hi even when the low percent is above the high one.
        lo = std::min(p.low, p.high);
        hi = std::max(p.low, p.high);
    }
    if (o.SymmetricAboutZero) {
        // Example: lo -3 and hi 5 give m = 5, so the range becomes [-5, 5].
        const double m = std::max(std::fabs(lo), std::fabs(hi));
        lo = -m, hi = m;
    }
    // The range is computed in double and narrowed to float for both the caller and the cache.
    s.AutoRangeMin = min = static_cast<float>(lo);
    s.AutoRangeMax = max = static_cast<float>(hi);
    s.AutoRangeValid = 1;
    s.AutoRangeOptions = o;
    s.AutoRangeDataMin = s.DataMin;
    s.AutoRangeDataMax = s.DataMax;
    return true;
}

ValueHistogram VolumeHistogram(const CData3D& volume, int bins)
{
    ValueHistogram h;
    // When bins is below 1 or the volume is unreadable, h is returned untouched.
    if (!Readable(volume) || bins < 1)
        return h;
    const FiniteRange f = ScanFinite(volume);
    const std::int64_t cells = static_cast<std::int64_t>(volume.NX) * volume.NY * volume.NZ;
    h.nonFinite = cells - f.count;
    h.counts.assign(static_cast<std::size_t>(bins), 0);
    // With no finite value, counts stays all zero and min and max keep their defaults.
    if (f.count == 0)
        return h;
    h.min = f.min, h.max = f.max;
    // Constant data gets scale 0, so all values land in bin 0. Otherwise the top value is clamped
    // into the last bin: for values 0 to 10 over 10 bins, 10 counts in bin 9.
    const Binning bin{f.min, f.max > f.min ? bins / (f.max - f.min) : 0.0, bins};
    h.counts = Histogram(volume, bin);
    return h;
}
