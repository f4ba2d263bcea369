/*
 * Records a CData3D's extents, IsSpectrum, Source, value names and both grids, and writes them
 * back. Take packs the rows in use of a grid into one contiguous block, and Put unpacks that block
 * row by row. Restore releases the volume, reallocates each recorded grid at its recorded
 * allocation extents, puts the cells back and then resets the extents and the other fields. A grid
 * recorded as not allocated stays released after Restore.
 */
#include "shell/VolumeSnapshot.h"

#include "numeric/Allocation.h"

#include <algorithm>
#include <cstring>
#include <new>

// The block comes from AllocLarge, so it is handed back through FreeLarge rather than delete[].
void VolumeSnapshot::Grid::Free::operator()(float* p) const
{
    FreeLarge(p);
}

VolumeSnapshot::Grid VolumeSnapshot::Take(float*** v, bool allocated, int anx, int any, int anz,
                                          int nx, int ny, int nz)
{
    Grid g;
    // A null grid counts as not allocated even if the flag says otherwise: no cells are kept and
    // Restore leaves that grid released.
    g.allocated = allocated && v;
    g.allocNX = anx, g.allocNY = any, g.allocNZ = anz;
    if (!g.allocated)
        return g;
    // The extents in use, never beyond the allocation.
    g.nx = std::clamp(nx, 0, anx), g.ny = std::clamp(ny, 0, any), g.nz = std::clamp(nz, 0, anz);
    // The product is taken in size_t so large extents do not overflow int; any extent of 0 leaves
    // cells empty and costs no allocation.
    const std::size_t cells = static_cast<std::size_t>(g.nx) * g.ny * g.nz;
    if (cells == 0)
        return g;
    g.cells.reset(static_cast<float*>(AllocLarge(cells * sizeof(float))));
    // The bad_alloc is what RunOnSnapshot catches to refuse the command before anything runs.
    if (!g.cells)
        throw std::bad_alloc();
    const std::size_t row = static_cast<std::size_t>(g.nx);
    float* out = g.cells.get();
#pragma omp parallel for schedule(static)
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            std::memcpy(out + (static_cast<std::size_t>(z) * g.ny + y) * row, v[z][y],
                        row * sizeof(float));
    return g;
}

void VolumeSnapshot::Put(const Grid& g, float*** v)
{
    // The rows of values must be at least nx long for nx, ny, nz planes; Restore ensures this by
    // allocating at allocNX..allocNZ, which the clamp in Take never exceeds.
    const std::size_t row = static_cast<std::size_t>(g.nx);
    const float* in = g.cells.get();
#pragma omp parallel for schedule(static)
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            std::memcpy(v[z][y], in + (static_cast<std::size_t>(z) * g.ny + y) * row,
                        row * sizeof(float));
}

VolumeSnapshot::VolumeSnapshot(const CData3D& v)
    : NX(v.NX), NY(v.NY), NZ(v.NZ), IsSpectrum(v.IsSpectrum), source(v.Source),
      valueName(v.ValueName), valueUnit(v.ValueUnit), valueLongName(v.ValueLongName),
      values(Take(v.Values, v.IsAllocated(1) != 0, v.AllocatedNX(), v.AllocatedNY(),
                  v.AllocatedNZ(), v.NX, v.NY, v.NZ)),
      aux(Take(v.AuxValues, v.IsAllocated(2) != 0, v.AuxAllocatedNX(), v.AuxAllocatedNY(),
               v.AuxAllocatedNZ(), v.NX, v.NY, v.NZ))
{
}

void VolumeSnapshot::Restore(CData3D& v) const
{
    v.Release();
    v.ReleaseAux();
    if (values.allocated) {
        v.Allocate(values.allocNX, values.allocNY, values.allocNZ);
        Put(values, v.Values);
    }
    if (aux.allocated) {
        v.AllocateAux(aux.allocNX, aux.allocNY, aux.allocNZ);
        Put(aux, v.AuxValues);
    }
    // The extents, Source and names are written after Allocate, so whatever reallocating resets is
    // replaced by the recorded values.
    v.NX = NX, v.NY = NY, v.NZ = NZ;
    v.IsSpectrum = IsSpectrum;
    v.Source = source;
    v.ValueName = valueName, v.ValueUnit = valueUnit, v.ValueLongName = valueLongName;
}

// Only to's extents are copied, so from must hold at least that many cells in each direction.
void PutBackValues(const CData3D& from, CData3D& to)
{
    CopyCells(from.Values, to.Values, to.NX, to.NY, to.NZ);
}
