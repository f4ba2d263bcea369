/*
 * Builds the random field xi over a stack of depth zones and turns it into a perturbed
 * five-component model and a text report. ZoneRefusal checks the zones. ZoneWeight gives each zone
 * an amplitude at a depth; these amplitudes are sine and cosine weights across tapers, and their
 * squares add to one. BuildPerturbation synthesises each present zone over only the planes where
 * its weight is positive and adds weight times e times the field into a zeroed xi. PerturbRow then
 * combines a background row with xi through the factor (1 + f xi), with optional clipping and
 * velocity bounds. The writer, the counters and the report all build on PerturbRow.
 */
#include "random_media/PerturbedModel.h"

#include "platform/BinaryFile.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/ModelCells.h"
#include "volume/FDLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool Shares(double a, double b)
{
    // Equality with a relative tolerance of 1e-9, floored at an absolute 1e-9 near zero. For
    // example, 30000 and 30000.00001 differ by 1e-5, which is under 3e-5, so they count as the
    // same boundary.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

constexpr double kPi = 3.14159265358979323846;

// True when depth lies at or below boundary: a plane on a boundary belongs to the zone below it
// (zones are half-open, [top, bottom)), with room for the rounding of depthStart + z step.
bool AtOrBelow(double depth, double boundary)
{
    return depth >= boundary || Shares(depth, boundary);
}

// The share of the zone below boundary b at a depth, from 0 above to 1 below: a step at b without
// a taper; with one, sin^2 of a quarter period across it, so the two zones' amplitude weights
// cos and sin have squares that add to 1. Between two perturbed zones the taper is centred on b;
// next to a zone without heterogeneity it lies wholly inside the perturbed zone, so the other
// one stays exactly the background.
double LowerShare(double depth, double b, double taper, bool upperPresent, bool lowerPresent)
{
    // No taper, or no heterogeneity on either side, gives a hard step at b.
    if (!(taper > 0) || (!upperPresent && !lowerPresent))
        return AtOrBelow(depth, b) ? 1.0 : 0.0;
    // When only the upper zone is perturbed, the taper ends at b, so everything at or below b
    // already belongs fully to the zone below.
    if (!lowerPresent && AtOrBelow(depth, b))
        return 1.0;
    // Example with both zones present, b 1000 and taper 200: start is 900, and at depth 1000 t is
    // 0.5, giving sin^2(pi/4) = 0.5 to each side. With only the lower zone present, the ramp runs
    // from b to b + 200.
    const double start = !upperPresent ? b : !lowerPresent ? b - taper : b - taper / 2;
    const double t = std::clamp((depth - start) / taper, 0.0, 1.0);
    // This returns exactly 1 past the taper instead of a sin^2 that rounding could leave just
    // under 1.
    if (t >= 1)
        return 1.0;
    const double s = std::sin(0.5 * kPi * t);
    return s * s;
}

// The unnormalised share of zone i at a depth: its upper boundary's lower share times one minus
// its lower boundary's.
double RawShare(const std::vector<DepthZone>& zones, std::size_t i, double taper, double depth)
{
    const DepthZone& z = zones[i];
    const bool present = z.statistics.Present();
    // A neighbour counts only when its boundary coincides with this zone's. A gap between zones
    // leaves hard edges, so planes in the gap get no share from either zone.
    const bool upperNeighbour = i > 0 && Shares(zones[i - 1].bottom, z.top);
    const bool lowerNeighbour = i + 1 < zones.size() && Shares(zones[i + 1].top, z.bottom);
    const double top =
        upperNeighbour ? LowerShare(depth, z.top, taper, zones[i - 1].statistics.Present(), present)
                       : (AtOrBelow(depth, z.top) ? 1.0 : 0.0);
    const double below = lowerNeighbour ? LowerShare(depth, z.bottom, taper, present,
                                                     zones[i + 1].statistics.Present())
                                        : (AtOrBelow(depth, z.bottom) ? 1.0 : 0.0);
    // The share is the weight of being below the top, times the weight of being above the bottom.
    return top * (1.0 - below);
}

const char* TypeName(int type)
{
    switch (type) {
    case CorrelationVonKarman:
        return "Von Karman";
    case CorrelationExponential:
        return "exponential";
    case CorrelationGaussian:
        return "Gaussian";
    default:
        return "none";
    }
}

std::string Statistics(const Heterogeneity& s)
{
    if (!s.Present())
        return "no heterogeneity";
    std::string text = platform::Format("%s, ax %g, ay %g, az %g, e %g %%", TypeName(s.type), s.ax,
                                        s.ay, s.az, s.e * 100.0);
    if (s.type == CorrelationVonKarman)
        text += platform::Format(", h %g", s.h);
    if (s.angle != 0)
        text += platform::Format(", angle %g degrees", s.angle);
    return text;
}

// "depth 0 to 30000", "depth 30000 to the bottom".
std::string DepthRange(const DepthZone& z)
{
    // Open ends are stored as huge magnitudes, so anything beyond 1e30 is printed as the top or
    // the bottom instead of a number.
    const std::string top = z.top < -1e30 ? "the top" : platform::Format("%g", z.top);
    const std::string bottom = z.bottom > 1e30 ? "the bottom" : platform::Format("%g", z.bottom);
    return "depth " + top + " to " + bottom;
}

// The factor (1 + f xi) of one quantity, clipped as the settings ask; NaN marks a refused cell.
inline float Factor(float f, float xi)
{
    return 1.0f + f * xi;
}

} // namespace

std::string ZoneRefusal(const std::vector<DepthZone>& zones, double taper)
{
    // Written as !(taper >= 0) so that NaN is refused along with negative values.
    if (!(taper >= 0) || !std::isfinite(taper))
        return "the taper width must be 0 or above";
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const DepthZone& z = zones[i];
        if (!(z.top < z.bottom))
            return platform::Format("zone %zu: its top (%g) must lie above its bottom (%g)", i + 1,
                                    z.top, z.bottom);
        // Zones must be listed downward. A top that is above the previous bottom is refused unless
        // it coincides with that bottom within Shares, so touching zones pass.
        if (i > 0 && z.top < zones[i - 1].bottom && !Shares(z.top, zones[i - 1].bottom))
            return platform::Format("zones %zu and %zu overlap: list them from the top, each "
                                    "starting at or below the bottom of the one before",
                                    i, i + 1);
        const Heterogeneity& s = z.statistics;
        // e is a fraction, so 0.05 means 5 %. The value 1 and anything above it are refused, along
        // with NaN.
        if (s.e < 0 || !(s.e < 1))
            return platform::Format("zone %zu: e must be from 0 to below 100 %%", i + 1);
        // A zone with e of 0 has no heterogeneity, so its distances and Hurst number are not
        // checked.
        if (s.e > 0 && !(s.ax > 0 && s.ay > 0 && s.az > 0))
            return platform::Format("zone %zu: correlation distances must be above 0", i + 1);
        if (s.type == CorrelationVonKarman && s.e > 0 && !(s.h > 0 && s.h <= 1))
            return platform::Format("zone %zu: the Hurst number must be above 0, at most 1",
                                    i + 1);
    }
    return {};
}

double ZoneWeight(const std::vector<DepthZone>& zones, std::size_t i, double taper, double depth)
{
    const double mine = RawShare(zones, i, taper, depth);
    // A zone with no share returns 0 without summing the others, which keeps planes outside every
    // zone cheap.
    if (mine <= 0)
        return 0.0;
    // shares add to 1 except where tapers overlap (a zone thinner than the taper): normalised
    double all = 0;
    for (std::size_t j = 0; j < zones.size(); ++j)
        all += j == i ? mine : RawShare(zones, j, taper, depth);
    // The square root makes the squared weights add to 1, so adding independent unit fields keeps
    // the variance. In the earlier example each side gets sqrt(0.5), about 0.707. The
    // exact-equality case skips a division that could perturb sqrt(mine) by rounding.
    return all == 1.0 ? std::sqrt(mine) : std::sqrt(mine / all);
}

bool InZone(const DepthZone& zone, double depth)
{
    // Membership is half-open, [top, bottom), with the same tolerance as the weights.
    return AtOrBelow(depth, zone.top) && !AtOrBelow(depth, zone.bottom);
}

NoiseKind AutomaticNoise(const CellGrid&, const std::vector<DepthZone>&)
{
    // The grid and the zones are not consulted; the counter-based generator is always chosen.
    return NoiseKind::Counter;
}

ZonePlanes PlanesOfZone(const CellGrid& grid, double depthStart,
                        const PerturbationSettings& settings, std::size_t i)
{
    ZonePlanes p;
    // first starts at nz, past the last plane, and stays there when no plane gets a positive
    // weight. Each plane with a positive weight moves first down and last up.
    p.first = grid.nz;
    p.weight.resize(static_cast<std::size_t>(std::max(grid.nz, 0)));
    for (int z = 0; z < grid.nz; ++z) {
        p.weight[static_cast<std::size_t>(z)] = ZoneWeight(
            settings.zones, i, settings.taper, depthStart + z * static_cast<double>(grid.stepZ));
        if (p.weight[static_cast<std::size_t>(z)] > 0)
            p.first = std::min(p.first, z), p.last = z;
    }
    return p;
}

std::string BuildPerturbation(const CellGrid& grid, double depthStart,
                              const PerturbationSettings& settings, std::vector<float>& xi,
                              platform::Progress& progress, std::vector<ZoneFacts>* facts)
{
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    // xi starts at zero, so planes outside every present zone stay exactly the background, and
    // zones whose tapers overlap add together.
    xi.assign(plane * static_cast<std::size_t>(grid.nz), 0.0f);
    if (facts)
        facts->assign(settings.zones.size(), {});
    for (std::size_t i = 0; i < settings.zones.size(); ++i) {
        const DepthZone& zone = settings.zones[i];
        if (!zone.statistics.Present())
            continue;
        const ZonePlanes planes = PlanesOfZone(grid, depthStart, settings, i);
        if (planes.Empty())
            continue;
        const int first = planes.first, last = planes.last;
        const std::vector<double>& weight = planes.weight;
        // Each zone is synthesised only on its span of planes, first to last, with the full x and
        // y extent. Its field u is laid out from plane first onward.
        CellGrid sub = grid;
        sub.nz = last - first + 1;
        NoiseChoice noise = settings.noise;
        // Each zone uses its own stream number, so zones draw different noise from the same seed.
        noise.stream = static_cast<std::uint32_t>(i);
        progress.Stage(platform::Format("Random medium, zone %zu of %zu: %d x %d x %d cells", i + 1,
                                        settings.zones.size(), sub.nx, sub.ny, sub.nz));
        std::vector<float> u;
        try {
            u.resize(plane * static_cast<std::size_t>(sub.nz));
        } catch (const std::bad_alloc&) {
            // A bad_alloc here becomes a failure message, so the job fails with a reason instead
            // of throwing.
            return "not enough memory for the zone's field";
        }
        SynthesisFacts done;
        std::string error =
            SynthesisePaddedField(sub, zone.statistics, noise, u.data(), progress, &done);
        // A synthesis error, including one caused by a cancel, stops all later zones. In that case
        // xi holds only the zones already added.
        if (!error.empty())
            return error;
        if (facts) {
            ZoneFacts& f = (*facts)[i];
            f.firstPlane = first, f.lastPlane = last, f.synthesis = done, f.present = true;
        }
        const float e = zone.statistics.e;
#pragma omp parallel for schedule(static)
        // Each z writes only its own plane of xi, so the threads never write the same cells. Plane
        // z takes source plane z - first of u.
        for (int z = first; z <= last; ++z) {
            // The unit field is scaled by the zone's weight at this plane times e. For example, a
            // weight of 0.707 and e of 0.05 give an amplitude of about 0.035.
            const float w = static_cast<float>(weight[static_cast<std::size_t>(z)]) * e;
            const float* src = u.data() + static_cast<std::size_t>(z - first) * plane;
            float* dst = xi.data() + static_cast<std::size_t>(z) * plane;
            for (std::size_t k = 0; k < plane; ++k)
                dst[k] += w * src[k];
        }
    }
    return {};
}

PerturbedCounts CountPerturbed(const CellGrid& grid, const PerturbationSettings& s,
                               const std::vector<float>& xi)
{
    PerturbedCounts c;
    c.cells = static_cast<long long>(grid.Cells());
    c.nonPositive = CountNonPositiveFactors(s, xi.data(), static_cast<std::size_t>(c.cells));
    return c;
}

long long CountNonPositiveFactors(const PerturbationSettings& s, const float* xi, std::size_t cells)
{
    long long bad = 0;
#pragma omp parallel for schedule(static) reduction(+ : bad)
    for (long long k = 0; k < static_cast<long long>(cells); ++k) {
        const float v = xi[k];
        // The negation also counts a NaN factor. For example, with vsFactor 1 and xi of -1.2 the
        // factor is -0.2, so the cell is counted once even if other quantities also go
        // non-positive.
        bad += !(Factor(s.vpFactor, v) > 0 && Factor(s.vsFactor, v) > 0 &&
                 Factor(s.densityFactor, v) > 0);
    }
    return bad;
}

namespace {

// One component of the perturbed model for a row.
void PerturbRow(int component, const PerturbationSettings& s, const BackgroundRow& b,
                const float* xi, int nx, float* out)
{
    // Components are numbered 0 Vp, 1 Vs, 2 density, 3 Qp and 4 Qs, which is also the order the
    // model file writes them in.
    const float f = component == 0 ? s.vpFactor : component == 1 ? s.vsFactor : s.densityFactor;
    const float* base = component == 0 ? b.vp : component == 1 ? b.vs : b.density;
    // Q takes no factor; the background row is copied through unchanged.
    if (component >= 3) {
        std::copy_n(component == 3 ? b.qp : b.qs, nx, out);
        return;
    }
    const bool clip = s.nonPositive == NonPositiveCells::Clip;
    for (int x = 0; x < nx; ++x) {
        const float factor = Factor(f, xi[x]);
        // When clipping is on, a non-positive or NaN factor is replaced by a fixed fraction of the
        // background. Otherwise the product is written as it is.
        out[x] = clip && !(factor > 0) ? NonPositiveFloor * base[x] : base[x] * factor;
    }
    // The bounds apply only to the two velocities and are applied after the clip.
    if (component < 2 && s.bounds.Any()) {
        const float lo = component == 0 ? s.bounds.vpMin : s.bounds.vsMin;
        const float hi = component == 0 ? s.bounds.vpMax : s.bounds.vsMax;
        for (int x = 0; x < nx; ++x)
            out[x] = out[x] < lo ? lo : out[x] > hi ? hi : out[x];
    }
}

struct RowBuffers {
    // One allocation holds six slices of nx floats: five receive the background row for Vp, Vs,
    // density, Qp and Qs, and the sixth receives the output.
    explicit RowBuffers(int nx) : data(static_cast<std::size_t>(nx) * 6)
    {
        float* p = data.data();
        row = {p, p + nx, p + 2 * nx, p + 3 * nx, p + 4 * nx};
        out = p + 5 * nx;
    }
    std::vector<float> data;
    BackgroundRow row;
    float* out;
};

} // namespace

void CountBoundedVelocities(const CellGrid& grid, const ModelPlacement& placement,
                            const BackgroundModel& background, const PerturbationSettings& s,
                            const float* xi, int z0, int planes, PerturbedCounts& counts)
{
    if (!s.bounds.Any())
        return;
    // the velocities as the model file holds them before the bounds
    PerturbationSettings unbounded = s;
    unbounded.bounds = {};
    const VelocityBounds& b = s.bounds;
    const long long rows = static_cast<long long>(planes) * grid.ny;
    long long vpBelow = 0, vpAbove = 0, vsBelow = 0, vsAbove = 0;
#pragma omp parallel reduction(+ : vpBelow, vpAbove, vsBelow, vsAbove)
    {
        RowBuffers r(grid.nx);
#pragma omp for schedule(static)
        for (long long k = 0; k < rows; ++k) {
            // Row k is line y = k % ny of plane z0 + k / ny. xi is expected to point at plane z0,
            // so row k starts at k * nx.
            background.Row(placement, static_cast<int>(k % grid.ny),
                           z0 + static_cast<int>(k / grid.ny), r.row);
            const float* x = xi + static_cast<std::size_t>(k) * grid.nx;
            PerturbRow(0, unbounded, r.row, x, grid.nx, r.out);
            for (int i = 0; i < grid.nx; ++i)
                vpBelow += r.out[i]<b.vpMin, vpAbove += r.out[i]> b.vpMax;
            PerturbRow(1, unbounded, r.row, x, grid.nx, r.out);
            for (int i = 0; i < grid.nx; ++i)
                vsBelow += r.out[i]<b.vsMin, vsAbove += r.out[i]> b.vsMax;
        }
    }
    counts.vpBelow += vpBelow, counts.vpAbove += vpAbove;
    counts.vsBelow += vsBelow, counts.vsAbove += vsAbove;
}

void PerturbedPlanes(int component, const CellGrid& grid, const ModelPlacement& placement,
                     const BackgroundModel& background, const PerturbationSettings& s,
                     const float* xi, int z0, int planes, float* out)
{
    const long long rows = static_cast<long long>(planes) * grid.ny;
#pragma omp parallel
    {
        // Each thread keeps its own row buffer, so the background rows that different threads read
        // do not collide.
        RowBuffers b(grid.nx);
#pragma omp for schedule(static)
        for (long long r = 0; r < rows; ++r) {
            background.Row(placement, static_cast<int>(r % grid.ny),
                           z0 + static_cast<int>(r / grid.ny), b.row);
            const std::size_t at = static_cast<std::size_t>(r) * grid.nx;
            PerturbRow(component, s, b.row, xi + at, grid.nx, out + at);
        }
    }
}

bool WritePerturbedModel(platform::BinaryFile& file, const CellGrid& grid,
                         const ModelPlacement& placement, const BackgroundModel& background,
                         const PerturbationSettings& s, const std::vector<float>& xi)
{
    // uniform Z cells: no thickness block follows
    bool ok = WriteFDModelHeader(
                  file, {grid.nx, grid.ny, grid.nz, grid.stepX, grid.stepY, grid.stepZ, {}})
                  .empty();
    const std::size_t planeCells = static_cast<std::size_t>(grid.nx) * grid.ny;
    std::vector<float> plane(planeCells);
    // The file holds each component for every plane before the next component starts, as all of
    // Vp, then Vs, and so on. The loops stop at the first failed write, and ok reports it.
    for (int component = 0; component < 5 && ok; ++component)
        for (int z = 0; z < grid.nz && ok; ++z) {
            // Each call makes one plane at depth index z, with xi offset to that plane.
            PerturbedPlanes(component, grid, placement, background, s,
                            xi.data() + static_cast<std::size_t>(z) * planeCells, z, 1,
                            plane.data());
            ok = file.Write(plane.data(), plane.size() * sizeof(float));
        }
    return ok;
}

void PerturbedVs(const CellGrid& grid, const ModelPlacement& placement,
                 const BackgroundModel& background, const PerturbationSettings& s,
                 const std::vector<float>& xi, float*** values)
{
    const std::size_t planeCells = static_cast<std::size_t>(grid.nx) * grid.ny;
#pragma omp parallel
    {
        // The values are written through the caller's row pointers values[z][y], one Vs row at a
        // time. The collapsed loop spreads the z and y pairs over the threads.
        RowBuffers b(grid.nx);
#pragma omp for schedule(static) collapse(2)
        for (int z = 0; z < grid.nz; ++z)
            for (int y = 0; y < grid.ny; ++y) {
                background.Row(placement, y, z, b.row);
                PerturbRow(1, s, b.row,
                           xi.data() + static_cast<std::size_t>(z) * planeCells +
                               static_cast<std::size_t>(y) * grid.nx,
                           grid.nx, values[z][y]);
            }
    }
}

std::vector<XiPlaneSums> SumXiPlanes(const float* xi, std::size_t planeCells, int planes)
{
    std::vector<XiPlaneSums> sums(static_cast<std::size_t>(std::max(planes, 0)));
#pragma omp parallel for schedule(static)
    for (int p = 0; p < planes; ++p) {
        const float* row = xi + static_cast<std::size_t>(p) * planeCells;
        XiPlaneSums& s = sums[static_cast<std::size_t>(p)];
        for (std::size_t k = 0; k < planeCells; ++k)
            s.sum += row[k], s.squares += static_cast<double>(row[k]) * row[k];
    }
    return sums;
}

std::string PerturbationReport(const CellGrid& grid, double depthStart,
                               const BackgroundModel& background, const PerturbationSettings& s,
                               const std::vector<ZoneFacts>& facts, const std::vector<float>& xi,
                               const PerturbedCounts& counts)
{
    return PerturbationReport(
        grid, depthStart, background, s, facts,
        SumXiPlanes(xi.data(), static_cast<std::size_t>(grid.nx) * grid.ny, grid.nz), counts);
}

namespace {

// What the report says of the synthesis of zone i: its FFT grid, its padding and the deviation
// of xi over its planes of full weight (planes added in order).
std::string SynthesisLine(const CellGrid& grid, double depthStart, const PerturbationSettings& s,
                          std::size_t i, const ZoneFacts& f,
                          const std::vector<XiPlaneSums>& planeSums)
{
    const long long plane = static_cast<long long>(grid.nx) * grid.ny;
    double sum = 0, sum2 = 0;
    long long n = 0;
    for (int p = f.firstPlane; p <= f.lastPlane; ++p) {
        // Only planes of full weight count. Taper planes are mixed with a neighbour and would
        // lower the zone's deviation.
        if (ZoneWeight(s.zones, i, s.taper, depthStart + p * static_cast<double>(grid.stepZ)) < 1 ||
            p >= static_cast<int>(planeSums.size()))
            continue;
        sum += planeSums[static_cast<std::size_t>(p)].sum;
        sum2 += planeSums[static_cast<std::size_t>(p)].squares;
        n += plane;
    }
    std::string r =
        platform::Format("  FFT grid %d x %d x %d, planes %d to %d synthesised", f.synthesis.fft[0],
                         f.synthesis.fft[1], f.synthesis.fft[2], f.firstPlane, f.lastPlane);
    CellGrid sub = grid;
    sub.nz = f.lastPlane - f.firstPlane + 1;
    r += "; " + DescribePadding(SynthesisPaddingFor(sub, s.zones[i].statistics), sub);
    if (n > 0) {
        const double mean = sum / n;
        r += platform::Format("; xi inside the zone: mean %.4f, standard deviation %.4f", mean,
                              std::sqrt(std::max(0.0, sum2 / n - mean * mean)));
    }
    return r;
}

} // namespace

std::string PerturbationReport(const CellGrid& grid, double depthStart,
                               const BackgroundModel& background, const PerturbationSettings& s,
                               const std::vector<ZoneFacts>& facts,
                               const std::vector<XiPlaneSums>& planeSums,
                               const PerturbedCounts& counts)
{
    std::string r = "Perturbed random model\n";
    r +=
        platform::Format("grid %d x %d x %d cells, steps %g, %g, %g; depth of plane 0: %g\n",
                         grid.nx, grid.ny, grid.nz, grid.stepX, grid.stepY, grid.stepZ, depthStart);
    r += "background: " + background.Describe() + "\n";
    r += platform::Format("noise generator: %s, seed %u (zone i draws from stream i)\n",
                          NoiseKindName(s.noise.kind), s.noise.seed);
    r += platform::Format("Vp x (1 + %g xi), Vs x (1 + %g xi), density x (1 + %g xi), Q kept\n",
                          s.vpFactor, s.vsFactor, s.densityFactor);
    r += platform::Format("taper between zones: %g\n", s.taper);
    for (std::size_t i = 0; i < s.zones.size(); ++i) {
        const DepthZone& z = s.zones[i];
        r += platform::Format("zone %zu: %s: %s", i + 1, DepthRange(z).c_str(),
                              Statistics(z.statistics).c_str());
        int own = 0, ownFirst = -1;
        // The planes listed are those whose depth is in [top, bottom), which are not the same as
        // the planes synthesised for a taper. ownFirst takes the first plane found, and own counts
        // all of them.
        for (int p = 0; p < grid.nz; ++p)
            if (InZone(z, depthStart + p * static_cast<double>(grid.stepZ)))
                ownFirst = ownFirst < 0 ? p : ownFirst, ++own;
        // The range is printed as ownFirst to ownFirst + own - 1.
        r += own > 0 ? platform::Format("; planes %d to %d\n", ownFirst, ownFirst + own - 1)
                     : std::string("; no plane of the grid\n");
        // Zones that were skipped, with no heterogeneity or no weighted plane, have no synthesis
        // line.
        if (i < facts.size() && facts[i].present)
            r += SynthesisLine(grid, depthStart, s, i, facts[i], planeSums) + "\n";
    }
    r += platform::Format("cells %lld, of them with a velocity or density of 0 or below: %lld%s\n",
                          counts.cells, counts.nonPositive,
                          counts.nonPositive > 0 && s.nonPositive == NonPositiveCells::Clip
                              ? " (clipped to 1 % of the background)"
                              : "");
    if (s.bounds.Any())
        r += platform::Format("velocity bounds: Vp %g to %g m/s, Vs %g to %g m/s; cells set to "
                              "them: Vp %lld below, %lld above, Vs %lld below, %lld above\n",
                              s.bounds.vpMin, s.bounds.vpMax, s.bounds.vsMin, s.bounds.vsMax,
                              counts.vpBelow, counts.vpAbove, counts.vsBelow, counts.vsAbove);
    return r;
}

std::vector<ModelAttribute> PerturbationAttributes(const CellGrid& grid,
                                                   const BackgroundModel& background,
                                                   const PerturbationSettings& s)
{
    std::vector<ModelAttribute> a;
    // Each attribute holds either a text value or a list of numbers, with the other left empty.
    auto text = [&](std::string name, std::string value) {
        a.push_back({std::move(name), std::move(value), {}});
    };
    auto numbers = [&](std::string name, std::vector<double> values) {
        a.push_back({std::move(name), {}, std::move(values)});
    };
    text("background", background.Describe());
    text("noise_generator", NoiseKindName(s.noise.kind));
    // The seed is stored as a double, like every numeric attribute.
    numbers("seed", {static_cast<double>(s.noise.seed)});
    numbers("vp_factor", {s.vpFactor});
    numbers("vs_factor", {s.vsFactor});
    numbers("density_factor", {s.densityFactor});
    numbers("taper", {s.taper});
    numbers("steps", {grid.stepX, grid.stepY, grid.stepZ});
    for (std::size_t i = 0; i < s.zones.size(); ++i) {
        const DepthZone& z = s.zones[i];
        const std::string zone = platform::Format("zone%zu", i + 1);
        text(zone, DepthRange(z) + ": " + Statistics(z.statistics));
        // an open end (+-1e300) is left out
        if (z.top > -1e299)
            numbers(zone + "_top", {z.top});
        if (z.bottom < 1e299)
            numbers(zone + "_bottom", {z.bottom});
        const Heterogeneity& h = z.statistics;
        if (!h.Present())
            continue;
        numbers(zone + "_type", {static_cast<double>(h.type)});
        numbers(zone + "_correlation_distances", {h.ax, h.ay, h.az});
        numbers(zone + "_e", {h.e});
        if (h.type == CorrelationVonKarman)
            numbers(zone + "_h", {h.h});
        numbers(zone + "_angle", {h.angle});
    }
    return a;
}

std::string ParseDepthZone(const std::string& text, DepthZone& zone)
{
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        // The text is split on every colon. Empty fields are kept, so "::none" gives three fields
        // with an open top and bottom.
        const std::size_t colon = text.find(':', start);
        f.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    const std::string usage = "a zone is TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]] (\"" + text + "\")";
    if (f.size() < 3)
        return usage;
    auto number = [](const std::string& s, double& v) {
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        // A field is accepted only when strtod consumes all of it and the value is finite. Empty
        // text, trailing characters, inf and nan are refused.
        return !s.empty() && end && *end == '\0' && std::isfinite(v);
    };
    // The zone is reset first, so an empty TOP or BOTTOM keeps the default end of DepthZone.
    zone = {};
    double v = 0;
    if (!f[0].empty()) {
        if (!number(f[0], v))
            return usage + ": TOP is not a number";
        zone.top = v;
    }
    if (!f[1].empty()) {
        if (!number(f[1], v))
            return usage + ": BOTTOM is not a number";
        zone.bottom = v;
    }
    const std::string& type = f[2];
    Heterogeneity& s = zone.statistics;
    if (type == "none") {
        s.e = 0;
        return f.size() == 3 ? "" : usage + ": a zone of type none takes no more fields";
    }
    if (type == "vonkarman")
        s.type = CorrelationVonKarman;
    else if (type == "exponential")
        s.type = CorrelationExponential;
    else if (type == "gaussian")
        s.type = CorrelationGaussian;
    else
        return usage + ": TYPE is vonkarman, exponential, gaussian or none";
    // A typed zone needs at least AX to E, which is seven fields, and takes at most H and ANGLE
    // after them, for nine fields.
    if (f.size() < 7 || f.size() > 9)
        return usage;
    const char* names[] = {"AX", "AY", "AZ", "E", "H", "ANGLE"};
    float* values[] = {&s.ax, &s.ay, &s.az, &s.e, &s.h, &s.angle};
    for (std::size_t k = 3; k < f.size(); ++k) {
        if (!number(f[k], v))
            return usage + ": " + names[k - 3] + " is not a number";
        *values[k - 3] = static_cast<float>(k == 6 ? v / 100.0 : v);
    }
    return {};
}
