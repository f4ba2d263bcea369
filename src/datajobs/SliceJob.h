#pragma once
// Slice and profile: one plane of the volume, or the cells along one axis through a point, as
// data with their coordinates.
//
// A plane perpendicular to Z has columns along X and rows along Y; perpendicular to Y, columns
// along X and rows along Z; perpendicular to X, columns along Y and rows along Z. Its values are
// [row][column], column fastest, so a 2D array of shape (rows, columns) as NumPy and GMT take it.

#include "datajobs/CellSource.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

// The index of the cell nearest to coordinate along axis; empty, or why no cell is near (the
// coordinate lies more than half a step outside the cells).
std::string NearestCell(const CData3D& grid, int axis, double coordinate, int& index);

struct SliceOptions {
    int Axis = 2;            // the plane is perpendicular to X (0), Y (1) or Z (2)
    std::string At;          // the plane's coordinate along Axis (the nearest cell's plane)
    int Index = -1;          // or its cell index (from 0)
    std::string To = "auto"; // npy, nc or text; auto by the output's extension (.npy, .nc)

    void Flags(platform::OptionFlags& flags);
    std::string Refusal() const;
};

struct PlaneData {
    int Axis = 2, Index = 0; // the plane: perpendicular to Axis at cell Index
    double Level = 0;        // its coordinate along Axis
    int ColumnAxis = 0, RowAxis = 1;
    std::vector<double> Columns, Rows; // coordinates of the columns and rows (axis units)
    std::vector<float> Values;         // [row][column]
};

// Reads the chosen plane of in.
Outcome RunSlice(const CellSource& in, const SliceOptions& options, PlaneData& plane,
                 platform::Progress& progress);
// Writes a plane to path in format ("npy", "nc" or "text"; "auto" by the extension): a 2D .npy,
// a NetCDF file with CF coordinate variables (a GMT grid), or "column row value" lines.
Outcome WriteSlice(const CData3D& grid, const PlaneData& plane, const std::string& format,
                   const std::string& path);
// The format "auto" stands for with path.
std::string SliceFormat(const std::string& format, const std::string& path);

struct ProfileOptions {
    int Axis = 2;            // along X (0), Y (1) or Z (2)
    std::vector<double> At;  // the coordinates of the other two axes, in X, Y, Z order
    std::vector<int> Cell;   // or their cell indices
    std::string To = "text"; // text, csv or json

    void Flags(platform::OptionFlags& flags);
    std::string Refusal() const;
};

// The profile as text in the options' format: every cell's X, Y, Z coordinates and value.
Outcome RunProfile(const CellSource& in, const ProfileOptions& options, std::string& text,
                   platform::Progress& progress);

// Writes bytes to path whole (a file replaced only when all is written; "-" and other streams
// straight through).
Outcome WriteWhole(const std::string& path, const std::string& bytes);
