// The model layout, cell values and report of the distributed program against the
// single-machine export (ExportRandomFDModel) on the same unit field.

#include "DistributedTestSupport.h"
#include "distributed/ModelLayout.h"
#include "distributed/ModelReport.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "random_media/RandomFDModel.h"
#include "random_media/Utility.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A unit field with a repeatable spread of values, extreme ones included (the P-wave cap).
void FillField(CData3D& v, int nx, int ny, int nz)
{
    // The steps differ on each axis (2, 0.5, 1.25), so a header that swapped axes would not match.
    v.NX = nx, v.NY = ny, v.NZ = nz;
    v.Allocate(nx, ny, nz);
    v.StepX = 2, v.StepY = 0.5f, v.StepZ = 1.25f;
    // The sine part spans about -2.125 to 1.875; the column at x = 3, y = 4 adds 5 on every plane,
    // lifting the peak to about 6.9.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.Values[z][y][x] = std::sin(0.37f * x + 1.3f * y - 0.71f * z) * 2.0f +
                                    (x == 3 && y == 4 ? 5.0f : 0.0f) - 0.125f;
}

RandomModelSettings Settings()
{
    RandomModelSettings s;
    s.e = 0.1f, s.vp = 1730, s.vs = 440, s.density = 1900;
    return s;
}

} // namespace

TEST(ModelLayout, OffsetsOfTheBlocksAndPlanes)
{
    // Offsets are 28 header bytes plus 4 bytes per cell: block * nx * ny * nz cells, then plane *
    // nx * ny; with 4 x 3 x 2, a plane is 12 cells and a block 24.
    EXPECT_EQ(ModelBlockOffset(0, 4, 3, 2, 0), 28);
    EXPECT_EQ(ModelBlockOffset(0, 4, 3, 2, 1), 28 + 4 * 12);
    EXPECT_EQ(ModelBlockOffset(1, 4, 3, 2, 0), 28 + 4 * 24);
    EXPECT_EQ(ModelBlockOffset(4, 4, 3, 2, 1), 28 + 4 * 24 * 4 + 4 * 12);
    // A file holds five blocks: 28 + 20 * 128^3 = 41943068 bytes.
    EXPECT_EQ(ModelFileBytes(128, 128, 128), 41943068); // 28 + 5 * 4 * 128^3
    // beyond 2^31 and 2^32 bytes
    EXPECT_EQ(ModelFileBytes(2048, 2048, 2048), 28LL + 20LL * 2048 * 2048 * 2048);
}

TEST(ModelLayout, ModelPlanesAreSplitEvenlyInRankOrder)
{
    // 18 planes over 4 ranks: 4, 5, 4, 5; 2 planes over 5 ranks leave three ranks without
    const int firsts[] = {0, 4, 9, 13}, counts[] = {4, 5, 4, 5};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(ModelPlanesOfRank(18, 4, r).first, firsts[r]);
        EXPECT_EQ(ModelPlanesOfRank(18, 4, r).count, counts[r]);
    }
    // The ranges must follow one another with no gap (first equals the running next) and cover
    // both planes, held by exactly two ranks.
    int held = 0, next = 0;
    for (int r = 0; r < 5; ++r) {
        const PlaneRange p = ModelPlanesOfRank(2, 5, r);
        EXPECT_EQ(p.first, next);
        next += p.count, held += p.count > 0;
    }
    EXPECT_EQ(next, 2);
    EXPECT_EQ(held, 2);
}

TEST(ModelLayout, ProfileLinesCentredOnEachAxis)
{
    // Five lines: the centre, then 20 cells either side along x, then along y; for 64 the centre
    // is 32, the others 12 and 52.
    const ProfileLines cube(64, 64);
    EXPECT_EQ(cube.x, (std::array<int, 5>{32, 12, 52, 32, 32}));
    EXPECT_EQ(cube.y, (std::array<int, 5>{32, 32, 32, 12, 52}));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(cube.Inside(i));
    // With nx = 32 the centre is 16, so the x lines fall at -4 and 36, outside 0..31, while the y
    // lines at 12 and 52 lie inside the 64 rows.
    const ProfileLines thin(32, 64);
    EXPECT_EQ(thin.x[0], 16);
    EXPECT_FALSE(thin.Inside(1)); // x = -4
    EXPECT_FALSE(thin.Inside(2)); // x = 36
    EXPECT_TRUE(thin.Inside(3));
}

TEST(ModelLayout, CellsAndHeaderEqualTheSingleMachineExport)
{
    // The report and other files are opened by relative name, so the test runs inside a temporary
    // folder.
    testing_support::TempDir dir;
    testing_support::ScopedCwd cwd(dir.path);
    const int nx = 6, ny = 5, nz = 4;
    CData3D volume;
    FillField(volume, nx, ny, nz);
    // u is the field flattened z, then y, then x, the order of cells within a block, so cell i
    // sits 4 * i bytes after the block's start.
    std::vector<float> u;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            u.insert(u.end(), volume.Values[z][y], volume.Values[z][y] + nx);

    // The export writes into memory, so its bytes are compared directly in file.data.
    platform::MemoryFile file;
    platform::TextFile report;
    report.Create("report.txt");
    CUtility utility;
    const RandomModelSettings s = Settings();
    ASSERT_TRUE(ExportRandomFDModel(volume, s, file, report, utility));

    ASSERT_EQ(static_cast<std::int64_t>(file.data.size()), ModelFileBytes(nx, ny, nz));
    const auto header = ModelHeader(nx, ny, nz, 2, 0.5f, 1.25f);
    EXPECT_EQ(std::memcmp(file.data.data(), header.data(), header.size()), 0);

    const ModelCells cells(s);
    bool capped = false;
    // Every block's cell must equal ModelCells::Block of the same unit value exactly, not to a
    // tolerance.
    for (int block = 0; block < ModelBlocks; ++block)
        for (std::size_t i = 0; i < u.size(); ++i) {
            float written;
            std::memcpy(&written, file.data.data() + ModelBlockOffset(block, nx, ny, nz, 0) + 4 * i,
                        4);
            ASSERT_EQ(written, cells.Block(block, u[i])) << "block " << block << " cell " << i;
            // Only block 0 is checked against the P-wave cap, so capped records whether any cell
            // reached it.
            capped = capped || (block == 0 && written == cells.vpCap);
        }
    EXPECT_TRUE(capped); // the field's peak of 6.9 reaches the P-wave cap
    EXPECT_EQ(cells.vpCap, 2249.0f);
    // Speeds below zero pass through unclamped.
    EXPECT_EQ(cells.Vs(-20.0f), -440.0f); // no lower bound
}

TEST(ModelReport, EqualsTheSingleMachineReport)
{
    testing_support::TempDir dir;
    testing_support::ScopedCwd cwd(dir.path);
    // With 48 the centre is 24 and the other lines fall at 4 and 44, all inside.
    const int n = 48; // the profile lines at +-20 cells lie inside
    CData3D volume;
    FillField(volume, n, n, n);
    const RandomModelSettings s = Settings();
    const ModelCells cells(s);
    CUtility utility;

    // the distributed program's statistics, computed here in one piece
    ModelStatistics stats;
    // The mean is summed in double, then the squares of the differences from that float mean, as
    // one rank holding the whole field would compute them.
    stats.count = static_cast<std::int64_t>(n) * n * n;
    double sum = 0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                sum += volume.Values[z][y][x];
    stats.mean = static_cast<float>(sum / static_cast<double>(stats.count));
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double d = static_cast<double>(stats.mean) - volume.Values[z][y][x];
                stats.sumSquares += d * d;
            }
    const ProfileLines lines(n, n);
    // Profiles are stored line by line: entry line * n + z is depth z on that line's column.
    std::vector<float> vsProfile(5 * n), uProfile(5 * n);
    for (int line = 0; line < 5; ++line)
        for (int z = 0; z < n; ++z) {
            const float v = volume.Values[z][lines.y[line]][lines.x[line]];
            uProfile[line * n + z] = v;
            vsProfile[line * n + z] = cells.Vs(v);
        }
    {
        platform::TextFile mine;
        mine.Create("mine.txt");
        WriteModelReport(mine, stats, n, vsProfile, uProfile, utility);
    }
    {
        platform::TextFile theirs;
        theirs.Create("theirs.txt");
        platform::MemoryFile file;
        ASSERT_TRUE(ExportRandomFDModel(volume, s, file, theirs, utility));
    }
    const auto got = mpi_test::Lines(mpi_test::ReadText("mine.txt"));
    const auto want = mpi_test::Lines(mpi_test::ReadText("theirs.txt"));
    // For n = 48 the report holds 2 + 48 + 3 + 10 = 63 lines, and both reports must have that
    // many.
    ASSERT_EQ(got.size(), 2u + n + 3 + 10);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto a = mpi_test::Numbers(got[i]), b = mpi_test::Numbers(want[i]);
        ASSERT_EQ(a.size(), b.size()) << got[i];
        // the mean is summed in double here and in float there: the last printed digit may move
        for (std::size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], b[k], 2e-6 * std::max(1.0, std::fabs(b[k])))
                << got[i] << " | " << want[i];
        // Besides the numbers, the first four characters of each line must match exactly.
        EXPECT_EQ(got[i].substr(0, 4), want[i].substr(0, 4));
    }
}
