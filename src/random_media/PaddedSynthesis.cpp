// Random fields on padded power-of-two grids, with the real-input transforms done as complex
// transforms of half length along X.
//
// A real row x of length N = 2M packed as z[j] = x[2j] + i x[2j+1] has, with E and O the
// transforms of the even and odd samples (3D indices, -k taken modulo the grid),
//   E(k) = (Z(k) + conj Z(-k)) / 2,   O(k) = (Z(k) - conj Z(-k)) / 2i,
//   X(kx) = E(kx) + W^kx O(kx),  X(kx + M) = E(kx) - W^kx O(kx),  W = exp(-2 pi i / N),
// for kx = 0 .. M - 1. After shaping, Y(kx) and Y(kx + M) give back
//   E'(kx) = (Y(kx) + Y(kx + M)) / 2,  O'(kx) = (Y(kx) - Y(kx + M)) / (2 W^kx),
// and the inverse of Z' = E' + i O' holds y[2j] + i y[2j+1].

#include "random_media/PaddedSynthesis.h"

#include "numeric/Allocation.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/SurfaceProgress.h"
#include "spectral/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
using Cx = std::complex<double>;

// Starts at 16, so every FFT axis has at least 16 cells; n = 100 steps through 16, 32 and 64 to
// 128, and any n up to 16 gives 16.
int PowerOfTwoAtLeast(std::int64_t n)
{
    int p = 16;
    while (p < n)
        p *= 2;
    return p;
}

// The three-level pointer tables Fft3D reads: the real parts of row (z, y) are the first M floats
// of the row of N = 2M floats in data, the imaginary parts the last M.
class PackedView {
public:
    // Row r of the grid starts at data + r n. Its real pointer is the row start and its imaginary
    // pointer is m floats further on. Plane z points at the rows from z ny on. Only pointers are
    // kept, so data must outlive the view.
    PackedView(float* data, const std::array<int, 3>& fft)
        : nz(fft[2]), ny(fft[1]), n(fft[0]), rowsRe(static_cast<std::size_t>(nz) * ny),
          rowsIm(rowsRe.size()), planesRe(static_cast<std::size_t>(nz)), planesIm(planesRe.size())
    {
        const int m = n / 2;
        for (std::size_t r = 0; r < rowsRe.size(); ++r) {
            rowsRe[r] = data + r * static_cast<std::size_t>(n);
            rowsIm[r] = rowsRe[r] + m;
        }
        for (int z = 0; z < nz; ++z) {
            planesRe[static_cast<std::size_t>(z)] = &rowsRe[static_cast<std::size_t>(z) * ny];
            planesIm[static_cast<std::size_t>(z)] = &rowsIm[static_cast<std::size_t>(z) * ny];
        }
    }
    float*** Re() { return planesRe.data(); }
    float*** Im() { return planesIm.data(); }

private:
    int nz, ny, n;
    std::vector<float*> rowsRe, rowsIm;
    std::vector<float**> planesRe, planesIm;
};

// Reorders every row of n floats from natural order to even samples then odd samples.
void PackRows(float* data, std::size_t rows, int n)
{
#pragma omp parallel
    {
        // Each thread allocates one scratch row and reuses it, so rows can be reordered in
        // parallel without sharing a buffer.
        std::vector<float> tmp(static_cast<std::size_t>(n));
#pragma omp for schedule(static)
        for (long long r = 0; r < static_cast<long long>(rows); ++r) {
            float* row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(n);
            const int m = n / 2;
            // For n = 4 the row a b c d becomes a c b d: even samples fill the real half and odd
            // samples the imaginary half.
            for (int j = 0; j < m; ++j) {
                tmp[static_cast<std::size_t>(j)] = row[2 * j];
                tmp[static_cast<std::size_t>(m + j)] = row[2 * j + 1];
            }
            std::copy(tmp.begin(), tmp.end(), row);
        }
    }
}

// Index of -k modulo n.
inline int Mirror(int k, int n)
{
    // Example: n = 8 and k = 3 give 5; k = 0 maps to itself.
    return k == 0 ? 0 : n - k;
}

struct Twiddles {
    // Holds M = n/2 values exp(-2 pi i k / n), one for each packed frequency kx.
    explicit Twiddles(int n) : w(static_cast<std::size_t>(n / 2))
    {
        for (int k = 0; k < n / 2; ++k)
            w[static_cast<std::size_t>(k)] = std::polar(1.0, -2.0 * kPi * k / n);
    }
    std::vector<Cx> w; // W^k, k = 0 .. M - 1
};

bool Cancelled()
{
    // Asks the global UI for a cancel request, separately from the progress object handed to the
    // FFTs.
    return platform::GetUi().CancelRequested();
}

} // namespace

bool Heterogeneity::Present() const
{
    // A field needs one of the three correlation functions, a positive e and positive distances
    // ax, ay and az. The sampling divides by these distances, so they must not be zero.
    const bool function = type == CorrelationVonKarman || type == CorrelationExponential ||
                          type == CorrelationGaussian;
    return function && e > 0.0f && ax > 0.0f && ay > 0.0f && az > 0.0f;
}

const char* NoiseKindName(NoiseKind kind)
{
    // Every kind other than Counter is reported as congruential.
    return kind == NoiseKind::Counter ? "counter" : "congruential";
}

void FillNoiseRows(const NoiseChoice& noise, std::uint64_t firstCell, int nx, std::size_t rows,
                   float* out, std::size_t rowStride)
{
    // Counter noise carries the stream in the Philox counter. Congruential noise instead adds the
    // stream to the seed, so seed 10 with stream 2 starts the generator at 12.
    if (noise.kind == NoiseKind::Counter)
        FillCounterNoiseRows({noise.seed, noise.stream}, firstCell, nx, rows, out, rowStride);
    else
        FillUniformNoiseRows(noise.seed + noise.stream, firstCell, nx, rows, out, rowStride);
}

double UnitCorrelation(const Heterogeneity& s, double r)
{
    // The correlation depends only on distance, so a negative r is mirrored.
    r = std::abs(r);
    switch (s.type) {
    // The same functions as CorrelationValue with e = 1, so the peak is 1.
    case CorrelationVonKarman: {
        if (r <= 0)
            return 1.0;
        if (r > 400)
            return 0.0;
        const double h = s.h;
        return std::pow(2.0, 1.0 - h) / std::tgamma(h) * std::pow(r, h) * std::cyl_bessel_k(h, r);
    }
    case CorrelationExponential:
        return std::exp(-r);
    case CorrelationGaussian:
        return std::exp(-r * r);
    default:
        return 0.0;
    }
}

// Finds by bisection the distance where the unit correlation falls to target, assuming it
// decreases. It gives 0 when the peak is already at or below target, as for types with no
// function. hi doubles until it brackets target, with 400 as the last size it doubles from, so hi
// can reach 512. 60 halvings then leave hi, the side at or below target. Example: exponential with
// target 0.01 brackets at hi = 8 and converges to ln 100, about 4.61.
double DecorrelationDistance(const Heterogeneity& s, double target)
{
    if (UnitCorrelation(s, 0) <= target)
        return 0.0;
    double lo = 0, hi = 1;
    while (UnitCorrelation(s, hi) > target && hi < 400)
        hi *= 2;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (UnitCorrelation(s, mid) > target ? lo : hi) = mid;
    }
    return hi;
}

// Axis 0 is X, 1 is Y and 2 is Z. Y is not rotated. X and Z mix ax and az by the X-Z rotation
// angle: at 0 degrees X gives ax, and at 90 degrees X gives az.
double CorrelationReach(const Heterogeneity& s, int axis)
{
    if (axis == 1)
        return s.ay;
    const double t = static_cast<double>(s.angle) / 180.0 * kPi;
    const double c = std::cos(t), sn = std::sin(t);
    const double ax2 = static_cast<double>(s.ax) * s.ax, az2 = static_cast<double>(s.az) * s.az;
    return axis == 0 ? std::sqrt(ax2 * c * c + az2 * sn * sn)
                     : std::sqrt(ax2 * sn * sn + az2 * c * c);
}

// Counts the two allocations of the synthesis: the full real grid of N floats per row, and M + 1
// amplitude floats per row. Example: 128^3 has 16384 rows, giving (16384 * 128 + 16384 * 65) * 4 =
// 12,648,448 bytes.
std::uint64_t SynthesisPadding::Bytes() const
{
    const std::uint64_t rows =
        static_cast<std::uint64_t>(fft[1]) * static_cast<std::uint64_t>(fft[2]);
    return (rows * static_cast<std::uint64_t>(fft[0]) +
            rows * static_cast<std::uint64_t>(fft[0] / 2 + 1)) *
           sizeof(float);
}

// For each axis, takes the margin distance either as asked or as the reach where the correlation
// falls to WrapCorrelationTarget, and converts it to cells. The grid is then rounded up to a power
// of two, so the final margin is at least the one wanted. wrap records the correlation left
// between cells on opposite faces across the periodic wrap.
SynthesisPadding SynthesisPaddingFor(const CellGrid& grid, const Heterogeneity& s)
{
    const float steps[3] = {grid.stepX, grid.stepY, grid.stepZ};
    const int cells[3] = {grid.nx, grid.ny, grid.nz};
    const double reach = DecorrelationDistance(s, WrapCorrelationTarget);
    SynthesisPadding p;
    for (int a = 0; a < 3; ++a) {
        const std::size_t k = static_cast<std::size_t>(a);
        const double along = CorrelationReach(s, a);
        // A negative or NaN margin asks for an automatic one; the negated comparison also catches
        // NaN.
        p.chosen[k] = !(s.margin[k] >= 0);
        const double distance = p.chosen[k] ? reach * along : s.margin[k];
        // the faces are margin + 1 cells apart across the wrap
        double margin = std::ceil(distance / steps[a] - (p.chosen[k] ? 1.0 : 0.0) - 1e-9);
        // A non-finite margin, such as one from a zero step, becomes 1e9, and negative margins
        // become 0.
        margin = std::clamp(std::isfinite(margin) ? margin : 1e9, 0.0, 1e9);
        // Example: nx = 100 with margin 4 gives 128, so the stored margin is 28.
        p.fft[k] = PowerOfTwoAtLeast(cells[a] + static_cast<std::int64_t>(margin));
        p.margin[k] = p.fft[k] - cells[a];
        // With no correlation length along this axis, nothing correlates across the wrap.
        p.wrap[k] =
            along > 0
                ? UnitCorrelation(s, (p.margin[k] + 1) * static_cast<double>(steps[a]) / along)
                : 0.0;
    }
    return p;
}

std::array<int, 3> FftGridFor(const CellGrid& grid, const Heterogeneity& s)
{
    return SynthesisPaddingFor(grid, s).fft;
}

std::string DescribePadding(const SynthesisPadding& p, const CellGrid& grid)
{
    // The label says all three axes were chosen, all three were asked, or a mixture.
    const bool chosen = p.chosen[0] && p.chosen[1] && p.chosen[2];
    const bool asked = !p.chosen[0] && !p.chosen[1] && !p.chosen[2];
    return platform::Format(
        "margin %d, %d, %d cells (%g, %g, %g) %s, correlation across the wrap %.2g, %.2g, "
        "%.2g, synthesis memory %.1f MB",
        p.margin[0], p.margin[1], p.margin[2], p.margin[0] * static_cast<double>(grid.stepX),
        p.margin[1] * static_cast<double>(grid.stepY),
        p.margin[2] * static_cast<double>(grid.stepZ),
        chosen  ? "from the correlation function"
        : asked ? "as asked"
                : "partly as asked",
        p.wrap[0], p.wrap[1], p.wrap[2], static_cast<double>(p.Bytes()) / 1e6);
}

// Tabulates the correlation from r = 1 to rMax in steps of 1e-3, using CorrelationValue with e =
// 1. Below r = 1 the value is computed exactly in operator(). rMax is where the function falls
// below 1e-12; beyond it the sampler gives 0.
CorrelationSampler::CorrelationSampler(const Heterogeneity& statistics) : s(statistics)
{
    switch (s.type) {
    case CorrelationVonKarman:
        // where it falls below 1e-12 (about r = 30): a table to r = 400 would cost a Bessel
        // function per node for values that round to 0 against the peak
        rMax = std::min(400.0, DecorrelationDistance(s, 1e-12));
        break;
    case CorrelationExponential:
        rMax = 28; // exp(-28) < 1e-12
        break;
    case CorrelationGaussian:
        rMax = 5.3; // exp(-5.3^2) < 1e-12
        break;
    default:
        rMax = 0;
    }
    // With rMax at or below 1, as for types without a function, no table is built. Every value
    // below rMax is then computed exactly.
    if (rMax <= 1)
        return;
    // 1000 nodes per unit of r: the functions are smooth beyond r = 1, so linear interpolation
    // is good to about 1e-7 of the peak
    spacing = 1e-3;
    // The + 2 puts the last node, at 1 + i * spacing, past rMax. For the exponential this gives
    // (27 / 0.001) + 2 = 27002 nodes.
    const std::size_t nodes = static_cast<std::size_t>((rMax - 1) / spacing) + 2;
    table.resize(nodes);
    for (std::size_t i = 0; i < nodes; ++i)
        table[i] = CorrelationValue(s.type, static_cast<float>(1 + static_cast<double>(i) * spacing),
                                    1.0f, s.h);
}

double CorrelationSampler::operator()(double r) const
{
    // Also returns 0 for NaN, since the comparison fails.
    if (!(r < rMax))
        return 0.0;
    if (r < 1.0 || table.empty()) {
        // exact near the peak, where Von Karman media of a small h have a cusp
        if (s.type == CorrelationVonKarman) {
            if (r <= 0)
                return 1.0;
            const double h = s.h;
            return std::pow(2.0, 1.0 - h) / std::tgamma(h) * std::pow(r, h) *
                   std::cyl_bessel_k(h, r);
        }
        if (s.type == CorrelationExponential)
            return std::exp(-r);
        if (s.type == CorrelationGaussian)
            return std::exp(-r * r);
        return 0.0;
    }
    // Example: r = 2.5004 gives t of about 1500.4, which interpolates 0.4 of the way from node
    // 1500 (r = 2.5) to node 1501.
    const double t = (r - 1.0) / spacing;
    const std::size_t i = static_cast<std::size_t>(t);
    // Near rMax the last node is used, so the index never reads past the table.
    if (i + 1 >= table.size())
        return table.back();
    const double f = t - static_cast<double>(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// Fills planes z0 .. z0 + planes - 1 of the correlation as the periodic DFT wants it. Index i up
// to n/2 is offset i step and higher indices are (i - n) step, so the peak sits at cell 0 and
// negative lags wrap to the end. Example with n = 8 and step 10: indices 0..4 give 0..40, and
// indices 5..7 give -30..-10.
void SamplePeriodicCorrelation(const CorrelationSampler& sampler, const Heterogeneity& s,
                               const CellGrid& grid, const std::array<int, 3>& fft, int z0,
                               int planes, float* out, std::size_t rowStride)
{
    const int nx = fft[0], ny = fft[1], nz = fft[2];
    const double theta = static_cast<double>(s.angle) / 180.0 * kPi;
    const double c = std::cos(theta), sn = std::sin(theta);
    auto offset = [](int i, int n, float step) {
        return static_cast<double>(i <= n / 2 ? i : i - n) * step;
    };
#pragma omp parallel for schedule(dynamic, 1) collapse(2)
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < ny; ++y) {
            const double Z = offset(z0 + p, nz, grid.stepZ);
            const double yy = offset(y, ny, grid.stepY) / s.ay;
            float* row = out + (static_cast<std::size_t>(p) * ny + y) * rowStride;
            for (int x = 0; x < nx; ++x) {
                const double X = offset(x, nx, grid.stepX);
                // The X-Z offset is rotated by angle before division by ax and az, matching
                // VonKarmanFunction3D.
                const double xr = (X * c - Z * sn) / s.ax;
                const double zr = (X * sn + Z * c) / s.az;
                row[x] = static_cast<float>(sampler(std::sqrt(xr * xr + yy * yy + zr * zr)));
            }
        }
}

namespace {

// The field on the FFT grid fft, unscaled, its rows packed (even x in the first half of each row,
// odd x in the second). Returns an empty string or why it failed ("cancelled" included).
std::string SynthesiseOnFftGrid(const CellGrid& grid, const std::array<int, 3>& fft,
                                const Heterogeneity& s, const NoiseChoice& noise,
                                platform::Surface& surface, LargeFloats& data)
{
    // Wraps the surface as the progress passed to the three FFTs.
    SurfaceProgress progress(surface);
    const int nx = fft[0], ny = fft[1], nz = fft[2], m = nx / 2;
    const std::size_t rows = static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    const std::size_t cells = rows * static_cast<std::size_t>(nx);
    // The amplitude keeps only kx = 0 .. M per row. Its modulus is the same at k and -k, so the
    // values for kx above M are read from mirrored (ky, kz).
    const std::size_t halfCells = rows * static_cast<std::size_t>(m + 1);

    // data belongs to the caller. On failure it is reset so the caller is left holding no grid.
    data.reset(static_cast<float*>(AllocLarge(cells * sizeof(float))));
    LargeFloats amplitude(static_cast<float*>(AllocLarge(halfCells * sizeof(float))));
    if (!data || !amplitude) {
        data.reset();
        return platform::Format("not enough memory for the FFT grid %d x %d x %d (%.1f GB)", nx,
                                ny, nz, static_cast<double>(cells + halfCells) * 4 / 1e9);
    }
    PackedView view(data.get(), fft);
    const Twiddles tw(nx);
    // at is the natural flat index. Once rows are packed, load and store read Z(kx) with its real
    // part at kx and its imaginary part at kx + m.
    auto at = [&](int x, int y, int z) -> std::size_t {
        return (static_cast<std::size_t>(z) * ny + y) * static_cast<std::size_t>(nx) + x;
    };
    auto load = [&](int kx, int ky, int kz) {
        const std::size_t i = at(kx, ky, kz);
        return Cx(data[i], data[i + static_cast<std::size_t>(m)]);
    };
    auto store = [&](int kx, int ky, int kz, Cx v) {
        const std::size_t i = at(kx, ky, kz);
        data[i] = static_cast<float>(v.real());
        data[i + static_cast<std::size_t>(m)] = static_cast<float>(v.imag());
    };
    auto amp = [&](int kx, int ky, int kz) -> float& {
        return amplitude[(static_cast<std::size_t>(kz) * ny + ky) * static_cast<std::size_t>(m + 1) +
                         kx];
    };

    // 1. The amplitude sqrt|DFT(c)| for kx = 0 .. M.
    {
        // The sampler is scoped so its table is freed before the transform.
        const CorrelationSampler sampler(s);
        SamplePeriodicCorrelation(sampler, s, grid, fft, 0, nz, data.get(),
                                  static_cast<std::size_t>(nx));
    }
    PackRows(data.get(), rows, nx);
    // A cancel request and a false result from the FFT both come back as "cancelled". The last
    // argument 0 selects the forward transform.
    if (Cancelled() || !Fft3DPacked(nx, ny, nz, view.Re(), view.Im(), 0, progress))
        return "cancelled";
#pragma omp parallel for schedule(static) collapse(2)
    for (int kz = 0; kz < nz; ++kz)
        for (int ky = 0; ky < ny; ++ky) {
            const int my = Mirror(ky, ny), mz = Mirror(kz, nz);
            for (int kx = 0; kx < m; ++kx) {
                // The packed row has M complex values, so -kx is taken modulo M, as in the
                // formulas above.
                const Cx zp = load(kx, ky, kz), zq = std::conj(load(Mirror(kx, m), my, mz));
                const Cx even = (zp + zq) * 0.5, odd = (zp - zq) * Cx(0, -0.5);
                const Cx wo = tw.w[static_cast<std::size_t>(kx)] * odd;
                amp(kx, ky, kz) = static_cast<float>(std::sqrt(std::abs(even + wo)));
                // At kx = 0, E(0) - O(0) is the Nyquist term X(M), stored in the extra slot M.
                if (kx == 0)
                    amp(m, ky, kz) = static_cast<float>(std::sqrt(std::abs(even - wo)));
            }
        }
    if (Cancelled())
        return "cancelled";

    // 2. The noise, its transform shaped by the amplitude, transformed back.
#pragma omp parallel for schedule(static)
    for (int z = 0; z < nz; ++z)
        FillNoiseRows(noise, static_cast<std::uint64_t>(z) * ny * static_cast<std::uint64_t>(nx),
                      nx, static_cast<std::size_t>(ny), data.get() + at(0, 0, z),
                      static_cast<std::size_t>(nx));
    PackRows(data.get(), rows, nx);
    if (Cancelled() || !Fft3DPacked(nx, ny, nz, view.Re(), view.Im(), 0, progress))
        return "cancelled";
    // Z'(k) from Z(k) and Z(-k); each pair is taken by the thread of its first element.
    auto shaped = [&](Cx zp, Cx zqConj, int kx, int ky, int kz) {
        const Cx even = (zp + zqConj) * 0.5, odd = (zp - zqConj) * Cx(0, -0.5);
        const Cx w = tw.w[static_cast<std::size_t>(kx)];
        const Cx y1 = (even + w * odd) * static_cast<double>(amp(kx, ky, kz));
        const Cx y2 = (even - w * odd) *
                      static_cast<double>(amp(m - kx, Mirror(ky, ny), Mirror(kz, nz)));
        const Cx e2 = (y1 + y2) * 0.5, o2 = (y1 - y2) * 0.5 / w;
        return e2 + Cx(0, 1) * o2;
    };
#pragma omp parallel for schedule(static) collapse(2)
    // Shaping Z(k) reads Z(-k), and shaping Z(-k) reads Z(k). The element with the smaller flat
    // index therefore does both, loading both before storing either, and no other iteration
    // touches that pair.
    for (int kz = 0; kz < nz; ++kz)
        for (int ky = 0; ky < ny; ++ky) {
            const int my = Mirror(ky, ny), mz = Mirror(kz, nz);
            for (int kx = 0; kx < m; ++kx) {
                const int mx = Mirror(kx, m);
                const std::size_t p = at(kx, ky, kz), q = at(mx, my, mz);
                // This pair was handled when its other element was visited.
                if (q < p)
                    continue;
                const Cx zp = load(kx, ky, kz), zq = load(mx, my, mz);
                const Cx np = shaped(zp, std::conj(zq), kx, ky, kz);
                // A self-mirrored element, such as k = 0, is its own partner and is stored once.
                if (q == p) {
                    store(kx, ky, kz, np);
                    continue;
                }
                const Cx nq = shaped(zq, std::conj(zp), mx, my, mz);
                store(kx, ky, kz, np);
                store(mx, my, mz, nq);
            }
        }
    // The amplitude is freed before the inverse transform to lower peak memory.
    amplitude.reset();
    // The inverse transform (1) leaves the unscaled real field in packed rows. The scale to unit
    // deviation comes afterwards.
    if (Cancelled() || !Fft3DPacked(nx, ny, nz, view.Re(), view.Im(), 1, progress))
        return "cancelled";
    return {};
}

// Scales cells values to unit standard deviation from the sums of each plane, added in plane
// order so that the scale is the same for every thread count.
std::string ScaleToUnitDeviation(const std::vector<double>& planeSum,
                                 const std::vector<double>& planeSum2, float* values,
                                 std::uint64_t cells, SynthesisFacts* facts)
{
    // The plane sums are added in plane order, so the result does not depend on how threads split
    // the planes.
    double sum = 0, sum2 = 0;
    for (std::size_t z = 0; z < planeSum.size(); ++z)
        sum += planeSum[z], sum2 += planeSum2[z];
    const double count = static_cast<double>(cells);
    const double mean = sum / count;
    // Variance is the mean of squares minus the squared mean, clamped at 0 against rounding.
    // Example: mean 0 and mean square 4 give deviation 2 and scale 0.5. The mean is reported in
    // units of the deviation.
    const double deviation = std::sqrt(std::max(0.0, sum2 / count - mean * mean));
    if (facts) {
        facts->rawDeviation = deviation;
        facts->mean = deviation > 0 ? mean / deviation : 0;
    }
    // A zero, NaN or infinite deviation leaves the values unscaled and returns a reason.
    if (!(deviation > 0) || !std::isfinite(deviation))
        return "the field has no deviation to scale to 1";
    const float scale = static_cast<float>(1.0 / deviation);
#pragma omp parallel for schedule(static)
    // Values are only scaled; the mean is not subtracted.
    for (long long i = 0; i < static_cast<long long>(cells); ++i)
        values[i] *= scale;
    return {};
}

} // namespace

// Synthesises on the padded power-of-two grid, then copies the corner of cells 0 .. n - 1 on each
// axis into out and drops the margin. The deviation comes from the kept cells only. out must hold
// grid.Cells() floats in rows of grid.nx.
std::string SynthesisePaddedField(const CellGrid& grid, const Heterogeneity& s,
                                  const NoiseChoice& noise, float* out,
                                  platform::Surface& surface, SynthesisFacts* facts)
{
    if (!s.Present())
        return "the statistics have no correlation function or no deviation";
    const std::array<int, 3> fft = FftGridFor(grid, s);
    const int nx = fft[0], ny = fft[1], m = nx / 2;
    if (facts)
        facts->fft = fft;
    // The padded grid is released when this function returns.
    LargeFloats data;
    if (std::string error = SynthesiseOnFftGrid(grid, fft, s, noise, surface, data);
        !error.empty())
        return error;
    auto at = [&](int x, int y, int z) -> std::size_t {
        return (static_cast<std::size_t>(z) * ny + y) * static_cast<std::size_t>(nx) + x;
    };

    // 3. The model's cells, unpacked, and their deviation: sums per plane, added in plane order,
    // so the scale is the same for every thread count.
    const std::size_t outRow = static_cast<std::size_t>(grid.nx);
    std::vector<double> planeSum(static_cast<std::size_t>(grid.nz)), planeSum2(planeSum.size());
#pragma omp parallel for schedule(static)
    for (int z = 0; z < grid.nz; ++z) {
        double sz = 0, sz2 = 0;
        for (int y = 0; y < grid.ny; ++y) {
            const float* row = data.get() + at(0, y, z);
            float* o = out + (static_cast<std::size_t>(z) * grid.ny + y) * outRow;
            for (int x = 0; x < grid.nx; ++x) {
                // Unpacks the row: even x sits at x/2 and odd x at m + x/2, so x = 5 reads row[m +
                // 2].
                const float v = (x & 1) ? row[m + x / 2] : row[x / 2];
                o[x] = v;
                sz += v;
                sz2 += static_cast<double>(v) * v;
            }
        }
        planeSum[static_cast<std::size_t>(z)] = sz;
        planeSum2[static_cast<std::size_t>(z)] = sz2;
    }
    return ScaleToUnitDeviation(planeSum, planeSum2, out, grid.Cells(), facts);
}

// Here the model grid is the FFT grid itself, so the field has no margin and wraps periodically
// across opposite faces. field is allocated by the synthesis and handed to the caller in natural
// row order.
std::string SynthesisePeriodicField(const CellGrid& grid, const Heterogeneity& s,
                                    const NoiseChoice& noise, platform::Surface& surface,
                                    LargeFloats& field, SynthesisFacts* facts)
{
    if (!s.Present())
        return "the statistics have no correlation function or no deviation";
    const std::array<int, 3> fft = {grid.nx, grid.ny, grid.nz};
    // n & (n - 1) is 0 only for powers of two; 48 gives 48 & 47 = 32 and is refused.
    for (int n : fft)
        if (n < 16 || (n & (n - 1)) != 0)
            return "the periodic synthesis needs powers of two from 16 cells per axis";
    if (facts)
        facts->fft = fft;
    if (std::string error = SynthesiseOnFftGrid(grid, fft, s, noise, surface, field);
        !error.empty())
        return error;
    // rows back to natural order in place, and the deviation from per-plane sums
    const int nx = grid.nx, m = nx / 2;
    const std::size_t rowsPerPlane = static_cast<std::size_t>(grid.ny);
    std::vector<double> planeSum(static_cast<std::size_t>(grid.nz)), planeSum2(planeSum.size());
#pragma omp parallel
    {
        // Each thread reuses one scratch row to unpack rows in place, since a packed row cannot be
        // reordered without a copy.
        std::vector<float> tmp(static_cast<std::size_t>(nx));
#pragma omp for schedule(static)
        for (int z = 0; z < grid.nz; ++z) {
            double sz = 0, sz2 = 0;
            for (std::size_t y = 0; y < rowsPerPlane; ++y) {
                float* row = field.get() + (static_cast<std::size_t>(z) * rowsPerPlane + y) *
                                               static_cast<std::size_t>(nx);
                for (int x = 0; x < nx; ++x) {
                    const float v = (x & 1) ? row[m + x / 2] : row[x / 2];
                    tmp[static_cast<std::size_t>(x)] = v;
                    sz += v;
                    sz2 += static_cast<double>(v) * v;
                }
                std::copy(tmp.begin(), tmp.end(), row);
            }
            planeSum[static_cast<std::size_t>(z)] = sz;
            planeSum2[static_cast<std::size_t>(z)] = sz2;
        }
    }
    return ScaleToUnitDeviation(planeSum, planeSum2, field.get(), grid.Cells(), facts);
}

// Releases memory obtained from AllocLarge through FreeLarge, so LargeFloats pairs the two.
void FreeLargeFloats::operator()(float* p) const
{
    FreeLarge(p);
}
