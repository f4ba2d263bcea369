/*
 * Builds a PaddedModel from the run's options: the grid, the placement of its planes, the zones
 * with their margins, the factors, bounds and noise choice, and finally the background. The
 * background comes from a volume when one is named, else from a depth table, else from constant
 * values. ZoneOfAllDepths turns the single-zone options into one zone when no zones are listed.
 * LargestEPercent reads the finished zones for the message that refuses non-positive cells.
 */
#include "distributed/PaddedModel.h"

#include "distributed/BackgroundVolume.h"
#include "volume/MetricAxes.h"

#include <algorithm>

float PaddedModel::LargestEPercent() const
{
    // The maximum starts at 0, so a model with no zones reports 0; zones with e of 0.05 and 0.1
    // give 10.
    float e = 0;
    for (const DepthZone& z : settings.zones)
        e = std::max(e, z.statistics.e);
    return e * 100.0f;
}

DepthZone ZoneOfAllDepths(const RandomModelSettings& m)
{
    DepthZone zone;
    Heterogeneity& s = zone.statistics;
    s.type = m.correlationType;
    s.ax = m.ax, s.ay = m.ay, s.az = m.az;
    s.e = m.e, s.h = m.h, s.angle = m.angle;
    return zone;
}

namespace {

// The background volume resampled onto the grid: the grid at --origin, else at the volume's first
// cell, in the volume's axis unit.
std::string VolumeModel(const RandomMpiOptions& o, PaddedModel& model)
{
    if (std::string error = ReadBackgroundVolumes(o.background, model.volumes); !error.empty())
        return error;
    const CData3D& ref = *model.volumes.front();
    // Metres per axis unit; 0 means the axes are in neither metres nor km, and the volume is
    // refused.
    const double metres = MetricAxesMetres(ref);
    if (metres == 0)
        return "--background \"" + o.background + "\": the axes are not in metres or km (" +
               ref.UnitX + ", " + ref.UnitY + ", " + ref.UnitZ + ")";
    ModelPlacement& p = model.placement;
    // The origin and steps, given in metres, are turned into the volume's unit: with km axes
    // (1000) a step of 50 m becomes 0.05.
    p.startX = o.origin.size() == 3 ? o.origin[0] / metres : ref.StartX;
    p.startY = o.origin.size() == 3 ? o.origin[1] / metres : ref.StartY;
    p.startZ = o.origin.size() == 3 ? o.origin[2] / metres : ref.StartZ;
    p.stepX = o.stepX / metres, p.stepY = o.stepY / metres, p.stepZ = o.stepZ / metres;
    // The depth of plane 0 goes back to metres, replacing the value MakePaddedModel set before
    // calling here.
    model.depthStart = p.startZ * metres;
    VolumeComponents c;
    const auto& v = model.volumes;
    // Five volumes fill every component; a single volume fills only vp or vs, as o.backgroundHolds
    // names.
    if (v.size() == 5)
        c = {v[0].get(), v[1].get(), v[2].get(), v[3].get(), v[4].get()};
    else if (o.backgroundHolds == "vp")
        c.vp = v[0].get();
    else
        c.vs = v[0].get();
    std::string error;
    model.background =
        VolumeBackground(c, o.backgroundHolds == "vp" ? VolumeQuantity::Vp : VolumeQuantity::Vs,
                         o.background, p, &error);
    // A null background means VolumeBackground failed and set the error text.
    return model.background ? std::string() : error;
}

} // namespace

std::string MakePaddedModel(const RandomMpiOptions& o, std::uint32_t seed, PaddedModel& model)
{
    model.grid = {o.nx, o.ny, o.nz, o.stepX, o.stepY, o.stepZ};
    // The origin counts only when all three values are given; otherwise depth starts at 0 and
    // startX and startY keep their defaults.
    model.depthStart = o.origin.size() == 3 ? o.origin[2] : 0;
    ModelPlacement& p = model.placement;
    p.nx = o.nx, p.ny = o.ny, p.nz = o.nz;
    if (o.origin.size() == 3)
        p.startX = o.origin[0], p.startY = o.origin[1];
    p.startZ = model.depthStart;
    p.stepX = o.stepX, p.stepY = o.stepY, p.stepZ = o.stepZ;

    PerturbationSettings& s = model.settings;
    s.zones = o.zones.empty() ? std::vector<DepthZone>{ZoneOfAllDepths(o.model)} : o.zones;
    if (!o.margin.empty())
        for (DepthZone& z : s.zones)
            for (std::size_t a = 0; a < 3; ++a)
                z.statistics.margin[a] = o.margin[o.margin.size() == 3 ? a : 0];
    s.taper = o.taper;
    s.vpFactor = o.vpFactor, s.vsFactor = o.vsFactor, s.densityFactor = o.densityFactor;
    s.nonPositive = o.model.nonPositive;
    s.bounds = o.bounds;
    s.noise.seed = seed;
    // Noise names other than the two given here leave the choice to AutomaticNoise, which uses the
    // grid and the zones.
    s.noise.kind = o.noise == "counter"        ? NoiseKind::Counter
                   : o.noise == "congruential" ? NoiseKind::Congruential
                                               : AutomaticNoise(model.grid, s.zones);
    // A background volume takes precedence over a depth table, and a depth table over the constant
    // values.
    if (!o.background.empty())
        return VolumeModel(o, model);
    if (o.backgroundTable.empty()) {
        model.background = ConstantBackground(o.model.vp, o.model.vs, o.model.density);
        return {};
    }
    DepthTable table;
    if (std::string error = ReadDepthTable(o.backgroundTable, o.tableDepthScale, table);
        !error.empty())
        return error;
    model.background = LayeredBackground(std::move(table), o.backgroundTable);
    return {};
}
