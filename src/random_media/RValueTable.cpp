/*
 * Keeps a float value for each distinct bit pattern of a float r, in an open-addressed table of
 * power-of-two size hashed by multiplication and probed linearly. Take finds or claims a slot,
 * doubling the arrays to stay at most half full, and refuses new keys once limit are held. Insert
 * and Find wrap it, and Evaluate fills every held key's value in parallel.
 */
#include "random_media/RValueTable.h"

#include <algorithm>
#include <bit>
#include <cstring>

RValueTable::RValueTable(std::size_t maxKeys) : limit(maxKeys)
{
    // 4096 slots to start with, fewer when fewer keys may come
    const std::size_t most = std::bit_ceil(std::max<std::size_t>(2 * maxKeys, 2));
    Resize(std::min<std::size_t>(most, 4096));
}

std::size_t RValueTable::Slot(std::uint32_t key) const
{
    const std::size_t mask = keys.size() - 1;
    // shift is 64 - log2(slots), so the top bits of the 64-bit product give a start slot below
    // keys.size().
    std::size_t s = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    // The loop always ends, since at least half the slots are empty.
    while (keys[s] != key && keys[s] != kEmpty)
        s = (s + 1) & mask;
    return s;
}

std::size_t RValueTable::Take(std::uint32_t key)
{
    if (key == kEmpty)
        return keys.size();
    std::size_t s = Slot(key);
    if (keys[s] == key)
        return s;
    if (used == limit)
        return keys.size();
    // Slot is looked up again after growing because the new shift moves every key.
    if (2 * (used + 1) > keys.size()) {
        Resize(2 * keys.size());
        s = Slot(key);
    }
    keys[s] = key;
    ++used;
    return s;
}

bool RValueTable::Insert(float r)
{
    return Take(std::bit_cast<std::uint32_t>(r)) < keys.size();
}

bool RValueTable::Insert(float r, float value)
{
    const std::size_t s = Take(std::bit_cast<std::uint32_t>(r));
    if (s == keys.size())
        return false;
    values[s] = value;
    return true;
}

const float* RValueTable::Find(float r) const
{
    const std::uint32_t key = std::bit_cast<std::uint32_t>(r);
    if (key == kEmpty)
        return nullptr;
    const std::size_t s = Slot(key);
    return keys[s] == key ? &values[s] : nullptr;
}

void RValueTable::Evaluate(const std::function<float(float)>& value)
{
    const long slots = static_cast<long>(keys.size());
#pragma omp parallel for schedule(dynamic, 256)
    // Each iteration writes only its own slot, so the threads share no value.
    for (long s = 0; s < slots; ++s)
        if (keys[s] != kEmpty) {
            float r;
            std::memcpy(&r, &keys[s], sizeof r);
            values[s] = value(r);
        }
}

void RValueTable::Resize(std::size_t slots)
{
    std::vector<std::uint32_t> oldKeys(slots, kEmpty);
    std::vector<float> oldValues(slots, 0.0f);
    oldKeys.swap(keys);
    oldValues.swap(values);
    // shift is set before reinserting, since Slot reads it.
    shift = 64 - std::countr_zero(slots);
    for (std::size_t i = 0; i < oldKeys.size(); ++i)
        if (oldKeys[i] != kEmpty) {
            const std::size_t s = Slot(oldKeys[i]);
            keys[s] = oldKeys[i];
            values[s] = oldValues[i];
        }
}
