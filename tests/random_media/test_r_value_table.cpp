// The table of correlation values by the bits of r, against a plain map over a seeded sequence:
// it keeps exactly the first maxKeys distinct r through every growth, refuses the rest, and hands
// back what was stored bit for bit.

#include "random_media/RValueTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>

TEST(RValueTable, KeepsTheFirstMaxKeysDistinctRThroughEveryGrowth)
{
    // r of pick k: both zeros, and values that differ from k / 100 in the last bit only
    const auto rOf = [](int k) {
        return k == 0 ? -0.0f : k == 1 ? 0.0f : std::nextafter(k * 0.01f, 100.0f * (k % 2));
    };
    for (std::size_t maxKeys : {0, 1, 3, 5000}) {
        SCOPED_TRACE(maxKeys);
        RValueTable table(maxKeys);
        std::map<std::uint32_t, float> kept; // by bits: -0 and +0 are different r
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, 7000);
        for (int i = 0; i < 20000; ++i) {
            const float r = rOf(pick(random));
            const bool known = kept.count(std::bit_cast<std::uint32_t>(r)) > 0;
            const bool room = kept.size() < maxKeys;
            ASSERT_EQ(table.Insert(r, static_cast<float>(i)), known || room) << i;
            if (known || room)
                kept[std::bit_cast<std::uint32_t>(r)] = static_cast<float>(i);
            ASSERT_EQ(table.Size(), kept.size());
        }
        for (int k = 0; k <= 7001; ++k) {
            const float* found = table.Find(rOf(k));
            const auto it = kept.find(std::bit_cast<std::uint32_t>(rOf(k)));
            ASSERT_EQ(found != nullptr, it != kept.end()) << k;
            if (found)
                EXPECT_EQ(*found, it->second);
        }
        // (Evaluate runs a parallel region, which the fork of the save-fault tests in this
        // program must not follow; the correlation sampling tests cover it)
    }
    // the all-ones NaN marks an empty slot and is never taken
    RValueTable table(10);
    const float empty = std::bit_cast<float>(0xFFFFFFFFu);
    EXPECT_FALSE(table.Insert(empty));
    EXPECT_EQ(table.Find(empty), nullptr);
}
