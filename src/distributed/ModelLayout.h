#pragma once
// Where each part of the FD 3D model file lies, and what each cell of its five blocks holds.
//
// File (little-endian, no padding), N = NX * NY * NZ:
//   0  int32 NX, NY, NZ;  12  float32 StepX, StepY, StepZ;  24  int32 layer-thickness flag (0)
//   28 + 4 N k  block k = 0..4 of N float32, z outermost, then y, x fastest:
//   P-wave velocity, S-wave velocity, density, Qp, Qs.
// A rank holding planes z0 .. z0 + n - 1 therefore owns one contiguous run of 4 NX NY n bytes
// in every block, starting at ModelBlockOffset(k, ..., z0).

#include "random_media/ModelCells.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

inline constexpr std::int64_t ModelHeaderBytes = 28;
inline constexpr int ModelBlocks = 5;

// Byte offset of plane z of block (0..4) in the file.
std::int64_t ModelBlockOffset(int block, int nx, int ny, int nz, int z);
// Length of the whole file.
std::int64_t ModelFileBytes(int nx, int ny, int nz);
// The 28 header bytes (FDModelHeaderBytes, volume/FDLayout.h); the flag word is 0: the Z cells
// are uniform and no thickness block follows.
std::vector<unsigned char> ModelHeader(int nx, int ny, int nz, float stepX, float stepY,
                                       float stepZ);

// The model planes a rank holds of a run on padded grids: planes first .. first + count - 1, the
// nz planes split as evenly as they go, in rank order; with more ranks than planes some hold
// none.
struct PlaneRange {
    int first = 0, count = 0;
};
PlaneRange ModelPlanesOfRank(int nz, int ranks, int rank);

// The cell values of each block: ModelCells (random_media/ModelCells.h), shared with the
// single-machine export.

// The five vertical profile lines of the report, at (x, y) = (cx, cy), (cx - 20, cy),
// (cx + 20, cy), (cx, cy - 20), (cx, cy + 20) with cx = NX / 2, cy = NY / 2. A line outside the
// grid is never sampled.
struct ProfileLines {
    static constexpr int Count = 5;
    ProfileLines(int nx, int ny);
    bool Inside(int line) const { return inside[line]; }
    std::array<int, Count> x, y;
    std::array<bool, Count> inside;
};
