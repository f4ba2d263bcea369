// Uniform noise: cell = draw * (1/32768) - 0.5 in single precision, draw in 0..32767 from
//   s <- s * 214013 + 2531011 (mod 2^32),   draw = (s >> 16) & 0x7FFF.
//
// Jumping ahead: k steps of s <- a s + c compose to s <- A_k s + C_k with
//   A_1 = a, C_1 = c;   A_2k = A_k^2, C_2k = (A_k + 1) C_k;   A_(j+k) = A_j A_k, C_(j+k) = A_k C_j
//   + C_k
// (all modulo 2^32), so k steps cost one squaring per bit of k (F. Brown, "Random number
// generation with arbitrary strides", Trans. Am. Nucl. Soc. 71, 1994).

#include "random_media/Noise.h"

#include <cmath>
#include <ctime>

namespace {

float NoiseValue(int draw)
{
    return static_cast<float>(draw) * (1.0f / 32768.0f) - 0.5f;
}

} // namespace

void CRandomGenerator::Discard(std::uint64_t draws)
{
    std::uint32_t stepMul = 214013u, stepAdd = 2531011u; // A and C of 2^bit steps
    std::uint32_t mul = 1u, add = 0u;                    // A and C of the steps taken so far
    for (; draws != 0; draws >>= 1) {
        if (draws & 1u) {
            mul = mul * stepMul;
            add = add * stepMul + stepAdd;
        }
        stepAdd = (stepMul + 1u) * stepAdd;
        stepMul = stepMul * stepMul;
    }
    state = mul * state + add;
}

std::uint32_t UniformNoiseSeed(int bRandomNoise)
{
    // the clock's seconds, truncated to the 32 bits of the state
    return bRandomNoise == 1 ? static_cast<std::uint32_t>(std::time(nullptr)) : FixedNoiseSeed;
}

void FillUniformNoise(int nx, int ny, int nz, float*** tensor, int bRandomNoise, std::uint32_t seed)
{
    const std::uint32_t start = bRandomNoise == 1 ? UniformNoiseSeed(1) : seed;
    const std::uint64_t planeCells =
        nx > 0 && ny > 0 ? static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) : 0;
    // one draw per cell in storage order: the sequence fixes the field. Each plane starts where
    // the draws of the planes before it end, so the planes can be filled on several threads.
#pragma omp parallel for schedule(static)
    for (int z = 0; z < nz; ++z) {
        CRandomGenerator generator(start);
        generator.Discard(planeCells * static_cast<std::uint64_t>(z));
        for (int y = 0; y < ny; ++y) {
            float* row = tensor[z][y];
            for (int x = 0; x < nx; ++x)
                row[x] = NoiseValue(generator.Next());
        }
    }
}

void FillUniformNoiseRows(std::uint32_t seed, std::uint64_t firstCell, int nx, std::size_t rows,
                          float* out, std::size_t rowStride)
{
    CRandomGenerator generator(seed);
    generator.Discard(firstCell);
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = out + r * rowStride;
        for (int x = 0; x < nx; ++x)
            row[x] = NoiseValue(generator.Next());
    }
}

void Philox4x32(const std::uint32_t (&c)[4], const std::uint32_t (&k)[2], std::uint32_t (&out)[4])
{
    std::uint32_t x0 = c[0], x1 = c[1], x2 = c[2], x3 = c[3];
    std::uint32_t k0 = k[0], k1 = k[1];
    for (int round = 0; round < 10; ++round) {
        const std::uint64_t p0 = std::uint64_t{0xD2511F53u} * x0;
        const std::uint64_t p1 = std::uint64_t{0xCD9E8D57u} * x2;
        const std::uint32_t n0 = static_cast<std::uint32_t>(p1 >> 32) ^ x1 ^ k0;
        const std::uint32_t n2 = static_cast<std::uint32_t>(p0 >> 32) ^ x3 ^ k1;
        x1 = static_cast<std::uint32_t>(p1);
        x3 = static_cast<std::uint32_t>(p0);
        x0 = n0;
        x2 = n2;
        k0 += 0x9E3779B9u;
        k1 += 0xBB67AE85u;
    }
    out[0] = x0, out[1] = x1, out[2] = x2, out[3] = x3;
}

namespace {

// The second key word tells Kalder's noise from other uses of the same seed.
constexpr std::uint32_t kCounterKey = 0x4B414C44u;

void CounterBlock(const CounterNoise& noise, std::uint64_t q, std::uint32_t (&out)[4])
{
    const std::uint32_t c[4] = {static_cast<std::uint32_t>(q), static_cast<std::uint32_t>(q >> 32),
                                noise.stream, 0u};
    const std::uint32_t k[2] = {noise.seed, kCounterKey};
    Philox4x32(c, k, out);
}

} // namespace

void GaussianPair(std::uint32_t first, std::uint32_t second, float& a, float& b)
{
    // u1 in (0, 1) keeps the logarithm finite; |value| stays below sqrt(2 ln 2^33) = 6.8
    const double u1 = (static_cast<double>(first) + 0.5) * 0x1p-32;
    const double phase = static_cast<double>(second) * 0x1p-32 * (2.0 * 3.14159265358979323846);
    const double radius = std::sqrt(-2.0 * std::log(u1));
    a = static_cast<float>(radius * std::cos(phase));
    b = static_cast<float>(radius * std::sin(phase));
}

namespace {

// The four standard normal values of a block: words 0, 1 give cells 4q, 4q + 1, words 2, 3 give
// cells 4q + 2, 4q + 3.
void GaussianBlock(const CounterNoise& noise, std::uint64_t q, float (&values)[4])
{
    std::uint32_t words[4];
    CounterBlock(noise, q, words);
    GaussianPair(words[0], words[1], values[0], values[1]);
    GaussianPair(words[2], words[3], values[2], values[3]);
}

} // namespace

float CounterNoiseValue(const CounterNoise& noise, std::uint64_t cell)
{
    float values[4];
    GaussianBlock(noise, cell / 4, values);
    return values[cell % 4];
}

void FillCounterNoiseRows(const CounterNoise& noise, std::uint64_t firstCell, int nx,
                          std::size_t rows, float* out, std::size_t rowStride)
{
    float values[4];
    std::uint64_t block = ~std::uint64_t{0};
    std::uint64_t cell = firstCell;
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = out + r * rowStride;
        for (int x = 0; x < nx; ++x, ++cell) {
            if (cell / 4 != block) {
                block = cell / 4;
                GaussianBlock(noise, block, values);
            }
            row[x] = values[cell % 4];
        }
    }
}
