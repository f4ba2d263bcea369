#include "platform/RecordingSurface.h"
#include "render/ColorPalette.h"
#include "render/ColorScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::OpKind;
using platform::RecordingSurface;

TEST(ColorScale, BandsAndLabelsFollowTheBottomEdge)
{
    CPlotSettings s;
    SetAutoContours(s, 0.0f, 240.0f); // interval 10
    s.OriginY = -200;
    {
        RecordingSurface r;
        DrawColorScale(s, r, 1000, 1200, 1);
        const auto bands = r.OpsOf(OpKind::Rectangle);
        // One band per interval, band k in interval k's colour, the top one ending at OriginY.
        ASSERT_EQ(bands.size(), 24u);
        EXPECT_EQ(bands.front().args, (std::vector<int>{1070, -1400, 1110, -1350}));
        EXPECT_EQ(bands.back().args, (std::vector<int>{1070, -250, 1110, -200}));
        EXPECT_EQ(bands[0].brush.color, LevelColor(0, 1));
        EXPECT_EQ(bands[1].brush.color, LevelColor(1, 1));
        EXPECT_EQ(bands[12].brush.color, LevelColor(18, 1));
        EXPECT_EQ(bands[23].brush.color, LevelColor(34, 1));
        const auto labels = r.OpsOf(OpKind::Text);
        ASSERT_EQ(labels.size(), 25u); // e = 50: every edge labelled
        EXPECT_EQ(labels[0].text, "0.000");
        EXPECT_EQ(labels[0].args, (std::vector<int>{1120, -1400 + 17})); // centred on the edge
        EXPECT_EQ(labels[24].text, "240.000");
        // The brush is restored after every band.
        EXPECT_EQ(r.brush, platform::Brush{});
    }
    {
        RecordingSurface r;
        DrawColorScale(s, r, 1000, 500, 0);
        EXPECT_EQ(r.OpsOf(OpKind::Rectangle).size(), 24u);
        const auto labels = r.OpsOf(OpKind::Text);
        ASSERT_EQ(labels.size(), 7u); // e = 20: i = 0, 4, ..., 24
        EXPECT_EQ(labels[1].text, "40.000");
        // i = 0: the bottom edge y0 = -700, the label's middle on it.
        EXPECT_EQ(labels[0].args, (std::vector<int>{1120, -700 + 17}));
        EXPECT_EQ(r.OpsOf(OpKind::Rectangle)[0].brush.color, LevelColor(0, 0));
    }
    {
        // ay = 600: e = 25, every second band labelled.
        RecordingSurface r;
        DrawColorScale(s, r, 0, 600, 1);
        EXPECT_EQ(r.OpsOf(OpKind::Text).size(), 13u);
    }
}

// Ranges symmetric about zero (the perturbation view's) put an edge a rounding step off zero:
// its label reads "0.000" whatever the side, and every label is its edge's value.
TEST(ColorScale, AnEdgeAtZeroReadsZeroOnSymmetricRanges)
{
    for (int k = 6; k <= 400; ++k) { // half from 0.108, where only one edge rounds to zero
        const float half = 0.003f * static_cast<float>(k) * static_cast<float>(k);
        CPlotSettings s;
        SetAutoContours(s, -half, half);
        RecordingSurface r;
        DrawColorScale(s, r, 1000, 1200, 1);
        int zeros = 0;
        for (const auto& label : r.OpsOf(OpKind::Text)) {
            EXPECT_NE(label.text, "-0.000") << half;
            zeros += label.text == "0.000";
        }
        EXPECT_EQ(zeros, 1) << half;
    }
}

TEST(ColorScale, LeftOutWithoutFiniteBands)
{
    CPlotSettings s;
    s.ContourMin = 0, s.ContourMax = 10, s.ContourInterval = 30;
    SetManualContours(s); // count 0
    RecordingSurface r;
    DrawColorScale(s, r, 1000, 1200, 1);
    EXPECT_TRUE(r.ops.empty());
    SetAutoContours(s, 0, 10);
    DrawColorScale(s, r, 1000, 12, 1); // bands below one unit
    EXPECT_TRUE(r.ops.empty());
}

TEST(ColorScale, EveryLabelSitsOnTheEdgeBetweenTheColoursOfItsValue)
{
    // min, max, manual interval (0: the automatic 24), ay
    const float cases[][4] = {{4000, 6000, 250, 1200}, {4000, 6000, 250, 500},
                              {5000, 7000, 300, 900},  {-3, 5, 2, 2000},
                              {0, 240, 0, 500},        {10, 11, 0, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c[0] << ".." << c[1] << " by " << c[2] << ", ay " << c[3]);
        CPlotSettings s;
        s.ContourMin = c[0], s.ContourMax = c[1], s.ContourInterval = c[2];
        c[2] > 0 ? SetManualContours(s) : SetAutoContours(s, c[0], c[1]);
        RecordingSurface r;
        r.SelectFont(platform::FontDesc{"Arial", 35}); // the plot's text font
        DrawColorScale(s, r, 1000, static_cast<int>(c[3]), 1);
        // One band per interval, stacked upward without gaps: edge i is band i's bottom.
        const auto bands = r.OpsOf(OpKind::Rectangle);
        ASSERT_EQ(static_cast<int>(bands.size()), s.ContourCount);
        std::vector<int> edges = {bands[0].args[1]};
        for (const auto& b : bands) {
            EXPECT_EQ(b.args[1], edges.back());
            edges.push_back(b.args[3]);
        }
        const double step = (double(s.ContourMax) - s.ContourMin) / s.ContourCount;
        for (const auto& label : r.OpsOf(OpKind::Text)) {
            // Centred on an edge, naming its value; the bands beside it in the colours the image
            // gives cells just below and just above that value.
            const double middle = label.args[1] - 17.5;
            const std::size_t i = std::lround((middle - edges[0]) / (edges[1] - edges[0]));
            ASSERT_LT(i, edges.size());
            EXPECT_LE(std::abs(edges[i] - middle), 1.0) << label.text;
            const double value = c[0] + step * static_cast<double>(i);
            EXPECT_NEAR(std::stod(label.text), value, 6e-4 + 1e-6 * std::abs(value));
            auto colourAt = [&](double v) {
                return LevelColor(std::clamp(ValueToLevel(s, static_cast<float>(v)), 0, 36), 1);
            };
            if (i > 0)
                EXPECT_EQ(bands[i - 1].brush.color, colourAt(value - 0.01 * step)) << label.text;
            if (i < bands.size())
                EXPECT_EQ(bands[i].brush.color, colourAt(value + 0.01 * step)) << label.text;
        }
    }
}
