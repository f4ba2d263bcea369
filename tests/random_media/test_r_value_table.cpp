// The table of correlation values by the bits of r, against a plain map over a seeded sequence:
// it keeps exactly the first maxKeys distinct r through every growth, refuses the rest, and hands
// back what was stored bit for bit.

#include "random_media/RValueTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

namespace {

std::uint32_t Bits(float r)
{
    std::uint32_t b;
    std::memcpy(&b, &r, sizeof b);
    return b;
}

} // namespace

TEST(RValueTable, KeepsTheFirstMaxKeysDistinctRThroughEveryGrowth)
{
    for (std::size_t maxKeys :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5000}}) {
        SCOPED_TRACE(maxKeys);
        RValueTable table(maxKeys);
        std::map<std::uint32_t, float> kept; // by bits: -0 and +0 are different r
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, 7000);
        for (int i = 0; i < 20000; ++i) {
            // repeats, both zeros and values that differ in the last bit only
            const int k = pick(random);
            const float r = k == 0   ? -0.0f
                            : k == 1 ? 0.0f
                                     : std::nextafter(k * 0.01f, 100.0f * (k % 2));
            const float value = static_cast<float>(i);
            const bool known = kept.count(Bits(r)) > 0;
            const bool room = kept.size() < maxKeys;
            ASSERT_EQ(table.Insert(r, value), known || room) << i;
            if (!known && room)
                kept[Bits(r)] = value;
            else if (known)
                kept[Bits(r)] = value; // a known r takes the new value
            ASSERT_EQ(table.Size(), kept.size());
        }
        for (int k = 0; k <= 7001; ++k) {
            const float r = k == 0   ? -0.0f
                            : k == 1 ? 0.0f
                                     : std::nextafter(k * 0.01f, 100.0f * (k % 2));
            const float* found = table.Find(r);
            const auto it = kept.find(Bits(r));
            ASSERT_EQ(found != nullptr, it != kept.end()) << k;
            if (found)
                EXPECT_EQ(*found, it->second);
        }
        // (Evaluate runs a parallel region, which the fork of the save-fault tests in this
        // program must not follow; the correlation sampling tests cover it)
    }
    // the all-ones NaN marks an empty slot and is never taken
    RValueTable table(10);
    float empty;
    const std::uint32_t ones = 0xFFFFFFFFu;
    std::memcpy(&empty, &ones, sizeof empty);
    EXPECT_FALSE(table.Insert(empty));
    EXPECT_EQ(table.Find(empty), nullptr);
}
