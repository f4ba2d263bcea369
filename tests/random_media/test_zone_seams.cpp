// Depth zones without seams and fields without wrap-around: one property over correlation types,
// seeds, zone layouts (a zone without heterogeneity among them) and tapers.

#include "RandomMediaTestSupport.h"

#include "platform/RecordingSurface.h"
#include "random_media/Background.h"
#include "random_media/Correlation.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/PerturbedModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

DepthZone Zone(const std::string& text)
{
    DepthZone z;
    EXPECT_EQ(ParseDepthZone(text, z), "") << text;
    return z;
}

struct Layout {
    std::vector<std::string> zones;
    double taper = 0, depthStart = 0;
};

// The deviation xi should have at a depth, from the layout alone: the e of the zone holding the
// depth ([top, bottom)); across a taper between two perturbed zones centred on their boundary
// sqrt(cos^2 e1^2 + sin^2 e2^2) of a quarter period; next to a zone without heterogeneity the
// taper lies in the perturbed zone and the deviation rises from 0 to its e.
double ExpectedDeviation(const std::vector<DepthZone>& zones, double taper, double depth)
{
    auto e = [](const DepthZone& z) { return z.statistics.Present() ? z.statistics.e : 0.0; };
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const DepthZone& z = zones[i];
        if (!(depth >= z.top && depth < z.bottom))
            continue;
        const double mine = e(z);
        if (taper > 0 && mine > 0) {
            // the boundary above
            if (i > 0) {
                const double up = e(zones[i - 1]);
                const double t = up > 0 ? (depth - z.top) / taper + 0.5 : (depth - z.top) / taper;
                if (t < 1) {
                    const double s = std::sin(0.5 * kPi * t), c = std::cos(0.5 * kPi * t);
                    return std::sqrt(c * c * up * up + s * s * mine * mine);
                }
            }
            if (i + 1 < zones.size()) {
                const double down = e(zones[i + 1]);
                const double t =
                    down > 0 ? (depth - z.bottom) / taper + 0.5 : (depth - z.bottom) / taper + 1;
                if (t > 0) {
                    const double s = std::sin(0.5 * kPi * t), c = std::cos(0.5 * kPi * t);
                    return std::sqrt(c * c * mine * mine + s * s * down * down);
                }
            }
        }
        return mine;
    }
    return 0;
}

// The correlation of the values on two opposite faces of the grid across the given axis (first
// and last cell), pooled over fields.
struct FacePairs {
    double ab = 0, aa = 0, bb = 0;
    void Add(const std::vector<float>& u, const CellGrid& g, int axis)
    {
        auto at = [&](int x, int y, int z) {
            return static_cast<double>(u[(static_cast<std::size_t>(z) * g.ny + y) * g.nx + x]);
        };
        const int n[3] = {g.nx, g.ny, g.nz};
        const int other1 = axis == 0 ? 1 : 0, other2 = axis == 2 ? 1 : 2;
        for (int i = 0; i < n[other1]; ++i)
            for (int j = 0; j < n[other2]; ++j) {
                int p[3] = {0, 0, 0};
                p[other1] = i, p[other2] = j;
                const double a = at(p[0], p[1], p[2]);
                p[axis] = n[axis] - 1;
                const double b = at(p[0], p[1], p[2]);
                ab += a * b, aa += a * a, bb += b * b;
            }
    }
    double Correlation() const { return ab / std::sqrt(aa * bb); }
};

} // namespace

// Per plane, pooled over seeds: the deviation of xi is within 5 % of what its zone asks for at
// every plane (the plane on a boundary and the taper's planes included), a zone without
// heterogeneity is exactly 0, and opposite faces of a field with a long correlation along one
// axis are uncorrelated across the wrap of the periodic synthesis.
TEST(ZoneSeams, DeviationPerPlaneNoneZonesAndWrapOverTypesSeedsLayoutsAndTapers)
{
    testing_support::HeadlessServices services;
    const int seeds = 4;
    // 0.8 cells of correlation across each plane of 60 x 60 cells: the deviation pooled over the
    // seeds has a noise of about 0.7 % of its value
    const std::vector<Layout> layouts = {
        // a boundary exactly on plane 30, no taper: the plane is the lower zone's
        {{"0:1500:exponential:40:40:150:5", "1500::vonkarman:40:40:150:3:0.3"}, 0, 0},
        // a zone without heterogeneity above a taper, and a taper between equal deviations
        {{"0:600:none", "600:1800:gaussian:40:40:150:5", "1800::exponential:40:40:100:5"}, 500, 0},
        // deviations 5 % and 3 % blended, a zone without heterogeneity below, planes offset
        {{"1000:2500:vonkarman:40:40:150:5:0.5", "2500:3500:exponential:40:40:150:3", "3500::none"},
         400,
         1000},
    };
    const CellGrid grid{60, 60, 60, 50, 50, 50};
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        PerturbationSettings settings;
        for (const std::string& z : layouts[l].zones)
            settings.zones.push_back(Zone(z));
        settings.taper = layouts[l].taper;
        ASSERT_EQ(ZoneRefusal(settings.zones, settings.taper), "");
        std::vector<double> sum(static_cast<std::size_t>(grid.nz)), sum2(sum.size());
        std::vector<float> xi;
        std::vector<ZoneFacts> facts;
        for (int seed = 1; seed <= seeds; ++seed) {
            settings.noise = {NoiseKind::Counter, static_cast<std::uint32_t>(seed), 0};
            ASSERT_EQ(BuildPerturbation(grid, layouts[l].depthStart, settings, xi,
                                        platform::Unwatched(), &facts),
                      "");
            for (int z = 0; z < grid.nz; ++z)
                for (std::size_t k = 0; k < plane; ++k) {
                    const double v = xi[static_cast<std::size_t>(z) * plane + k];
                    sum[static_cast<std::size_t>(z)] += v;
                    sum2[static_cast<std::size_t>(z)] += v * v;
                }
        }
        if (l == 0) { // the report gives the plane on the boundary to the zone below only
            const std::string report =
                PerturbationReport(grid, 0, *ConstantBackground(1730, 440, 1900), settings, facts,
                                   xi, CountPerturbed(grid, settings, xi));
            EXPECT_NE(report.find("e 5 %; planes 0 to 29\n"), std::string::npos) << report;
            EXPECT_NE(report.find("h 0.3; planes 30 to 59\n"), std::string::npos) << report;
        }
        for (int z = 0; z < grid.nz; ++z) {
            const double depth = layouts[l].depthStart + z * 50.0;
            const double expected = ExpectedDeviation(settings.zones, settings.taper, depth);
            const double n = static_cast<double>(plane) * seeds;
            const double mean = sum[static_cast<std::size_t>(z)] / n;
            const double deviation =
                std::sqrt(std::max(0.0, sum2[static_cast<std::size_t>(z)] / n - mean * mean));
            if (expected == 0)
                EXPECT_EQ(sum2[static_cast<std::size_t>(z)], 0.0)
                    << "layout " << l << ", depth " << depth << ": a zone without heterogeneity";
            else
                EXPECT_NEAR(deviation / expected, 1.0, 0.05)
                    << "layout " << l << ", depth " << depth << ": deviation " << deviation
                    << ", expected " << expected;
        }
    }

    // A correlation of 4 cells along one axis of 60 cells (the faces are 15 correlation distances
    // apart inside the model) and nearly white across it, so each face holds thousands of
    // independent cells: exponential along X, Von Karman (h = 0.3) along Y, Gaussian along Z.
    struct Wrap {
        const char* zone;
        int axis;
    };
    const Wrap wraps[] = {
        {"::exponential:4:0.5:0.5:5", 0},
        {"::vonkarman:0.5:4:0.5:5:0.3", 1},
        {"::gaussian:0.5:0.5:4:5", 2},
    };
    const CellGrid cube{60, 60, 60, 1, 1, 1};
    for (const Wrap& w : wraps) {
        PerturbationSettings settings;
        settings.zones = {Zone(w.zone)};
        FacePairs faces;
        std::vector<float> xi;
        for (int seed = 1; seed <= 8; ++seed) {
            settings.noise = {NoiseKind::Counter, static_cast<std::uint32_t>(seed), 0};
            ASSERT_EQ(BuildPerturbation(cube, 0, settings, xi, platform::Unwatched(), nullptr), "");
            faces.Add(xi, cube, w.axis);
        }
        EXPECT_LT(std::abs(faces.Correlation()), 0.02) << w.zone;
    }
}

// The margin comes from the correlation function: below 1 % across the wrap, or what was asked
// (then the wrap it leaves is stated).
TEST(ZoneSeams, MarginFromTheCorrelationFunctionOrAsAsked)
{
    const CellGrid grid{236, 64, 40, 25, 25, 25};
    Heterogeneity s;
    s.type = CorrelationExponential;
    s.ax = 500, s.ay = 100, s.az = 100;
    SynthesisPadding p = SynthesisPaddingFor(grid, s);
    EXPECT_EQ(p.fft[0], 512); // 236 cells + 4.6 x 20 cells
    for (int a = 0; a < 3; ++a) {
        const double reach = a == 0 ? 20.0 : 4.0; // cells
        EXPECT_LE(std::exp(-(p.margin[a] + 1) / reach), 0.01) << a;
        EXPECT_NEAR(p.wrap[a], std::exp(-(p.margin[a] + 1) / reach), 1e-12) << a;
    }
    s.margin = {500, 500, 500}; // one correlation distance, as before
    p = SynthesisPaddingFor(grid, s);
    EXPECT_EQ(p.fft[0], 256);
    EXPECT_NEAR(p.wrap[0], std::exp(-21.0 / 20.0), 1e-12);
    EXPECT_NE(DescribePadding(p, grid).find("as asked"), std::string::npos);
    // the distances where the functions fall to 1 %
    s.type = CorrelationGaussian;
    EXPECT_NEAR(DecorrelationDistance(s, 0.01), std::sqrt(std::log(100.0)), 1e-9);
    s.type = CorrelationVonKarman, s.h = 0.5f; // h = 0.5 is the exponential
    EXPECT_NEAR(DecorrelationDistance(s, 0.01), std::log(100.0), 1e-6);
    // a zone thinner than the taper: the weights of all zones still have squares adding to 1
    const std::vector<DepthZone> thin = {Zone(":1000:exponential:40:40:100:5"),
                                         Zone("1000:1200:gaussian:40:40:100:4"),
                                         Zone("1200::exponential:40:40:100:3")};
    for (double depth = 0; depth < 2000; depth += 25) {
        double squares = 0;
        for (std::size_t i = 0; i < thin.size(); ++i)
            squares += std::pow(ZoneWeight(thin, i, 600, depth), 2);
        EXPECT_NEAR(squares, 1.0, 1e-12) << depth;
    }
    // rotated by 90 degrees, X reaches as far as az
    s.angle = 90, s.ax = 100, s.az = 700;
    EXPECT_NEAR(CorrelationReach(s, 0), 700, 1e-6);
    EXPECT_NEAR(CorrelationReach(s, 2), 100, 1e-6);
}
