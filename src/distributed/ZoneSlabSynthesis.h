#pragma once
// One zone's unit random field on its padded FFT grid (PaddedSynthesis.h), the grid's Z planes
// split over the ranks of a communicator: the field SynthesisePaddedField makes, whatever the
// number of ranks, and bit for bit the same field for every number of ranks.
//
// Layout of a rank's arrays (FFT grid NX x NY x NZ, H = NX / 2 + 1):
//   real     planes z0 .. z0 + planes - 1, each NY rows of 2H floats (x fastest, padded);
//   spectrum Y planes y0 .. y0 + yPlanes - 1, each NZ x H complex values (kx fastest).
// The 3D transform is composed of pieces whose arithmetic does not depend on the split: a 2D
// real transform of each Z plane, FFTW-MPI's transpose of the NZ x NY matrix of rows (data
// movement only), and 1D transforms along Z of each Y plane, each piece one FFTW plan made for
// one plane. FFTW's own distributed 3D plan would choose its loops by the slab sizes and round
// differently on each rank count.

#include "random_media/PaddedSynthesis.h"

#include <mpi.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

// The FFT grid of a zone as FFTW-MPI splits it over comm's ranks (default blocks).
struct ZoneSlab {
    std::array<int, 3> fft{}; // NX, NY, NZ
    std::ptrdiff_t allocFloats = 0;
    std::ptrdiff_t planes = 0, z0 = 0;  // Z planes of the real layout
    std::ptrdiff_t yPlanes = 0, y0 = 0; // Y planes of the spectrum
    std::size_t RowStride() const { return 2 * static_cast<std::size_t>(fft[0] / 2 + 1); }
    std::size_t PlaneFloats() const { return static_cast<std::size_t>(fft[1]) * RowStride(); }
};
ZoneSlab PlanZoneSlab(const std::array<int, 3>& fft, MPI_Comm comm);

// Ranks a zone's transforms use: the first min(ranks, NY, NZ) of the run, so every rank of the
// zone can hold planes of both layouts however many ranks the run has.
int ZoneRanks(const std::array<int, 3>& fft, int ranks);

struct FftwFree {
    void operator()(float* p) const;
};
using FftwFloats = std::unique_ptr<float[], FftwFree>;

// The cropped unit field a rank holds after a zone's synthesis: planes z0 .. z0 + planes - 1 of
// the zone's cell grid, nx * ny floats each, x fastest.
struct ZoneField {
    int z0 = 0, planes = 0;
    FftwFloats cells;
    SynthesisFacts facts;
};

// Synthesises the unit field of statistics on grid (the zone's planes of the model) with noise,
// on the ranks of comm. noiseDump, when not empty, receives the FFT grid's noise (float32, z, y,
// x, no header). Returns an empty string on every rank, or on every rank why it failed (the text
// complete on comm's rank 0).
std::string SynthesiseZoneSlab(const CellGrid& grid, const Heterogeneity& statistics,
                               const NoiseChoice& noise, MPI_Comm comm,
                               const std::string& noiseDump, ZoneField& field);
