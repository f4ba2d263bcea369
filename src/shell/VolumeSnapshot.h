#pragma once
// What a cancelled command must leave as it found it: the volume's extents, values, spectral
// second grid, IsSpectrum, and where the grid came from (Source and the value names). Copies only
// the cells in use, so an empty volume (the model commands' case) costs nothing.

#include "volume/Data3D.h"

#include <memory>
#include <string>

class VolumeSnapshot {
public:
    explicit VolumeSnapshot(const CData3D& volume);
    // Puts the recorded state back, reallocating the grids at their recorded extents.
    void Restore(CData3D& volume) const;

private:
    struct Grid {
        bool allocated = false;
        int allocNX = 0, allocNY = 0, allocNZ = 0;
        int nx = 0, ny = 0, nz = 0;
        struct Free {
            void operator()(float* p) const;
        };
        std::unique_ptr<float[], Free> cells; // [z][y][x] of the extents nx, ny, nz
    };
    static Grid Take(float*** values, bool allocated, int anx, int any, int anz, int nx, int ny,
                     int nz);
    static void Put(const Grid& g, float*** values);
    int NX = 0, NY = 0, NZ = 0;
    int IsSpectrum = 0;
    GridSource source; // reallocating forgets it: kept here and put back
    std::string valueName, valueUnit, valueLongName;
    Grid values, aux;
};

// Copies the values in use of from into to, whose grid has the same extents: the values
// before a command that changed them in place.
void PutBackValues(const CData3D& from, CData3D& to);
