#include "datajobs/StatsJob.h"

#include "platform/TextFile.h"
#include "render/ValueRange.h"

#include <algorithm>
#include <cmath>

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
// classified here. The sums run in vector lanes, in an order fixed by the build, not by the
// machine's load or thread count.
struct BlockSums {
    std::int64_t n = 0;
    double sum = 0;
    float low = INFINITY, high = -INFINITY;
};

BlockSums SumBlock(const float* values, std::int64_t count)
{
    std::int64_t n = 0;
    double sum = 0;
    float low = INFINITY, high = -INFINITY;
#pragma omp simd reduction(+ : n, sum) reduction(min : low) reduction(max : high)
    for (std::int64_t i = 0; i < count; ++i) {
        const float v = values[i];
        const bool ok = Finite(v);
        sum += ok ? static_cast<double>(v) : 0.0;
        n += ok ? 1 : 0;
        low = std::min(low, ok ? v : INFINITY);
        high = std::max(high, ok ? v : -INFINITY);
    }
    return {n, sum, low, high};
}

// Sum of the squared deviations of the finite cells from mean (in double).
double SquaredDeviations(const float* values, std::int64_t count, double mean)
{
    double m2 = 0;
#pragma omp simd reduction(+ : m2)
    for (std::int64_t i = 0; i < count; ++i) {
        const float v = values[i];
        const double d = Finite(v) ? static_cast<double>(v) - mean : 0.0;
        m2 += d * d;
    }
    return m2;
}

} // namespace

void ValueStats::Add(const float* values, std::int64_t count)
{
    const BlockSums b = SumBlock(values, count);
    ValueStats block;
    block.Cells = count;
    if (b.n < count) // the cells without a value, told apart only where there are some
        for (std::int64_t i = 0; i < count; ++i) {
            const float v = values[i];
            block.NaN += std::isnan(v);
            block.PlusInf += v == INFINITY;
            block.MinusInf += v == -INFINITY;
        }
    if (b.n > 0) {
        block.Finite = b.n, block.Min = b.low, block.Max = b.high;
        block.Mean = b.sum / static_cast<double>(b.n);
        // second pass over the block: deviations from its own mean
        block.M2 = SquaredDeviations(values, count, block.Mean);
    }
    Merge(block);
}

void ValueStats::Merge(const ValueStats& o)
{
    Cells += o.Cells, NaN += o.NaN, PlusInf += o.PlusInf, MinusInf += o.MinusInf;
    if (o.Finite == 0)
        return;
    if (Finite == 0) {
        Finite = o.Finite, Mean = o.Mean, M2 = o.M2, Min = o.Min, Max = o.Max;
        return;
    }
    const double n = static_cast<double>(o.Finite), total = static_cast<double>(Finite) + n;
    const double delta = o.Mean - Mean;
    M2 += o.M2 + delta * delta * static_cast<double>(Finite) * n / total;
    Mean += delta * n / total;
    Finite += o.Finite;
    Min = std::min(Min, o.Min), Max = std::max(Max, o.Max);
}

void ValueStats::Finish()
{
    Std = Finite > 0 ? std::sqrt(M2 / static_cast<double>(Finite)) : NAN;
}

namespace {

void TakePercentiles(ValueStats& s, std::vector<float>& finite, const std::vector<double>& asked)
{
    for (double p : asked) {
        const PercentileRange r = Percentiles(finite, p, p);
        s.Percentiles.push_back(r.valid ? r.low : NAN);
    }
}

std::string Number(double v, bool json)
{
    if (!std::isfinite(v))
        return json ? "null" : "nan";
    return platform::Format(json ? "%.17g" : "%.9g", v);
}

std::string PercentName(double p)
{
    return platform::Format("p%g", p);
}

std::string JsonObject(const ValueStats& s, const StatsOptions& o, const std::string& lead)
{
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

// The whole volume, a Z plane at a time.
std::string WholeReport(const CellSource& in, const StatsOptions& o, platform::Progress& progress)
{
    ValueStats s;
    std::vector<float> plane(static_cast<std::size_t>(in.Extent(0)) * in.Extent(1));
    std::vector<float> finite; // for the percentiles only
    for (int z = 0; z < in.Extent(2); ++z) {
        in.ReadBox(in.Plane(2, z), plane.data());
        s.Add(plane.data(), static_cast<std::int64_t>(plane.size()));
        if (!o.Percentiles.empty())
            for (float v : plane)
                if (std::isfinite(v))
                    finite.push_back(v);
        if (progress.CancelRequested())
            return {};
    }
    s.Finish();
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
    if (options.PerPlane.empty() && !options.Percentiles.empty())
        if (std::string refusal = HoldRefusal(in.Whole().Cells(), 1, "stats --percentiles");
            !refusal.empty())
            return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage("Statistics");
    text = options.PerPlane.empty()
               ? WholeReport(in, options, progress)
               : PlaneReport(in, options, AxisIndex(options.PerPlane), progress);
    if (progress.CancelRequested())
        return Outcome::Stopped();
    return {};
}
