/*
 * Checks a grid that an exchange file describes before any value is read, loads its values into a
 * CData3D, and then gives the volume the grid's geometry and names. Values arrive in one of two
 * ways: PrepareVolume readies the volume for rows written in place, or CommitStaged copies in a
 * fully decoded staging block. CheckGrid and CheckGeometry come first and return an empty string
 * when reading may go on. PrepareVolume must run before rows are written and ApplyGrid after, and
 * CommitStaged keeps that order. ScratchBeside gives writers a temporary file beside the target,
 * which Commit renames over it, and the float helpers turn starts and steps into the decimals that
 * writers put out.
 */
#include "exchange/ExchangeVolume.h"

#include "platform/BinaryFile.h"
#include "platform/OutputTarget.h"
#include "platform/TemporaryFile.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

using platform::Format;

std::string CheckGrid(const std::string& path, const ExchangeGrid& grid, std::uint64_t stagedBytes)
{
    const std::int64_t nx = grid.N[0], ny = grid.N[1], nz = grid.N[2];
    if (nx < 1 || ny < 1 || nz < 1) {
        // All extents being non-negative here means at least one is zero, so an empty grid gets
        // its own message; a negative extent is worded by CheckVolumeExtents.
        if (nx >= 0 && ny >= 0 && nz >= 0)
            return Format("\"%s\" holds no values (NX = %lld, NY = %lld, NZ = %lld).", path.c_str(),
                          static_cast<long long>(nx), static_cast<long long>(ny),
                          static_cast<long long>(nz));
        return CheckVolumeExtents(path, nx, ny, nz);
    }
    // The allocation indexes up to the extent itself, so INT_MAX cannot be addressed.
    if (nx >= INT32_MAX || ny >= INT32_MAX || nz >= INT32_MAX)
        return Format("\"%s\": the extents NX = %lld, NY = %lld, NZ = %lld are not valid.",
                      path.c_str(), static_cast<long long>(nx), static_cast<long long>(ny),
                      static_cast<long long>(nz));
    std::string refusal = CheckVolumeExtents(path, nx, ny, nz);
    // A refusal from CheckVolumeExtents is returned as it is; without a staged copy there is
    // nothing to add, so the combined sum below is checked only for staged reads.
    if (!refusal.empty() || stagedBytes == 0)
        return refusal;
    std::uint64_t volume = VolumeAllocationBytes(nx, ny, nz), both = 0;
    // The addition is checked for wraparound: a volume near 2^64 bytes plus the staged bytes would
    // otherwise wrap to a small number and pass the limit.
    if (__builtin_add_overflow(volume, stagedBytes, &both) || both > VolumeMemoryLimit())
        return Format("\"%s\": a volume of NX = %lld, NY = %lld, NZ = %lld and the decoded copy "
                      "of its values do not fit in the memory of this machine (%.0f MiB).",
                      path.c_str(), static_cast<long long>(nx), static_cast<long long>(ny),
                      static_cast<long long>(nz),
                      static_cast<double>(VolumeMemoryLimit()) / 1048576.0);
    return {};
}

std::string CheckGeometry(const std::string& path, const ExchangeGrid& grid)
{
    static const char* const axis[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
        if (!(grid.Step[a] > 0) || !std::isfinite(grid.Step[a]))
            return Format("\"%s\": the cell size along %s (%g) is not a positive number.",
                          path.c_str(), axis[a], static_cast<double>(grid.Step[a]));
        if (!std::isfinite(grid.Start[a]))
            return Format("\"%s\": the start along %s is not a finite number.", path.c_str(),
                          axis[a]);
    }
    return {};
}

void PrepareVolume(CData3D& v, const ExchangeGrid& grid)
{
    // The casts are exact because CheckGrid has refused any extent of INT32_MAX or more.
    const int nx = static_cast<int>(grid.N[0]), ny = static_cast<int>(grid.N[1]),
              nz = static_cast<int>(grid.N[2]);
    // A reload of the same size keeps its block: fresh pages cost more than the read itself.
    if (!(v.IsAllocated(1) && v.AllocatedNX() == nx && v.AllocatedNY() == ny &&
          v.AllocatedNZ() == nz))
        v.Allocate(nx, ny, nz);
    else
        v.ForgetSource(); // the block is reused, the grid is new
    // Set in both branches, so the extents in use match the grid even when the block is reused.
    v.NX = nx;
    v.NY = ny;
    v.NZ = nz;
}

void ApplyGrid(CData3D& v, const ExchangeGrid& grid)
{
    v.StepX = grid.Step[0], v.StepY = grid.Step[1], v.StepZ = grid.Step[2];
    v.StartX = grid.Start[0], v.StartY = grid.Start[1], v.StartZ = grid.Start[2];
    std::string* titles[3] = {&v.TitleX, &v.TitleY, &v.TitleZ};
    std::string* units[3] = {&v.UnitX, &v.UnitY, &v.UnitZ};
    for (int a = 0; a < 3; ++a) {
        // Only axes whose title or unit the file carries are overwritten; the others keep the
        // volume's own.
        if (grid.Title[a])
            *titles[a] = *grid.Title[a];
        if (grid.Unit[a])
            *units[a] = *grid.Unit[a];
    }
    // The plain strings are copied even when empty, so a file without names clears the old ones;
    // the optional Value entries then override them where present.
    v.ValueName = grid.ValueName, v.ValueUnit = grid.ValueUnit;
    v.ValueLongName = grid.ValueLongName;
    std::string* value[3] = {&v.ValueName, &v.ValueUnit, &v.ValueLongName};
    for (int k = 0; k < 3; ++k)
        if (grid.Value[k])
            *value[k] = *grid.Value[k];
    // Imported axes are plain coordinates, never the date axis of data type 2.
    v.DataType = 0;
    // Relies on v.NZ already being set by PrepareVolume, since the areas are cut to it.
    v.Stretch->TruncateAreas(v.NZ);
}

bool StagedValues::Reserve(const ExchangeGrid& grid)
{
    try {
        // assign fills every cell with 0 and throws bad_alloc when the block cannot be had.
        Values.assign(static_cast<std::size_t>(grid.Cells()), 0.0f);
    } catch (const std::bad_alloc&) {
        // Clearing leaves a failed Reserve with an empty vector rather than partial contents.
        Values.clear();
        return false;
    }
    return true;
}

void CommitStaged(CData3D& v, const ExchangeGrid& grid, const StagedValues& staged)
{
    PrepareVolume(v, grid);
    const float* p = staged.Values.data();
    const std::size_t row = static_cast<std::size_t>(v.NX);
    // Each row Values[z][y] is its own pointer, so the copy goes one x-row at a time while p
    // advances NX floats, matching the x-fastest file order; staged must hold at least NX*NY*NZ
    // floats.
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y, p += row)
            std::memcpy(v.Values[z][y], p, row * sizeof(float));
    ApplyGrid(v, grid);
}

std::string CheckWritable(const CData3D& v, const std::string& path)
{
    if (!v.HasData())
        return Format("Nothing to write to \"%s\": the volume holds no values.", path.c_str());
    if (!v.ExtentsFitAllocation())
        return Format("Cannot write \"%s\": the extents in use exceed the volume's values.",
                      path.c_str());
    return {};
}

ScratchBeside::ScratchBeside(const std::string& target)
{
    const platform::OutputTarget out = platform::ResolveOutput(target);
    if (out.Way == platform::OutputWay::Refused) {
        error = out.Error;
        return;
    }
    if (out.IsStream()) {
        error = "the library writes by seeking in a regular file, so it cannot write into "
                "standard output, a FIFO or a device";
        return;
    }
    // When Create fails, file stays null and error says why, which Made() and Error() report.
    file = platform::TemporaryBeside::Create(out.Path, &error);
}

std::string ScratchBeside::LibraryPath() const
{
    if (!file)
        return {};
    // The /proc/self/fd name is used only when the descriptor is open and that link can be
    // written; otherwise the plain path is the fallback.
    if (file->Descriptor() >= 0) {
        const std::string name = "/proc/self/fd/" + std::to_string(file->Descriptor());
        if (::access(name.c_str(), W_OK) == 0)
            return name;
    }
    return file->Path();
}

ScratchBeside::~ScratchBeside() = default;

const std::string& ScratchBeside::Path() const
{
    // A static empty string lets Path() return a reference after Commit has released the file.
    static const std::string none;
    return file ? file->Path() : none;
}

bool ScratchBeside::Commit()
{
    if (!file)
        return false;
    // The file is released whether or not the commit succeeded, so a later Commit returns false
    // and Path() becomes empty.
    const bool ok = file->Commit(&error);
    file.reset();
    return ok;
}

std::string FloatText(float value)
{
    char buf[32];
    // 32 characters hold any float's shortest form; -1.17549435e-38 takes 15.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {

// Digits after the decimal point of a float's shortest text; -1 when it has an exponent.
int DecimalPlaces(float value)
{
    // 0.25f gives "0.25" and 2 places; 3.0f is written "3" and gives 0; 1e-07f is written with an
    // exponent and gives -1.
    const std::string text = FloatText(value);
    if (text.find_first_of("eE") != std::string::npos)
        return -1;
    const std::string::size_type dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

} // namespace

double DecimalValue(float value)
{
    // NaN and infinities have no decimal text to parse back, so they pass through unchanged.
    if (!std::isfinite(value))
        return static_cast<double>(value);
    // from_chars: the window's locale may write its decimals with a comma; this text never does.
    const std::string text = FloatText(value);
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

double DecimalCoordinate(float start, float step, std::int64_t i)
{
    const double a = DecimalValue(start), s = DecimalValue(step);
    const double c = a + static_cast<double>(i) * s;
    // The larger of the two decimal counts: start -117.1 (1 place) and step 0.1 (1 place) give 1.
    const int places = std::max(DecimalPlaces(start), DecimalPlaces(step));
    // An exponent in either text gives no fixed count of places, so the raw sum is returned.
    if (!std::isfinite(c) || DecimalPlaces(start) < 0 || DecimalPlaces(step) < 0)
        return c;
    // The decimal sum has at most `places` decimals; rounding to them recovers it exactly while
    // the double still holds them (15 significant digits in all).
    const double scale = std::pow(10.0, places);
    const double scaled = c * scale;
    // At 1e15 or more the scaled value may no longer hold the integer exactly, so rounding could
    // not recover the decimals; a NaN also fails this test.
    if (!(std::fabs(scaled) < 1e15))
        return c;
    // With c = -116.80000000000001 and places 1: scaled is about -1168.0000000000002, which rounds
    // to -1168, and dividing by 10 gives -116.8.
    return std::round(scaled) / scale;
}

std::string AsciiLower(std::string s)
{
    // Only ASCII letters change, so other bytes such as UTF-8 sequences stay as they are, whatever
    // the locale.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
