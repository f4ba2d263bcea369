#pragma once
// White noise: uniform from the program's own linear congruential generator, so that a seed gives
// the same noise on every machine and with every library, and standard normal counter noise.

#include <cstddef>
#include <cstdint>

// 32-bit linear congruential generator: s = s * 214013 + 2531011 (mod 2^32); each draw yields
// bits 16..30 of the new state, a number from 0 to 32767.
class CRandomGenerator {
public:
    explicit CRandomGenerator(std::uint32_t seed = 1) : state(seed) {}
    void Seed(std::uint32_t seed) { state = seed; }
    int Next()
    {
        state = state * 214013u + 2531011u; // unsigned: wraps modulo 2^32
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
    // Advances the state as draws calls of Next() would, in O(log draws) steps, so a process
    // can start at its own part of the sequence.
    void Discard(std::uint64_t draws);
    std::uint32_t State() const { return state; }

private:
    std::uint32_t state;
};

// Seed used when the noise is not seeded from the clock.
inline constexpr std::uint32_t FixedNoiseSeed = 10;

// The seed FillUniformNoise uses: the calendar time in whole seconds (truncated to 32 bits) for
// bRandomNoise = 1, FixedNoiseSeed otherwise.
std::uint32_t UniformNoiseSeed(int bRandomNoise);

// Fills nx x ny x nz cells of tensor [z][y][x] with draw / 32768 - 0.5 (single precision), one
// draw per cell with z outermost and x innermost, so values lie in [-0.5, 0.5 - 1/32768].
// bRandomNoise = 1 seeds the generator with the calendar time in whole seconds, anything else
// with seed (10 unless the command line chose another), so every such run gives the same noise.
void FillUniformNoise(int nx, int ny, int nz, float*** tensor, int bRandomNoise,
                      std::uint32_t seed = FixedNoiseSeed);

// The same noise for a part of the grid: rows of nx cells that continue the sequence seeded
// with seed from cell firstCell (0 is cell [0][0][0], counted in storage order z, y, x). Row r
// starts at out + r * rowStride (floats), so padded rows can be filled in place. Cells of
// FillUniformNoise and of this function agree bit for bit.
void FillUniformNoiseRows(std::uint32_t seed, std::uint64_t firstCell, int nx, std::size_t rows,
                          float* out, std::size_t rowStride);

// Noise that is a function of the cell alone: Philox4x32-10 (Salmon et al., "Parallel random
// numbers: as easy as 1, 2, 3", SC 2011) keyed by the seed, its counter the cell index and a
// stream number. Any cell is computed on its own, so a model is the same for every split into
// ranks and threads, it never repeats (2^64 cells per stream), and two seeds or two streams are
// independent. The linear congruential generator above repeats after 2^32 cells.
//
// The values are standard normal, so a field shaped from them is Gaussian however few cells its
// correlation spans (uniform noise keeps flat tails there). One Philox block gives the cells
// 4q .. 4q + 3 of counter (q, stream): words 0 and 1 make cells 4q and 4q + 1, words 2 and 3
// cells 4q + 2 and 4q + 3, each pair by the Box-Muller transform (GaussianPair).
struct CounterNoise {
    std::uint32_t seed = FixedNoiseSeed;
    std::uint32_t stream = 0; // the depth zone, so zones draw independent noise
};

// The four words of Philox4x32-10 for counter c and key k.
void Philox4x32(const std::uint32_t (&c)[4], const std::uint32_t (&k)[2], std::uint32_t (&out)[4]);

// Box-Muller (Box and Muller, Ann. Math. Statist. 29, 1958): two 32-bit words u1', u2' give
//   r = sqrt(-2 ln u1), a = r cos(2 pi u2), b = r sin(2 pi u2),
// u1 = (u1' + 1/2) / 2^32 in (0, 1), u2 = u2' / 2^32; computed in double, stored as float.
void GaussianPair(std::uint32_t first, std::uint32_t second, float& a, float& b);

// The noise value of one cell, standard normal.
float CounterNoiseValue(const CounterNoise& noise, std::uint64_t cell);

// Rows of nx cells of counter noise from cell firstCell (storage order z, y, x); row r starts at
// out + r * rowStride floats. Runs on the calling thread.
void FillCounterNoiseRows(const CounterNoise& noise, std::uint64_t firstCell, int nx,
                          std::size_t rows, float* out, std::size_t rowStride);
