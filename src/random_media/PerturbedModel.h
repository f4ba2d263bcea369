#pragma once
// A background model perturbed by random media whose statistics change with depth:
//   Vp = Vp0 (1 + fp xi),  Vs = Vs0 (1 + fs xi),  density = rho0 (1 + k xi),  Qp, Qs kept,
//   xi = sum over zones i of w_i(depth) e_i u_i,
// u_i a unit random field with zone i's correlation (PaddedSynthesis.h), drawn from its own noise
// stream. Every depth belongs to exactly one zone, [top, bottom): a plane on a boundary belongs
// to the zone below it. Without a taper w_i is 1 inside the zone and 0 outside it. Where two
// zones meet, a taper of the given width blends them with weights cos and sin of a quarter
// period, whose squares add to 1, so the deviation of xi goes smoothly from one zone's e to the
// other's (centred on the boundary between two perturbed zones; next to a zone without
// heterogeneity wholly inside the perturbed one). A zone without heterogeneity (e = 0, or a type
// without correlation function) is exactly the background, taper or not.

#include "random_media/Background.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/RandomModelDialog.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace platform {
class BinaryFile;
class Progress;
} // namespace platform

struct DepthZone {
    double top = -1e300, bottom = 1e300; // depths, in the unit of the steps
    Heterogeneity statistics;
};

// Limits of the perturbed velocities, m/s: values beyond them are set to them (and counted).
struct VelocityBounds {
    static constexpr float None = std::numeric_limits<float>::infinity();
    float vpMin = 0, vpMax = None;
    float vsMin = 0, vsMax = None;
    bool Any() const { return vpMin > 0 || vsMin > 0 || vpMax < None || vsMax < None; }
};

struct PerturbationSettings {
    std::vector<DepthZone> zones; // ordered from the top, not overlapping
    VelocityBounds bounds;
    double taper = 0;             // width of the blend between neighbouring zones
    float vpFactor = 1, vsFactor = 1, densityFactor = 0.8f;
    NoiseChoice noise;            // seed and generator; zone i draws from stream i
    NonPositiveCells nonPositive = NonPositiveCells::Refuse;
};

// The zones of a setting, or why they cannot be used (overlap, top not above bottom, a
// correlation distance or step of 0 or below).
std::string ZoneRefusal(const std::vector<DepthZone>& zones, double taper);

struct ZoneFacts {
    int firstPlane = 0, lastPlane = -1; // the planes synthesised for the zone (taper included)
    SynthesisFacts synthesis;
    bool present = false;
};

// The planes where zone i weighs anything, and the weight of every plane of the grid (0 outside
// first .. last); none when last < first.
struct ZonePlanes {
    int first = 0, last = -1;
    std::vector<double> weight; // per plane of the model grid
    bool Empty() const { return last < first; }
};
ZonePlanes PlanesOfZone(const CellGrid& grid, double depthStart,
                        const PerturbationSettings& settings, std::size_t i);

// xi on the model grid (nz * ny * nx floats, x fastest); depth of plane z is depthStart + z stepZ.
// Each zone is a stage of progress ("Random medium, zone 1 of 2: ..."), followed by the stages of
// its synthesis (PerturbationStages counts them). Returns an empty string or why it failed
// (stopped included: the caller asks progress whether it was a stop).
std::string BuildPerturbation(const CellGrid& grid, double depthStart,
                              const PerturbationSettings& settings, std::vector<float>& xi,
                              platform::Progress& progress, std::vector<ZoneFacts>* facts);

// Weight of zone i at a depth: the factor of e_i u_i in xi. The squares of all zones' weights add
// to 1 at any depth inside a zone.
double ZoneWeight(const std::vector<DepthZone>& zones, std::size_t i, double taper, double depth);

// True when the depth belongs to the zone: top <= depth < bottom (within rounding).
bool InZone(const DepthZone& zone, double depth);

struct PerturbedCounts {
    long long cells = 0;
    long long nonPositive = 0; // cells with a velocity or density factor (1 + f xi) <= 0
    // cells set to a velocity bound: Vp below its minimum, above its maximum, then Vs likewise
    long long vpBelow = 0, vpAbove = 0, vsBelow = 0, vsAbove = 0;
};

// Counts the cells of planes z0 .. z0 + planes - 1 (xi holds the same planes) whose perturbed
// Vp or Vs lies beyond settings.bounds, adding to counts.
void CountBoundedVelocities(const CellGrid& grid, const ModelPlacement& placement,
                            const BackgroundModel& background, const PerturbationSettings& settings,
                            const float* xi, int z0, int planes, PerturbedCounts& counts);

// Counts the cells whose velocity or density the perturbation drives to 0 or below.
PerturbedCounts CountPerturbed(const CellGrid& grid, const PerturbationSettings& settings,
                               const std::vector<float>& xi);
// The same count over cells values of xi (a slab of the grid).
long long CountNonPositiveFactors(const PerturbationSettings& settings, const float* xi,
                                  std::size_t cells);

// Component (0 Vp, 1 Vs, 2 density, 3 Qp, 4 Qs) of planes z0 .. z0 + planes - 1 of the perturbed
// model into out, planes * ny * nx floats, x fastest; xi holds the same planes. Clipped cells
// take NonPositiveFloor of their background value. The cells of the model file, for a whole
// grid or for one rank's slab.
void PerturbedPlanes(int component, const CellGrid& grid, const ModelPlacement& placement,
                     const BackgroundModel& background, const PerturbationSettings& settings,
                     const float* xi, int z0, int planes, float* out);

// Writes the five-component FD 3D model (header of NX, NY, NZ, steps, flag 0, then Vp, Vs,
// density, Qp, Qs) of background times the perturbation; clipped cells take NonPositiveFloor of
// their background value. Returns false when a write failed.
bool WritePerturbedModel(platform::BinaryFile& file, const CellGrid& grid,
                         const ModelPlacement& placement, const BackgroundModel& background,
                         const PerturbationSettings& settings, const std::vector<float>& xi);

// The S-wave velocity of the perturbed model into values[z][y][x] (for display).
void PerturbedVs(const CellGrid& grid, const ModelPlacement& placement,
                 const BackgroundModel& background, const PerturbationSettings& settings,
                 const std::vector<float>& xi, float*** values);

// The report of a perturbed model: grid, background, generator and seed, every zone's statistics
// with its FFT grid and its measured deviation, the factors, and the counts.
std::string PerturbationReport(const CellGrid& grid, double depthStart,
                               const BackgroundModel& background,
                               const PerturbationSettings& settings,
                               const std::vector<ZoneFacts>& facts, const std::vector<float>& xi,
                               const PerturbedCounts& counts);

// Sums of xi over one plane of the model, in double: the report needs no more of xi, so a
// program holding the model in slabs gathers these instead of the cells.
struct XiPlaneSums {
    double sum = 0, squares = 0;
};
// The sums of planes planes of planeCells values each, from xi.
std::vector<XiPlaneSums> SumXiPlanes(const float* xi, std::size_t planeCells, int planes);
// The report from the sums of every plane of the grid (plane z at index z).
std::string
PerturbationReport(const CellGrid& grid, double depthStart, const BackgroundModel& background,
                   const PerturbationSettings& settings, const std::vector<ZoneFacts>& facts,
                   const std::vector<XiPlaneSums>& planeSums, const PerturbedCounts& counts);

// A parameter for the attributes of exchange files: numbers when it has any, else text.
struct ModelAttribute {
    std::string name;
    std::string text;
    std::vector<double> numbers;
};

// The parameters, for the attributes of exchange files: numbers as numbers (seed, taper, steps,
// factors, each zone's depths and statistics), descriptions as text.
std::vector<ModelAttribute> PerturbationAttributes(const CellGrid& grid,
                                                   const BackgroundModel& background,
                                                   const PerturbationSettings& settings);

// The noise generator the padded synthesis uses when none was asked for: the counter one. The
// congruential generator's draws at the power-of-two strides of an FFT grid (a row of 2^k cells)
// are a nearly arithmetic sequence in their high bits (the multiplier to the power 2^k is 1
// modulo 2^(k+2)), which shows as stripes in sections across the rows once the rows are 256
// cells or longer; beyond 2^32 cells it would also repeat. The cubes of the model dialog keep
// their congruential noise in the periodic synthesis.
NoiseKind AutomaticNoise(const CellGrid& grid, const std::vector<DepthZone>& zones);

// Reads one depth zone from "TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]]": depths and correlation
// distances in the unit of the steps, TYPE vonkarman, exponential, gaussian or none, E in percent,
// H the Hurst number (default 0.5), ANGLE degrees (default 0). TOP or BOTTOM may be empty for the
// model's top or bottom ("::none" or ":2000:none" need no more fields). Returns an empty string
// or what is wrong.
std::string ParseDepthZone(const std::string& text, DepthZone& zone);
