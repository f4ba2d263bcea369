// Round ticks: over many seeded ranges of every label style, every tick is a whole multiple of
// a 1, 2, 2.5 or 5 x 10^k spacing (whole, half or round fractions of degrees), inside the axis,
// 4 to 12 of them; the drawn grid lines sit at their values and the labels read them, degree
// labels always a real meridian or parallel.
#include "RenderTestSupport.h"
#include "platform/RecordingSurface.h"
#include "render/AxisFrame.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using platform::OpKind;
using platform::RecordingSurface;

namespace {

// The spacing's mantissa in the label unit: 1, 2, 2.5 or 5; degrees above one also 15, 30, 45.
bool RoundSpacing(double s, int style)
{
    if (style == LabelKilometres)
        s /= 1000.0;
    if ((style == LabelNorth || style == LabelEast) && s > 1)
        return std::set<double>{2, 5, 10, 15, 30, 45, 90}.count(s) == 1 || s >= 100;
    const double m = s / std::pow(10.0, std::floor(std::log10(s) + 1e-9));
    for (double r : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::fabs(m - r) < 1e-9)
            return true;
    return false;
}

// The number of a label, with its hemisphere for degrees ("120°W" is -120).
double LabelNumber(const std::string& text, int style, bool& valid)
{
    const double n = std::atof(text.c_str());
    valid = true;
    if (style == LabelNorth || style == LabelEast) {
        const bool west = text.find('W') != std::string::npos;
        const bool south = text.find('S') != std::string::npos;
        valid = n <= (style == LabelNorth ? 90.0 : 180.0) && (style == LabelNorth ? !west : !south);
        return (west || south) ? -n : n;
    }
    return style == LabelKilometres ? n * 1000.0 : n;
}

struct Range {
    double min, max;
};

Range RandomRange(std::mt19937& gen, int style)
{
    std::uniform_real_distribution<double> unit(0, 1);
    if (style == LabelNorth) {
        const double a = -90.5 + 181 * unit(gen), b = -90.5 + 181 * unit(gen);
        return {std::min(a, b), std::max(a, b) + 0.01};
    }
    if (style == LabelEast) {
        const double a = -200 + 560 * unit(gen);
        return {a, a + std::pow(10.0, -1.5 + 4 * unit(gen)) / 10 + 0.05};
    }
    // Kilometre labels have six decimals at most: spans from 10 m.
    const double span = std::pow(10.0, (style == LabelKilometres ? 1 : -2) + 7 * unit(gen));
    const double start = (unit(gen) - 0.5) * 4 * span;
    return {start, start + span};
}

} // namespace

TEST(RoundTicks, MultiplesOfARoundSpacingInsideTheAxisDrawnAndLabelledAtTheirValues)
{
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    render_test::ScopedCwd cwd(dir.path);
    std::mt19937 gen(38);
    for (int trial = 0; trial < 400; ++trial) {
        const int style = trial % 4; // LabelPlain, LabelKilometres, LabelNorth, LabelEast
        const Range r = RandomRange(gen, style);
        SCOPED_TRACE(testing::Message()
                     << "style " << style << " range " << r.min << " .. " << r.max);
        const double s = RoundTickSpacing(r.max - r.min, style);
        ASSERT_TRUE(RoundSpacing(s, style)) << s;
        const std::vector<double> ticks = RoundTicksOf(r.min, r.max, s);
        ASSERT_GE(ticks.size(), 4u);
        ASSERT_LE(ticks.size(), 12u);
        for (double t : ticks) {
            EXPECT_NEAR(t / s, std::round(t / s), 1e-6);
            EXPECT_GE(t, r.min - 1e-6 * s);
            EXPECT_LE(t, r.max + 1e-6 * s);
        }

        // Drawn: the horizontal axis carries the style, its grid lines at the tick values.
        RecordingSurface surface;
        CAxisFrame f;
        f.RoundTicks = 1;
        f.HMin = static_cast<float>(r.min), f.HMax = static_cast<float>(r.max);
        f.VMin = 0, f.VMax = 1000;
        f.HLabels = style, f.VLabels = LabelPlain;
        const float width = 2000, height = 1000;
        int ax = 0, ay = 0;
        DrawAxisFrame(f, surface, 250, 200, height, width, "", "", 0, 0, 0, 1, 0, ax, ay);
        // Float axis ends may drop a tick lying on an edge within rounding.
        ASSERT_NEAR(f.HCount, static_cast<int>(ticks.size()), 1);
        const double range = double(f.HMax) - f.HMin;
        std::set<int> lineXs;
        int x = 0;
        for (const auto& op : surface.ops) {
            if (op.kind == OpKind::MoveTo)
                x = op.args[0];
            if (op.kind == OpKind::LineTo && op.args[0] == x)
                lineXs.insert(x);
        }
        for (double t : ticks) {
            if (t < f.HMin || t > f.HMax)
                continue;
            const double at = 250 + (t - f.HMin) / range * width;
            const auto near = lineXs.lower_bound(static_cast<int>(std::floor(at)) - 1);
            EXPECT_TRUE(near != lineXs.end() && *near <= at + 1) << "no grid line at " << t;
        }
        // Every label under the frame reads a tick of the spacing, degrees on the globe.
        int labels = 0;
        for (const auto& op : surface.OpsOf(OpKind::Text)) {
            if (op.args[1] != -ay - 30 || op.text.empty())
                continue;
            ++labels;
            bool valid = false;
            const double n = LabelNumber(op.text, style, valid);
            EXPECT_TRUE(valid) << op.text;
            if (style == LabelEast)
                continue; // a longitude beyond 180 is named as its meridian
            EXPECT_NEAR(n / s, std::round(n / s), 1e-3) << op.text;
        }
        EXPECT_GE(labels, 2);
    }
}

TEST(RoundTicks, DegreeLabelsNameRealMeridiansAndParallels)
{
    EXPECT_EQ(DegreeLabel(181, LabelEast, 0), "179\u00b0W");
    EXPECT_EQ(DegreeLabel(-181, LabelEast, 0), "179\u00b0E");
    EXPECT_EQ(DegreeLabel(360, LabelEast, 0), "0\u00b0");
    EXPECT_EQ(DegreeLabel(180, LabelEast, 0), "180\u00b0E");
    EXPECT_EQ(DegreeLabel(91, LabelNorth, 0), "90\u00b0N");
    EXPECT_EQ(DegreeLabel(-90.5, LabelNorth, 1), "90.0\u00b0S");
    EXPECT_EQ(RoundTickDecimals(2.5), 1);
    EXPECT_EQ(RoundTickDecimals(0.25), 2);
    EXPECT_EQ(RoundTickDecimals(100), 0);
}
