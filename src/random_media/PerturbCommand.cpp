/*
 * Connects the perturbation dialog to a run on the loaded volume. The options are described as a
 * form, checked by Refusal, kept as settings through one shared binding list, and turned into a
 * single depth zone with its statistics. RunPerturbModel refuses non-metric volumes and builds the
 * background from a copy of the volume, because the volume itself is overwritten afterwards. It
 * then runs the perturbation to get a unit field and multiplies each cell by 1 plus the Vp or Vs
 * factor times that field, picking the factor that matches what the volume holds.
 */
#include "random_media/PerturbCommand.h"

#include "platform/Form.h"
#include "platform/TextFile.h"
#include "plot/Settings.h"
#include "random_media/Background.h"
#include "random_media/Correlation.h"
#include "random_media/PerturbationRun.h"
#include "volume/Data3D.h"
#include "volume/MetricAxes.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Maps the dialog's radio index 0 .. 2 to correlation types, so its order must match the labels of
// the "Auto correlation function" radio in Describe.
const int kTypes[] = {CorrelationVonKarman, CorrelationExponential, CorrelationGaussian};

std::vector<SettingBinding> Bindings(PerturbOptions& d)
{
    // Reading and writing share this list, so both use the same keys, and the integer settings are
    // held to the ranges given here (holds 0 .. 1, type 0 .. 2).
    return {IntSetting("Perturb_holds", d.holds, 0, 1),
            IntSetting("Perturb_type", d.type, 0, 2),
            FloatSetting("Perturb_ax", d.ax),
            FloatSetting("Perturb_ay", d.ay),
            FloatSetting("Perturb_az", d.az),
            FloatSetting("Perturb_e", d.ePercent),
            FloatSetting("Perturb_h", d.h),
            FloatSetting("Perturb_angle", d.angle),
            FloatSetting("Perturb_top", d.top),
            FloatSetting("Perturb_bottom", d.bottom),
            FloatSetting("Perturb_vp_factor", d.vpFactor),
            FloatSetting("Perturb_vs_factor", d.vsFactor),
            FloatSetting("Perturb_density_factor", d.densityFactor),
            IntSetting("Perturb_seed", d.seed),
            IntSetting("Perturb_counter_noise", d.counterNoise, 0, 1)};
}

DepthZone Zone(const PerturbOptions& d)
{
    DepthZone z;
    z.top = d.top, z.bottom = d.bottom;
    Heterogeneity& s = z.statistics;
    // An index outside 0 .. 2 falls back to index 0 rather than reading past the table.
    s.type = kTypes[d.type >= 0 && d.type < 3 ? d.type : 0];
    s.ax = d.ax, s.ay = d.ay, s.az = d.az;
    // The dialog gives percent and the statistics take a fraction: 10 becomes 0.1.
    s.e = d.ePercent / 100.0f;
    s.h = d.h, s.angle = d.angle;
    return z;
}

} // namespace

void PerturbOptions::Describe(platform::Form& form)
{
    form.caption = PerturbDialogCaption;
    form.Radio("The volume holds", holds, {"S-wave velocity", "P-wave velocity"})
        .Radio("Auto correlation function", type, {"Von Karman model", "Exponential model",
                                                   "Gaussian model"})
        .Float("ax : correlation distance (m)", ax)
        .Float("ay : correlation distance (m)", ay)
        .Float("az : correlation distance (m)", az)
        .Float("e : standard deviation (%)", ePercent)
        .Float("h : Hurst constant", h)
        .Float("Angle between X and Z (degree)", angle)
        .Float("Heterogeneity from depth (m)", top)
        .Float("to depth (m)", bottom)
        .Float("Vp factor", vpFactor)
        .Float("Vs factor", vsFactor)
        .Float("Density factor", densityFactor)
        .Int("Random seed", seed)
        .Check("Counter-based noise (no period)", counterNoise);
}

std::string PerturbOptions::Refusal() const
{
    // Keeps the text after the first ": " (the colon and the space after it).
    if (std::string why = ZoneRefusal({Zone(*this)}, 0); !why.empty())
        return why.substr(why.find(':') + 2); // the dialog has one zone: no "zone 1: "
    // Written as a negated comparison so that NaN is refused too.
    if (!(ePercent > 0))
        return "\"e : standard deviation (%)\" must be above 0 and below 100.";
    // The negation refuses NaN and negative factors, and isfinite refuses infinity.
    for (float f : {vpFactor, vsFactor, densityFactor})
        if (!(f >= 0) || !std::isfinite(f))
            return "The factors must be 0 or above.";
    if (seed < 0)
        return "\"Random seed\" must be 0 or above.";
    return {};
}

bool CanPerturbModel(const CData3D& volume)
{
    return volume.HasReadableData();
}

std::string PerturbRefusal(const CData3D& volume)
{
    if (MetricAxesMetres(volume) == 0)
        return "The model's axes are not in metres or km: a random medium for a simulation "
               "needs a metric grid.";
    return {};
}

void ReadPerturbSettings(PerturbOptions& options)
{
    ReadSettings(Bindings(options));
}

void WritePerturbSettings(const PerturbOptions& options)
{
    // Bindings takes a non-const reference, so writing goes through a copy of the options.
    PerturbOptions copy = options;
    WriteSettings(Bindings(copy));
}

namespace {

// The volume's grid in metres, and its placement in its own units.
PerturbationJob GridOf(const CData3D& volume)
{
    // Metres per unit of the volume's axes, 0 when they are not metric, which PerturbRefusal has
    // already ruled out. The grid's steps are in metres, while the placement keeps the volume's
    // own units.
    const double metres = MetricAxesMetres(volume);
    PerturbationJob job;
    job.grid = {volume.NX,
                volume.NY,
                volume.NZ,
                static_cast<float>(volume.StepX * metres),
                static_cast<float>(volume.StepY * metres),
                static_cast<float>(volume.StepZ * metres)};
    ModelPlacement& place = job.place;
    place.nx = volume.NX, place.ny = volume.NY, place.nz = volume.NZ;
    place.startX = volume.StartX, place.startY = volume.StartY, place.startZ = volume.StartZ;
    place.stepX = volume.StepX, place.stepY = volume.StepY, place.stepZ = volume.StepZ;
    job.depthStart = volume.StartZ * metres;
    return job;
}

PerturbationSettings SettingsOf(const PerturbOptions& d)
{
    PerturbationSettings s;
    s.zones = {Zone(d)};
    s.vpFactor = d.vpFactor, s.vsFactor = d.vsFactor, s.densityFactor = d.densityFactor;
    // The seed is non-negative after Refusal, so the cast keeps its value; the stream is always 0
    // here.
    s.noise = {d.counterNoise ? NoiseKind::Counter : NoiseKind::Congruential,
               static_cast<std::uint32_t>(d.seed), 0};
    return s;
}

// The volume shows the quantity it held, perturbed, in its own unit.
void PerturbVolume(CData3D& volume, const CellGrid& grid, float f, const std::vector<float>& xi)
{
    // xi has the grid's layout, z then y then x with x fastest, so a plane is nx * ny floats. For
    // example, with xi = 0.5 and f = 0.2 a cell is scaled by 1.1.
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    for (int z = 0; z < grid.nz; ++z)
        for (int y = 0; y < grid.ny; ++y) {
            float* row = volume.Values[z][y];
            const float* e = xi.data() + z * plane + static_cast<std::size_t>(y) * grid.nx;
            for (int x = 0; x < grid.nx; ++x)
                row[x] *= 1.0f + f * e[x];
        }
}

} // namespace

Outcome RunPerturbModel(CData3D& volume, const PerturbOptions& d, platform::Progress& progress)
{
    if (std::string why = PerturbRefusal(volume); !why.empty())
        return Outcome::Fail(why);
    PerturbationJob job = GridOf(volume);
    // the background is a copy of the volume: the volume itself is overwritten below
    CData3D copy;
    // The steps, starts and unit are set on the copy explicitly, so the background sees the same
    // geometry and unit as the volume.
    copy.CopyFrom(volume);
    copy.StepX = volume.StepX, copy.StepY = volume.StepY, copy.StepZ = volume.StepZ;
    copy.StartX = volume.StartX, copy.StartY = volume.StartY, copy.StartZ = volume.StartZ;
    copy.ValueUnit = volume.ValueUnit;
    VolumeComponents c;
    (d.holds == 1 ? c.vp : c.vs) = &copy;
    std::string error;
    auto background = VolumeBackground(c, d.holds == 1 ? VolumeQuantity::Vp : VolumeQuantity::Vs,
                                       "the current model", job.place, &error);
    if (!background)
        return Outcome::Fail("Cannot perturb the model: " + error + ".");
    // The job keeps only a raw pointer, so background must stay alive until RunPerturbation has
    // returned.
    job.background = background.get();
    job.settings = SettingsOf(d);
    job.model = d.modelPath;
    job.refusalPercent = d.ePercent;
    PerturbationMade made;
    Outcome outcome = RunPerturbation(job, made, progress);
    if (!outcome.Ok())
        return outcome;
    // The volume is changed only after a successful run, so a failed or stopped run leaves it as
    // it was.
    PerturbVolume(volume, job.grid, d.holds == 1 ? job.settings.vpFactor : job.settings.vsFactor,
                  made.xi);
    outcome.Changed = true;
    outcome.Repick = true;
    outcome.Repaint = true;
    return outcome;
}
