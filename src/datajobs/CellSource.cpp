/*
 * Reads boxes of cells for the data jobs in one of three ways, chosen by how the CellSource was
 * built: copied from a volume in memory, read from a float32 file at byte positions (row by row,
 * or a run of whole rows at once), or handed to a reader function. ReadBox picks the path and lays
 * the planes and rows out in the box's [z][y][x] order; ScanCells and ReadBoxInto drive it one Z
 * plane at a time. The rest serves the jobs: axis lookups, a new grid laid out for a box, swapping
 * a result into a volume, and a memory check made before a job allocates.
 */
#include "datajobs/CellSource.h"

#include "exchange/ExchangeVolume.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/resource.h>
#include <vector>

CellBox CellSource::Whole() const
{
    CellBox b;
    b.Last[0] = volume.NX - 1, b.Last[1] = volume.NY - 1, b.Last[2] = volume.NZ - 1;
    return b;
}

CellBox CellSource::Plane(int axis, int index) const
{
    CellBox b = Whole();
    b.First[axis] = b.Last[axis] = index;
    return b;
}

bool CellSource::ReadRow(int y, int z, const CellBox& box, float* out) const
{
    const int nx = box.Count(0);
    if (!file) {
        // Cells in memory: the row's first taken cell is indexed directly. A step of 1 copies the
        // row in one go; otherwise every Every-th cell is picked.
        const float* row = volume.Values[z][y] + box.First[0];
        if (box.Every[0] == 1)
            std::memcpy(out, row, sizeof(float) * nx);
        else
            for (int i = 0; i < nx; ++i)
                out[i] = row[static_cast<std::int64_t>(i) * box.Every[0]];
        return true;
    }
    // the span of the row from the first to the last cell taken, then every n-th of it
    const std::int64_t span = static_cast<std::int64_t>(nx - 1) * box.Every[0] + 1;
    // Byte position of the row's first taken cell, 4 bytes per cell past offset, computed in 64
    // bits. With NX 100, NY 50, z 1, y 2 and First[0] 10, the cell index is (1*50+2)*100+10 =
    // 5210, so the row starts 20840 bytes past offset.
    const std::int64_t at =
        offset + ((static_cast<std::int64_t>(z) * volume.NY + y) * volume.NX + box.First[0]) * 4;
    // Each thread has one scratch row, kept between calls, so concurrent ReadBox calls
    // (ReadsFromManyThreads) never share it.
    thread_local std::vector<float> buffer;
    float* into = out;
    if (box.Every[0] != 1) {
        buffer.resize(static_cast<std::size_t>(span));
        into = buffer.data();
    }
    const std::size_t bytes = static_cast<std::size_t>(span) * 4;
    const std::size_t got = file->ReadAt(at, into, bytes);
    // Cells past a short read become NaN. got/4 rounds down, so a float that was only partly read
    // is NaN too.
    for (std::size_t k = got / 4; k < static_cast<std::size_t>(span); ++k)
        into[k] = NAN;
    if (box.Every[0] != 1)
        for (int i = 0; i < nx; ++i)
            out[i] = buffer[static_cast<std::size_t>(i) * box.Every[0]];
    return got == bytes;
}

// Whole rows of consecutive Y at one z lie one after the other in the file: one read for all.
bool CellSource::ReadRows(int z, const CellBox& box, float* out) const
{
    // Only reached for boxes that span whole rows with steps of 1 in X and Y (ReadBox checks
    // this). Rows First[1]..Last[1] of plane z therefore lie contiguously in the file, and
    // Count(1)*NX cells fill out in order.
    const std::int64_t cells = static_cast<std::int64_t>(box.Count(1)) * volume.NX;
    const std::int64_t at =
        offset + (static_cast<std::int64_t>(z) * volume.NY + box.First[1]) * volume.NX * 4;
    const std::size_t bytes = static_cast<std::size_t>(cells) * 4;
    const std::size_t got = file->ReadAt(at, out, bytes);
    for (std::size_t k = got / 4; k < static_cast<std::size_t>(cells); ++k)
        out[k] = NAN;
    return got == bytes;
}

bool CellSource::ReadBox(const CellBox& box, float* out) const
{
    if (reading)
        return reading(box, out);
    const int nx = box.Count(0), ny = box.Count(1), nz = box.Count(2);
    const bool wholeRows =
        file && box.First[0] == 0 && nx == volume.NX && box.Every[0] == 1 && box.Every[1] == 1;
    bool whole = true;
    for (int k = 0; k < nz; ++k) {
        float* plane = out + static_cast<std::int64_t>(k) * ny * nx;
        if (wholeRows) {
            // Failures are and-ed together but reading goes on, so every cell of out is written;
            // cells that failed to read are NaN.
            whole &= ReadRows(box.First[2] + k * box.Every[2], box, plane);
            continue;
        }
        for (int j = 0; j < ny; ++j)
            whole &= ReadRow(box.First[1] + j * box.Every[1], box.First[2] + k * box.Every[2], box,
                             plane + static_cast<std::int64_t>(j) * nx);
    }
    return whole;
}

void ReadBoxInto(const CellSource& in, const CellBox& box, CData3D& out)
{
    const int nx = box.Count(0), ny = box.Count(1);
    // A temporary plane is needed because out's rows carry a spare cell. The box's packed rows are
    // copied into them one at a time.
    std::vector<float> plane(static_cast<std::size_t>(nx) * ny);
    for (int k = 0; k < box.Count(2); ++k) {
        CellBox one = box;
        one.First[2] = one.Last[2] = box.First[2] + k * box.Every[2];
        in.ReadBox(one, plane.data());
        for (int j = 0; j < ny; ++j)
            std::memcpy(out.Values[k][j], plane.data() + static_cast<std::size_t>(j) * nx,
                        sizeof(float) * nx);
    }
}

CellRange ScanCells(const CellSource& in)
{
    CellRange r;
    constexpr float inf = INFINITY;
    std::vector<float> plane(static_cast<std::size_t>(in.Extent(0)) * in.Extent(1));
    for (int z = 0; z < in.Extent(2); ++z) {
        in.ReadBox(in.Plane(2, z), plane.data());
        // Min and Max carry over from earlier planes; a plane with no finite cell leaves them as
        // they were.
        float lo = r.Min, hi = r.Max;
        std::int64_t finite = 0;
        for (float f : plane) { // branch-free: NaN fails both tests, the infinities one each
            // f - f is 0 only for finite f (NaN and both infinities give NaN), so this counts the
            // finite cells.
            finite += f - f == 0.0f;
            lo = f < lo && f != -inf ? f : lo;
            hi = f > hi && f != inf ? f : hi;
        }
        r.Min = lo, r.Max = hi;
        // The per-kind counts take a second pass, made only for planes that hold a non-finite
        // cell.
        if (finite < static_cast<std::int64_t>(plane.size()))
            for (float f : plane) {
                r.NaN += std::isnan(f);
                r.PlusInf += f == inf;
                r.MinusInf += f == -inf;
            }
    }
    return r;
}

float AxisStep(const CData3D& v, int axis)
{
    return axis == 0 ? v.StepX : axis == 1 ? v.StepY : v.StepZ;
}

float AxisStart(const CData3D& v, int axis)
{
    return axis == 0 ? v.StartX : axis == 1 ? v.StartY : v.StartZ;
}

const std::string& AxisTitle(const CData3D& v, int axis)
{
    return axis == 0 ? v.TitleX : axis == 1 ? v.TitleY : v.TitleZ;
}

const std::string& AxisUnit(const CData3D& v, int axis)
{
    return axis == 0 ? v.UnitX : axis == 1 ? v.UnitY : v.UnitZ;
}

double AxisCoordinate(const CData3D& v, int axis, int i)
{
    return DecimalCoordinate(AxisStart(v, axis), AxisStep(v, axis), i);
}

int AxisIndex(const std::string& word)
{
    return word == "x" ? 0 : word == "y" ? 1 : word == "z" ? 2 : -1;
}

const char* AxisWord(int axis)
{
    return axis == 0 ? "x" : axis == 1 ? "y" : "z";
}

void AllocateBoxGrid(const CData3D& grid, const CellBox& box, CData3D& out)
{
    out.Allocate(box.Count(0), box.Count(1), box.Count(2));
    out.NX = box.Count(0), out.NY = box.Count(1), out.NZ = box.Count(2);
    float* steps[3] = {&out.StepX, &out.StepY, &out.StepZ};
    float* starts[3] = {&out.StartX, &out.StartY, &out.StartZ};
    // Decimation multiplies the step by Every, and the first kept cell becomes the start. With
    // Start 100, Step 10, First 3 and Every 2, the new grid starts at 130 with step 20.
    for (int a = 0; a < 3; ++a) {
        *steps[a] = AxisStep(grid, a) * static_cast<float>(box.Every[a]);
        *starts[a] = static_cast<float>(AxisCoordinate(grid, a, box.First[a]));
    }
    out.TitleX = grid.TitleX, out.TitleY = grid.TitleY, out.TitleZ = grid.TitleZ;
    out.UnitX = grid.UnitX, out.UnitY = grid.UnitY, out.UnitZ = grid.UnitZ;
    out.ValueName = grid.ValueName, out.ValueUnit = grid.ValueUnit;
    out.ValueLongName = grid.ValueLongName;
    out.ZAxisDown = grid.ZAxisDown, out.DataType = grid.DataType;
}

void ReplaceGrid(CData3D& volume, CData3D& made)
{
    // made receives the volume's old cells through the swap. Only steps and starts are copied
    // over; the volume keeps its titles, units and names.
    volume.SwapValues(made);
    volume.StepX = made.StepX, volume.StepY = made.StepY, volume.StepZ = made.StepZ;
    volume.StartX = made.StartX, volume.StartY = made.StartY, volume.StartZ = made.StartZ;
    // The plane index is clamped into 0..count-1: a count of 20 turns an index of 50 into 19, and
    // a count of 0 gives 0.
    volume.PlaneIndex =
        std::max(0, std::min(volume.PlaneIndex, volume.GetPlaneCount(volume.PlaneKind) - 1));
}

Outcome GridMade()
{
    Outcome done; // the window shows the new grid, kalder-cli writes it: nothing to tell
    done.Changed = done.Repaint = true;
    return done;
}

namespace {

// MemAvailable of /proc/meminfo in bytes, or the process's address-space limit when that is
// smaller; the largest value when neither can be told.
std::uint64_t AvailableBytes()
{
    std::uint64_t have = std::numeric_limits<std::uint64_t>::max();
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        have = static_cast<std::uint64_t>(limit.rlim_cur);
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    // Reads /proc/meminfo as key, number, unit triples; MemAvailable is in kB, hence the 1024.
    // With no file or no such key, the rlimit value (or the largest value) stands.
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return std::min(have, kib * 1024);
    return have;
}

} // namespace

std::string HoldRefusal(std::int64_t cells, int copies, const std::string& job)
{
    // Computed in double so a huge cell count cannot overflow. 1000^3 cells of 4 bytes with 1 copy
    // need 4e9 bytes, reported as 4000 MB.
    const double need = static_cast<double>(cells) * 4.0 * copies;
    const std::uint64_t have = AvailableBytes();
    if (need <= static_cast<double>(have))
        return {};
    return platform::Format("%s holds the whole volume in memory: it needs %.0f MB and %.0f MB "
                            "are available",
                            job.c_str(), need / 1e6, static_cast<double>(have) / 1e6);
}
