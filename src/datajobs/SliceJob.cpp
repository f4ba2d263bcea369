/*
 * Reads one plane, or one line of cells through a point, from a CellSource and writes it out with
 * its coordinates. RunSlice finds the plane from --at through NearestCell or from --index, then
 * fills a PlaneData with the column and row coordinates and the plane's values. WriteSlice picks
 * npy, NetCDF or text through SliceFormat. It builds the NetCDF file under a scratch name beside
 * the target and writes the other formats whole through WriteWhole. RunProfile finds its point on
 * the two other axes the same way, reads the cells along the profile axis and renders them at once
 * as text, CSV or JSON.
 */
#include "datajobs/SliceJob.h"

#include "exchange/ExchangeVolume.h"
#include "platform/BinaryFile.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"

#include <netcdf.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// "%.9g" for a float, "NaN" or "inf" as GMT and NumPy read them.
std::string ValueText(float v, const char* notANumber = "NaN")
{
    if (std::isnan(v))
        return notANumber;
    // Infinities fall through to "%.9g", which prints "inf" or "-inf". Nine significant digits are
    // enough to read back the same float.
    return platform::Format("%.9g", static_cast<double>(v));
}

std::string CoordinateText(double c)
{
    // Coordinates are doubles, so they get twelve significant digits.
    return platform::Format("%.12g", c);
}

// A 2D .npy of little-endian float32, shape (rows, columns).
std::string NpyBytes(const PlaneData& plane)
{
    std::string header =
        platform::Format("{'descr': '<f4', 'fortran_order': False, 'shape': (%zu, %zu), }",
                         plane.Rows.size(), plane.Columns.size());
    // The fixed part before the header text is ten bytes: the leading six, two of version and two
    // of length. The +1 is the newline appended below.
    const std::size_t total = 10 + header.size() + 1;
    // Spaces pad the header so the data starts on a multiple of 64. A 70-character header gives
    // total 81, and 81 % 64 = 17, so 47 spaces are added and the values begin at byte 128. When
    // total is already a multiple, (64 - 0) % 64 adds none.
    header.append((64 - total % 64) % 64, ' ');
    header += '\n';
    std::string bytes = "\x93NUMPY";
    bytes += '\x01', bytes += '\x00';
    // The header's length, padding and newline included, is stored as two bytes, low byte first.
    bytes += static_cast<char>(header.size() & 0xff),
        bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    // Values is already in [row][column] order, so one copy writes the whole array of shape (rows,
    // columns).
    bytes.append(reinterpret_cast<const char*>(plane.Values.data()),
                 plane.Values.size() * sizeof(float));
    return bytes;
}

std::string PlaneText(const PlaneData& plane)
{
    std::string text;
    // One line per cell, rows outer and columns inner, so the lines follow Values' order. Each
    // line holds the column coordinate, then the row coordinate, then the value.
    for (std::size_t r = 0; r < plane.Rows.size(); ++r)
        for (std::size_t c = 0; c < plane.Columns.size(); ++c)
            text += CoordinateText(plane.Columns[c]) + " " + CoordinateText(plane.Rows[r]) + " " +
                    ValueText(plane.Values[r * plane.Columns.size() + c]) + "\n";
    return text;
}

int PutText(int nc, int var, const char* name, const std::string& text)
{
    // The attribute's length is the text's size, without the terminating zero.
    return nc_put_att_text(nc, var, name, text.size(), text.c_str());
}

// One coordinate variable of the 2D file, named as its dimension, with CF's attributes.
int DefineAxis(int nc, const CData3D& grid, int axis, std::size_t length, int& dim, int& var)
{
    // The dimension and its variable share the axis's name, which makes the variable a coordinate
    // variable. Each step runs only while every earlier one succeeded, so the first error code is
    // the one returned.
    const char* name = AxisWord(axis);
    int rc = nc_def_dim(nc, name, length, &dim);
    if (rc == NC_NOERR)
        rc = nc_def_var(nc, name, NC_DOUBLE, 1, &dim, &var);
    if (rc == NC_NOERR)
        rc = PutText(nc, var, "units", AxisUnit(grid, axis));
    if (rc == NC_NOERR)
        rc = PutText(nc, var, "long_name", AxisTitle(grid, axis));
    if (rc == NC_NOERR)
        rc = PutText(nc, var, "axis", axis == 0 ? "X" : axis == 1 ? "Y" : "Z");
    // Only the Z axis gets "positive", taken from the grid's ZAxisDown flag.
    if (rc == NC_NOERR && axis == 2)
        rc = PutText(nc, var, "positive", grid.ZAxisDown ? "down" : "up");
    return rc;
}

// The plane as a classic NetCDF file: value(row, column) with one coordinate variable each.
std::string WriteNetcdfPlane(const CData3D& grid, const PlaneData& plane, const std::string& path)
{
    int nc = -1;
    int rc = nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &nc);
    if (rc != NC_NOERR)
        return nc_strerror(rc);
    int dims[2] = {}, rowVar = -1, columnVar = -1, var = -1;
    // Rows are the first dimension and columns the second. So value(row, column) in C order
    // matches Values, and one nc_put_var_float writes the whole plane.
    rc = DefineAxis(nc, grid, plane.RowAxis, plane.Rows.size(), dims[0], rowVar);
    if (rc == NC_NOERR)
        rc = DefineAxis(nc, grid, plane.ColumnAxis, plane.Columns.size(), dims[1], columnVar);
    // A NetCDF name cannot contain '/'. So a value name that has one, or an empty name, becomes
    // "value".
    const std::string name = grid.ValueName.empty() || grid.ValueName.find('/') != std::string::npos
                                 ? "value"
                                 : grid.ValueName;
    // NaN as the _FillValue marks the empty cells as missing to readers of the file.
    const float fill = NAN;
    if (rc == NC_NOERR)
        rc = nc_def_var(nc, name.c_str(), NC_FLOAT, 2, dims, &var);
    if (rc == NC_NOERR)
        rc = nc_put_att_float(nc, var, "_FillValue", NC_FLOAT, 1, &fill);
    if (rc == NC_NOERR && !grid.ValueUnit.empty())
        rc = PutText(nc, var, "units", grid.ValueUnit);
    if (rc == NC_NOERR && !grid.ValueLongName.empty())
        rc = PutText(nc, var, "long_name", grid.ValueLongName);
    if (rc == NC_NOERR)
        rc = PutText(nc, NC_GLOBAL, "Conventions", "CF-1.8");
    if (rc == NC_NOERR)
        rc = PutText(nc, NC_GLOBAL, "slice",
                     platform::Format("%s = %s (cell %d)", AxisWord(plane.Axis),
                                      CoordinateText(plane.Level).c_str(), plane.Index));
    // Leaves define mode. Every dimension, variable and attribute must be defined before any data
    // is put.
    if (rc == NC_NOERR)
        rc = nc_enddef(nc);
    if (rc == NC_NOERR)
        rc = nc_put_var_double(nc, rowVar, plane.Rows.data());
    if (rc == NC_NOERR)
        rc = nc_put_var_double(nc, columnVar, plane.Columns.data());
    if (rc == NC_NOERR)
        rc = nc_put_var_float(nc, var, plane.Values.data());
    // The file is closed even after a failed step, so its handle is released. The close's own
    // error counts only when nothing failed before it, so the first failure is the one reported.
    const int closed = nc_close(nc);
    if (rc == NC_NOERR)
        rc = closed;
    return rc == NC_NOERR ? std::string() : std::string(nc_strerror(rc));
}

Outcome WriteNetcdfSlice(const CData3D& grid, const PlaneData& plane, const std::string& path)
{
    // libnetcdf needs a seekable file, so "-" and other streams are refused before anything is
    // created.
    if (platform::ResolveOutput(path).IsStream())
        return Outcome::Fail("a NetCDF slice is written through libnetcdf, which seeks in its "
                             "file: name a regular file, not standard output");
    // The file is built under a scratch name beside path. Commit is reached only after
    // WriteNetcdfPlane reported no error.
    ScratchBeside scratch(path);
    if (!scratch.Made())
        return Outcome::Fail(path + ": " + scratch.Error());
    if (std::string error = WriteNetcdfPlane(grid, plane, scratch.LibraryPath()); !error.empty())
        return Outcome::Fail(path + ": " + error);
    if (!scratch.Commit())
        return Outcome::Fail(path + ": " + scratch.Error() + "; the file was not changed");
    return {};
}

} // namespace

std::string NearestCell(const CData3D& grid, int axis, double coordinate, int& index)
{
    const int n = CellSource(grid).Extent(axis);
    const double step = AxisStep(grid, axis);
    // The fractional cell position. With start 100, step 10 and 5 cells, coordinate 123 gives 2.3.
    const double position = (coordinate - AxisStart(grid, axis)) / step;
    // Accepts positions from -0.5 to n - 0.5, that is half a step beyond the outer cells, with
    // 1e-6 of slack for rounding. The test is written as a negation so a NaN position is refused
    // too. With the grid above, 146 gives 4.6 and is refused.
    if (!(position >= -0.5 - 1e-6 && position <= n - 0.5 + 1e-6))
        return platform::Format("%s = %s lies outside the cells, which run from %s to %s %s",
                                AxisWord(axis), CoordinateText(coordinate).c_str(),
                                CoordinateText(AxisCoordinate(grid, axis, 0)).c_str(),
                                CoordinateText(AxisCoordinate(grid, axis, n - 1)).c_str(),
                                AxisUnit(grid, axis).c_str());
    // Rounds to the nearest cell, halves upward: 2.3 gives 2, and 4.5 gives 5, which the clamp
    // brings back to 4. The clamp keeps the half-step margins inside 0 .. n - 1.
    index = std::max(0, std::min(n - 1, static_cast<int>(std::floor(position + 0.5))));
    return {};
}

void SliceOptions::Flags(platform::OptionFlags& f)
{
    f.Choice("--plane", Axis, {"x", "y", "z"},
             "The axis the plane is perpendicular to: x (a YZ plane), y (XZ) or z (XY; default)")
        .Text("--at", At, "The plane's coordinate along that axis, in the axis unit (nearest cell)")
        .Int("--index", Index, "Or the plane's cell index along that axis, from 0")
        .Text("--to", To,
              "npy (2D float32), nc (NetCDF with CF coordinates, a GMT grid) or text (column row "
              "value lines); auto by the extension (.npy, .nc, else text)");
}

std::string SliceOptions::Refusal() const
{
    // Refused when both are given or neither is. An Index below 0 counts as not given.
    if (At.empty() == (Index < 0))
        return "give the plane by --at COORDINATE or by --index N (one of them)";
    char* end = nullptr;
    // strtod must consume the whole text, so "12abc" or a trailing space is refused. RunSlice
    // relies on this when it parses At again with no end check.
    if (!At.empty() && (std::strtod(At.c_str(), &end), end != At.c_str() + At.size()))
        return "--at " + At + ": not a number";
    if (To != "auto" && To != "npy" && To != "nc" && To != "text")
        return "--to " + To + ": the slice formats are npy, nc and text";
    return {};
}

std::string SliceFormat(const std::string& format, const std::string& path)
{
    if (format != "auto")
        return format;
    const std::string ext = platform::ExtensionOf(path);
    return ext == "npy" ? "npy" : ext == "nc" ? "nc" : "text";
}

Outcome RunSlice(const CellSource& in, const SliceOptions& options, PlaneData& plane,
                 platform::Progress& progress)
{
    const CData3D& grid = in.Grid();
    if (!in.Readable())
        return Outcome::Nothing("The volume holds no data to slice.");
    if (std::string refusal = options.Refusal(); !refusal.empty())
        return Outcome::Fail(refusal);
    const int axis = options.Axis;
    int index = options.Index;
    // An index needs only the upper bound checked here, because Refusal already refused a negative
    // Index when At is empty.
    if (!options.At.empty()) {
        if (std::string why =
                NearestCell(grid, axis, std::strtod(options.At.c_str(), nullptr), index);
            !why.empty())
            return Outcome::Fail(why);
    } else if (index >= in.Extent(axis))
        return Outcome::Fail(platform::Format("--index %d: the planes along %s are 0 to %d", index,
                                              AxisWord(axis), in.Extent(axis) - 1));
    progress.Plan(1);
    progress.Stage("Slice");
    plane.Axis = axis, plane.Index = index;
    plane.Level = AxisCoordinate(grid, axis, index);
    // The column and row axes are the two other axes. A Z plane has columns X and rows Y, a Y
    // plane has columns X and rows Z, and an X plane has columns Y and rows Z.
    plane.ColumnAxis = axis == 0 ? 1 : 0;
    plane.RowAxis = axis == 2 ? 1 : 2;
    plane.Columns.resize(in.Extent(plane.ColumnAxis));
    plane.Rows.resize(in.Extent(plane.RowAxis));
    for (std::size_t c = 0; c < plane.Columns.size(); ++c)
        plane.Columns[c] = AxisCoordinate(grid, plane.ColumnAxis, static_cast<int>(c));
    for (std::size_t r = 0; r < plane.Rows.size(); ++r)
        plane.Rows[r] = AxisCoordinate(grid, plane.RowAxis, static_cast<int>(r));
    const CellBox box = in.Plane(axis, index);
    plane.Values.resize(static_cast<std::size_t>(box.Cells()));
    in.ReadBox(box, plane.Values.data());
    return {};
}

Outcome WriteSlice(const CData3D& grid, const PlaneData& plane, const std::string& format,
                   const std::string& path)
{
    const std::string kind = SliceFormat(format, path);
    if (kind == "nc")
        return WriteNetcdfSlice(grid, plane, path);
    // Anything other than "nc" or "npy" is written as text, matching SliceFormat's auto choice for
    // every other extension.
    return WriteWhole(path, kind == "npy" ? NpyBytes(plane) : PlaneText(plane));
}

Outcome WriteWhole(const std::string& path, const std::string& bytes)
{
    std::string error;
    auto file = platform::AtomicFile::Create(path, &error);
    if (!file)
        return Outcome::Fail(path + ": cannot write: " + error);
    // Commit runs only after Write succeeded. When a step fails without setting error, the message
    // falls back to "a write failed".
    if (!file->Write(bytes.data(), bytes.size()) || !file->Commit(&error))
        return Outcome::Fail(path +
                             ": cannot write: " + (error.empty() ? "a write failed" : error));
    return {};
}

void ProfileOptions::Flags(platform::OptionFlags& f)
{
    f.Choice("--along", Axis, {"x", "y", "z"}, "The axis the profile runs along (default z)")
        .Doubles("--at", At, 2,
                 "A,B: the point's coordinates on the other two axes, in X, Y, Z order (for a "
                 "profile along z: X,Y), in the axis units; the nearest cells")
        .Ints("--cell", Cell, 2, "I,J: or the point's cell indices on the other two axes")
        .Text("--format", To, "text (columns x y z value), csv or json (default text)");
}

std::string ProfileOptions::Refusal() const
{
    // As for a slice, exactly one of --at and --cell must be given.
    if (At.empty() == Cell.empty())
        return "give the point by --at A,B or by --cell I,J (one of them)";
    if (To != "text" && To != "csv" && To != "json")
        return "--format " + To + ": the profile formats are text, csv and json";
    return {};
}

namespace {

std::string ProfileText(const CData3D& grid, const ProfileOptions& o, const int point[3],
                        const std::vector<float>& values)
{
    std::string text;
    // The coordinate of profile row i on axis: the profile axis advances with i, and the two other
    // axes stay at the point's cell.
    auto coordinate = [&](int axis, int i) {
        return CoordinateText(AxisCoordinate(grid, axis, axis == o.Axis ? i : point[axis]));
    };
    // JSON gives the two fixed axes as single numbers and the profile axis as an array. The values
    // follow, with non-finite ones as null, because JSON has no NaN or infinity.
    if (o.To == "json") {
        text = "{\"along\": \"" + std::string(AxisWord(o.Axis)) + "\"";
        for (int a = 0; a < 3; ++a) {
            text += platform::Format(", \"%s\": ", AxisWord(a));
            if (a != o.Axis) {
                text += coordinate(a, 0);
                continue;
            }
            for (std::size_t i = 0; i < values.size(); ++i)
                text += (i ? ", " : "[") + coordinate(a, static_cast<int>(i));
            text += "]";
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            text += (i ? ", " : ", \"values\": [") +
                    (std::isfinite(values[i]) ? ValueText(values[i]) : "null");
        return text + "], \"units\": {\"x\": \"" + grid.UnitX + "\", \"y\": \"" + grid.UnitY +
               "\", \"z\": \"" + grid.UnitZ + "\", \"value\": \"" + grid.ValueUnit + "\"}}\n";
    }
    // Text and CSV differ only in the separator and the heading line. Non-finite values print
    // through ValueText as "NaN", "inf" or "-inf".
    const char* gap = o.To == "csv" ? "," : " ";
    text = o.To == "csv" ? "x,y,z,value\n" : "# x y z value\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += coordinate(0, static_cast<int>(i)) + gap + coordinate(1, static_cast<int>(i)) +
                gap + coordinate(2, static_cast<int>(i)) + gap + ValueText(values[i]) + "\n";
    return text;
}

} // namespace

Outcome RunProfile(const CellSource& in, const ProfileOptions& options, std::string& text,
                   platform::Progress& progress)
{
    const CData3D& grid = in.Grid();
    if (!in.Readable())
        return Outcome::Nothing("The volume holds no data for a profile.");
    if (std::string refusal = options.Refusal(); !refusal.empty())
        return Outcome::Fail(refusal);
    int point[3] = {0, 0, 0};
    // k walks At or Cell in X, Y, Z order over the axes other than the profile's. Along y, entry 0
    // is X and entry 1 is Z.
    for (int a = 0, k = 0; a < 3; ++a) {
        if (a == options.Axis)
            continue;
        // Coordinates are matched to the nearest cell, while cell indices are only range-checked.
        if (!options.At.empty()) {
            if (std::string why = NearestCell(grid, a, options.At[k], point[a]); !why.empty())
                return Outcome::Fail(why);
        } else if (options.Cell[k] < 0 || options.Cell[k] >= in.Extent(a))
            return Outcome::Fail(platform::Format("--cell: the cells of %s are 0 to %d",
                                                  AxisWord(a), in.Extent(a) - 1));
        else
            point[a] = options.Cell[k];
        ++k;
    }
    progress.Plan(1);
    progress.Stage("Profile");
    CellBox box;
    for (int a = 0; a < 3; ++a)
        box.First[a] = box.Last[a] = point[a];
    // The box is one cell on the two fixed axes and the whole extent of the profile axis, so
    // values gets one entry per cell along it.
    box.First[options.Axis] = 0, box.Last[options.Axis] = in.Extent(options.Axis) - 1;
    std::vector<float> values(static_cast<std::size_t>(box.Cells()));
    in.ReadBox(box, values.data());
    text = ProfileText(grid, options, point, values);
    return {};
}
