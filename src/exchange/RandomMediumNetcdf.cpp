/*
 * Writes a 3D float field named xi, its x, y and z coordinate variables and caller-given global
 * attributes to a NetCDF-4 file in the classic model. WriteRandomMediumNetcdf checks the grid,
 * then the values, whose count comes from the grid, then the attribute names, so refused input
 * creates nothing. It then writes through a scratch file beside path, handing WriteScratch to
 * WriteNetcdfApart, and commits the scratch only when the write succeeded. WriteScratch runs
 * DefineFile, which fixes the order of dimensions and variables, then WriteValues, which fills the
 * coordinates and the field.
 */
#include "exchange/RandomMediumNetcdf.h"

#include "exchange/ExchangeVolume.h"
#include "exchange/NetcdfApart.h"
#include "platform/TextFile.h"

#include <netcdf.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>

using platform::Format;

namespace {

// Grid starts and steps are in metres; the coordinate variables are written in kilometres.
constexpr double MetresPerKm = 1000.0;

std::string CheckGrid(const RandomMediumGrid& g)
{
    // Gathers one axis so the same three checks run for x, y and z.
    struct Axis {
        const char* Name;
        int Count;
        double Start, Step; // metres
    };
    const Axis axes[3] = {
        {"x", g.nx, g.x0, g.dx}, {"y", g.ny, g.y0, g.dy}, {"z", g.nz, g.z0, g.dz}};
    for (const Axis& a : axes) {
        if (a.Count < 1)
            return Format("n%s must be at least 1 (got %d)", a.Name, a.Count);
        if (!std::isfinite(a.Step) || a.Step <= 0)
            return Format("d%s must be a positive finite step in metres (got %g)", a.Name, a.Step);
        if (!std::isfinite(a.Start))
            return Format("%s0 must be finite (got %g)", a.Name, a.Start);
    }
    // The file's size in bytes must fit a size_t.
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / sizeof(float);
    // Every count is at least 1 here, so the division is defined. nx × ny of two ints fits in 64
    // bits, and comparing it with limit / nz never forms the full product.
    if (static_cast<std::uint64_t>(g.nx) * static_cast<std::uint64_t>(g.ny) >
        limit / static_cast<std::uint64_t>(g.nz))
        return Format("a field of %d x %d x %d cells is too large", g.nx, g.ny, g.nz);
    return {};
}

// NaN or an infinity would become OpenSWPC's velocities; the first one found is named.
std::string CheckValues(const RandomMediumGrid& g, const float* values)
{
    if (!values)
        return "no values were given";
    // Values run x fastest, then y, then z, so i splits into x = i % nx, y = i % plane / nx and z
    // = i / plane. With nx 4 and ny 3, i = 17 is cell (1, 1, 1).
    const std::size_t plane = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
    const std::size_t cells = plane * static_cast<std::size_t>(g.nz);
    for (std::size_t i = 0; i < cells; ++i)
        if (!std::isfinite(values[i])) {
            const std::size_t nx = static_cast<std::size_t>(g.nx);
            return Format("the value of cell (x %zu, y %zu, z %zu) is %g; xi must be finite",
                          i % nx, i % plane / nx, i / plane, static_cast<double>(values[i]));
        }
    return {};
}

// Names the library would refuse or that would overwrite one another are refused before any file
// is made; NetCDF's own rule for the characters is left to it.
std::string CheckAttributes(const std::vector<RandomMediumAttribute>& attributes)
{
    std::set<std::string> seen;
    for (const RandomMediumAttribute& a : attributes) {
        if (a.name.empty())
            return "an attribute has no name";
        if (a.name[0] == '_')
            return Format("attribute \"%s\": names starting with '_' are NetCDF's own",
                          a.name.c_str());
        // A failed insert means the name repeats an earlier attribute.
        if (!seen.insert(a.name).second)
            return Format("attribute \"%s\" is given twice", a.name.c_str());
    }
    return {};
}

std::string DefineFile(int nc, const RandomMediumGrid& g,
                       const std::vector<RandomMediumAttribute>& attributes, int coordVars[3],
                       int& xiVar)
{
    // OpenSWPC's reader ignores names: dimension ids 1, 2, 3 (Fortran's count) are its x, y, z
    // sizes and variable id 4 its field. So the dimensions are defined x, y, z, the coordinate
    // variables x, y, z (ids 1 to 3) and then xi (id 4), whose C order (z, y, x) is Fortran's
    // xi(I,J,K).
    const char* names[3] = {"x", "y", "z"};
    const int counts[3] = {g.nx, g.ny, g.nz};
    int dims[3] = {};
    int rc = NC_NOERR;
    // Puts a text attribute only while nothing has failed, so rc keeps the first error and later
    // calls do nothing.
    auto text = [&](int var, const char* att, const std::string& value) {
        if (rc == NC_NOERR)
            rc = nc_put_att_text(nc, var, att, value.size(), value.c_str());
    };
    for (int i = 0; i < 3 && rc == NC_NOERR; ++i)
        rc = nc_def_dim(nc, names[i], static_cast<std::size_t>(counts[i]), &dims[i]);
    const char* axisLong[3] = {"x (north)", "y (east)", "z (depth)"};
    for (int a = 0; a < 3 && rc == NC_NOERR; ++a) {
        // Coordinate variables are defined in the same x, y, z order as the dimensions, before xi,
        // which gives the ids the note above relies on.
        rc = nc_def_var(nc, names[a], NC_DOUBLE, 1, &dims[a], &coordVars[a]);
        text(coordVars[a], "long_name", axisLong[a]);
        text(coordVars[a], "units", "km");
        if (a == 2)
            text(coordVars[a], "positive", "down");
    }
    const int xiDims[3] = {dims[2], dims[1], dims[0]}; // slowest first
    if (rc == NC_NOERR)
        rc = nc_def_var(nc, "xi", NC_FLOAT, 3, xiDims, &xiVar);
    // xi is stored unchunked, as one contiguous block.
    if (rc == NC_NOERR)
        rc = nc_def_var_chunking(nc, xiVar, NC_CONTIGUOUS, nullptr);
    text(xiVar, "long_name", "velocity fluctuation");
    text(xiVar, "units", "1");
    if (rc != NC_NOERR)
        return nc_strerror(rc);
    // Each global attribute is written as text when isText, as one double when numbers is empty,
    // and otherwise as the whole numbers array. The first one the library refuses stops the
    // definition and is named in the message.
    for (const RandomMediumAttribute& a : attributes) {
        if (a.isText)
            rc = nc_put_att_text(nc, NC_GLOBAL, a.name.c_str(), a.text.size(), a.text.c_str());
        else if (a.numbers.empty())
            rc = nc_put_att_double(nc, NC_GLOBAL, a.name.c_str(), NC_DOUBLE, 1, &a.number);
        else
            rc = nc_put_att_double(nc, NC_GLOBAL, a.name.c_str(), NC_DOUBLE, a.numbers.size(),
                                   a.numbers.data());
        if (rc != NC_NOERR)
            return Format("attribute \"%s\": %s", a.name.c_str(), nc_strerror(rc));
    }
    // Ends define mode, which WriteValues needs before it can put data.
    rc = nc_enddef(nc);
    return rc == NC_NOERR ? std::string() : nc_strerror(rc);
}

std::string WriteValues(int nc, const RandomMediumGrid& g, const float* values,
                        const int coordVars[3], int xiVar, std::int64_t& bytes)
{
    const int counts[3] = {g.nx, g.ny, g.nz};
    const double starts[3] = {g.x0, g.y0, g.z0}, steps[3] = {g.dx, g.dy, g.dz};
    int rc = NC_NOERR;
    for (int a = 0; a < 3 && rc == NC_NOERR; ++a) {
        // Coordinate i is start + i × step in metres, stored in km. With x0 500 and dx 250, the
        // third x value is 1000 m, written as 1.0.
        std::vector<double> km(static_cast<std::size_t>(counts[a]));
        for (std::size_t i = 0; i < km.size(); ++i)
            km[i] = (starts[a] + static_cast<double>(i) * steps[a]) / MetresPerKm;
        rc = nc_put_var_double(nc, coordVars[a], km.data());
    }
    // One z plane per call: the library stages no copy of the whole field.
    const std::size_t plane = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
    // Plane z starts at element plane × z of values and covers ny rows of nx values, matching xi's
    // (z, y, x) layout. bytes grows by plane × sizeof(float) only for planes the library accepted.
    for (int z = 0; z < g.nz && rc == NC_NOERR; ++z) {
        const std::size_t start[3] = {static_cast<std::size_t>(z), 0, 0};
        const std::size_t count[3] = {1, static_cast<std::size_t>(g.ny),
                                      static_cast<std::size_t>(g.nx)};
        rc = nc_put_vara_float(nc, xiVar, start, count, values + plane * z);
        if (rc == NC_NOERR)
            bytes += static_cast<std::int64_t>(plane * sizeof(float));
    }
    return rc == NC_NOERR ? std::string() : nc_strerror(rc);
}

// Creates, defines, fills and closes the file; a file that failed is left open (NetcdfApart.h).
std::string WriteScratch(const std::string& path, const RandomMediumGrid& g, const float* values,
                         const std::vector<RandomMediumAttribute>& attributes, std::int64_t& bytes)
{
    int nc = -1;
    // NC_CLOBBER replaces any file already at the scratch path.
    int rc = nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL, &nc);
    if (rc != NC_NOERR)
        return nc_strerror(rc);
    int coordVars[3] = {}, xiVar = 0;
    std::string error = DefineFile(nc, g, attributes, coordVars, xiVar);
    if (error.empty())
        error = WriteValues(nc, g, values, coordVars, xiVar, bytes);
    // nc_close runs only after both steps succeeded, and a failed close counts as a failed write.
    if (error.empty() && (rc = nc_close(nc)) != NC_NOERR)
        error = nc_strerror(rc);
    return error;
}

} // namespace

bool WriteRandomMediumNetcdf(const std::string& path, const RandomMediumGrid& grid,
                             const float* values,
                             const std::vector<RandomMediumAttribute>& attributes,
                             std::string* error)
{
    // Every refusal or failure ends here: the message names path and the cause, and the result is
    // false.
    auto fail = [&](const std::string& what) {
        if (error)
            *error = Format("Cannot write \"%s\": %s.", path.c_str(), what.c_str());
        return false;
    };
    // Checks stop at the first refusal. CheckValues comes after CheckGrid because it reads as many
    // values as the grid's counts give.
    std::string refused = CheckGrid(grid);
    if (refused.empty())
        refused = CheckValues(grid, values);
    if (refused.empty())
        refused = CheckAttributes(attributes);
    if (!refused.empty())
        return fail(refused);
    // No file is created until every check has passed.
    ScratchBeside scratch(path);
    if (!scratch.Made())
        return fail(scratch.Error());
    std::int64_t bytes = 0;
    const std::string written = WriteNetcdfApart(
        [&](std::int64_t& b) {
            return WriteScratch(scratch.LibraryPath(), grid, values, attributes, b);
        },
        bytes);
    if (!written.empty())
        return fail(written);
    // The target is touched only by a successful commit; when the commit fails, the message says
    // the file was not changed.
    if (!scratch.Commit())
        return fail(scratch.Error() + "; the file was not changed");
    // On success any earlier message in error is cleared.
    if (error)
        error->clear();
    return true;
}
