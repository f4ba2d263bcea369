#pragma once
// The volume the picture benchmarks draw: values that change along every axis, so each plane
// and each colour band differ, at any size.

#include "volume/Data3D.h"

inline void FillWaves(CData3D& v, int nx, int ny, int nz)
{
    v.NX = nx, v.NY = ny, v.NZ = nz;
    v.Allocate(nx, ny, nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.Values[z][y][x] = static_cast<float>((x * 7 + y * 13 + z * 3) % 1000);
}
