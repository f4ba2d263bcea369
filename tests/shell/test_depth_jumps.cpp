// A depth written twice is a discontinuity; a grid node on it takes the value below, the layer
// that starts there, whether the depths come from a tomography file resampled onto a regular
// axis or from a 1D depth table: the jump is drawn at its own depth.

#include "exchange/AxisResample.h"
#include "random_media/Background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An ak135-like upper mantle, depth in km and Vs in km/s: jumps at 20, 35, 410 and 660 km, and
// one written as two depths a hair apart (210 and 210.0001).
const std::vector<double> Depth = {0,   20,       20,  35,  35,  77.5, 120, 165,
                                   210, 210.0001, 260, 310, 360, 410,  410, 460,
                                   510, 560,      610, 660, 660, 710,  760, 800};
const std::vector<float> Vs = {3.46f, 3.46f, 3.85f, 3.85f, 4.48f, 4.49f, 4.50f, 4.51f,
                               4.52f, 4.60f, 4.61f, 4.70f, 4.78f, 4.87f, 5.07f, 5.18f,
                               5.28f, 5.38f, 5.47f, 5.57f, 5.96f, 6.09f, 6.21f, 6.24f};

} // namespace

TEST(DepthJumps, ANodeOnARepeatedDepthTakesTheValueBelowInTheResamplerAndTheTables)
{
    DepthTable table;
    table.depth = Depth;
    table.vp = table.density = table.qp = table.qs = table.vs = Vs;
    const auto background = LayeredBackground(table, "ak135");
    for (double step : {20.0, 10.0, 5.0}) {
        SCOPED_TRACE(step);
        const RegularAxis axis = ResampleAxis(Depth, step, 100000);
        ASSERT_EQ(axis.Count, static_cast<std::int64_t>(800 / step) + 1);
        std::vector<double> coordinates;
        for (std::int64_t j = 0; j < axis.Count; ++j)
            coordinates.push_back(axis.Start + static_cast<double>(j) * step);
        const AxisWeights w = InterpolationWeights(Depth, coordinates, 1e-4 * step);
        std::vector<float> resampled(coordinates.size());
        const std::int64_t n[3] = {1, 1, static_cast<std::int64_t>(Depth.size())};
        ResampleBlock(Vs.data(), n, 2, w, resampled.data());

        ModelPlacement g;
        g.nx = 1, g.ny = 1, g.nz = static_cast<int>(axis.Count), g.stepZ = step;
        for (std::size_t j = 0; j < coordinates.size(); ++j) {
            float c[5] = {};
            background->Row(g, 0, static_cast<int>(j), {&c[0], &c[1], &c[2], &c[3], &c[4]});
            const double d = coordinates[j];
            // Both are linear between the depths around the node, on a node its value as it is.
            EXPECT_NEAR(resampled[j], c[1], 1e-6) << d;
            if (d == 20 || d == 660 || d == 410 || d == 35 || d == 210) {
                // The value below the jump: 3.85, 5.96, 5.07, 4.48, 4.60.
                const double below = d == 20    ? 3.85
                                     : d == 660 ? 5.96
                                     : d == 410 ? 5.07
                                     : d == 35  ? 4.48
                                                : 4.60;
                EXPECT_FLOAT_EQ(resampled[j], static_cast<float>(below)) << d;
                EXPECT_FLOAT_EQ(c[1], static_cast<float>(below)) << d;
            }
        }
        // The 660 km jump lies between the cell drawn from 660 km down and the one above it:
        // every cell above 660 km is slower than 5.57 km/s and the cell at 660 km is 5.96.
        const auto at660 = static_cast<std::size_t>(std::lround(660 / step));
        EXPECT_LE(resampled[at660 - 1], 5.57f);
        EXPECT_EQ(resampled[at660], 5.96f);
        EXPECT_GT(resampled[at660 + 1], 5.96f);
    }
}
