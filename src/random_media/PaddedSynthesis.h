#pragma once
// Random fields on grids of any size: the synthesis runs on a power-of-two grid that holds the
// model plus a margin of at least one correlation distance per axis, so the periodic transform
// does not carry correlation from one side of the model to the other, and the model's cells are
// cropped from it.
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

namespace platform {
class Surface;
}

// The statistics of one kind of heterogeneity.
struct Heterogeneity {
    int type = 3;             // CorrelationTypeValue: Von Karman, exponential or Gaussian
    float ax = 5, ay = 5, az = 5; // correlation distances, in the unit of the steps
    float e = 0.1f;           // standard deviation as a fraction
    float h = 0.5f;           // Hurst number (Von Karman)
    float angle = 0;          // rotation between X and Z, degrees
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

// The FFT grid of a model: per axis the smallest power of two, at least 16, that holds the cells
// plus a margin of ceil(distance / step) cells, distance being the correlation distance along
// that axis (the larger of ax and az for X and Z when the axes are rotated).
std::array<int, 3> FftGridFor(const CellGrid& grid, const Heterogeneity& statistics);

// The model auto-correlation (with e = 1, so 1 at r = 0) as the synthesis samples it: exact
// below r = 1, a table with linear interpolation beyond, 0 where the function has decayed
// below 1e-12 (or r > 400 for Von Karman).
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
// floats, x fastest. Returns an empty string, "cancelled" when the user stopped it (out then
// undefined), or why it failed (statistics without a correlation function, no memory).
std::string SynthesisePaddedField(const CellGrid& grid, const Heterogeneity& statistics,
                                  const NoiseChoice& noise, float* out,
                                  platform::Surface& surface, SynthesisFacts* facts);

// The same synthesis on a periodic grid: the model is the FFT grid (powers of two from 16 per
// axis), nothing is cropped, and the field is returned in the FFT grid's own block, rows of nx
// floats, x fastest, so a 1024^3 model needs 1.5 floats per cell at its peak and 1 afterwards.
std::string SynthesisePeriodicField(const CellGrid& grid, const Heterogeneity& statistics,
                                    const NoiseChoice& noise, platform::Surface& surface,
                                    LargeFloats& field, SynthesisFacts* facts);
