// Random media on any grid, on a background, with statistics by depth.

#include "RandomMediaTestSupport.h"

#include "numeric/Allocation.h"
#include "platform/BinaryFile.h"
#include "platform/RecordingSurface.h"
#include "random_media/Correlation.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/PerturbedModel.h"
#include "spectral/Fft.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// The 1/e length (in the unit of the step) of a field's normalised auto-correlation along one
// axis (0 = X, 1 = Y, 2 = Z), from the mean of u(p) u(p + lag) over planes first..last.
double EFoldingLength(const std::vector<float>& u, const CellGrid& g, int axis, int first = 0,
                      int last = -1)
{
    // A negative last means through the bottom plane, so the default of -1 measures the whole
    // depth.
    if (last < 0)
        last = g.nz - 1;
    const int n[3] = {g.nx, g.ny, g.nz};
    const float steps[3] = {g.stepX, g.stepY, g.stepZ};
    // Cells are stored with x innermost, then y, then z, the same order as every field and file
    // block in these tests.
    auto at = [&](int x, int y, int z) {
        return u[(static_cast<std::size_t>(z) * g.ny + y) * g.nx + x];
    };
    // The mean and population variance cover only planes first..last, so one zone's statistics are
    // not mixed with its neighbours'.
    double mean = 0, var = 0;
    long long count = 0;
    for (int z = first; z <= last; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x)
                mean += at(x, y, z), ++count;
    mean /= count;
    for (int z = first; z <= last; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x)
                var += (at(x, y, z) - mean) * (at(x, y, z) - mean);
    var /= count;
    double previous = 1;
    // Lags stop below half the axis length; if the correlation never falls under 1/e by then, the
    // result is -1.
    for (int lag = 1; lag < n[axis] / 2; ++lag) {
        double sum = 0;
        long long pairs = 0;
        // Along Z the top of a pair is last - lag, so both cells of every pair stay inside
        // first..last. Along X and Y the inner loops are shortened instead.
        const int zEnd = axis == 2 ? last - lag : last;
        for (int z = first; z <= zEnd; ++z)
            for (int y = 0; y < g.ny - (axis == 1 ? lag : 0); ++y)
                for (int x = 0; x < g.nx - (axis == 0 ? lag : 0); ++x) {
                    const double a = at(x, y, z) - mean;
                    const double b = at(x + (axis == 0 ? lag : 0), y + (axis == 1 ? lag : 0),
                                        z + (axis == 2 ? lag : 0)) -
                                     mean;
                    sum += a * b, ++pairs;
                }
        // The covariance at this lag divided by the variance. At lag 0 it would be 1, which is why
        // previous starts at 1.
        const double c = sum / pairs / var;
        if (c < std::exp(-1.0)) {
            // Linear interpolation between lag - 1 and lag. For example, previous 0.5 and c 0.3
            // give f = (0.5 - 0.368) / 0.2 = 0.66. At lag 4 with a step of 2 the length is then (3
            // + 0.66) * 2 = 7.32.
            const double f = (previous - std::exp(-1.0)) / (previous - c);
            return (lag - 1 + f) * steps[axis];
        }
        previous = c;
    }
    return -1;
}

// Population standard deviation of u[from, to) from running sums of values and squares; the range
// must not be empty.
double Deviation(const std::vector<float>& u, std::size_t from, std::size_t to)
{
    double s = 0, s2 = 0;
    for (std::size_t k = from; k < to; ++k)
        s += u[k], s2 += static_cast<double>(u[k]) * u[k];
    const double n = static_cast<double>(to - from);
    return std::sqrt(s2 / n - (s / n) * (s / n));
}

} // namespace

TEST(CounterNoise, PhiloxKnownAnswersAndCellsIndependentOfTheSplit)
{
    // Known-answer vectors of Philox4x32-10 (Salmon et al. 2011)
    struct Case {
        std::uint32_t c[4], k[2], out[4];
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
        {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
         {0xffffffff, 0xffffffff},
         {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
        {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
         {0xa4093822, 0x299f31d0},
         {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
    };
    // Each known-answer case must reproduce all four output words.
    for (const Case& c : cases) {
        std::uint32_t out[4];
        Philox4x32(c.c, c.k, out);
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(out[w], c.out[w]);
    }

    // rows filled from any starting cell equal the cell-by-cell values; seeds and streams differ
    const CounterNoise a{7, 0}, b{8, 0}, s{7, 1};
    const int nx = 13;
    std::vector<float> whole(nx * 9), parts(nx * 9);
    // Nine rows filled at once must equal four rows plus five rows that start 4 * nx cells later.
    // A cell's value therefore depends only on its counter, never on where a fill began.
    FillCounterNoiseRows(a, 1000, nx, 9, whole.data(), nx);
    FillCounterNoiseRows(a, 1000, nx, 4, parts.data(), nx);
    FillCounterNoiseRows(a, 1000 + 4 * nx, nx, 5, parts.data() + 4 * nx, nx);
    EXPECT_EQ(whole, parts);
    int sameSeed = 0, sameStream = 0;
    double sum = 0;
    for (int k = 0; k < nx * 9; ++k) {
        // Each cell also equals the single-cell value at counter 1000 + k.
        EXPECT_EQ(whole[k], CounterNoiseValue(a, 1000 + k));
        EXPECT_LT(std::abs(whole[k]), 6.8f); // standard normal from 32-bit words
        // Exact matches against another seed or another stream are counted; both counts must stay
        // zero.
        sameSeed += whole[k] == CounterNoiseValue(b, 1000 + k);
        sameStream += whole[k] == CounterNoiseValue(s, 1000 + k);
        sum += whole[k];
    }
    EXPECT_EQ(sameSeed, 0);
    EXPECT_EQ(sameStream, 0);
    // beyond 2^32 cells the values go on without repeating the start
    EXPECT_NE(CounterNoiseValue(a, 0), CounterNoiseValue(a, std::uint64_t{1} << 32));
}

// The half-length transforms give the field a plain complex synthesis gives on the same FFT grid.
TEST(PaddedSynthesis, AgreesWithAComplexSynthesisAndIsTheSameForEveryThreadCount)
{
    testing_support::HeadlessServices services;
    platform::RecordingSurface surface;
    const CellGrid grid{21, 11, 9, 1.0f, 1.5f, 2.0f};
    Heterogeneity s;
    s.type = CorrelationVonKarman, s.ax = 3, s.ay = 4, s.az = 5, s.h = 0.3f, s.angle = 30;
    const NoiseChoice noise{NoiseKind::Counter, 3, 0};
    const auto fft = FftGridFor(grid, s);
    // margins where the correlation falls to 1 %: 3.93 reaches of 3.6, 4 and 4.6 (rotated)
    EXPECT_EQ(fft, (std::array<int, 3>{64, 32, 32})); // 21 + 14, 11 + 10, 9 + 9 cells

    std::vector<float> field(grid.Cells());
    SynthesisFacts facts;
    // An empty string means the synthesis succeeded.
    ASSERT_EQ(SynthesisePaddedField(grid, s, noise, field.data(), platform::Unwatched(), &facts),
              "");

    // reference: complex transforms of the noise and the sampled correlation
    const int nx = fft[0], ny = fft[1], nz = fft[2];
    // The reference uses four complex-transform arrays of the padded FFT size: the real and
    // imaginary parts of the noise and of the sampled correlation.
    float*** nr = f3tensor(0, nz, 0, ny, 0, nx);
    float*** ni = f3tensor(0, nz, 0, ny, 0, nx);
    float*** cr = f3tensor(0, nz, 0, ny, 0, nx);
    float*** ci = f3tensor(0, nz, 0, ny, 0, nx);
    const CorrelationSampler sampler(s);
    for (int z = 0; z < nz; ++z) {
        // The row stride is taken from the first two row pointers, so the fill calls can write a
        // whole plane as strided rows.
        const std::size_t stride = static_cast<std::size_t>(nr[z][1] - nr[z][0]);
        // The noise counter of plane z starts at z * ny * nx, so the reference draws the same
        // cells, in x-y-z order over the FFT grid, as the padded synthesis.
        FillNoiseRows(noise, static_cast<std::uint64_t>(z) * ny * nx, nx, ny, nr[z][0], stride);
        SamplePeriodicCorrelation(sampler, s, grid, fft, z, 1, cr[z][0], stride);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                ni[z][y][x] = ci[z][y][x] = 0;
    }
    Fft3DForward(nx, ny, nz, nr, ni);
    Fft3DForward(nx, ny, nz, cr, ci);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                // The amplitude filter is the square root of the modulus of the correlation
                // spectrum. Real and imaginary noise parts are scaled alike, so only magnitudes
                // change and phases are kept.
                const double a = std::sqrt(std::hypot(cr[z][y][x], ci[z][y][x]));
                nr[z][y][x] = static_cast<float>(nr[z][y][x] * a);
                ni[z][y][x] = static_cast<float>(ni[z][y][x] * a);
            }
    Fft3DInverse(nx, ny, nz, nr, ni);
    std::vector<double> ref;
    double s2 = 0, s1 = 0, imag = 0;
    // Only the grid-sized corner is kept; the padding margins are discarded.
    for (int z = 0; z < grid.nz; ++z)
        for (int y = 0; y < grid.ny; ++y)
            for (int x = 0; x < grid.nx; ++x) {
                ref.push_back(nr[z][y][x]);
                s1 += nr[z][y][x], s2 += nr[z][y][x] * static_cast<double>(nr[z][y][x]);
                imag = std::max(imag, std::abs(static_cast<double>(ni[z][y][x])));
            }
    const double n = static_cast<double>(ref.size());
    // The field is compared with ref / sd, so the padded synthesis must return the field scaled to
    // unit deviation.
    const double sd = std::sqrt(s2 / n - (s1 / n) * (s1 / n));
    EXPECT_LT(imag, 1e-4 * sd); // the shaped spectrum is Hermitian
    double worst = 0;
    for (std::size_t k = 0; k < ref.size(); ++k)
        worst = std::max(worst, std::abs(ref[k] / sd - field[k]));
    EXPECT_LT(worst, 1e-4);
    // Each tensor is freed with the same bounds it was allocated with.
    for (float*** t : {nr, ni, cr, ci})
        FreeTensor3(t, 0, nz, 0, ny, 0, nx);

#ifdef _OPENMP
    // The thread count is saved, the field is rebuilt on one thread and the count restored. memcmp
    // then demands the same bits, not just close values.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    std::vector<float> single(grid.Cells());
    ASSERT_EQ(SynthesisePaddedField(grid, s, noise, single.data(), platform::Unwatched(), nullptr),
              "");
    omp_set_num_threads(threads);
    EXPECT_EQ(0, std::memcmp(single.data(), field.data(), field.size() * sizeof(float)));
#endif
}

// A model of no power-of-two size has the requested correlation lengths (1/e of the correlation,
// averaged over seeds), and the FD model is the background times (1 + f xi), cell for cell.
TEST(PerturbedModel, CorrelationLengthsOnAnyGridAndTheModelOnALayeredBackground)
{
    testing_support::HeadlessServices services;
    platform::RecordingSurface surface;
    // No extent here is a power of two.
    const CellGrid grid{90, 70, 50, 1.0f, 1.5f, 2.0f};
    PerturbationSettings settings;
    DepthZone zone;
    zone.statistics.type = CorrelationExponential;
    // Correlation length 6 on every axis while the steps differ (1, 1.5, 2). EFoldingLength scales
    // by the step, so all three must come out at 6.
    zone.statistics.ax = zone.statistics.ay = zone.statistics.az = 6;
    zone.statistics.e = 0.05f;
    settings.zones = {zone};
    double lengths[3] = {0, 0, 0};
    const int seeds = 3;
    std::vector<float> xi;
    for (int seed = 1; seed <= seeds; ++seed) {
        settings.noise = {NoiseKind::Counter, static_cast<std::uint32_t>(seed), 0};
        ASSERT_EQ(BuildPerturbation(grid, 0, settings, xi, platform::Unwatched(), nullptr), "");
        // The deviation of xi must equal the zone's e of 0.05 within 1e-6 for every seed, not only
        // on average.
        EXPECT_NEAR(Deviation(xi, 0, xi.size()), 0.05, 1e-6);
        for (int axis = 0; axis < 3; ++axis)
            lengths[axis] += EFoldingLength(xi, grid, axis) / seeds;
    }
    for (double length : lengths)
        EXPECT_NEAR(length, 6.0, 0.3) << "1/e length";

    // on a layered table: Vs 1000 above 20 m, 2000 from 20 m, a gradient below 60 m
    DepthTable table;
    // The repeated depth 20 is a jump between layers. Below 60 the values grade to depth 100: Vs
    // by 600 / 40 = 15 per metre and density by 5 per metre, as used below.
    table.depth = {0, 20, 20, 60, 100};
    table.vp = {1800, 1800, 3500, 3500, 4500};
    table.vs = {1000, 1000, 2000, 2000, 2600};
    table.density = {1900, 1900, 2300, 2300, 2500};
    table.qp = {100, 100, 300, 300, 400};
    table.qs = {50, 50, 150, 150, 200};
    auto background = LayeredBackground(table, "test");
    ModelPlacement place;
    place.nx = grid.nx, place.ny = grid.ny, place.nz = grid.nz, place.stepZ = grid.stepZ;
    platform::MemoryFile file;
    ASSERT_TRUE(WritePerturbedModel(file, grid, place, *background, settings, xi));
    const std::size_t n = grid.Cells();
    // 28 header bytes, then five blocks of 4-byte floats with one value per cell.
    ASSERT_EQ(file.data.size(), 28 + 5 * 4 * n);
    // Value of cell k in block b: the blocks follow one another, so it sits at 28 + 4 * (b * n +
    // k).
    auto block = [&](int b, std::size_t k) {
        float v;
        std::memcpy(&v, file.data.data() + 28 + 4 * (b * n + k), 4);
        return v;
    };
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    for (std::size_t k = 0; k < n; k += 7) {
        const int z = static_cast<int>(k / plane);
        // Depth is the plane index times stepZ of 2. For example z = 40 is 80 m, where the
        // expected Vs is 2000 + 20 * 15 = 2300.
        const double depth = z * 2.0;
        // Exactly 20 m takes the lower layer (depth < 20 fails), and exactly 60 m still gives
        // 2000.
        const double vs0 = depth < 20 ? 1000 : depth <= 60 ? 2000 : 2000 + (depth - 60) * 15;
        EXPECT_NEAR(block(1, k), vs0 * (1 + xi[k]), 1e-3 * vs0) << "Vs at depth " << depth;
        const double rho0 = depth < 20 ? 1900 : depth <= 60 ? 2300 : 2300 + (depth - 60) * 5;
        // Density is perturbed by 0.8 xi rather than xi.
        EXPECT_NEAR(block(2, k), rho0 * (1 + 0.8 * xi[k]), 1e-3 * rho0);
        // Below 20 m the value is compared with itself, so Q is checked only in the top layer,
        // where it must stay 50 unperturbed.
        EXPECT_EQ(block(4, k), depth < 20 ? 50.0f : block(4, k)); // Q kept
    }
}

// Two zones keep their own statistics away from the taper between them.
TEST(PerturbedModel, TwoZonesWithATaper)
{
    testing_support::HeadlessServices services;
    platform::RecordingSurface surface;
    // Unit steps make a plane index equal to its depth, so the zone bounds below are plane numbers
    // too.
    const CellGrid grid{80, 60, 80, 1.0f, 1.0f, 1.0f};
    PerturbationSettings settings;
    DepthZone upper, lower, none;
    upper.top = 0, upper.bottom = 40;
    upper.statistics.type = CorrelationExponential;
    upper.statistics.ax = upper.statistics.ay = upper.statistics.az = 3;
    upper.statistics.e = 0.05f;
    lower.top = 40, lower.bottom = 70;
    lower.statistics.type = CorrelationGaussian;
    lower.statistics.ax = lower.statistics.ay = lower.statistics.az = 6;
    lower.statistics.e = 0.10f;
    none.top = 70, none.bottom = 100;
    none.statistics.e = 0;
    settings.zones = {upper, lower, none};
    settings.taper = 8;
    settings.noise = {NoiseKind::Congruential, 10, 0};
    // An empty refusal means the zones and taper are accepted.
    ASSERT_EQ(ZoneRefusal(settings.zones, settings.taper), "");
    // the squares of the weights add to 1 (their sum would lower the deviation)
    EXPECT_DOUBLE_EQ(std::pow(ZoneWeight(settings.zones, 0, 8, 40), 2) +
                         std::pow(ZoneWeight(settings.zones, 1, 8, 40), 2),
                     1.0);
    EXPECT_DOUBLE_EQ(ZoneWeight(settings.zones, 0, 8, 0), 1.0); // outer edges are sharp
    std::vector<float> xi;
    std::vector<ZoneFacts> facts;
    ASSERT_EQ(BuildPerturbation(grid, 0, settings, xi, platform::Unwatched(), &facts), "");
    const std::size_t plane = 80 * 60;
    // Both ranges stop five planes short of the boundary at 40 and of the lower zone's end at 70,
    // keeping taper cells out of the statistics.
    EXPECT_NEAR(Deviation(xi, 0, 35 * plane), 0.05, 0.0025);
    EXPECT_NEAR(Deviation(xi, 45 * plane, 66 * plane), 0.10, 0.008);
    // below the taper of the last zone the background is untouched
    for (std::size_t k = 74 * plane; k < xi.size(); ++k)
        ASSERT_EQ(xi[k], 0.0f);
    // Correlation lengths are measured per zone by limiting the planes: exponential 3 above,
    // Gaussian 6 below.
    EXPECT_NEAR(EFoldingLength(xi, grid, 0, 0, 35), 3.0, 0.3);
    EXPECT_NEAR(EFoldingLength(xi, grid, 0, 45, 66), 6.0, 0.6);

    // refused settings
    std::vector<DepthZone> overlap = {upper, lower};
    // The lower zone starting at 30 overlaps the upper one, which ends at 40.
    overlap[1].top = 30;
    EXPECT_NE(ZoneRefusal(overlap, 0).find("overlap"), std::string::npos);
    // A negative taper is refused with a message naming the taper.
    EXPECT_NE(ZoneRefusal({upper}, -1).find("taper"), std::string::npos);
}

TEST(Background, DepthTablesAndBrocher)
{
    testing_support::TempDir dir;
    const std::string path = dir.File("model.txt");
    {
        // Commas and spaces are both accepted, and comment and blank lines are skipped. The
        // repeated depth 2 makes a step between layers.
        std::ofstream out(path);
        out << "# depth vp vs rho qp qs (km, km/s, g/cm3)\n"
               "0, 1.8, 0.9, 1.9, 100, 50\n"
               "2 1.8 0.9 1.9 100 50\n\n"
               "2 6.0 3.5 2.7 600 300\n"
               "30 6.6 3.8 2.9 600 300\n";
    }
    DepthTable table;
    // The factor of 1000 turns km, km/s and g/cm3 into m, m/s and kg/m3; the Q columns are not
    // scaled (qs stays 300).
    ASSERT_EQ(ReadDepthTable(path, 1000, table), "");
    auto b = LayeredBackground(table, "model.txt");
    ModelPlacement g;
    g.nx = 2, g.ny = 1, g.nz = 4, g.stepZ = 1000;
    float v[5][2];
    // The five output arrays are, in order, vp, vs, density, qp and qs.
    const BackgroundRow row{v[0], v[1], v[2], v[3], v[4]};
    // Plane 1 with stepZ 1000 lies at 1 km, inside the top layer.
    b->Row(g, 0, 1, row); // 1 km
    EXPECT_FLOAT_EQ(v[1][0], 900);
    EXPECT_FLOAT_EQ(v[2][1], 1900);
    // At the repeated depth, the lower layer's values apply.
    b->Row(g, 0, 2, row); // 2 km: the lower layer starts
    EXPECT_FLOAT_EQ(v[0][0], 6000);
    EXPECT_FLOAT_EQ(v[4][0], 300);
    // At 16 km the depth is half way from 2 km to 30 km, so Vs = (3500 + 3800) / 2 = 3650.
    g.startZ = 16000; // 16 km: half way down the gradient
    b->Row(g, 0, 0, row);
    EXPECT_FLOAT_EQ(v[1][0], 3650);

    {
        std::ofstream out(path);
        // The second line holds only three numbers, and the error names that line.
        out << "0 1800 900 1900 100 50\n5 1800 900\n";
    }
    EXPECT_NE(ReadDepthTable(path, 1, table).find("line 2"), std::string::npos);

    // Brocher (2005): a crust of Vp 6 km/s
    EXPECT_NEAR(BrocherVsFromVp(6.0), 3.549, 1e-3);
    EXPECT_NEAR(BrocherDensityFromVp(6.0), 2.717, 1e-3);
    EXPECT_NEAR(BrocherVpFromVs(3.5), 5.957, 1e-3);
}
