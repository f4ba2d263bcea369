#pragma once
// Statistics of the values: cells, finite minimum and maximum, mean and standard deviation (of
// the finite values, population form as NumPy's std), the NaN and +/-inf counts, and chosen
// percentiles by NumPy's default rule (linear between the sorted finite values). For the whole
// volume or for each plane along an axis. Sums are in double; the volume is read a plane at a
// time, and held whole only for percentiles.

#include "datajobs/CellSource.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct StatsOptions {
    std::string PerPlane;            // "" the whole volume, or x, y, z: one row per plane
    std::vector<double> Percentiles; // 0..100
    bool Json = false;

    void Flags(platform::OptionFlags& flags);
    std::string Refusal() const;
};

struct ValueStats {
    std::int64_t Cells = 0, Finite = 0, NaN = 0, PlusInf = 0, MinusInf = 0;
    double Min = NAN, Max = NAN, Mean = NAN, Std = NAN; // of the finite values
    double M2 = 0;                                      // sum of squared deviations from Mean
    std::vector<double> Percentiles;

    // Takes count values in: counts, range, and mean and M2 merged (Chan et al.'s pairwise
    // update, so the order of the planes does not change the result beyond rounding).
    void Add(const float* values, std::int64_t count);
    // Takes the counts, range, mean and M2 of other (values added elsewhere) in the same way.
    void Merge(const ValueStats& other);
    void Finish(); // Std from M2
};

// The report as text (a table) or JSON.
Outcome RunStats(const CellSource& in, const StatsOptions& options, std::string& text,
                 platform::Progress& progress);
