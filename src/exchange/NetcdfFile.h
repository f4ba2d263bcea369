#pragma once
// NetCDF files through the NetCDF C library: NetCDF-3 (classic, 64-bit offset, CDF-5) and
// NetCDF-4 (HDF5, groups included) are read, NetCDF-4 following the CF conventions is written.
//
// Reading. The variable is the one named (with its group path, "/model/vs", when it is in a
// group), else the first data variable: a numeric variable of two dimensions or more that is not
// a coordinate, preferring three dimensions, then more, then two, and within each float or
// packed values to plain integers. Dimensions beyond three are held at one index each (0 unless
// chosen; time-like ones first, then the slowest); a variable of two dimensions is one plane.
//
// Axes: each dimension's coordinate variable says which way it points (CfAxes.h): north becomes
// X, east Y, down Z, and an axis that points up is read as depth = -value. Dimensions without a
// hint take the axes left in the order Z, Y, X. When no dimension has a hint, dimensions
// (d0, d1, d2) are Z, Y, X whatever their names (two dimensions (d0, d1): Y, X). Coordinates are
// cell centres: the first (smallest) is the start. A coordinate that decreases is read with the
// axis reversed; one that is not evenly spaced is resampled onto a regular axis (AxisResample.h),
// and so is any axis given a step. A regular longitude axis whose last column repeats the first
// 360 degrees on loses that column when its values equal the first column's.
//
// Values: _FillValue and missing_value cells, and cells outside valid_range (or valid_min,
// valid_max), become NaN, and without a _FillValue so do cells equal to the type's default fill
// value (as netCDF4-python: not bytes written without filling, nor _Unsigned integers);
// _Unsigned integers are read unsigned, their ranges too; scale_factor and add_offset are
// applied in double and the result stored as float. Any of these attributes stored as text is
// read when the text is numbers (C type suffixes allowed), else the file is refused naming it.
//
// Written: a geographic volume (UnitX "degrees_north", UnitY "degrees_east") as dimensions
// (depth, latitude, longitude) with CF coordinate variables (standard_name, units, axis; depth
// positive "down"); any other volume as dimensions (z, y, x). Coordinates are doubles from the
// decimal start and step (DecimalCoordinate); the data variable is float with units, long_name
// and _FillValue NaN; global Conventions "CF-1.8".

#include "exchange/ExchangeVolume.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CData3D;

struct NetcdfReadOptions {
    // The variable to read, with its group path when it is in a group; empty: the first data
    // variable.
    std::string VariableName;
    // Dimension name -> index to hold it at. Dimensions beyond three not named here are held at 0.
    std::map<std::string, std::int64_t> Index;
    // Dimension name, or Kalder's axis "X", "Y", "Z" -> step of the regular axis it is resampled
    // onto (axis units). Irregular axes not named here take the default step.
    std::map<std::string, double> ResampleStep;
    // An irregular axis given no step is kept on the file's nodes instead of being resampled
    // (its grid step is then the mean spacing); NetcdfBoxes::Nodes gives the nodes. For a caller
    // that resamples the values itself.
    bool KeepIrregular = false;
};

struct NetcdfWriteOptions {
    std::string VariableName = "values";
    std::string LongName = "values"; // empty: not written
    std::string Units = "1";         // empty: not written
    // 0: contiguous and uncompressed; 1..9: zlib (deflate) level, with shuffle, one chunk per
    // Z plane. Any other level is refused, not clamped.
    int DeflateLevel = 0;
};

inline constexpr int MaxDeflateLevel = 9; // zlib's strongest

// One variable of a file, as `info` lists it.
struct NetcdfVariableInfo {
    std::string Name; // with its group path when it is in a group
    std::vector<std::string> Dimensions;
    std::vector<std::int64_t> Lengths;
    std::string Type; // "float", "double", "short", "ubyte"...
    std::string Units, LongName;
    bool Data = false; // could be read: numbers, two dimensions or more, not a coordinate
};

// A dimension held at one index.
struct NetcdfHeldDimension {
    std::string Name;
    std::int64_t Length = 0, Index = 0;
};

// An axis that is resampled onto a regular one: the file's nodes and the new axis.
struct NetcdfResampledAxis {
    int Axis = 0; // 0 X, 1 Y, 2 Z
    std::string Dimension, Unit;
    bool Irregular = true; // false: regular, resampled because a step was given
    double First = 0, Last = 0, Smallest = 0, Largest = 0; // nodes and spacings, axis units
    std::int64_t Count = 0;
    double DefaultStep = 0; // the step the rule of AxisResample.h gives
    double Step = 0;        // the step used (given or default)
    std::int64_t NewCount = 0;
};

// What a read does, found before any value is read.
struct NetcdfInspection {
    std::string Error;                         // names the file; empty when it can be read
    std::vector<NetcdfVariableInfo> Variables; // every variable of the file, groups included
    std::string Variable;                      // the one read
    std::string Axes;                          // "latitude -> X (north), longitude -> Y ..."
    std::vector<NetcdfHeldDimension> Held;
    std::vector<NetcdfResampledAxis> Resampled;
};

ExchangeResult ReadNetcdfFile(const std::string& path, CData3D& volume,
                              const NetcdfReadOptions& options = {});
// The same on a file image in memory (fuzzing); name stands for the file in messages.
ExchangeResult ReadNetcdfMemory(const std::string& name, const void* data, std::size_t size,
                                CData3D& volume, const NetcdfReadOptions& options = {});
// The file's variables and what a read with options would do; no value is read.
NetcdfInspection InspectNetcdfFile(const std::string& path, const NetcdfReadOptions& options = {});
// Names of the file's data variables, for the Import dialog; empty when none or unreadable.
std::vector<std::string> ListNetcdfVariables(const std::string& path);

// A variable read box by box where it lies, so that a file larger than the memory can be cut,
// measured and drawn: only a variable whose read needs no rearranging (dimensions in Kalder's
// order, Z slowest and X fastest, others held; axes may be reversed), no resampling and no seam
// column, stored contiguously (classic files, uncompressed NetCDF-4). Values as ReadNetcdfFile
// makes them (fill values NaN, packing applied).
class NetcdfBoxes {
public:
    ~NetcdfBoxes();
    // Plans the read as ReadNetcdfFile would and fills grid's extents, steps, starts, titles,
    // units and value names (no values). Null when the variable cannot be read in place or the
    // file cannot be read: the caller reads it whole, which says why.
    static std::unique_ptr<NetcdfBoxes> Open(const std::string& path,
                                             const NetcdfReadOptions& options, CData3D& grid);
    // The cells first[a] + i every[a], i < count[a] along Kalder's axes (0 X, 1 Y, 2 Z), into
    // out [z][y][x], x fastest. False when the library failed (the cells are then NaN).
    bool Read(const std::int64_t first[3], const std::int64_t count[3], const int every[3],
              float* out) const;
    // The coordinates of an axis kept irregular (KeepIrregular), in increasing order as the
    // cells run; empty for an evenly spaced axis.
    std::vector<double> Nodes(int axis) const;

private:
    NetcdfBoxes();
    struct State;
    std::unique_ptr<State> state;
};

// Writes a NetCDF-4 file through a temporary file renamed over path.
ExchangeResult WriteNetcdfFile(const CData3D& volume, const std::string& path,
                               const NetcdfWriteOptions& options = {});
// The same with one variable per volume, all of the first volume's size and geometry (the five
// components of an FD model in one file).
ExchangeResult WriteNetcdfVariables(const std::vector<const CData3D*>& volumes,
                                    const std::vector<NetcdfWriteOptions>& variables,
                                    const std::string& path);
