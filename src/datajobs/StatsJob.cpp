/*
 * Computes statistics of a volume's values: counts of cells, finite values, NaN and both
 * infinities, plus min, max, mean, population standard deviation and percentiles of the finite
 * values. It covers the whole volume or each plane along one axis. ValueStats::Add cuts the cells
 * into chunks and sums each with kernels chosen once by HasAvx2. A second pass takes deviations
 * from the chunk's own mean, and Merge folds each chunk in. The whole-volume report streams Z
 * planes in two halves that may run on two threads, unless percentiles need every finite value
 * kept. Finish then derives Std before the JSON or table text is built.
 */
#include "datajobs/StatsJob.h"

#include "platform/TextFile.h"
#include "render/ValueRange.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

void StatsOptions::Flags(platform::OptionFlags& f)
{
    f.Text("--per-plane", PerPlane, "x, y or z: one row for each plane along that axis")
        .Doubles("--percentiles", Percentiles, 0,
                 "P1,P2,...: percentiles of the finite values (0 to 100), NumPy's linear rule")
        .Bool("--json", Json, "JSON instead of a table");
}

std::string StatsOptions::Refusal() const
{
    if (!PerPlane.empty() && AxisIndex(PerPlane) < 0)
        return "--per-plane " + PerPlane + ": the axes are x, y and z";
    // Written as a negation so a NaN percentile is refused too.
    for (double p : Percentiles)
        if (!(p >= 0 && p <= 100))
            return platform::Format("--percentiles %g: a percentile lies from 0 to 100", p);
    return {};
}

namespace {

// A cell is finite exactly when v - v is 0 (NaN for NaN and both infinities).
inline bool Finite(float v)
{
    return v - v == 0.0f;
}

// Finite count, their sum (in double) and range of count cells; the other cells are not
// classified here. The lanes' partial sums are added in an order fixed by the processor's
// vector width, never by the machine's load or thread count.
struct BlockSums {
    std::int64_t n = 0;
    double sum = 0;
    float low = INFINITY, high = -INFINITY;
};

#if defined(__SSE2__)
// Four cells at a time (eight where the processor has AVX2, below): the cells streamed from the
// page cache must not wait on scalar code.
BlockSums SumBlockSse2(const float* values, std::int64_t count)
{
    const __m128 zero = _mm_setzero_ps(), inf = _mm_set1_ps(INFINITY);
    const __m128 minusInf = _mm_set1_ps(-INFINITY);
    __m128d sumLow = _mm_setzero_pd(), sumHigh = _mm_setzero_pd();
    __m128 low = inf, high = minusInf;
    __m128i n = _mm_setzero_si128(); // 4 counts of at most count / 4 each
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(values + i);
        // ok is all ones in finite lanes and all zeros elsewhere, the same v - v test as Finite.
        const __m128 ok = _mm_cmpeq_ps(_mm_sub_ps(v, v), zero);
        // The AND zeroes the non-finite lanes, so they add 0 to the sums.
        const __m128 kept = _mm_and_ps(ok, v);
        // The sums are kept in double. The low two floats are widened into sumLow, and the high
        // two, moved down by movehl, into sumHigh.
        sumLow = _mm_add_pd(sumLow, _mm_cvtps_pd(kept));
        sumHigh = _mm_add_pd(sumHigh, _mm_cvtps_pd(_mm_movehl_ps(kept, kept)));
        // Non-finite lanes are replaced by +inf for the minimum and -inf for the maximum, so they
        // never win. A block with no finite cell keeps low at +inf and high at -inf, and Add
        // ignores both because b.n is 0.
        low = _mm_min_ps(low, _mm_or_ps(kept, _mm_andnot_ps(ok, inf)));
        high = _mm_max_ps(high, _mm_or_ps(kept, _mm_andnot_ps(ok, minusInf)));
        n = _mm_sub_epi32(n, _mm_castps_si128(ok)); // a finite lane's mask is -1
    }
    alignas(16) double sums[4];
    alignas(16) float lows[4], highs[4];
    alignas(16) std::int32_t counts[4];
    _mm_store_pd(sums, sumLow), _mm_store_pd(sums + 2, sumHigh);
    _mm_store_ps(lows, low), _mm_store_ps(highs, high);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), n);
    BlockSums b;
    // The lanes are added pairwise in a fixed order, then the scalar tail of fewer than four
    // cells. So the same cells always give the same sum.
    b.sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    b.n = std::int64_t{counts[0]} + counts[1] + counts[2] + counts[3];
    b.low = std::min(std::min(lows[0], lows[1]), std::min(lows[2], lows[3]));
    b.high = std::max(std::max(highs[0], highs[1]), std::max(highs[2], highs[3]));
    for (; i < count; ++i) {
        const float v = values[i];
        if (Finite(v))
            b.sum += v, ++b.n, b.low = std::min(b.low, v), b.high = std::max(b.high, v);
    }
    return b;
}

// Sum of the squared deviations of the finite cells from mean (in double).
double SquaredDeviationsSse2(const float* values, std::int64_t count, double mean)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128d m = _mm_set1_pd(mean);
    __m128d sumLow = _mm_setzero_pd(), sumHigh = _mm_setzero_pd();
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(values + i);
        const __m128 ok = _mm_cmpeq_ps(_mm_sub_ps(v, v), zero);
        // each float lane's mask widened to its double lane
        const __m128d okLow = _mm_castps_pd(_mm_unpacklo_ps(ok, ok));
        const __m128d okHigh = _mm_castps_pd(_mm_unpackhi_ps(ok, ok));
        const __m128 kept = _mm_and_ps(ok, v);
        // The difference must be masked after the subtraction. Otherwise a zeroed lane would add
        // mean squared: with mean 2, a NaN lane kept as 0 would add (0 - 2)² = 4.
        const __m128d dLow = _mm_and_pd(okLow, _mm_sub_pd(_mm_cvtps_pd(kept), m));
        const __m128d dHigh =
            _mm_and_pd(okHigh, _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(kept, kept)), m));
        sumLow = _mm_add_pd(sumLow, _mm_mul_pd(dLow, dLow));
        sumHigh = _mm_add_pd(sumHigh, _mm_mul_pd(dHigh, dHigh));
    }
    alignas(16) double sums[4];
    _mm_store_pd(sums, sumLow), _mm_store_pd(sums + 2, sumHigh);
    double m2 = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    for (; i < count; ++i)
        if (const float v = values[i]; Finite(v))
            m2 += (v - mean) * (v - mean);
    return m2;
}
// Works like SumBlockSse2, eight cells at a time. blendv picks v in finite lanes and the infinity
// elsewhere.
[[gnu::target("avx2")]] BlockSums SumBlockAvx2(const float* values, std::int64_t count)
{
    const __m256 zero = _mm256_setzero_ps(), inf = _mm256_set1_ps(INFINITY);
    const __m256 minusInf = _mm256_set1_ps(-INFINITY);
    __m256d sumLow = _mm256_setzero_pd(), sumHigh = _mm256_setzero_pd();
    __m256 low = inf, high = minusInf;
    __m256i n = _mm256_setzero_si256();
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        const __m256 ok = _mm256_cmp_ps(_mm256_sub_ps(v, v), zero, _CMP_EQ_OQ);
        const __m256 kept = _mm256_and_ps(ok, v);
        sumLow = _mm256_add_pd(sumLow, _mm256_cvtps_pd(_mm256_castps256_ps128(kept)));
        sumHigh = _mm256_add_pd(sumHigh, _mm256_cvtps_pd(_mm256_extractf128_ps(kept, 1)));
        low = _mm256_min_ps(low, _mm256_blendv_ps(inf, v, ok));
        high = _mm256_max_ps(high, _mm256_blendv_ps(minusInf, v, ok));
        n = _mm256_sub_epi32(n, _mm256_castps_si256(ok));
    }
    alignas(32) double sums[8];
    alignas(32) float lows[8], highs[8];
    alignas(32) std::int32_t counts[8];
    _mm256_store_pd(sums, sumLow), _mm256_store_pd(sums + 4, sumHigh);
    _mm256_store_ps(lows, low), _mm256_store_ps(highs, high);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), n);
    // The fewer than eight cells left go through SumBlockSse2, which takes one vector step of four
    // and then scalars. The eight lane sums are then added to its result in lane order.
    BlockSums b = SumBlockSse2(values + i, count - i);
    double lanes = 0;
    for (int k = 0; k < 8; ++k) {
        lanes += sums[k], b.n += counts[k];
        b.low = std::min(b.low, lows[k]), b.high = std::max(b.high, highs[k]);
    }
    b.sum += lanes;
    return b;
}

// The eight lanes' sums, added in lane order.
[[gnu::target("avx2")]] double AddLanes(__m256d low, __m256d high)
{
    alignas(32) double sums[8];
    _mm256_store_pd(sums, low), _mm256_store_pd(sums + 4, high);
    double lanes = 0;
    for (double v : sums)
        lanes += v;
    return lanes;
}

[[gnu::target("avx2")]] double SquaredDeviationsAvx2(const float* values, std::int64_t count,
                                                     double mean)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256d m = _mm256_set1_pd(mean);
    __m256d sumLow = _mm256_setzero_pd(), sumHigh = _mm256_setzero_pd();
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        const __m256 ok = _mm256_cmp_ps(_mm256_sub_ps(v, v), zero, _CMP_EQ_OQ);
        const __m256 kept = _mm256_and_ps(ok, v);
        // each float lane's mask widened to its double lane
        const __m128 okLo = _mm256_castps256_ps128(ok), okHi = _mm256_extractf128_ps(ok, 1);
        // _mm256_set_m128 takes the high half first. The masks of lanes 0 and 1, doubled by
        // unpacklo, go low and those of lanes 2 and 3, doubled by unpackhi, go high, in the order
        // cvtps_pd widens the four floats.
        const __m256d maskLow = _mm256_castps_pd(
            _mm256_set_m128(_mm_unpackhi_ps(okLo, okLo), _mm_unpacklo_ps(okLo, okLo)));
        const __m256d maskHigh = _mm256_castps_pd(
            _mm256_set_m128(_mm_unpackhi_ps(okHi, okHi), _mm_unpacklo_ps(okHi, okHi)));
        const __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(kept));
        const __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(kept, 1));
        const __m256d dl = _mm256_and_pd(maskLow, _mm256_sub_pd(low, m));
        const __m256d dh = _mm256_and_pd(maskHigh, _mm256_sub_pd(high, m));
        sumLow = _mm256_add_pd(sumLow, _mm256_mul_pd(dl, dl));
        sumHigh = _mm256_add_pd(sumHigh, _mm256_mul_pd(dh, dh));
    }
    // The AVX2 lanes and the SSE2 tail's result are added in a fixed order.
    return AddLanes(sumLow, sumHigh) + SquaredDeviationsSse2(values + i, count - i, mean);
}

// As SquaredDeviationsAvx2 for cells that all have a number (the usual chunk): no masks.
[[gnu::target("avx2")]] double FiniteSquaredDeviationsAvx2(const float* values, std::int64_t count,
                                                           double mean)
{
    const __m256d m = _mm256_set1_pd(mean);
    __m256d sumLow = _mm256_setzero_pd(), sumHigh = _mm256_setzero_pd();
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        const __m256d dl = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), m);
        const __m256d dh = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), m);
        sumLow = _mm256_add_pd(sumLow, _mm256_mul_pd(dl, dl));
        sumHigh = _mm256_add_pd(sumHigh, _mm256_mul_pd(dh, dh));
    }
    return AddLanes(sumLow, sumHigh) + SquaredDeviationsSse2(values + i, count - i, mean);
}

// Evaluated once during static initialisation, so a given machine always takes the same kernels
// and its sums are the same from run to run.
const bool HasAvx2 = __builtin_cpu_supports("avx2");

BlockSums SumBlock(const float* values, std::int64_t count)
{
    return HasAvx2 ? SumBlockAvx2(values, count) : SumBlockSse2(values, count);
}

double SquaredDeviations(const float* values, std::int64_t count, double mean, bool allFinite)
{
    if (!HasAvx2)
        return SquaredDeviationsSse2(values, count, mean);
    // The unmasked kernel is used only when Add found every cell of the chunk finite.
    return allFinite ? FiniteSquaredDeviationsAvx2(values, count, mean)
                     : SquaredDeviationsAvx2(values, count, mean);
}
#else
// Without SSE2, the same sums are taken in plain loops, added in cell order.
BlockSums SumBlock(const float* values, std::int64_t count)
{
    BlockSums b;
    for (std::int64_t i = 0; i < count; ++i)
        if (const float v = values[i]; Finite(v))
            b.sum += v, ++b.n, b.low = std::min(b.low, v), b.high = std::max(b.high, v);
    return b;
}

double SquaredDeviations(const float* values, std::int64_t count, double mean, bool)
{
    double m2 = 0;
    for (std::int64_t i = 0; i < count; ++i)
        if (const float v = values[i]; Finite(v))
            m2 += (v - mean) * (v - mean);
    return m2;
}
#endif

// Cells summed in one go: small enough that the second pass (the deviations from the chunk's
// own mean) finds them in the first level cache, and that each lane's count fits 32 bits.
constexpr std::int64_t ChunkCells = 4096;

} // namespace

void ValueStats::Add(const float* values, std::int64_t count)
{
    // Each chunk is summed and merged on its own, so the results depend on where the chunk
    // boundaries fall. Callers that pass one plane at a time start a new chunk at each plane.
    for (std::int64_t start = 0; start < count; start += ChunkCells) {
        const float* chunk = values + start;
        const std::int64_t cells = std::min(ChunkCells, count - start);
        const BlockSums b = SumBlock(chunk, cells);
        ValueStats block;
        block.Cells = cells;
        if (b.n < cells) // the cells without a value, told apart only where there are some
            for (std::int64_t i = 0; i < cells; ++i) {
                const float v = chunk[i];
                block.NaN += std::isnan(v);
                block.PlusInf += v == INFINITY;
                block.MinusInf += v == -INFINITY;
            }
        if (b.n > 0) {
            block.Finite = b.n, block.Min = b.low, block.Max = b.high;
            // Two passes per chunk: first the mean, then the squared deviations from that mean.
            // This keeps more precision than summing squares.
            block.Mean = b.sum / static_cast<double>(b.n);
            // b.n == cells tells SquaredDeviations that it may skip the masks.
            block.M2 = SquaredDeviations(chunk, cells, block.Mean, b.n == cells);
        }
        // Merging a chunk's own ValueStats uses the same combining rule for chunks, planes and
        // halves.
        Merge(block);
    }
}

void ValueStats::Merge(const ValueStats& o)
{
    Cells += o.Cells, NaN += o.NaN, PlusInf += o.PlusInf, MinusInf += o.MinusInf;
    // A side with no finite value adds only its counts. Mean, M2, Min and Max then come from the
    // side that has finite values.
    if (o.Finite == 0)
        return;
    if (Finite == 0) {
        Finite = o.Finite, Mean = o.Mean, M2 = o.M2, Min = o.Min, Max = o.Max;
        return;
    }
    // The pairwise update of mean and M2. For {1, 3} (mean 2, M2 2) and {5} (mean 5, M2 0), delta
    // is 3. M2 becomes 2 + 0 + 9 × 2 × 1 / 3 = 8 and Mean becomes 2 + 3 × 1 / 3 = 3, the same as
    // computing {1, 3, 5} directly.
    const double n = static_cast<double>(o.Finite), total = static_cast<double>(Finite) + n;
    const double delta = o.Mean - Mean;
    M2 += o.M2 + delta * delta * static_cast<double>(Finite) * n / total;
    Mean += delta * n / total;
    Finite += o.Finite;
    Min = std::min(Min, o.Min), Max = std::max(Max, o.Max);
}

void ValueStats::Finish()
{
    // The population deviation, divided by the finite count rather than count - 1: for {1, 3, 5}
    // it is sqrt(8 / 3). It is NaN when no value is finite, which the reports print as nan or
    // null.
    Std = Finite > 0 ? std::sqrt(M2 / static_cast<double>(Finite)) : NAN;
}

namespace {

void TakePercentiles(ValueStats& s, std::vector<float>& finite, const std::vector<double>& asked)
{
    for (double p : asked) {
        // Asks for a range with both ends at p and keeps only its lower end; an invalid range
        // gives NaN. Results are pushed in the order asked, and JsonObject pairs them with
        // o.Percentiles by that index.
        const PercentileRange r = Percentiles(finite, p, p);
        s.Percentiles.push_back(r.valid ? r.low : NAN);
    }
}

std::string Number(double v, bool json)
{
    if (!std::isfinite(v))
        return json ? "null" : "nan";
    // Seventeen significant digits in JSON read back as the exact double; the table keeps to nine.
    return platform::Format(json ? "%.17g" : "%.9g", v);
}

std::string PercentName(double p)
{
    return platform::Format("p%g", p);
}

std::string JsonObject(const ValueStats& s, const StatsOptions& o, const std::string& lead)
{
    // lead goes right after the brace. When it is not empty it must end with ", ", as
    // PlaneReport's index and level entries do.
    std::string text = "{" + lead;
    text += platform::Format("\"cells\": %lld, \"finite\": %lld, \"nan\": %lld, \"posinf\": %lld, "
                             "\"neginf\": %lld",
                             static_cast<long long>(s.Cells), static_cast<long long>(s.Finite),
                             static_cast<long long>(s.NaN), static_cast<long long>(s.PlusInf),
                             static_cast<long long>(s.MinusInf));
    text += ", \"min\": " + Number(s.Min, true) + ", \"max\": " + Number(s.Max, true) +
            ", \"mean\": " + Number(s.Mean, true) + ", \"std\": " + Number(s.Std, true);
    if (!o.Percentiles.empty()) {
        text += ", \"percentiles\": {";
        for (std::size_t i = 0; i < o.Percentiles.size(); ++i)
            text += platform::Format("%s\"%g\": ", i ? ", " : "", o.Percentiles[i]) +
                    Number(s.Percentiles[i], true);
        text += "}";
    }
    return text + "}";
}

std::string TableRow(const ValueStats& s)
{
    std::string row =
        platform::Format("%lld %lld %lld %lld %lld", static_cast<long long>(s.Cells),
                         static_cast<long long>(s.Finite), static_cast<long long>(s.NaN),
                         static_cast<long long>(s.PlusInf), static_cast<long long>(s.MinusInf));
    // The columns follow the order TableHeading names them in.
    for (double v : {s.Min, s.Max, s.Mean, s.Std})
        row += " " + Number(v, false);
    for (double p : s.Percentiles)
        row += " " + Number(p, false);
    return row + "\n";
}

std::string TableHeading(const StatsOptions& o, const std::string& lead)
{
    std::string text = lead + "cells finite nan +inf -inf min max mean std";
    for (double p : o.Percentiles)
        text += " " + PercentName(p);
    return text + "\n";
}

// The statistics of Z planes first to last - 1 in order, read through plane; progress (null on
// a side thread) is asked after each plane and stop set when it says to stop.
ValueStats PlanesStats(const CellSource& in, int first, int last, std::vector<float>& plane,
                       std::atomic<bool>& stop, platform::Progress* progress)
{
    ValueStats s;
    // stop is shared by both halves: the thread with progress sets it on cancel, and the other
    // thread checks it before its next plane. Each half passes its own plane buffer, because
    // ReadBox fills it.
    for (int z = first; z < last && !stop; ++z) {
        in.ReadBox(in.Plane(2, z), plane.data());
        s.Add(plane.data(), static_cast<std::int64_t>(plane.size()));
        if (progress && progress->CancelRequested())
            stop = true;
    }
    return s;
}

// The lower and the upper half of the planes are summed apart and then merged, so the numbers
// are the same whether the halves ran one after the other or side by side on two cores (when
// the source takes reads from two threads at once): streaming then keeps up with the page cache.
ValueStats StreamedStats(const CellSource& in, platform::Progress& progress)
{
    // nz = 7 gives the lower half planes 0 to 2 and the upper half planes 3 to 6. nz = 1 gives
    // middle 0, an empty lower half and no side thread.
    const int nz = in.Extent(2), middle = nz / 2;
    const auto planeCells = static_cast<std::size_t>(in.Extent(0)) * in.Extent(1);
    std::vector<float> lowerPlane(planeCells), upperPlane(planeCells);
    std::atomic<bool> stop{false};
    ValueStats upper;
    // Two threads are used only when both halves have planes, the source accepts concurrent reads
    // and there is more than one hardware thread.
    const bool sideBySide =
        middle > 0 && in.ReadsFromManyThreads() && std::thread::hardware_concurrency() > 1;
    std::thread side;
    if (sideBySide)
        side = std::thread([&] { upper = PlanesStats(in, middle, nz, upperPlane, stop, nullptr); });
    ValueStats s = PlanesStats(in, 0, middle, lowerPlane, stop, &progress);
    // upper is written by the side thread and read only after the join.
    if (sideBySide)
        side.join();
    else
        upper = PlanesStats(in, middle, nz, upperPlane, stop, &progress);
    // Lower then upper is merged in this order either way, so the numbers do not depend on the
    // threading.
    s.Merge(upper);
    return s;
}

// The whole volume, a Z plane at a time.
std::string WholeReport(const CellSource& in, const StatsOptions& o, platform::Progress& progress)
{
    ValueStats s;
    std::vector<float> finite; // for the percentiles only
    // Without percentiles the planes are streamed. With them, one thread keeps every finite value
    // in memory, which RunStats checks beforehand with HoldRefusal.
    if (o.Percentiles.empty()) {
        s = StreamedStats(in, progress);
    } else {
        std::vector<float> plane(static_cast<std::size_t>(in.Extent(0)) * in.Extent(1));
        for (int z = 0; z < in.Extent(2) && !progress.CancelRequested(); ++z) {
            in.ReadBox(in.Plane(2, z), plane.data());
            s.Add(plane.data(), static_cast<std::int64_t>(plane.size()));
            for (float v : plane)
                if (std::isfinite(v))
                    finite.push_back(v);
        }
    }
    // A cancelled run returns empty text, and RunStats turns the cancel into Stopped.
    if (progress.CancelRequested())
        return {};
    s.Finish();
    // Without percentiles, finite stays empty and no percentile is asked for.
    TakePercentiles(s, finite, o.Percentiles);
    if (o.Json)
        return JsonObject(s, o, "") + "\n";
    return TableHeading(o, "") + TableRow(s);
}

std::string PlaneReport(const CellSource& in, const StatsOptions& o, int axis,
                        platform::Progress& progress)
{
    std::string text = o.Json ? platform::Format("{\"axis\": \"%s\", \"planes\": [", AxisWord(axis))
                              : TableHeading(o, platform::Format("index %s ", AxisWord(axis)));
    // Each plane along the chosen axis is read and reported on its own, so only one plane's values
    // are held at a time. That buffer, non-finite cells included, is what TakePercentiles
    // receives.
    for (int i = 0; i < in.Extent(axis); ++i) {
        const CellBox box = in.Plane(axis, i);
        std::vector<float> values(static_cast<std::size_t>(box.Cells()));
        in.ReadBox(box, values.data());
        ValueStats s;
        s.Add(values.data(), box.Cells());
        s.Finish();
        TakePercentiles(s, values, o.Percentiles);
        const double level = AxisCoordinate(in.Grid(), axis, i);
        if (o.Json)
            text += (i ? ", " : "") +
                    JsonObject(s, o,
                               platform::Format("\"index\": %d, \"%s\": ", i, AxisWord(axis)) +
                                   Number(level, true) + ", ");
        else
            text += platform::Format("%d ", i) + Number(level, false) + " " + TableRow(s);
        // Cancel is checked after each plane, and the partial text is dropped.
        if (progress.CancelRequested())
            return {};
    }
    return o.Json ? text + "]}\n" : text;
}

} // namespace

Outcome RunStats(const CellSource& in, const StatsOptions& options, std::string& text,
                 platform::Progress& progress)
{
    if (!in.Readable())
        return Outcome::Nothing("The volume holds no data.");
    if (std::string refusal = options.Refusal(); !refusal.empty())
        return Outcome::Fail(refusal);
    // Only the whole-volume report with percentiles holds all values at once, so only it asks
    // HoldRefusal about the whole volume's cell count.
    if (options.PerPlane.empty() && !options.Percentiles.empty())
        if (std::string refusal = HoldRefusal(in.Whole().Cells(), 1, "stats --percentiles");
            !refusal.empty())
            return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage("Statistics");
    text = options.PerPlane.empty()
               ? WholeReport(in, options, progress)
               : PlaneReport(in, options, AxisIndex(options.PerPlane), progress);
    // After a cancel the report functions return empty text, and the outcome is Stopped rather
    // than a success.
    if (progress.CancelRequested())
        return Outcome::Stopped();
    return {};
}
