#pragma once
// The earth model a simulation code's input file is written from: P- and S-wave velocity (m/s),
// density (kg/m^3) and, when the model has them, Qp and Qs, on a regular grid in metres with
// Kalder's axes: X north, Y east, Z depth (down). Values are read a part of a row at a time, so a
// model of gigabytes is never held whole.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class BinaryFile;
}

// The grid points of a model, in metres: point (i, j, k) lies at
// (startX + i stepX, startY + j stepY, startZ + k stepZ), Z the depth.
struct SimulationGrid {
    int nx = 0, ny = 0, nz = 0;
    double stepX = 1, stepY = 1, stepZ = 1;
    double startX = 0, startY = 0, startZ = 0;
};

// Destinations for count values of each component; qp and qs are used only when the model has Q.
struct SimulationRows {
    float* vp;
    float* vs;
    float* density;
    float* qp;
    float* qs;
};

class SimulationModel {
public:
    virtual ~SimulationModel() = default;
    virtual const SimulationGrid& Grid() const = 0;
    // True when Qp and Qs are part of the model.
    virtual bool HasQuality() const = 0;
    // Reads points x0 .. x0 + count - 1 of row (y, z). False with *error when the source fails.
    virtual bool ReadRow(int y, int z, int x0, int count, const SimulationRows& out,
                         std::string* error) = 0;
    // One line for notes: what the model is and what of it was derived.
    virtual std::string Describe() const = 0;
};

// The five-component FD 3D model file (int32 NX, NY, NZ, float32 steps in m, the layer-thickness
// flag and, when it is 1, NZ thicknesses; then Vp, Vs, density, Qp, Qs, each NZ x NY x NX floats
// with x fastest), its points at index x step from 0. nullptr with *error when the file is not
// one (its length must be exactly what the header announces).
std::unique_ptr<SimulationModel> OpenFDModelFile(const std::string& path, std::string* error);

// The smallest and largest value of each component, over the whole model.
struct SimulationRanges {
    float vpMin = 0, vpMax = 0, vsMin = 0, vsMax = 0, densityMin = 0, densityMax = 0;
    float qpMin = 0, qpMax = 0, qsMin = 0, qsMax = 0;
};

// Reads the whole model once and checks what every simulation code needs: finite values,
// Vp > 0, Vs >= 0 and density > 0 (naming the first point that is not), and values in m/s and
// kg/m^3 (a largest Vp below 20 is km/s, refused). Empty string, or why the model is refused.
std::string ScanSimulationModel(SimulationModel& model, SimulationRanges& ranges);
