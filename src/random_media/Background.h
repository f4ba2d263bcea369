#pragma once
// The background model a random perturbation applies to: P- and S-wave velocity (m/s), density
// (kg/m^3) and the two quality factors in every cell of the model grid.
//
// Sources: constants (the model dialog's), a 1D table of depth, Vp, Vs, density, Qp, Qs, or a
// volume (a tomography model, resampled onto the model's grid; the components it lacks follow
// from Brocher's (2005, BSSA 95, 2081) regressions between Vp, Vs and density).

#include <memory>
#include <string>
#include <vector>

class CData3D;

// Five component rows of one model row.
struct BackgroundRow {
    float* vp;
    float* vs;
    float* density;
    float* qp;
    float* qs;
};

// The model grid in the background's coordinates: cell (x, y, z) at start + index * step, Z depth
// downward.
struct ModelPlacement {
    int nx = 0, ny = 0, nz = 0;
    double startX = 0, startY = 0, startZ = 0;
    double stepX = 1, stepY = 1, stepZ = 1;
};

class BackgroundModel {
public:
    virtual ~BackgroundModel() = default;
    // Fills row (y, z) of the model grid, nx values per component.
    virtual void Row(const ModelPlacement& grid, int y, int z, const BackgroundRow& out) const = 0;
    // One line for reports: what the background is.
    virtual std::string Describe() const = 0;
};

// Quality factor of the random models when the background gives none.
inline constexpr float DefaultQuality = 1000000.0f;

std::unique_ptr<BackgroundModel> ConstantBackground(float vp, float vs, float density);

// A 1D model: rows of depth (top down), Vp, Vs, density, Qp, Qs. Between two rows the values are
// linear in depth; a depth given twice is a discontinuity (the upper row ends the layer above,
// the lower starts the one below). Above the first row the first row's values hold, below the
// last the last row's.
struct DepthTable {
    std::vector<double> depth;
    std::vector<float> vp, vs, density, qp, qs;
};

// Reads a text table: one row per line of six numbers (depth, Vp, Vs, density, Qp, Qs) separated
// by blanks or commas; lines starting with '#' and blank lines are skipped. Units: depth in the
// unit of the model's steps times depthScale (1 for metres, 1000 for a table in km); velocities
// below 20 are read as km/s and densities below 20 as g/cm^3 (a table is in one unit or the
// other, not both). Returns an empty string, or why the table is refused (naming the line).
std::string ReadDepthTable(const std::string& path, double depthScale, DepthTable& table);

std::unique_ptr<BackgroundModel> LayeredBackground(DepthTable table, std::string name);

// What a single-quantity volume holds.
enum class VolumeQuantity { Vs, Vp };

// A volume background: five volumes (an FD model's components) or one volume, given as vp or vs
// (single names which, for the reports); the missing components follow from Brocher's regressions, Q is
// DefaultQuality. Values in km/s (or g/cm^3) are recognised by a unit of "km/s" ("g/cm3") or a
// largest value below 20. Cells between the volume's cell centres are interpolated trilinearly;
// cells beyond its edges take the edge value. The volumes must outlive the background.
struct VolumeComponents {
    const CData3D* vp = nullptr;
    const CData3D* vs = nullptr;
    const CData3D* density = nullptr;
    const CData3D* qp = nullptr;
    const CData3D* qs = nullptr;
};
// Returns nullptr and *error when a volume cannot serve (no cells, NaN or a non-positive value
// in a cell the model uses, axes in degrees).
std::unique_ptr<BackgroundModel> VolumeBackground(const VolumeComponents& volumes,
                                                  VolumeQuantity single, std::string name,
                                                  const ModelPlacement& grid, std::string* error);

// Brocher (2005) regressions, km/s and g/cm^3, for 1.5 < Vp < 8.5 km/s.
double BrocherVpFromVs(double vs);
double BrocherVsFromVp(double vp);
double BrocherDensityFromVp(double vp);
