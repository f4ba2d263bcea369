#pragma once
// Correlation values remembered by the bits of their normalised distance r: a correlation is a
// function of r alone, so a cell whose r has the bits of an r met before takes the stored value,
// which is exactly what an evaluation would give. Shared by the grid sampling of the window and
// kalder-cli (Correlation.cpp) and the slab sampling of kalder-random-mpi (SlabCorrelation.cpp).
//
// Open addressing in a power-of-two array of slots, never more than half full, so probes stay
// short; the slots double as keys arrive. At most maxKeys distinct r are kept (8 bytes per slot,
// at most 2 bit_ceil(maxKeys) slots): later new r are refused and the caller evaluates them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class RValueTable {
public:
    explicit RValueTable(std::size_t maxKeys);

    // Takes r in, its value to be set by Evaluate; false when r is new and the table is full.
    bool Insert(float r);
    // Takes r in with its value; false (nothing kept) when r is new and the table is full.
    bool Insert(float r, float value);
    // The value kept for r, or null when r was never taken in.
    const float* Find(float r) const;
    // Sets the value of every r taken in to value(r), over all threads.
    void Evaluate(const std::function<float(float)>& value);
    // Distinct r kept.
    std::size_t Size() const { return used; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // a NaN that sqrt never yields
    // The slot holding key, or the empty slot where it would go.
    std::size_t Slot(std::uint32_t key) const;
    // The slot for key, made if there is room; keys.size() when r is new and the table full.
    std::size_t Take(std::uint32_t key);
    void Resize(std::size_t slots);

    std::vector<std::uint32_t> keys;
    std::vector<float> values;
    std::size_t used = 0, limit;
    int shift = 0;
};
