// The rules the NetCDF reader and writer stand on, worked by hand: which way a CF coordinate
// points, how an irregular axis becomes a regular one, and the decimal coordinates written.
#include "exchange/AxisResample.h"
#include "exchange/CfAxes.h"
#include "exchange/ExchangeVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(CfAxes, ClassifyAxis_PointsEachHintNorthEastOrDown)
{
    struct Case {
        CoordinateHints hints; // Name, StandardName, LongName, Units, Axis, Positive, OldKalder
        AxisRole role;
        bool flip;
        const char* title;
        const char* unit;
    };
    const Case cases[] = {
        {{"lat", "latitude", "", "degrees_north", "", "", false},
         AxisRole::North,
         false,
         "Latitude",
         "degrees_north"},
        {{"y", "", "", "degreesN", "", "", false},
         AxisRole::North,
         false,
         "Latitude",
         "degrees_north"},
        {{"lon", "", "grid longitude", "degree_E", "", "", false},
         AxisRole::East,
         false,
         "grid longitude",
         "degrees_east"},
        {{"northing", "projection_y_coordinate", "", "km", "", "", false},
         AxisRole::North,
         false,
         "Northing",
         "km"},
        {{"x", "", "", "m", "X", "", false}, AxisRole::East, false, "Easting", "m"},
        {{"depth", "depth", "", "km", "Z", "down", false}, AxisRole::Down, false, "Depth", "km"},
        {{"elevation", "", "elevation", "km", "Z", "up", false}, AxisRole::Up, true, "Depth", "km"},
        {{"alt", "altitude", "", "m", "", "", false}, AxisRole::Up, true, "Depth", "m"},
        {{"z", "", "", "m", "", "down", false}, AxisRole::Down, false, "Depth", "m"},
        // Phase velocity on Z, pointing up: up, but not a length to turn into depth.
        {{"z", "", "Phase velocity", "m/sec", "Z", "up", false},
         AxisRole::Up,
         false,
         "Phase velocity",
         "m/sec"},
        // Names alone, as xarray writes coordinates without attributes.
        {{"latitude", "", "", "", "", "", false},
         AxisRole::North,
         false,
         "Latitude",
         "degrees_north"},
        {{"depth", "", "", "", "", "", false}, AxisRole::Down, false, "Depth", ""},
        {{"lat", "", "", "m", "", "", false}, AxisRole::None, false, "lat", "m"},
        // Files Kalder wrote before: its x and y are its own axes, not CF's.
        {{"x", "", "Easting", "m", "X", "", true}, AxisRole::None, false, "Easting", "m"},
        {{"time", "time", "", "days since 2000-01-01", "T", "", false},
         AxisRole::None,
         false,
         "time",
         "days since 2000-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hints.Name + " " + c.hints.Units);
        const AxisClass got = ClassifyAxis(c.hints);
        EXPECT_EQ(got.Role, c.role);
        EXPECT_EQ(got.Flip, c.flip);
        EXPECT_EQ(got.Title, c.title);
        EXPECT_EQ(got.Unit, c.unit);
    }
}

TEST(AxisResample, IrregularNodesWithARepeatAndNaN_GiveTheHandWorkedAxisAndValues)
{
    // Depths 25, 40, 60, 60 (a jump), 100 km; the smallest spacing 15 spans 75 km in 5 steps.
    const std::vector<double> nodes = {25, 40, 60, 60, 100};
    EXPECT_DOUBLE_EQ(SmallestSpacing(nodes), 15);
    EXPECT_DOUBLE_EQ(LargestSpacing(nodes), 40);
    EXPECT_DOUBLE_EQ(DefaultResampleStep(nodes), 15);
    EXPECT_DOUBLE_EQ(DefaultResampleStep({0, 10, 24}), 8); // 10 does not divide 24: 3 steps of 8
    const RegularAxis axis = ResampleAxis(nodes, 15, 1000);
    EXPECT_EQ(axis.Count, 6);                          // 25, 40, 55, 70, 85, 100
    EXPECT_EQ(ResampleAxis(nodes, 10, 1000).Count, 8); // ends at 95, within the last node
    EXPECT_EQ(ResampleAxis(nodes, 1e-9, 1000).Count, 0);
    // The default step kept as a float still reaches the last node: 24.4 to 2891 km in 184 steps.
    const std::vector<double> deep = {24.4, 40, 2891};
    const float kept = static_cast<float>(DefaultResampleStep(deep));
    EXPECT_EQ(ResampleAxis(deep, DecimalValue(kept), 1000).Count, 185);

    std::vector<double> coordinates;
    for (int j = 0; j < axis.Count; ++j)
        coordinates.push_back(25 + 15 * j);
    const AxisWeights w = InterpolationWeights(nodes, coordinates, 1e-4 * 15);
    // Column 0: plain values; column 1: NaN just above the jump.
    // along Z: nodes 25, 40, 60 (above), 60 (below), 100
    const float in[5][1][2] = {{{1, 1}}, {{2, 2}}, {{4, NaN}}, {{10, 10}}, {{20, 20}}};
    float out[6][1][2] = {};
    const std::int64_t n[3] = {2, 1, 5};
    ResampleBlock(&in[0][0][0], n, 2, w, &out[0][0][0]);
    const float expected[6][2] = {
        {1, 1},                     // 25: the node
        {2, 2},                     // 40: the node
        {3.5f, NaN},                // 55: 40..60 above the jump, weight 0.75 of the value above it
        {12.5f, 12.5f},             // 70: 60 below the jump..100, weight 0.25
        {16.25f, 16.25f}, {20, 20}, // 100: the node
    };
    for (int j = 0; j < 6; ++j)
        for (int x = 0; x < 2; ++x) {
            SCOPED_TRACE(j * 10 + x);
            if (std::isnan(expected[j][x]))
                EXPECT_TRUE(std::isnan(out[j][0][x]));
            else
                EXPECT_FLOAT_EQ(out[j][0][x], expected[j][x]);
        }
    // A new node on the repeated depth takes the value below the jump, the layer it starts.
    const AxisWeights on = InterpolationWeights(nodes, {60}, 1e-3);
    EXPECT_EQ(on.Lower[0], 3);
    EXPECT_EQ(on.Upper[0], 3);
    EXPECT_EQ(on.Weight[0], 0);
}

TEST(AxisResample, SeamColumn_DroppedOnlyWhenItsValuesRepeatTheFirst)
{
    // [z][y][x] with NX 2, NY 3, NZ 2; y = 2 repeats y = 0, NaN included.
    float block[2][3][2] = {{{1, NaN}, {2, 3}, {1, NaN}}, {{4, 5}, {6, 7}, {4, 5}}};
    std::int64_t n[3] = {2, 3, 2};
    EXPECT_TRUE(SameEndPlanesAlongY(&block[0][0][0], n));
    DropLastPlaneAlongY(&block[0][0][0], n);
    EXPECT_EQ(n[1], 2);
    const float* flat = &block[0][0][0];
    const float kept[8] = {1, NaN, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(flat[i] == kept[i] || (std::isnan(flat[i]) && std::isnan(kept[i]))) << i;
    float differs[1][2][1] = {{{1}, {1.5f}}};
    const std::int64_t m[3] = {1, 2, 1};
    EXPECT_FALSE(SameEndPlanesAlongY(&differs[0][0][0], m));
}

TEST(ExchangeVolume, DecimalCoordinate_IsTheDecimalSumOfTheFloatsShortestTexts)
{
    struct Case {
        float start, step;
        int i;
        double expected;
    };
    const Case cases[] = {
        {-117.1f, 0.1f, 0, -117.1},
        {-117.1f, 0.1f, 3, -116.8},
        {-117.1f, 0.1f, 1000, -17.1},
        {1000.0f, 12.5f, 3, 1037.5},
        {0.1f, 0.3f, 7, 2.2},
        {25.0f, 14.927083f, 192, 2890.999936},
        {1e-10f, 1e-10f, 2,
         1e-10 + 2 * 1e-10}, // an exponent: no rounding  {-90.0f, 0.25f, 720, 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.i));
        EXPECT_EQ(DecimalCoordinate(c.start, c.step, c.i), c.expected);
    }
    EXPECT_EQ(DecimalValue(0.1f), 0.1);
    EXPECT_EQ(static_cast<float>(DecimalValue(-117.1f)), -117.1f);
}
