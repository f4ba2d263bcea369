#pragma once
// The perturbation xi of a random medium as a NetCDF file for OpenSWPC, which reads such files
// for its velocity models uni_rmed, lhm_rmed, lgm_rmed and grd_rmed (fn_rmed0, fn_lhm_rmed,
// fn_grdlst_rmed) and sets Vp = Vp0 (1 + xi), Vs = Vs0 (1 + xi), rho = rho0 (1 + 0.8 xi).
//
// What OpenSWPC's manual says of the file: three-dimensional NetCDF, one xi(I,J,K) per voxel of
// its grid (I along x north, J along y east, K along z down), taken by index and repeated
// circularly where the simulation is larger. Nothing is checked against the simulation's dx, dy,
// dz: the field must be made on those steps. The manual names no dimension, variable or
// attribute, and its reader (m_rdrmed.F90) goes by ids alone: the first three dimensions give
// the sizes of x, y and z, variable 4 (Fortran counts from 1) is the field. So the file follows
// OpenSWPC's own axes, units and ids, with xi(I,J,K) in Fortran's order (I fastest), which is
// C's (z, y, x):
//
//   dimensions x = nx, y = ny, z = nz       ids 0, 1, 2 in C (1, 2, 3 in Fortran)
//   double x(x), y(y), z(z)                 variables 1 to 3 in Fortran: cell centres in km
//                                           (OpenSWPC's unit), from metres; z positive "down"
//   float  xi(z, y, x)                      variable 4 in Fortran: the fraction, units "1"
//   global attributes                       the caller's, in the order given
//
// Kalder's values are already x fastest, then y, z slowest, so nothing is transposed. The file is
// NetCDF-4 in the classic model: any NetCDF 4 library reads it, and a field above 2 or 4 GiB
// (1200 x 800 x 300 cells is 1.15 GB) meets none of the classic formats' size limits.

#include <string>
#include <vector>

// A regular grid, in metres: x north, y east, z down (depth).
struct RandomMediumGrid {
    int nx, ny, nz;    // cells along x, y, z
    double x0, y0, z0; // centre of the first cell
    double dx, dy, dz; // cell sizes, positive
};

// A global attribute: text when isText, else numbers (doubles) when given, else the number.
struct RandomMediumAttribute {
    std::string name;
    std::string text;
    double number;
    bool isText;
    std::vector<double> numbers = {};
};

// Writes values (nz * ny * nx floats, x fastest, then y, z slowest) to path through a temporary
// file beside it, renamed over path once complete. False with *error (which names path) when the
// grid, the values or an attribute is refused or the file cannot be written; path is then as it
// was and no temporary file is left. Non-finite values are refused: OpenSWPC would carry them
// into its velocities.
bool WriteRandomMediumNetcdf(const std::string& path, const RandomMediumGrid& grid,
                             const float* values,
                             const std::vector<RandomMediumAttribute>& attributes,
                             std::string* error);
