/*
 * Applies arithmetic to one volume in place and builds new volumes from several sources. RunMath
 * checks the options and converts the axes of a scratch grid first, so a refusal leaves the volume
 * as it was. It then scales and offsets the values, and can replace each Z plane by its percent
 * perturbation. RunMerge checks the steps, the extents across the axis and the starts of every
 * part before it allocates anything, then copies each part plane by plane at a running offset
 * along the merge axis. RunCompare reads the first volume whole into the result, then subtracts or
 * divides the second one Z plane at a time.
 */
#include "datajobs/VolumeMath.h"

#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>

namespace {

// The factor that takes a value in unit from to unit to (m/s, km/s; m, km); 0 when unknown.
double UnitFactor(const std::string& from, const std::string& to)
{
    // Metres per unit, for lengths and speeds alike: "m" and "m/s" give 1, "km" and "km/s" give
    // 1000, anything else gives 0.
    auto metres = [](const std::string& u) {
        return u == "m" || u == "m/s" ? 1.0 : u == "km" || u == "km/s" ? 1000.0 : 0.0;
    };
    // A 0 from either side means an unknown unit, and callers test for 0. For example, km to m
    // gives 1000 / 1 = 1000, and m/s to km/s gives 1 / 1000 = 0.001.
    return metres(from) == 0 || metres(to) == 0 ? 0 : metres(from) / metres(to);
}

// Each cell is computed in double and rounded back to float.
void ForEachCell(CData3D& v, double scale, double offset)
{
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y) {
            float* row = v.Values[z][y];
            for (int x = 0; x < v.NX; ++x)
                row[x] = static_cast<float>(row[x] * scale + offset);
        }
}

// dv/v in % against the mean of the finite values of each Z plane.
void Perturb(CData3D& v, Outcome& done)
{
    // Each Z plane is handled on its own, in two passes: its mean first, then the rewrite of its
    // cells.
    for (int z = 0; z < v.NZ; ++z) {
        double sum = 0;
        std::int64_t n = 0;
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                if (std::isfinite(v.Values[z][y][x]))
                    sum += v.Values[z][y][x], ++n;
        // A plane with no finite value gets mean 0, so it takes the same NaN path as a zero mean
        // instead of dividing by zero.
        const double mean = n > 0 ? sum / static_cast<double>(n) : 0;
        if (mean == 0)
            done.Note(platform::Format("plane %d (z = %g): the mean is 0 or there is no finite "
                                       "value, so its perturbation is NaN",
                                       z, AxisCoordinate(v, 2, z)));
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x) {
                float& c = v.Values[z][y][x];
                // For example, with mean 2000 a cell of 2100 becomes 100 * 100 / 2000 = 5.
                // Non-finite cells are left out of the mean but still pass through this formula,
                // so NaN stays NaN.
                c = mean == 0 ? NAN : static_cast<float>(100.0 * (c - mean) / mean);
            }
    }
    // The unit and long name now describe percentages, not the old values.
    v.ValueUnit = "%";
    v.ValueLongName = "perturbation dv/v from the horizontal mean";
}

// All three axis units are checked before any is changed, so a refusal leaves the steps, starts
// and units untouched.
std::string ConvertAxes(CData3D& v, const std::string& to)
{
    float* steps[3] = {&v.StepX, &v.StepY, &v.StepZ};
    float* starts[3] = {&v.StartX, &v.StartY, &v.StartZ};
    std::string* units[3] = {&v.UnitX, &v.UnitY, &v.UnitZ};
    for (int a = 0; a < 3; ++a)
        if (UnitFactor(*units[a], to) == 0)
            return platform::Format("--axis-units: the %s axis is in \"%s\", not m or km",
                                    AxisWord(a), units[a]->c_str());
    for (int a = 0; a < 3; ++a) {
        // For example, an axis in m converted to km has f = 0.001: a step of 25 becomes 0.025 and
        // a start of 1000 becomes 1.
        const double f = UnitFactor(*units[a], to);
        *steps[a] = static_cast<float>(*steps[a] * f);
        *starts[a] = static_cast<float>(*starts[a] * f);
        *units[a] = to;
    }
    return {};
}

// The factor that takes the values to options.Units; a note says what was assumed.
double ValueFactor(const CData3D& v, const MathOptions& o, Outcome& done)
{
    // With no target unit the values keep their scale.
    if (o.Units.empty())
        return 1;
    std::string from = v.ValueUnit;
    // When the file's unit cannot be converted, the other unit of the pair is assumed. A km/s
    // target then takes m/s (factor 0.001), an m/s target takes km/s (factor 1000), and a note
    // records the assumption.
    if (UnitFactor(from, o.Units) == 0) {
        from = o.Units == "km/s" ? "m/s" : "km/s";
        done.Note("the values' unit is " +
                  (v.ValueUnit.empty() ? "not known" : "\"" + v.ValueUnit + "\"") + ": taken as " +
                  from);
    }
    return UnitFactor(from, o.Units);
}

// The tolerance is relative to the larger magnitude: 10 and 10.00005 differ by 5e-5, within 1e-4,
// so they count as the same step. Two zeros also match.
bool SameStep(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

void MathOptions::Flags(platform::OptionFlags& f)
{
    f.Text("--value-units", Units,
           "m/s or km/s: convert the values to this unit (from the file's unit, else the other "
           "one)")
        .Double("--scale", Scale,
                "Multiply the values by this factor (after --value-units; default 1)")
        .Double("--offset", Offset, "Then add this number to the values (default 0)")
        .Bool("--perturbation", Perturbation,
              "Then the perturbation dv/v in % against the mean of each Z plane's finite values")
        .Text("--axis-units", AxisUnits, "m or km: convert the X, Y and Z axes to this unit");
}

// Returns the first problem as a message, or an empty string when every option can be used. An
// empty Units or AxisUnits is allowed.
std::string MathOptions::Refusal() const
{
    if (!Units.empty() && Units != "m/s" && Units != "km/s")
        return "--value-units " + Units + ": the value units are m/s and km/s";
    if (!AxisUnits.empty() && AxisUnits != "m" && AxisUnits != "km")
        return "--axis-units " + AxisUnits + ": the axis units are m and km";
    if (!std::isfinite(Scale) || !std::isfinite(Offset))
        return "--scale and --offset take finite numbers";
    return {};
}

Outcome RunMath(CData3D& volume, const MathOptions& options, platform::Progress& progress)
{
    // An empty volume is reported as nothing to do, not as a failure.
    if (!volume.HasReadableData())
        return Outcome::Nothing("The volume holds no data.");
    if (std::string refusal = options.Refusal(); !refusal.empty())
        return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage("Arithmetic");
    Outcome done;
    // check gets only the three axis units. Converting it first tests the request without touching
    // the volume; the second call on the volume then sees the same units, so it cannot refuse.
    CData3D check; // axes first: a refusal must leave the values as they were
    if (!options.AxisUnits.empty()) {
        check.UnitX = volume.UnitX, check.UnitY = volume.UnitY, check.UnitZ = volume.UnitZ;
        if (std::string why = ConvertAxes(check, options.AxisUnits); !why.empty())
            return Outcome::Fail(why);
        ConvertAxes(volume, options.AxisUnits);
    }
    // The factor must be read before ValueUnit is overwritten just below, because ValueFactor
    // starts from the file's unit.
    const double factor = ValueFactor(volume, options, done);
    if (!options.Units.empty())
        volume.ValueUnit = options.Units;
    // The unit factor and the scale are folded into one multiplier. For example, m/s to km/s with
    // --scale 2 gives 0.002. The pass over the cells is skipped when it would change nothing.
    if (factor * options.Scale != 1 || options.Offset != 0)
        ForEachCell(volume, factor * options.Scale, options.Offset);
    // Perturbation runs after the scaling. A scale factor cancels out of (c - m) / m, but an
    // offset does not.
    if (options.Perturbation)
        Perturb(volume, done);
    done.Changed = done.Repaint = true;
    return done;
}

void MergeOptions::Flags(platform::OptionFlags& f)
{
    f.Choice("--axis", Axis, {"x", "y", "z"},
             "The axis the volumes follow one another along (default x)");
}

namespace {

// Why part p does not begin where the one before it ends along the merge axis (one step after
// its last cell), or does not start where the first part starts across it; empty when it lines up
// within a thousandth of a step.
std::string StartMismatch(const std::vector<const CellSource*>& parts,
                          const std::vector<std::string>& names, std::size_t p, int axis)
{
    // p is at least 1 here, since the previous part is read.
    const CData3D& g = parts[p]->Grid();
    const CData3D& before = parts[p - 1]->Grid();
    for (int a = 0; a < 3; ++a) {
        const double step = AxisStep(g, a);
        // Along the merge axis, the expected start is the previous part's coordinate at its
        // extent, one step past its last cell: start 0, step 10 and 5 cells give 50. Across the
        // axis it is the first part's start.
        const double want = a == axis ? AxisCoordinate(before, a, parts[p - 1]->Extent(a))
                                      : AxisCoordinate(parts[0]->Grid(), a, 0);
        const double start = AxisCoordinate(g, a, 0);
        // The tolerance is a thousandth of this part's step, so a step of 10 tolerates 0.01.
        if (std::fabs(start - want) <= 1e-3 * step)
            continue;
        // want - step is the previous part's last cell, 40 in the example above.
        if (a == axis)
            return platform::Format("%s: starts at %s = %.9g, %s ends at %.9g: merged volumes "
                                    "follow one another, one step apart",
                                    names[p].c_str(), AxisWord(a), start, names[p - 1].c_str(),
                                    want - step);
        return platform::Format("%s: starts at %s = %.9g, %s at %.9g: volumes merged along %s "
                                "start together across it",
                                names[p].c_str(), AxisWord(a), start, names[0].c_str(), want,
                                AxisWord(axis));
    }
    return {};
}

} // namespace

Outcome RunMerge(const std::vector<const CellSource*>& parts, const std::vector<std::string>& names,
                 const MergeOptions& options, CData3D& out, platform::Progress& progress)
{
    // parts must hold at least one source, and names must have an entry for each part.
    const CData3D& first = parts.front()->Grid();
    const int axis = options.Axis;
    std::int64_t total = 0;
    // Every part is checked before anything is allocated, so a failure leaves out untouched.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const CData3D& g = parts[p]->Grid();
        if (!g.HasReadableData())
            return Outcome::Fail(names[p] + ": holds no data");
        for (int a = 0; a < 3; ++a) {
            // Steps are compared with the first part's on all three axes, the merge axis included.
            if (!SameStep(AxisStep(g, a), AxisStep(first, a)))
                return Outcome::Fail(platform::Format(
                    "%s: the %s step is %g, %s's is %g: merged volumes share their steps",
                    names[p].c_str(), AxisWord(a), AxisStep(g, a), names[0].c_str(),
                    AxisStep(first, a)));
            if (a != axis && parts[p]->Extent(a) != parts[0]->Extent(a))
                return Outcome::Fail(platform::Format(
                    "%s: %d cells along %s, %s has %d: volumes merged along %s agree across it",
                    names[p].c_str(), parts[p]->Extent(a), AxisWord(a), names[0].c_str(),
                    parts[0]->Extent(a), AxisWord(axis)));
        }
        if (p > 0)
            if (std::string why = StartMismatch(parts, names, p, axis); !why.empty())
                return Outcome::Fail(why);
        total += parts[p]->Extent(axis);
    }
    // The limit of 2^30 cells along one axis keeps the int conversion below from overflowing.
    if (total > 1 << 30)
        return Outcome::Fail("the merged volume would have more than 2^30 cells along one axis");
    // The result is part 0's box stretched along the axis. For example, parts of 100 and 50 cells
    // along X give Last[0] = 149.
    CellBox whole = parts[0]->Whole();
    whole.Last[axis] = static_cast<int>(total) - 1;
    if (std::string refusal = HoldRefusal(whole.Cells(), 1, "merge"); !refusal.empty())
        return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage("Merge");
    // Allocated from the first part's grid, so the result takes the first part's start and steps.
    AllocateBoxGrid(first, whole, out);
    int at = 0; // the part's first index along the axis in the result
    for (const CellSource* part : parts) {
        // Only the index along the merge axis is shifted, by at.
        CellBox place = part->Whole(); // where the part's cells go in the result
        place.First[axis] += at, place.Last[axis] += at;
        // One XY plane of this part, reused for each z.
        std::vector<float> plane(static_cast<std::size_t>(part->Extent(0)) * part->Extent(1));
        for (int z = 0; z < part->Extent(2); ++z) {
            // Each Z plane is read, then copied row by row to its offset in the result.
            part->ReadBox(part->Plane(2, z), plane.data());
            for (int y = 0; y < part->Extent(1); ++y)
                std::copy_n(plane.data() + static_cast<std::size_t>(y) * part->Extent(0),
                            part->Extent(0),
                            out.Values[place.First[2] + z][place.First[1] + y] + place.First[0]);
        }
        at += part->Extent(axis);
    }
    Outcome done;
    done.Note(platform::Format("merged along %s: %d x %d x %d cells", AxisWord(axis), out.NX,
                               out.NY, out.NZ));
    return done;
}

Outcome RunCompare(const CellSource& first, const CellSource& second,
                   const std::vector<std::string>& names, bool ratio, CData3D& out,
                   platform::Progress& progress)
{
    const CData3D &a = first.Grid(), &b = second.Grid();
    // k = 0 checks the first grid and k = 1 the second, matching names[0] and names[1].
    for (int k = 0; k < 2; ++k)
        if (!(k ? b : a).HasReadableData())
            return Outcome::Fail(names[k] + ": holds no data");
    // Extents and steps must agree. Differing starts are only noted further down.
    for (int axis = 0; axis < 3; ++axis) {
        if (first.Extent(axis) != second.Extent(axis))
            return Outcome::Fail(platform::Format(
                "%s: %d cells along %s, %s has %d: both volumes need the same grid",
                names[1].c_str(), second.Extent(axis), AxisWord(axis), names[0].c_str(),
                first.Extent(axis)));
        if (!SameStep(AxisStep(a, axis), AxisStep(b, axis)))
            return Outcome::Fail(platform::Format(
                "%s: the %s step is %g, %s's is %g: both volumes need the same grid",
                names[1].c_str(), AxisWord(axis), AxisStep(b, axis), names[0].c_str(),
                AxisStep(a, axis)));
    }
    const CellBox whole = first.Whole();
    if (std::string refusal = HoldRefusal(whole.Cells(), 2, ratio ? "ratio" : "diff");
        !refusal.empty())
        return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage(ratio ? "Ratio" : "Difference");
    AllocateBoxGrid(a, whole, out);
    // out holds the first volume's values; the second is read one plane at a time and combined
    // into them.
    ReadBoxInto(first, whole, out);
    std::vector<float> other(static_cast<std::size_t>(out.NX) * out.NY);
    for (int z = 0; z < out.NZ; ++z) {
        second.ReadBox(second.Plane(2, z), other.data());
        for (int y = 0; y < out.NY; ++y) {
            float* row = out.Values[z][y];
            const float* b = other.data() + static_cast<std::size_t>(y) * out.NX;
            for (int x = 0; x < out.NX; ++x)
                row[x] = ratio ? row[x] / b[x] : row[x] - b[x];
        }
    }
    // A ratio has no physical unit.
    if (ratio)
        out.ValueUnit = "1";
    Outcome done;
    // Starts are compared within a thousandth of the first volume's step. A mismatch is only a
    // note, and the result keeps the first volume's start.
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(AxisStart(a, axis) - AxisStart(b, axis)) >
            1e-3 * std::fabs(AxisStep(a, axis)))
            done.Note(platform::Format("the %s starts differ (%g and %g): %s's is kept",
                                       AxisWord(axis), AxisStart(a, axis), AxisStart(b, axis),
                                       names[0].c_str()));
    return done;
}
