/*
 * Maps the FD model file and its split over ranks: the byte offset of each block's planes, the
 * header bytes, each rank's share of the Z planes, and the cells of the report's profile lines.
 */
#include "distributed/ModelLayout.h"

#include "volume/FDLayout.h"

std::int64_t ModelBlockOffset(int block, int nx, int ny, int nz, int z)
{
    const std::int64_t plane = static_cast<std::int64_t>(nx) * ny;
    // With nx = ny = 10 and nz = 4, plane 2 of block 1 starts at 28 + 1600 + 800 = 2428.
    return ModelHeaderBytes + 4 * plane * nz * block + 4 * plane * z;
}

std::int64_t ModelFileBytes(int nx, int ny, int nz)
{
    // Plane 0 of block 5 lies just past block 4, so the length is 28 + 20 N bytes.
    return ModelBlockOffset(ModelBlocks, nx, ny, nz, 0);
}

std::vector<unsigned char> ModelHeader(int nx, int ny, int nz, float stepX, float stepY,
                                       float stepZ)
{
    return FDModelHeaderBytes({nx, ny, nz, stepX, stepY, stepZ, {}});
}

PlaneRange ModelPlanesOfRank(int nz, int ranks, int rank)
{
    const std::int64_t n = nz, p = ranks, r = rank;
    // 64-bit products keep nz * rank within range; nz = 10 on 4 ranks gives firsts 0, 2, 5, 7 and
    // counts 2, 3, 2, 3.
    const int first = static_cast<int>(n * r / p);
    return {first, static_cast<int>(n * (r + 1) / p) - first};
}

ProfileLines::ProfileLines(int nx, int ny)
{
    const int cx = nx / 2, cy = ny / 2;
    x = {cx, cx - 20, cx + 20, cx, cx};
    y = {cy, cy, cy, cy - 20, cy + 20};
    for (int i = 0; i < Count; ++i)
        inside[i] = x[i] >= 0 && x[i] < nx && y[i] >= 0 && y[i] < ny;
}
