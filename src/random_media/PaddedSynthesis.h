#pragma once
// Random fields on grids of any size: the synthesis runs on a power-of-two grid that holds the
// model plus a margin per axis, and the model's cells are cropped from it. The transform is
// periodic, so a cell on one face of the model is as far from the opposite face as the margin
// plus one cell: the margin is chosen from the correlation function itself so that the
// correlation across that wrap is below WrapCorrelationTarget (SynthesisPaddingFor).
//
//   n  uniform noise on the FFT grid (cell index in storage order z, y, x of the FFT grid)
//   c  the model auto-correlation sampled with its peak at cell 0 and periodic offsets
//   field = IDFT( DFT(n) sqrt|DFT(c)| ), cropped, scaled to unit standard deviation over the
//   model's cells (the mean is not removed, as in the periodic synthesis).
// Both inputs are real, so each transform is a complex transform of half the length along X
// (even samples as real parts, odd as imaginary) and the spectrum is taken apart and put back
// together around the shaping: about half the work and memory of a complex transform. The
// amplitude sqrt|DFT(c)| is even in k, so only kx = 0 .. NX/2 is kept. Peak memory is the FFT
// grid's floats once and a half, plus the cropped field.

#include "random_media/Noise.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Progress.h"

// The statistics of one kind of heterogeneity.
struct Heterogeneity {
    int type = 3;             // CorrelationTypeValue: Von Karman, exponential or Gaussian
    float ax = 5, ay = 5, az = 5; // correlation distances, in the unit of the steps
    float e = 0.1f;               // standard deviation as a fraction
    float h = 0.5f;               // Hurst number (Von Karman)
    float angle = 0;              // rotation between X and Z, degrees
    // Synthesis margin along X, Y, Z in the unit of the steps; below 0 chosen from the
    // correlation function (SynthesisPaddingFor).
    std::array<double, 3> margin = {-1, -1, -1};
    // True when the statistics perturb anything: a correlation function and e > 0.
    bool Present() const;
};

struct CellGrid {
    int nx = 0, ny = 0, nz = 0;
    float stepX = 1, stepY = 1, stepZ = 1;
    std::uint64_t Cells() const
    {
        return static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) *
               static_cast<std::uint64_t>(nz);
    }
};

// Which generator draws the noise.
enum class NoiseKind {
    Congruential, // uniform, the program's 32-bit generator (Noise.h), repeats after 2^32 cells
    Counter       // standard normal, Philox keyed by (seed, stream), counter the cell index
};
const char* NoiseKindName(NoiseKind kind); // "congruential" or "counter"

struct NoiseChoice {
    NoiseKind kind = NoiseKind::Congruential;
    std::uint32_t seed = FixedNoiseSeed;
    std::uint32_t stream = 0; // counter streams; the congruential generator adds it to the seed
};

// Cells a grid may have before the congruential generator would repeat its noise.
inline constexpr std::uint64_t CongruentialPeriod = std::uint64_t{1} << 32;

// Fills rows of nx noise cells from cell firstCell of the FFT grid (storage order z, y, x);
// row r starts at out + r * rowStride floats. The same cells whoever computes them.
void FillNoiseRows(const NoiseChoice& noise, std::uint64_t firstCell, int nx, std::size_t rows,
                   float* out, std::size_t rowStride);

// The correlation a synthesis leaves across the wrap of its periodic grid, at most.
inline constexpr double WrapCorrelationTarget = 0.01;

// The model auto-correlation with e = 1 at the normalised distance r, evaluated exactly.
double UnitCorrelation(const Heterogeneity& statistics, double r);

// The normalised distance beyond which the correlation stays below target (bisection on the
// function; the functions decrease monotonically). 0 without a correlation function.
double DecorrelationDistance(const Heterogeneity& statistics, double target);

// The reach of the correlation along axis 0 (X), 1 (Y), 2 (Z), in the unit of the steps: the
// distance d along the axis whose nearest point of the correlation ellipsoid's r = 1 surface
// (any offset along the other axes) lies at r = d / reach. ax, ay, az when not rotated; with an
// angle t between X and Z, sqrt(ax^2 cos^2 t + az^2 sin^2 t) along X and its counterpart along Z.
double CorrelationReach(const Heterogeneity& statistics, int axis);

// How a model is padded for its synthesis, per axis X, Y, Z.
struct SynthesisPadding {
    std::array<int, 3> fft{};     // the FFT grid
    std::array<int, 3> margin{};  // cells of the FFT grid beyond the model (fft - cells)
    std::array<double, 3> wrap{}; // correlation between opposite faces of the model, across
                                  // the wrap (fft - cells + 1 cells apart)
    std::array<bool, 3> chosen{}; // true when the margin was chosen from the function
    // Bytes the synthesis holds at its peak: the FFT grid's floats once and a half.
    std::uint64_t Bytes() const;
};

// Per axis: the margin asked for (statistics.margin, in the unit of the steps, rounded up to
// cells), or else the cells that carry the correlation below WrapCorrelationTarget across the
// wrap (DecorrelationDistance times CorrelationReach); the FFT grid is the smallest power of two,
// at least 16, that holds the cells plus that margin; wrap is what the grid then leaves.
SynthesisPadding SynthesisPaddingFor(const CellGrid& grid, const Heterogeneity& statistics);

// The FFT grid of SynthesisPaddingFor.
std::array<int, 3> FftGridFor(const CellGrid& grid, const Heterogeneity& statistics);

// "margin 93, 3, 3 cells (2325, 75, 75) from the correlation function, correlation across the
// wrap 0.0091, 0.0023, 0.0023, synthesis memory 25.2 MB": margins, wrap and memory for reports
// and dry runs, the margins in cells and in the unit of the steps.
std::string DescribePadding(const SynthesisPadding& padding, const CellGrid& grid);

// The model auto-correlation (with e = 1, so 1 at r = 0) as the synthesis samples it: exact
// below r = 1, a table with linear interpolation beyond, 0 where the function has decayed
// below 1e-12.
class CorrelationSampler {
public:
    explicit CorrelationSampler(const Heterogeneity& statistics);
    double operator()(double r) const;

private:
    Heterogeneity s;
    double rMax = 0, spacing = 1;
    std::vector<double> table;
};

// Samples the correlation on planes z0 .. z0 + planes - 1 of the FFT grid fft (steps of grid):
// cell (x, y, z) at the periodic offset (x or x - NX, ...) times the step, the peak at cell 0.
// Row (p, y) starts at out + (p * NY + y) * rowStride.
void SamplePeriodicCorrelation(const CorrelationSampler& sampler, const Heterogeneity& statistics,
                               const CellGrid& grid, const std::array<int, 3>& fft, int z0,
                               int planes, float* out, std::size_t rowStride);

// A block of floats from AllocLarge (huge pages, populated on a helper thread).
struct FreeLargeFloats {
    void operator()(float* p) const;
};
using LargeFloats = std::unique_ptr<float[], FreeLargeFloats>;

// What a synthesis did, for the reports.
struct SynthesisFacts {
    std::array<int, 3> fft{};    // the FFT grid
    double rawDeviation = 0;     // standard deviation of the cropped field before scaling
    double mean = 0;             // mean of the scaled field
};

// Synthesises a unit random field with the statistics into out: grid.nz * grid.ny * grid.nx
// floats, x fastest. Returns an empty string or why it failed (statistics without a correlation
// function, no memory, or stopped: progress asked it to, out is then undefined). The transforms
// announce their passes as stages of progress; Cancel is polled between the stages.
std::string SynthesisePaddedField(const CellGrid& grid, const Heterogeneity& statistics,
                                  const NoiseChoice& noise, float* out,
                                  platform::Progress& progress, SynthesisFacts* facts);

// The same synthesis on a periodic grid: the model is the FFT grid (powers of two from 16 per
// axis), nothing is cropped, and the field is returned in the FFT grid's own block, rows of nx
// floats, x fastest, so a 1024^3 model needs 1.5 floats per cell at its peak and 1 afterwards.
std::string SynthesisePeriodicField(const CellGrid& grid, const Heterogeneity& statistics,
                                    const NoiseChoice& noise, platform::Progress& progress,
                                    LargeFloats& field, SynthesisFacts* facts);
