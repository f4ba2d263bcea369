#include "numeric/Allocation.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

TEST(Allocation, MatrixWithOffsetBoundsIsZeroFilledAndContiguous)
{
    float** m = AllocMatrix(5, 5, 7, 7);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[5][7], 0.0f);
    m[5][7] = 3.5f;
    EXPECT_EQ(m[5][7], 3.5f);
    FreeMatrix(m, 5, 5, 7, 7);

    float** big = AllocMatrix(0, 1700, 0, 1700);
    ASSERT_NE(big, nullptr);
    // rows follow each other: 1701 x 1701 elements in one block
    EXPECT_EQ(&big[1700][1700] - &big[0][0], 1701L * 1701 - 1);
    EXPECT_EQ(big[1700][1700], 0.0f);
    FreeMatrix(big, 0, 1700, 0, 1700);

    int** im = AllocIntMatrix(-3, 2, 1, 4);
    for (int r = -3; r <= 2; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(im[r][c], 0);
    EXPECT_EQ(&im[2][4] - &im[-3][1], 6L * 4 - 1);
    FreeIntMatrix(im, -3, 2, 1, 4);

    EXPECT_EQ(AllocMatrix(3, 2, 0, 1), nullptr); // empty range
}

TEST(Allocation, TensorIsOneBlockWithKFastest)
{
    // The volume's layout: 0..nz, 0..ny, 0..nx with a spare element per dimension.
    const int nz = 4, ny = 3, nx = 5;
    float*** t = f3tensor(0, nz, 0, ny, 0, nx);
    const long ndep = nx + 1, ncol = ny + 1;
    for (int i = 0; i <= nz; ++i)
        for (int j = 0; j <= ny; ++j) {
            EXPECT_EQ(&t[i][j][1] - &t[i][j][0], 1);
            if (j < ny) {
                EXPECT_EQ(&t[i][j + 1][0], &t[i][j][nx] + 1);
            }
            EXPECT_EQ(&t[i][j][0] - &t[0][0][0], (i * ncol + j) * ndep);
        }
    // every element is writable (ASan checks the bounds)
    for (int i = 0; i <= nz; ++i)
        for (int j = 0; j <= ny; ++j)
            for (int k = 0; k <= nx; ++k)
                t[i][j][k] = static_cast<float>(i * 100 + j * 10 + k);
    EXPECT_EQ(t[4][3][5], 435.0f);
    FreeTensor3(t, 0, nz, 0, ny, 0, nx);

    // lower bounds above 1 and below 0 never point outside the block
    float*** u = f3tensor(3, 5, -2, 0, 10, 12);
    EXPECT_EQ(&u[3][-1][10], &u[3][-2][12] + 1);
    EXPECT_EQ(&u[5][0][12] - &u[3][-2][10], 3L * 3 * 3 - 1);
    u[5][0][12] = 1.0f;
    u[3][-2][10] = 2.0f;
    FreeTensor3(u, 3, 5, -2, 0, 10, 12);
}

TEST(Allocation, DataBytesRefusesOverflowAndEmptyRanges)
{
    EXPECT_EQ(TensorDataBytes(0, 1, 0, 2, 0, 3), (2ULL * 3 * 4 + 1) * 4);
    EXPECT_EQ(TensorDataBytes(0, -1, 0, 2, 0, 3), 0ULL);
    EXPECT_EQ(TensorDataBytes(0, 2147483646, 0, 2147483646, 0, 2147483646), 0ULL);
}

TEST(AllocationDeathTest, ImpossibleTensorEndsProcessWithStatus10)
{
    EXPECT_EXIT(f3tensor(0, 2147483646, 0, 2147483646, 0, 2147483646), testing::ExitedWithCode(10),
                "allocation failure 1 in f3tensor\\(\\)");
    EXPECT_EXIT(AllocFailure("allocation failure 2 in dmatrix()"), testing::ExitedWithCode(10),
                "dmatrix");
}

namespace {
// Fraction of the pages of [block, block + bytes) that are present in memory.
double PresentFraction(void* block, std::size_t bytes)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block) / page * page;
    const std::size_t length = reinterpret_cast<std::uintptr_t>(block) + bytes - start;
    std::vector<unsigned char> present((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(start), length, present.data()) != 0)
        return -1;
    std::size_t count = 0;
    for (unsigned char p : present)
        count += p & 1;
    return static_cast<double>(count) / static_cast<double>(present.size());
}
} // namespace

// A large block comes with its pages present, except inside PagesOnFirstWrite (for a reader that
// fills it at once), where the pages appear as they are written; the scope ends with its owner
// and nests. Either way the block holds what is written into it.
TEST(Allocation, LargeBlocksArePresentUnlessLeftToTheFirstWrites)
{
    const std::size_t bytes = LargeBlockBytes;
    void* present = AllocLarge(bytes);
    ASSERT_NE(present, nullptr);
    const double before = PresentFraction(present, bytes);
    if (before < 0)
        GTEST_SKIP() << "mincore is not available";
    EXPECT_EQ(before, 1.0);
    FreeLarge(present);
    {
        const PagesOnFirstWrite lazy;
        {
            const PagesOnFirstWrite inner;
        }
        void* lazyBlock = AllocLarge(bytes);
        ASSERT_NE(lazyBlock, nullptr);
        EXPECT_LT(PresentFraction(lazyBlock, bytes), 0.5);
        auto* f = static_cast<float*>(lazyBlock);
        const std::size_t count = bytes / sizeof(float);
        // one write a page, so every page is made whether or not the kernel gives huge pages
        const std::size_t perPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / sizeof(float);
        for (std::size_t i = 0; i < count; i += perPage)
            f[i] = static_cast<float>(i);
        EXPECT_EQ(PresentFraction(lazyBlock, bytes), 1.0);
        for (std::size_t i = 0; i < count; i += perPage)
            ASSERT_EQ(f[i], static_cast<float>(i));
        FreeLarge(lazyBlock);
    }
    void* again = AllocLarge(bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PresentFraction(again, bytes), 1.0);
    FreeLarge(again);
}
