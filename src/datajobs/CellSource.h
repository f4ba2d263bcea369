#pragma once
// The one way the data jobs (crop, slice, profile, stats, math, merge, diff, ratio, resample)
// and kalder-cli's info and render read the cells of an input: a box of cells at a time, copied
// out of a volume in memory or read from the file where the box lies (float32 values at an
// offset, or through a format's library), so that every job works on files larger than the
// memory.
//
// Index order everywhere: axis 0 X, 1 Y, 2 Z; cells [z][y][x], x fastest.

#include "platform/BinaryFile.h"
#include "platform/Progress.h"
#include "volume/Data3D.h"
#include "volume/Outcome.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A box of cells: inclusive index ranges First..Last with a step Every per axis.
struct CellBox {
    int First[3] = {0, 0, 0};
    int Last[3] = {-1, -1, -1};
    int Every[3] = {1, 1, 1};

    // Cells taken along axis (0 when the range is empty).
    int Count(int axis) const
    {
        return Last[axis] < First[axis] ? 0 : (Last[axis] - First[axis]) / Every[axis] + 1;
    }
    std::int64_t Cells() const { return static_cast<std::int64_t>(Count(0)) * Count(1) * Count(2); }
};

class CellSource {
public:
    // The cells of a volume in memory.
    explicit CellSource(const CData3D& volume) : volume(volume) {}
    // The cells of a file of little-endian float32 values [z][y][x] from byte offset on (a
    // headerless file, a .npy in C order), read box by box: grid gives the extents, steps,
    // starts, titles and units and holds no values. The file must take reads at any position.
    CellSource(const CData3D& grid, std::shared_ptr<platform::BinaryFile> file, std::int64_t offset)
        : volume(grid), file(std::move(file)), offset(offset)
    {
    }

    // The cells of a file whose layout only its reader knows (a NetCDF variable): read fills
    // the box's cells as ReadBox does and says whether all were read.
    using BoxReading = std::function<bool(const CellBox& box, float* out)>;
    CellSource(const CData3D& grid, BoxReading read) : volume(grid), reading(std::move(read)) {}

    // The grid: extents, steps, starts, titles, units, value names. Its values are read through
    // ReadBox only.
    const CData3D& Grid() const { return volume; }
    int Extent(int axis) const { return axis == 0 ? volume.NX : axis == 1 ? volume.NY : volume.NZ; }
    // Cells to read: every extent at least 1, and the values in memory or in the file.
    bool Readable() const { return file || reading ? volume.HasData() : volume.HasReadableData(); }
    // True when the cells are read from the file box by box, not held in memory.
    bool InPlace() const { return file || reading; }
    // True when two threads may call ReadBox at once: cells in memory, or a file read at
    // positions; a reader that only its library knows may not take that.
    bool ReadsFromManyThreads() const { return !reading; }
    CellBox Whole() const;
    // Cells Extent(axis) planes across at index along axis: a plane perpendicular to axis.
    CellBox Plane(int axis, int index) const;

    // The coordinates of an axis that is not evenly spaced (a NetCDF depth axis read as the file
    // has it), increasing, one a cell; empty for an even axis (Start + i Step).
    std::vector<double> IrregularNodes[3];

    // Copies the box's cells into out ([z][y][x] of the box, x fastest; Cells() floats). The box
    // lies inside the grid (the caller checked it). False when the file ended or failed (the
    // cells not read are NaN).
    bool ReadBox(const CellBox& box, float* out) const;

private:
    bool ReadRow(int y, int z, const CellBox& box, float* out) const;
    bool ReadRows(int z, const CellBox& box, float* out) const;
    const CData3D& volume;
    std::shared_ptr<platform::BinaryFile> file;
    std::int64_t offset = 0;
    BoxReading reading;
};

// Reads the box of in into the cells of out (rows of out's tensor, which carries a spare cell
// per row), a Z plane of the box at a time; out has the box's extents.
void ReadBoxInto(const CellSource& in, const CellBox& box, CData3D& out);

// Axis helpers shared by the jobs.
float AxisStep(const CData3D& v, int axis);
float AxisStart(const CData3D& v, int axis);
const std::string& AxisTitle(const CData3D& v, int axis);
const std::string& AxisUnit(const CData3D& v, int axis);
// The coordinate of index i along axis (axis units; computed in double).
double AxisCoordinate(const CData3D& v, int axis, int i);
// "x", "y" or "z" as 0, 1, 2; -1 for any other word.
int AxisIndex(const std::string& word);
const char* AxisWord(int axis);

// Makes out a new grid of the box's cells: extents, steps (times Every), starts, titles, units,
// value names and orientation from grid; the values allocated, not filled.
void AllocateBoxGrid(const CData3D& grid, const CellBox& box, CData3D& out);

// The volume takes the cells, steps and starts of made (a crop or resampling of it); its plane
// index stays within the planes it now has. made is left with the volume's old cells.
void ReplaceGrid(CData3D& volume, CData3D& made);

// What a job that made a new grid says: done, the volume changed.
Outcome GridMade();

// A job that makes a new grid from its input, run in place: the volume becomes its result (the
// window's Edit commands), or stays as it was when the job did not finish.
template <typename Options>
Outcome RunInPlace(CData3D& volume, const Options& options,
                   Outcome (*run)(const CellSource&, const Options&, CData3D&, platform::Progress&),
                   platform::Progress& progress)
{
    CData3D made;
    Outcome o = run(CellSource(volume), options, made, progress);
    if (o.Ok())
        ReplaceGrid(volume, made);
    return o;
}

// The finite range of the cells (as CData3D::GetMinMax finds it; Min > Max when no cell is
// finite) and the cells that are NaN, +inf and -inf.
struct CellRange {
    float Min = INFINITY, Max = -INFINITY;
    std::int64_t NaN = 0, PlusInf = 0, MinusInf = 0;
    bool Any() const { return Min <= Max; }
};
// Scans every cell, a Z plane at a time: a file read in place within a plane's memory.
CellRange ScanCells(const CellSource& in);

// Empty when cells floats (times copies held at once) can be allocated; otherwise one sentence
// saying what the job needs and what the machine has, before anything is allocated.
std::string HoldRefusal(std::int64_t cells, int copies, const std::string& job);
