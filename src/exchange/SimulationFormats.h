#pragma once
// Earth models in the input formats of three simulation codes, each as its public documentation
// describes it:
//
//   SW4 rfile (SW4 user's guide, "rfile"): binary, the machine's byte order (little-endian),
//     a header of int32 magic = 1, int32 prec = 4, int32 att (1 with Qp and Qs), float64
//     azimuth, lon0, lat0, int32 mlen, mlen characters of projection, int32 number of blocks;
//     40 bytes per block (float64 hh, hv, z0, int32 nc, ni, nj, nk); then each block's values
//     with i (x) slowest, then j (y), then k (z), the component fastest. Block 1 is the
//     topography (elevation, positive up, nc = nk = 1); block 2 holds rho, Vp, Vs[, Qp, Qs] in
//     SI units at x = (i-1) hh, y = (j-1) hh, z = z0 + (k-1) hv, z depth below sea level.
//     SW4's x lies at the azimuth from north and y 90 degrees clockwise of it, z down: Kalder's
//     X (north), Y (east) and Z (depth) with azimuth 0.
//
//   SPECFEM3D Cartesian tomography_model.xyz (user manual, "Using external tomographic Earth
//     models"): ASCII; four header lines ORIG_X ORIG_Y ORIG_Z END_X END_Y END_Z /
//     SPACING_X SPACING_Y SPACING_Z / NX NY NZ / VP_MIN VP_MAX VS_MIN VS_MAX RHO_MIN RHO_MAX,
//     then one line "x y z vp vs rho [Qp Qs]" per point, x fastest, then y, then z from ORIG_Z
//     to END_Z; m, m/s, kg/m^3. SPECFEM's z is elevation (up), so a depth d is written as
//     elevation - d, and z runs from the deepest plane up.
//
//   OpenSWPC layered 1D model (fn_lhm of vmodel_type 'lhm' and 'lgm', OpenSWPC user guide,
//     "Velocity Model"): text, '#' lines ignored, one line per layer: depth of its top (km),
//     rho (g/cm^3), vp (km/s), vs (km/s), Qp, Qs.
//
// Every file is written beside its target and renamed over it once complete: a refused model or
// a failed write leaves the target as it was.

#include "exchange/SimulationModel.h"

#include <string>
#include <vector>

// Where the model lies on the earth, for the formats that say it.
struct SimulationPlacement {
    double elevation = 0; // elevation (m, up) of Kalder's depth 0
};

struct Sw4RfileOptions {
    SimulationPlacement place;
    double azimuth = 0;     // degrees clockwise from north to X
    double lon0 = 0;        // longitude of grid point (0, 0), degrees east
    double lat0 = 0;        // latitude of grid point (0, 0), degrees north
    std::string projection; // proj.4 string; empty: DefaultSw4Projection(lon0, lat0)
    bool quality = true;    // write Qp and Qs (att = 1) when the model has them
};

// "+proj=tmerc +datum=WGS84 +units=m +lon_0=<lon0> +lat_0=<lat0>": a transverse Mercator
// projection about the origin.
std::string DefaultSw4Projection(double lon0, double lat0);

// Writes model as an rfile of one topography block and one material block. The horizontal steps
// must be equal (an rfile has one horizontal spacing hh). memoryBytes bounds the values held at
// once (the file's i-slowest order is gathered in slabs of X). Empty string, or why not written.
std::string WriteSw4Rfile(SimulationModel& model, const Sw4RfileOptions& options,
                          const std::string& path,
                          std::int64_t memoryBytes = std::int64_t{1} << 30);

struct SpecfemXyzOptions {
    SimulationPlacement place;
    // True: SPECFEM's x is Kalder's Y (east) and y is X (north), so that x, y, z (up) are
    // right-handed as SPECFEM's UTM meshes are. False: x is X and y is Y.
    bool xEast = true;
    bool quality = true; // write the Qp and Qs columns when the model has them
};

std::string WriteSpecfemXyz(SimulationModel& model, const SimulationRanges& ranges,
                            const SpecfemXyzOptions& options, const std::string& path);

// A 1D model: rows from the top down of depth (m), Vp, Vs (m/s), density (kg/m^3), Qp, Qs.
// Between two rows the values are linear in depth, a depth given twice is a discontinuity, the
// first row's values hold above it and the last row's below it.
struct LayerTable {
    std::vector<double> depth;
    std::vector<float> vp, vs, density, qp, qs;
};

enum class OpenSwpcLayering {
    Homogeneous, // 'lhm': constant layers, one line per layer; a gradient is refused
    Gradient,    // 'lgm': linear between lines, every row written
};

// Writes the table for OpenSWPC. notes receives what the reader should know (a first row below
// depth 0 moved up to 0, as the table holds it above). Empty string, or why not written.
std::string WriteOpenSwpcLayers(const LayerTable& table, OpenSwpcLayering layering,
                                const std::string& path, std::vector<std::string>* notes);
