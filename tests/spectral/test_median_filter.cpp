#include "spectral/MedianFilter.h"

#include "spectral/SpectralTestSupport.h"
#include "support/VolumeBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr auto& MakeVolume = testing_support::FillConstant;

constexpr auto& Flat = testing_support::Flatten;

// Reference without NaN: sort the window of existing neighbours, take the k-th largest.
float ReferenceCell(const std::vector<float>& src, int nx, int ny, int nz, int x, int y, int z)
{
    auto at = [&](int i, int j, int k) {
        return src[(static_cast<std::size_t>(k) * ny + j) * nx + i];
    };
    std::vector<float> w{at(x, y, z)};
    const int d[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (const auto& o : d) {
        const int i = x + o[0], j = y + o[1], k = z + o[2];
        if (i >= 0 && i < nx && j >= 0 && j < ny && k >= 0 && k < nz)
            w.push_back(at(i, j, k));
    }
    std::vector<float> nums;
    for (float f : w)
        if (!std::isnan(f))
            nums.push_back(f);
    if (nums.empty())
        return w[0];
    std::sort(nums.begin(), nums.end(), std::greater<float>());
    return nums[(nums.size() - 1) / 2];
}

// Numbers and NaN in the window of existing neighbours of (x, y, z), the cell included.
std::pair<int, int> WindowCounts(const std::vector<float>& src, int nx, int ny, int nz, int x,
                                 int y, int z)
{
    int numbers = 0, nans = 0;
    const int d[7][3] = {{0, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                         {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (const auto& o : d) {
        const int i = x + o[0], j = y + o[1], k = z + o[2];
        if (i >= 0 && i < nx && j >= 0 && j < ny && k >= 0 && k < nz) {
            const bool nan = std::isnan(src[(static_cast<std::size_t>(k) * ny + j) * nx + i]);
            nans += nan;
            numbers += !nan;
        }
    }
    return {numbers, nans};
}

bool SameValue(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(SelectMedian, KthLargestOfTheNumbers)
{
    const float seven[] = {5, 1, 7, 3, 2, 6, 4};
    EXPECT_EQ(SelectMedian(seven, 7), 4.0f);
    const float six[] = {5, 1, 3, 2, 6, 4};
    EXPECT_EQ(SelectMedian(six, 6), 4.0f); // upper middle: 3rd largest
    const float four[] = {1, 2, 3, 4};
    EXPECT_EQ(SelectMedian(four, 4), 3.0f);
    const float one[] = {-7.5f};
    EXPECT_EQ(SelectMedian(one, 1), -7.5f);
    // values at or below -100000 are ordinary numbers
    const float low[] = {-200000, -200000, -200000, -200000, -200000, -200000, -200000};
    EXPECT_EQ(SelectMedian(low, 7), -200000.0f);
    const float mixed[] = {-300000, -100000, -500000};
    EXPECT_EQ(SelectMedian(mixed, 3), -300000.0f);
    // NaN never selected: median of the numbers {1, 2, 9}
    const float withNaN[] = {kNaN, 9, 1, kNaN, 2};
    EXPECT_EQ(SelectMedian(withNaN, 5), 2.0f);
    const float allNaN[] = {kNaN, kNaN};
    EXPECT_TRUE(std::isnan(SelectMedian(allNaN, 2)));
    // infinities are numbers
    const float inf[] = {-INFINITY, -INFINITY, 0};
    EXPECT_EQ(SelectMedian(inf, 3), -INFINITY);
    // more than 21 values: the first
    std::vector<float> many(22, 1.0f);
    many[0] = 42.0f;
    EXPECT_EQ(SelectMedian(many.data(), 22), 42.0f);
}

TEST(MedianFilter3D, SpecialCases)
{
    CData3DEx v;
    EXPECT_EQ(MedianFilter3D(v), 0); // no data

    MakeVolume(v, 8, 8, 8, 3.25f);
    ASSERT_EQ(MedianFilter3D(v), 1);
    for (float f : Flat(v))
        ASSERT_EQ(f, 3.25f);

    MakeVolume(v, 8, 8, 8, 0.0f);
    v.Values[4][4][4] = 100.0f;
    ASSERT_EQ(MedianFilter3D(v), 1);
    for (float f : Flat(v))
        ASSERT_EQ(f, 0.0f);

    // corner with 2, 3, 4 in its neighbours: 2nd largest of four
    MakeVolume(v, 8, 8, 8, 0.0f);
    v.Values[0][0][0] = 1, v.Values[1][0][0] = 2, v.Values[0][1][0] = 3, v.Values[0][0][1] = 4;
    ASSERT_EQ(MedianFilter3D(v), 1);
    EXPECT_EQ(v.Values[0][0][0], 3.0f);

    // a volume entirely below -100000 survives
    MakeVolume(v, 6, 5, 4, -200000.0f);
    ASSERT_EQ(MedianFilter3D(v), 1);
    for (float f : Flat(v))
        ASSERT_EQ(f, -200000.0f);

    MakeVolume(v, 1, 1, 1, -250000.0f);
    ASSERT_EQ(MedianFilter3D(v), 1);
    EXPECT_EQ(v.Values[0][0][0], -250000.0f);
}

// Thin axes, and depths across the filter's z chunks (16, 17, 33 and 37 planes).
constexpr int kShapes[][3] = {{17, 9, 6},  {1, 1, 5},  {2, 3, 1},  {2, 2, 2},  {3, 1, 7},
                              {40, 33, 3}, {5, 4, 37}, {3, 3, 17}, {9, 2, 16}, {1, 6, 33}};

// The vectorised rows, the padded faces, thin axes and the z chunks all agree with a plain
// reference on volumes without NaN, and filtering twice is filtering the once-filtered volume.
TEST(MedianFilter3D, MatchesReferenceOnRandomVolumes)
{
    const auto& shapes = kShapes;
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> level(-5, 5);
    for (const auto& s : shapes) {
        const int nx = s[0], ny = s[1], nz = s[2];
        CData3DEx v;
        MakeVolume(v, nx, ny, nz, 0);
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    v.Values[z][y][x] = level(rng) * 0.5f; // many ties
        // infinities tie with the pads that stand in for missing neighbours on the faces
        v.Values[nz - 1][0][nx - 1] = std::numeric_limits<float>::infinity();
        v.Values[0][ny / 2][0] = -std::numeric_limits<float>::infinity();
        for (int pass = 0; pass < 2; ++pass) {
            const auto before = Flat(v);
            ASSERT_EQ(MedianFilter3D(v), 1);
            const auto after = Flat(v);
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x) {
                        const float want = ReferenceCell(before, nx, ny, nz, x, y, z);
                        ASSERT_TRUE(SameValue(v.Values[z][y][x], want))
                            << nx << "x" << ny << "x" << nz << " pass " << pass << " at " << x
                            << "," << y << "," << z << ": " << v.Values[z][y][x] << " vs " << want;
                    }
        }
    }
}

TEST(MedianFilter3D, KeepsExtentsNarrowerThanAllocation)
{
    CData3DEx v;
    v.Allocate(10, 10, 10);
    for (int z = 0; z <= 10; ++z)
        for (int y = 0; y <= 10; ++y)
            for (int x = 0; x <= 10; ++x)
                v.Values[z][y][x] = 7.0f;
    v.NX = 4, v.NY = 5, v.NZ = 6;
    v.Values[2][2][2] = 50.0f;
    ASSERT_EQ(MedianFilter3D(v), 1);
    EXPECT_EQ(v.Values[2][2][2], 7.0f);
    EXPECT_EQ(v.NX, 4);
    EXPECT_EQ(v.NZ, 6);
}

// NumPy's answer for two passes of the filter over each float32 volume of argv[1] (x fastest),
// whose extents argv[3..] give as "NX,NY,NZ"; both passes of every volume go to argv[2] in turn.
// In a pass a NaN cell stays NaN; every other window gives the upper middle of its numbers: the
// cells inside the grid that are not NaN, sorted, at index m // 2 of their count m.
constexpr const char* kNanMedianScript = R"(
import sys
import numpy as np
def window(g, nx, ny, nz):
    steps = [(0, 0, 0), (-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0), (0, 0, -1), (0, 0, 1)]
    return np.stack([g[1 + dz:nz + 1 + dz, 1 + dy:ny + 1 + dy, 1 + dx:nx + 1 + dx]
                     for dz, dy, dx in steps], axis=-1)
def one_pass(a):
    nz, ny, nx = a.shape
    grid = np.full((nz + 2, ny + 2, nx + 2), np.nan, dtype=np.float32)
    grid[1:-1, 1:-1, 1:-1] = a
    outside = np.ones(grid.shape, dtype=bool)
    outside[1:-1, 1:-1, 1:-1] = False
    w, gone = window(grid, nx, ny, nz), window(outside, nx, ny, nz)
    number = ~gone & ~np.isnan(w)
    m = number.sum(axis=-1)
    # np.sort puts NaN last; the cells outside are NaN in grid, so the numbers lead
    ascending = np.sort(w, axis=-1)
    upper_middle = np.take_along_axis(ascending, (m // 2)[..., None], axis=-1)[..., 0]
    return np.where(np.isnan(a), a, upper_middle)
values = np.fromfile(sys.argv[1], dtype='<f4')
out, at = [], 0
for extents in sys.argv[3:]:
    nx, ny, nz = map(int, extents.split(','))
    a = values[at:at + nx * ny * nz].reshape(nz, ny, nx)
    at += nx * ny * nz
    first = one_pass(a)
    out += [first.ravel(), one_pass(first).ravel()]
np.concatenate(out).astype('<f4').tofile(sys.argv[2])
)";

// NaN is a cell without data: it stays NaN, and a window holding it gives the upper middle of its
// numbers for an even count, the rule the faces follow, at faces, edges and corners too. Seeded
// volumes with about 10 % NaN, a few infinities and many ties, two passes each, compared bit for
// bit with NumPy run on the same values.
TEST(MedianFilter3D, NaNNeighboursAreLeftOutAndEvenCountsTakeTheUpperMiddle)
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> level(-40, 40);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<std::vector<float>> volumes;
    std::vector<float> all;
    std::string args;
    for (const auto& s : kShapes) {
        std::vector<float> v(static_cast<std::size_t>(s[0]) * s[1] * s[2]);
        for (float& f : v) {
            const float u = unit(rng);
            f = u < 0.1f    ? kNaN
                : u < 0.11f ? std::numeric_limits<float>::infinity()
                : u < 0.12f ? -std::numeric_limits<float>::infinity()
                            : static_cast<float>(level(rng)) * 0.125f;
        }
        all.insert(all.end(), v.begin(), v.end());
        volumes.push_back(std::move(v));
        args +=
            " " + std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]);
    }
    spectral_test::ScratchDir dir;
    spectral_test::WriteRaw(dir.File("in.raw"), all);
    ASSERT_TRUE(spectral_test::RunPython(dir, kNanMedianScript,
                                         dir.File("in.raw") + " " + dir.File("out.raw") + args));
    const std::vector<float> numpy =
        spectral_test::ReadRaw<float>(dir.File("out.raw"), 2 * all.size());
    ASSERT_FALSE(numpy.empty());

    std::size_t at = 0;
    std::int64_t nanWindows = 0, evenNanWindows = 0;
    for (std::size_t n = 0; n < volumes.size(); ++n) {
        const int nx = kShapes[n][0], ny = kShapes[n][1], nz = kShapes[n][2];
        CData3DEx v;
        MakeVolume(v, nx, ny, nz, 0);
        std::size_t i = 0;
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    v.Values[z][y][x] = volumes[n][i++];
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<float> before = Flat(v);
            ASSERT_EQ(MedianFilter3D(v), 1);
            const std::vector<float> got = Flat(v);
            for (std::size_t c = 0; c < got.size(); ++c, ++at) {
                const int x = static_cast<int>(c % nx), y = static_cast<int>(c / nx % ny),
                          z = static_cast<int>(c / nx / ny);
                ASSERT_TRUE(SameValue(got[c], numpy[at]))
                    << nx << "x" << ny << "x" << nz << " pass " << pass << " at " << x << "," << y
                    << "," << z << ": " << got[c] << " vs NumPy " << numpy[at];
                const auto [numbers, nans] = WindowCounts(before, nx, ny, nz, x, y, z);
                if (!std::isnan(before[c]) && nans > 0) {
                    ++nanWindows;
                    evenNanWindows += numbers % 2 == 0;
                }
            }
        }
    }
    // the comparison covered numbers beside NaN, with odd and with even counts of numbers
    EXPECT_GT(nanWindows, 1000) << nanWindows;
    EXPECT_GT(evenNanWindows, 300) << evenNanWindows;
}
