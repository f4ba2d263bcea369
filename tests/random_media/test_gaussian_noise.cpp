// Counter noise is standard normal, so the shaped field is Gaussian at any correlation length.

#include "platform/RecordingSurface.h"
#include "random_media/Correlation.h"
#include "random_media/PaddedSynthesis.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Moments {
    double excessKurtosis = 0;
    double beyondThree = 0; // fraction of cells more than 3 standard deviations from the mean
};

Moments MomentsOf(const std::vector<float>& v)
{
    double mean = 0;
    for (float x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    double m2 = 0, m4 = 0;
    for (float x : v) {
        const double d = x - mean;
        m2 += d * d, m4 += d * d * d * d;
    }
    m2 /= static_cast<double>(v.size()), m4 /= static_cast<double>(v.size());
    Moments m;
    m.excessKurtosis = m4 / (m2 * m2) - 3.0;
    const double sigma = std::sqrt(m2);
    long long beyond = 0;
    for (float x : v)
        beyond += std::abs(x - mean) > 3 * sigma;
    m.beyondThree = static_cast<double>(beyond) / static_cast<double>(v.size());
    return m;
}

} // namespace

// At 2 cells per correlation length the excess kurtosis of xi is 0 within 0.1 and the share of
// cells beyond 3 sigma is the normal distribution's, over the three correlation functions and
// the small Hurst numbers where uniform noise gave -1.04 and no cell beyond 3 sigma.
TEST(CounterNoise, ShapedFieldIsGaussianAtTwoCellsPerCorrelationLength)
{
    testing_support::HeadlessServices services;
    const CellGrid grid{120, 100, 60, 50.0f, 50.0f, 50.0f};
    const double normalTail = std::erfc(3.0 / std::sqrt(2.0)); // 0.0027
    struct Case {
        int type;
        float h;
    };
    for (const Case c : {Case{CorrelationVonKarman, 0.1f}, Case{CorrelationVonKarman, 0.3f},
                         Case{CorrelationExponential, 0.5f}, Case{CorrelationGaussian, 0.5f}}) {
        Heterogeneity s;
        s.type = c.type, s.h = c.h, s.e = 0.05f;
        s.ax = s.ay = s.az = 100; // 2 cells
        double kurtosis = 0, tail = 0;
        const int seeds = 2;
        for (int seed = 1; seed <= seeds; ++seed) {
            std::vector<float> xi(grid.Cells());
            const NoiseChoice noise{NoiseKind::Counter, static_cast<std::uint32_t>(seed), 0};
            ASSERT_EQ(
                SynthesisePaddedField(grid, s, noise, xi.data(), platform::Unwatched(), nullptr),
                "");
            const Moments m = MomentsOf(xi);
            kurtosis += m.excessKurtosis / seeds, tail += m.beyondThree / seeds;
        }
        EXPECT_NEAR(kurtosis, 0.0, 0.1) << "type " << c.type << ", h " << c.h;
        EXPECT_NEAR(tail, normalTail, 0.25 * normalTail) << "type " << c.type << ", h " << c.h;
    }
}

// Box-Muller pairs over the whole range of the words: finite, bounded, and their moments.
TEST(CounterNoise, GaussianPairIsStandardNormal)
{
    float a = 0, b = 0;
    GaussianPair(0, 0, a, b); // the smallest u1
    EXPECT_NEAR(a, std::sqrt(-2.0 * std::log(0x1p-33)), 1e-5);
    EXPECT_EQ(b, 0.0f);
    GaussianPair(0xFFFFFFFFu, 0xFFFFFFFFu, a, b);
    EXPECT_LT(std::abs(a), 1e-4f);
    const CounterNoise noise{5, 0};
    std::vector<float> v(1 << 20);
    FillCounterNoiseRows(noise, 0, 1 << 10, 1 << 10, v.data(), 1 << 10);
    const Moments m = MomentsOf(v);
    EXPECT_NEAR(m.excessKurtosis, 0.0, 0.03);
    EXPECT_NEAR(m.beyondThree, std::erfc(3.0 / std::sqrt(2.0)), 3e-4);
}
