/*
 * Turns the flags of kalder-cli random into the settings of one of two runs: the dialog's periodic
 * cube (Model) or a perturbed model (Perturbation). Perturbed chooses between the two. Flags binds
 * every flag to a field. Refusal then checks the flag combinations and ranges in a fixed order and
 * must come back empty before Model, Perturbation or Seed are used, because Perturbation parses
 * the zones again and relies on that check. The --type word is resolved through two parallel
 * tables.
 */
#include "random_media/RandomOptions.h"

#include "platform/OptionFlags.h"
#include "random_media/Correlation.h"
#include "random_media/Noise.h"
#include "random_media/RandomModelLimits.h"

#include <cmath>
#include <iterator>

namespace {

// --type's words and the correlation types they name.
const char* const kTypeWords[] = {"homogeneous", "read",     "noise", "vonkarman",
                                  "exponential", "gaussian", "0",     "1",
                                  "2",           "3",        "4",     "5"};
// This table runs parallel to kTypeWords, index for index: a word's type is the value at its
// position, so both tables must grow together. The digits "0" to "5" map to the plain numbers 0 to
// 5.
const int kTypeValues[] = {CorrelationHomogeneous,
                           CorrelationReadModel,
                           CorrelationRandomNoise,
                           CorrelationVonKarman,
                           CorrelationExponential,
                           CorrelationGaussian,
                           0,
                           1,
                           2,
                           3,
                           4,
                           5};

// These flag names stand in for the dialog's labels when RandomModelRefusal names a value.
const RandomModelNames OptionNames = {"--ax",    "--ay", "--az", "--e",      "--hurst",
                                      "--angle", "--vp", "--vs", "--density"};

// Why the velocity bounds cannot be used, or an empty string.
std::string BoundsRefusal(const VelocityBounds& b)
{
    // The P pair is checked before the S pair, and the first pair that fails is reported.
    const float mins[2] = {b.vpMin, b.vsMin}, maxs[2] = {b.vpMax, b.vsMax};
    const char* names[2] = {"--vp-min/--vp-max", "--vs-min/--vs-max"};
    for (int i = 0; i < 2; ++i) {
        // A minimum must be finite and not negative, while a maximum only has to be positive and
        // not NaN. So --vs-min 0 with an infinite --vs-max passes this test.
        if (!std::isfinite(mins[i]) || mins[i] < 0 || std::isnan(maxs[i]) || maxs[i] <= 0)
            return std::string(names[i]) + ": velocities above 0 (m/s)";
        // Equal bounds are refused: with min 500 and max 500, the test 500 < 500 fails.
        if (!(mins[i] < maxs[i]))
            return std::string(names[i]) + ": the minimum must lie below the maximum";
    }
    return {};
}

// The outputs and modes of a perturbed model that cannot go together.
std::string PerturbedRefusal(const RandomOptions& o)
{
    // At least one of the three outputs is required; nothing here stops --field or --xi-netcdf
    // from being given together with -o.
    if (o.output.empty() && o.field.empty() && o.xiNetcdf.empty())
        return "random: give -o OUT (the FD 3D model), --field OUT.vol (the perturbation xi) or "
               "--xi-netcdf OUT.nc";
    if (o.autocorrelation)
        return "--autocorrelation samples the model of a cube (--size) only";
    // Each non-empty path adds 1 when the bools are summed, so any two backgrounds give 2 and are
    // refused.
    if (!o.background.empty() + !o.table.empty() + !o.regional.empty() > 1)
        return "--background, --background-table and --background-regional: give one of them";
    return {};
}

// The values of a perturbed model that cannot be used.
std::string PerturbationRefusal(const RandomOptions& o)
{
    PerturbationSettings s;
    // Each zone must parse; the first bad one ends the check with the parser's reason, prefixed by
    // --zone.
    for (const std::string& text : o.zones) {
        DepthZone zone;
        if (std::string why = ParseDepthZone(text, zone); !why.empty())
            return "--zone: " + why;
        s.zones.push_back(zone);
    }
    // Zones carry their own statistics, so the top-level model values are checked only when no
    // zone is given.
    if (o.zones.empty())
        if (std::string refusal = RandomModelRefusal(o.Model(), OptionNames); !refusal.empty())
            return refusal;
    // Two margins could mean neither one-for-all nor X,Y,Z, so that count is refused; one value
    // applies to every axis and three give X, Y, Z.
    if (o.margin.size() == 2)
        return "--margin takes one distance for every axis or three, X,Y,Z (m)";
    // !(m >= 0) also refuses NaN, while 0 is allowed.
    for (double m : o.margin)
        if (!(m >= 0) || !std::isfinite(m))
            return "--margin must be 0 or above (m)";
    // Perturbation can be called here because every zone has just parsed. It also adds the single
    // default zone when none was given, so ZoneRefusal always receives at least one zone.
    if (std::string why = ZoneRefusal(o.Perturbation().zones, o.taper); !why.empty())
        return why;
    // A factor of 0 leaves that quantity at its background value, since with f = 0, Vp = Vp0 (1 +
    // f xi) is Vp0. Negative and non-finite factors are refused.
    for (float f : {o.vpFactor, o.vsFactor, o.densityFactor})
        if (!std::isfinite(f) || f < 0)
            return "--vp-factor, --vs-factor and --density-factor must be 0 or above";
    // The velocity bounds are checked last, only after every other perturbation value has passed.
    return BoundsRefusal(o.bounds);
}

// The cubes of the model dialog, and the large cube.
std::string CubeRefusal(const RandomOptions& o)
{
    // The 1024 cube writes only the FD model, so it needs -o and refuses both --field and
    // --autocorrelation.
    if (o.LargeCube() && (o.output.empty() || !o.field.empty() || o.autocorrelation))
        return "--size 1024 writes the FD 3D model (-o) only";
    // output.empty() == field.empty() is true when both or neither are given, so the dialog's
    // cubes need exactly one of the two.
    if (!o.LargeCube() && o.output.empty() == o.field.empty())
        return "random: give either -o OUT (the FD 3D model, or with --autocorrelation the "
               "auto-correlation as a volume file) or --field OUT.vol";
    if (o.autocorrelation && !o.field.empty())
        return "--autocorrelation writes its volume with -o, not --field";
    // The values are checked through Model, so e is already a fraction and --type is already
    // resolved, just as the run will see them.
    if (std::string refusal = RandomModelRefusal(o.Model(), OptionNames); !refusal.empty())
        return refusal;
    // Clipping applies only to FD model cells, so --nonpositive clip with the auto-correlation or
    // --field output is a usage error.
    if (!o.LargeCube() && o.clip && (o.autocorrelation || !o.field.empty()))
        return "--nonpositive applies to the FD 3D model (-o) only";
    return {};
}

} // namespace

const std::vector<std::string>& CorrelationTypeWords()
{
    // Built once from kTypeWords on first use, then returned by reference on every call.
    static const std::vector<std::string> words(std::begin(kTypeWords), std::end(kTypeWords));
    return words;
}

bool RandomOptions::Perturbed() const
{
    // Any one of these flags moves the run off the dialog's cube. --noise counter (2) counts, but
    // --noise congruential (1) does not.
    return !grid.empty() || !zones.empty() || !background.empty() || !table.empty() ||
           !regional.empty() || noise == 2 || factorsGiven || !xiNetcdf.empty() ||
           !margin.empty() || bounds.Any();
}

std::string RandomOptions::Refusal() const
{
    // --origin has meaning only against a background or depth zones, so given alone it is refused.
    if (!origin.empty() && background.empty() && table.empty() && regional.empty() && zones.empty())
        return "--origin places the model in a background's coordinates: give --background, "
               "--background-table or --background-regional (or --zone)";
    for (double v : origin)
        if (!std::isfinite(v))
            return "--origin takes three finite numbers X,Y,Z (m)";
    // The seed is held as a double so that fractional and out-of-range values are refused rather
    // than wrapped; NaN fails the range test because its comparisons are false. Example: 10.5 and
    // 4294967296 are both refused.
    if (seed != std::floor(seed) || !(seed >= 0 && seed <= 4294967295.0))
        return "--seed takes a whole number from 0 to 4294967295";
    // seedGiven tells an explicit --seed apart from the default 10, so --clock alone passes.
    if (clock && seedGiven)
        return "--seed and --clock: give one of them";
    // A perturbed run skips CubeRefusal entirely, and a cube run skips the perturbation checks.
    if (Perturbed()) {
        if (std::string why = PerturbedRefusal(*this); !why.empty())
            return why;
        return PerturbationRefusal(*this);
    }
    return CubeRefusal(*this);
}

std::uint32_t RandomOptions::Seed() const
{
    // Refusal has limited seed to whole numbers within the uint32 range, so the cast is exact.
    return clock ? UniformNoiseSeed(1) : static_cast<std::uint32_t>(seed);
}

int RandomOptions::CorrelationType() const
{
    // Each word is an exact, case-sensitive match; a word in neither table gives Von Karman here.
    for (std::size_t i = 0; i < std::size(kTypeWords); ++i)
        if (type == kTypeWords[i])
            return kTypeValues[i];
    return CorrelationVonKarman;
}

RandomModelSettings RandomOptions::Model() const
{
    RandomModelSettings s;
    s.correlationType = CorrelationType();
    s.ax = ax, s.ay = ay, s.az = az;
    s.e = ePercent / 100.0f; // as the dialog converts it
    s.h = hurst;
    s.angle = angle;
    s.randomNoise = clock ? 1 : 0;
    // 128 gives index 0 and 256 gives index 1; every other size, 512 and 1024 included, gives 2.
    // The custom cells keep their defaults because index 3 is never chosen here.
    s.modelSize = size == 128 ? 0 : size == 256 ? 1 : 2;
    s.vp = vp, s.vs = vs, s.density = density;
    // The cast is exact for the same reason as in Seed: Refusal has already checked the range.
    s.seed = static_cast<std::uint32_t>(seed);
    s.nonPositive = clip ? NonPositiveCells::Clip : NonPositiveCells::Refuse;
    return s;
}

PerturbationSettings RandomOptions::Perturbation() const
{
    PerturbationSettings s;
    s.taper = taper;
    s.vpFactor = vpFactor, s.vsFactor = vsFactor, s.densityFactor = densityFactor;
    s.nonPositive = clip ? NonPositiveCells::Clip : NonPositiveCells::Refuse;
    s.bounds = bounds;
    // Each parse's reason goes unchecked here, so Refusal must already have parsed every zone.
    for (const std::string& text : zones) {
        DepthZone zone;
        ParseDepthZone(text, zone);
        s.zones.push_back(zone);
    }
    // Without --zone, a single zone takes the top-level type, distances, e (as a fraction), h and
    // angle; its other fields keep their DepthZone defaults.
    if (s.zones.empty()) {
        DepthZone all;
        all.statistics.type = CorrelationType();
        all.statistics.ax = ax, all.statistics.ay = ay, all.statistics.az = az;
        all.statistics.e = ePercent / 100.0f;
        all.statistics.h = hurst, all.statistics.angle = angle;
        s.zones.push_back(all);
    }
    const std::vector<double>& m = margin;
    // Example: --margin 50 gives every zone 50 on each axis, and --margin 10,20,30 gives X 10, Y
    // 20, Z 30. With no margin, the zones' margins are left untouched.
    if (!m.empty())
        for (DepthZone& z : s.zones)
            for (std::size_t a = 0; a < 3; ++a)
                z.statistics.margin[a] = m[m.size() == 3 ? a : 0];
    return s;
}

namespace {

// The outputs, and the fields of the model dialog.
void ModelFlags(RandomOptions& o, platform::OptionFlags& f)
{
    // Every flag writes straight into a field of o. A Choice flag stores the index of its word, so
    // --nonpositive refuse sets clip to 0 and clip sets it to 1, which Model and Perturbation read
    // as NonPositiveCells.
    f.Text("-o,--output", o.output,
           "FD 3D model file to write (five components); with --autocorrelation the volume file "
           "of the auto-correlation model")
        .Text("--field", o.field,
              "Write the unit random field as a volume file instead of the FD model")
        .Bool("--autocorrelation", o.autocorrelation,
              "Sample the auto-correlation model itself (written with -o as a volume file)")
        .Text("--type", o.type,
              "Auto-correlation, by name or number: 0 homogeneous, 1 read, 2 noise (these three "
              "have no correlation function: a homogeneous field), 3 vonkarman, 4 exponential, "
              "5 gaussian")
        .Int("--size", o.size,
             "Cells per axis of the cube: 128, 256 or 512 (the dialog's), or 1024 (the FD 3D "
             "model only, periodic, counter noise unless --noise congruential)")
        .Floats("--steps", o.steps, 3, "Cell sizes StepX,StepY,StepZ (m, default 1,1,1)")
        .Float("--ax", o.ax, "Correlation distance along X (m), greater than 0")
        .Float("--ay", o.ay, "Correlation distance along Y (m), greater than 0")
        .Float("--az", o.az, "Correlation distance along Z (m), greater than 0")
        .Float("--e", o.ePercent, "Standard deviation (%), 0 < e < 100")
        .Float("--hurst", o.hurst, "Hurst number h (0 < h <= 1)")
        .Float("--angle", o.angle, "Angle between X and Z (degrees)")
        .Float("--vp", o.vp, "Background P-wave velocity (m/s), above --vs")
        .Float("--vs", o.vs, "Background S-wave velocity (m/s), greater than 0")
        .Float("--density", o.density, "Background density (kg/m3), greater than 0")
        .Double("--seed", o.seed, "Seed of the noise generator (0 to 4294967295)")
        .Bool("--clock", o.clock, "Seed the noise from the clock (whole seconds)")
        .Choice("--nonpositive", o.clip, {"refuse", "clip"},
                "Cells whose velocity or density the perturbation drives to 0 or below: refuse "
                "(write nothing) or clip (to 1 % of the background value, counted)");
}

// The grid, zones and synthesis of a perturbed model.
void GridFlags(RandomOptions& o, platform::OptionFlags& f)
{
    // --grid takes exactly three integers. --noise stores 0, 1 or 2 for auto, congruential and
    // counter, and only 2 makes Perturbed true by itself.
    f.Ints("--grid", o.grid, 3,
           "Cells NX,NY,NZ of any size from 2 (default: the background's, or --size cubed), "
           "synthesised on a padded power-of-two grid and cropped, whatever the sizes (--size "
           "alone gives the dialog's periodic cubes)")
        .Texts("--zone", o.zones,
               "A depth zone TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]] (depths and distances in m, "
               "TYPE vonkarman, exponential, gaussian or none, E in %); repeat from the top down. "
               "Without it one zone of all depths from --type, --ax ... --angle")
        .Doubles(
            "--margin", o.margin, 0,
            "Synthesis margin (m) beyond the model, one for every axis or X,Y,Z (default: from "
            "the correlation function, so that opposite faces correlate below 0.01 across the "
            "wrap); the wrap it leaves is printed")
        .Bool("--dry-run", o.dryRun,
              "Print the plan (FFT grids, margins, wrap), the memory and the disk space the run "
              "needs; compute and write nothing; exit status 1 when it does not fit")
        .Double("--taper", o.taper, "Width of the blend between neighbouring zones (m)")
        .Choice("--noise", o.noise, {"auto", "congruential", "counter"},
                "Noise generator: congruential (the model dialog's, repeats after 2^32 cells), "
                "counter (Philox, keyed by seed and cell), or auto (congruential for the 128, 256 "
                "and 512 cubes, counter on any other grid)");
}

// The background of a perturbed model, its factors and bounds, and xi as NetCDF.
void BackgroundFlags(RandomOptions& o, platform::OptionFlags& f)
{
    // --background-holds stores 0 for vs and 1 for vp, and --table-depth-unit stores 0 for m and 1
    // for km, as the fields' comments read them; --origin takes exactly three numbers.
    f.Text("--background", o.background,
           "Background model: any volume kalder-cli reads (axes in m or km; an FD 3D model gives "
           "all five components); the model's grid is the volume's unless --grid/--steps/--origin "
           "say otherwise")
        .Text("--background-from", o.backgroundFrom,
              "How to read --background (as --from: auto, volume, raw, fd, npy, vti, nc, segy)")
        .Text("--background-variable", o.backgroundVariable,
              "NetCDF or VTK variable of --background")
        .Choice("--background-holds", o.backgroundHolds, {"vs", "vp"},
                "What a one-quantity background holds: vs or vp (the other velocity and the "
                "density follow Brocher 2005, Q is 1000000)")
        .Text("--background-table", o.table,
              "Background 1D model: text rows of depth, Vp, Vs, density, Qp, Qs (linear between "
              "rows, a repeated depth is a discontinuity; km/s and g/cm3 recognised)")
        .Text("--background-regional", o.regional,
              "Background: the regional layered model \"aichi_model_new.dat\" in this folder "
              "(model coordinates in m; place the grid with --origin)")
        .Choice("--table-depth-unit", o.tableDepthKm, {"m", "km"},
                "Depth unit of the table: m or km")
        .Doubles(
            "--origin", o.origin, 3,
            "X,Y,Z (m) of the model's first cell in the background's coordinates (default: the "
            "background's first cell, else 0,0,0; Z is depth)");
}

// Binds the three perturbation factors, the four velocity bounds and the NetCDF output of xi;
// PerturbationRefusal and BoundsRefusal check these values later.
void ModelFactorFlags(RandomOptions& o, platform::OptionFlags& f)
{
    f.Float("--vp-factor", o.vpFactor, "Vp = Vp0 (1 + f xi)")
        .Float("--vs-factor", o.vsFactor, "Vs = Vs0 (1 + f xi)")
        .Float("--density-factor", o.densityFactor, "density = rho0 (1 + k xi)")
        .Float("--vp-min", o.bounds.vpMin,
               "Least P-wave velocity of the perturbed model (m/s): lower values are set to it "
               "and counted in the report")
        .Float("--vp-max", o.bounds.vpMax,
               "Largest P-wave velocity (m/s): higher values are set to it, counted")
        .Float("--vs-min", o.bounds.vsMin,
               "Least S-wave velocity of the perturbed model (m/s): lower values are set to it "
               "and counted in the report")
        .Float("--vs-max", o.bounds.vsMax,
               "Largest S-wave velocity (m/s): higher values are set to it, counted")
        .Text("--xi-netcdf", o.xiNetcdf,
              "Also write the perturbation xi as NetCDF in OpenSWPC's random-medium layout, with "
              "the parameters and seed as attributes");
}

} // namespace

void RandomOptions::Flags(platform::OptionFlags& flags)
{
    // Registers the four flag groups in turn; after parsing, Refusal checks the values before
    // Model, Perturbation or Seed use them.
    ModelFlags(*this, flags);
    GridFlags(*this, flags);
    BackgroundFlags(*this, flags);
    ModelFactorFlags(*this, flags);
}
