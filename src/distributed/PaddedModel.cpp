#include "distributed/PaddedModel.h"

#include <algorithm>

float PaddedModel::LargestEPercent() const
{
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

std::string MakePaddedModel(const RandomMpiOptions& o, std::uint32_t seed, PaddedModel& model)
{
    model.grid = {o.nx, o.ny, o.nz, o.stepX, o.stepY, o.stepZ};
    model.depthStart = o.origin.size() == 3 ? o.origin[2] : 0;
    ModelPlacement& p = model.placement;
    p.nx = o.nx, p.ny = o.ny, p.nz = o.nz;
    if (o.origin.size() == 3)
        p.startX = o.origin[0], p.startY = o.origin[1];
    p.startZ = model.depthStart;
    p.stepX = o.stepX, p.stepY = o.stepY, p.stepZ = o.stepZ;

    PerturbationSettings& s = model.settings;
    s.zones = o.zones.empty() ? std::vector<DepthZone>{ZoneOfAllDepths(o.model)} : o.zones;
    s.taper = o.taper;
    s.vpFactor = o.vpFactor, s.vsFactor = o.vsFactor, s.densityFactor = o.densityFactor;
    s.nonPositive = o.model.nonPositive;
    s.bounds = o.bounds;
    s.noise.seed = seed;
    s.noise.kind = o.noise == "counter"        ? NoiseKind::Counter
                   : o.noise == "congruential" ? NoiseKind::Congruential
                                               : AutomaticNoise(model.grid, s.zones);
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
