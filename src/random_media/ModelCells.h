#pragma once
// What each cell of the five-component FD model holds, for the single-machine export and
// kalder-random-mpi alike, from the unit random field u (standard deviation 1), in single
// precision:
//   vp' = min(cap, (e vp) u + vp), cap = 1.3 vp (product in double, stored as float)
//   vs' = (e vs) u + vs,  density' = (e density) u + density,  Qp = Qs = 1000000
// Where u <= -1/e the perturbation drives a velocity or density to 0 or below, which no medium
// has. Such a model is refused before anything is written, or, when asked for, those values
// are clipped to NonPositiveFloor times their background value and the cells counted.

#include "random_media/RandomModelDialog.h"

#include <algorithm>
#include <cstddef>
#include <string>

// The value a clipped velocity or density takes, as a fraction of its background value: small
// enough to stand out in the model, positive so that every solver can divide by it.
inline constexpr float NonPositiveFloor = 0.01f;

struct ModelCells {
    explicit ModelCells(const RandomModelSettings& s);
    float Vp(float u) const { return Clip(RawVp(u), vpFloor); }
    float Vs(float u) const { return Clip(RawVs(u), vsFloor); }
    float Density(float u) const { return Clip(RawDensity(u), densityFloor); }
    static constexpr float Quality = 1000000.0f;
    // The value of block (0..4) for u.
    float Block(int block, float u) const;
    // True when the formula gives a velocity or density of 0 or below for u (before clipping).
    bool NonPositive(float u) const
    {
        return !(RawVp(u) > 0.0f && RawVs(u) > 0.0f && RawDensity(u) > 0.0f);
    }

    float vp, vs, density;
    float vpCap, vpScale, vsScale, densityScale;
    bool clip;
    float vpFloor, vsFloor, densityFloor;

private:
    float RawVp(float u) const { return std::min(vpCap, vpScale * u + vp); }
    float RawVs(float u) const { return vsScale * u + vs; }
    float RawDensity(float u) const { return densityScale * u + density; }
    float Clip(float v, float floor) const { return clip && !(v > 0.0f) ? floor : v; }
};

// Cells of rows rows of nx values (row r at u + r * rowStride) whose model values are not all
// positive.
long long CountNonPositive(const ModelCells& cells, const float* u, int nx, std::size_t rows,
                           std::size_t rowStride);

// The refusal of a model with cells of a velocity or density of 0 or below, out of total
// cells, for a standard deviation of ePercent; it says how to get a model after all.
std::string NonPositiveRefusal(long long cells, long long total, float ePercent);
// The note of a model whose cells were clipped.
std::string NonPositiveClipNote(long long cells, long long total);
