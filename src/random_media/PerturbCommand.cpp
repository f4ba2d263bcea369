#include "random_media/PerturbCommand.h"

#include "platform/BinaryFile.h"
#include "platform/Dialog.h"
#include "platform/Services.h"
#include "platform/Surface.h"
#include "platform/TextFile.h"
#include "plot/Settings.h"
#include "random_media/Background.h"
#include "random_media/Correlation.h"
#include "random_media/ModelCells.h"
#include "random_media/ModelReportFile.h"
#include "random_media/PerturbedModel.h"
#include "volume/Data3D.h"
#include "volume/MetricAxes.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace {

const int kTypes[] = {CorrelationVonKarman, CorrelationExponential, CorrelationGaussian};

std::vector<SettingBinding> Bindings(CDlgPerturbModel& d)
{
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

DepthZone Zone(const CDlgPerturbModel& d)
{
    DepthZone z;
    z.top = d.top, z.bottom = d.bottom;
    Heterogeneity& s = z.statistics;
    s.type = kTypes[d.type >= 0 && d.type < 3 ? d.type : 0];
    s.ax = d.ax, s.ay = d.ay, s.az = d.az;
    s.e = d.ePercent / 100.0f;
    s.h = d.h, s.angle = d.angle;
    return z;
}

} // namespace

void CDlgPerturbModel::Describe(platform::Form& form)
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

std::string CDlgPerturbModel::Refusal() const
{
    if (std::string why = ZoneRefusal({Zone(*this)}, 0); !why.empty())
        return why.substr(why.find(':') + 2); // the dialog has one zone: no "zone 1: "
    if (!(ePercent > 0))
        return "\"e : standard deviation (%)\" must be above 0 and below 100.";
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

CommandResult PerturbModelCommand(CData3D& volume)
{
    platform::Ui& ui = platform::GetUi();
    const double metres = MetricAxesMetres(volume);
    if (metres == 0) {
        ui.MessageBox("The model's axes are not in metres or km: a random medium for a "
                      "simulation needs a metric grid.");
        return {};
    }
    const std::optional<std::string> path =
        ui.SaveFile("*.dat", "Finite-difference model(*.dat)", "*.dat");
    if (!path || path->empty())
        return {};
    CDlgPerturbModel d;
    ReadSettings(Bindings(d));
    if (!platform::RunDialog(d))
        return {};
    WriteSettings(Bindings(d));

    CellGrid grid{volume.NX,
                  volume.NY,
                  volume.NZ,
                  static_cast<float>(volume.StepX * metres),
                  static_cast<float>(volume.StepY * metres),
                  static_cast<float>(volume.StepZ * metres)};
    ModelPlacement place;
    place.nx = grid.nx, place.ny = grid.ny, place.nz = grid.nz;
    place.startX = volume.StartX, place.startY = volume.StartY, place.startZ = volume.StartZ;
    place.stepX = volume.StepX, place.stepY = volume.StepY, place.stepZ = volume.StepZ;
    const double depthStart = volume.StartZ * metres;

    // the background is a copy of the volume: the volume itself is overwritten below
    CData3D copy;
    copy.CopyFrom(volume);
    copy.StepX = volume.StepX, copy.StepY = volume.StepY, copy.StepZ = volume.StepZ;
    copy.StartX = volume.StartX, copy.StartY = volume.StartY, copy.StartZ = volume.StartZ;
    copy.ValueUnit = volume.ValueUnit;
    VolumeComponents c;
    (d.holds == 1 ? c.vp : c.vs) = &copy;
    std::string error;
    auto background = VolumeBackground(c, d.holds == 1 ? VolumeQuantity::Vp : VolumeQuantity::Vs,
                                       "the current model", place, &error);
    if (!background) {
        ui.MessageBox("Cannot perturb the model: " + error + ".");
        return {};
    }

    PerturbationSettings s;
    s.zones = {Zone(d)};
    s.vpFactor = d.vpFactor, s.vsFactor = d.vsFactor, s.densityFactor = d.densityFactor;
    s.noise = {d.counterNoise ? NoiseKind::Counter : NoiseKind::Congruential,
               static_cast<std::uint32_t>(d.seed), 0};
    platform::ProgressSurface surface;
    std::vector<float> xi;
    std::vector<ZoneFacts> facts;
    try {
        error = BuildPerturbation(grid, depthStart, s, xi, surface, &facts);
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
    }
    if (error == "cancelled")
        return {};
    if (!error.empty()) {
        ui.MessageBox("Cannot perturb the model: " + error + ".");
        return {};
    }
    const PerturbedCounts counts = CountPerturbed(grid, s, xi);
    if (counts.nonPositive > 0) {
        ui.MessageBox(NonPositiveRefusal(counts.nonPositive, counts.cells, d.ePercent));
        return {};
    }
    auto file = platform::AtomicFile::Create(*path, &error);
    if (!file || !WritePerturbedModel(*file, grid, place, *background, s, xi) ||
        !file->Commit(&error)) {
        ui.MessageBox(platform::Format("Cannot write \"%s\": %s. The file was not changed.",
                                       path->c_str(),
                                       error.empty() ? "a write failed (disk full?)"
                                                     : error.c_str()));
        return {};
    }
    const std::string reportPath = ModelReportPath(*path);
    if (const std::string why = WriteReportFile(
            reportPath, PerturbationReport(grid, depthStart, *background, s, facts, xi, counts));
        !why.empty())
        ui.MessageBox(
            platform::Format("Cannot write \"%s\": %s.", reportPath.c_str(), why.c_str()));
    // the volume shows the quantity it held, perturbed, in its own unit
    const float f = d.holds == 1 ? s.vpFactor : s.vsFactor;
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    for (int z = 0; z < grid.nz; ++z)
        for (int y = 0; y < grid.ny; ++y) {
            float* row = volume.Values[z][y];
            const float* e = xi.data() + z * plane + static_cast<std::size_t>(y) * grid.nx;
            for (int x = 0; x < grid.nx; ++x)
                row[x] *= 1.0f + f * e[x];
        }
    CommandResult r;
    r.Done = 1;
    r.Changed = true;
    r.Repick = true;
    r.Repaint = true;
    return r;
}
