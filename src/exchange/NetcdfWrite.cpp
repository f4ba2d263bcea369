// NetCDF-4 files in the CF conventions, written through a child process (NetcdfApart.h) into a
// temporary file renamed over the target.
#include "exchange/NetcdfFile.h"

#include "exchange/CfAxes.h"
#include "exchange/NetcdfApart.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using platform::Format;

namespace {

// How the volume is laid out in the file. A geographic volume (UnitX "degrees_north", UnitY
// "degrees_east") is written as CF readers expect a model: dimensions (depth, latitude,
// longitude), longitude fastest, so its values are transposed plane by plane. Any other volume
// keeps its own order, (z, y, x) with x fastest; its x and y carry no CF axis attribute, since
// nothing says which way they point.
struct FileLayout {
    bool Geographic = false;
    const char* Names[3] = {"x", "y", "z"}; // coordinate and dimension names of X, Y, Z

    explicit FileLayout(const CData3D& v)
        : Geographic(v.UnitX == "degrees_north" && v.UnitY == "degrees_east")
    {
        if (Geographic) {
            Names[0] = "latitude", Names[1] = "longitude";
            Names[2] = IsLengthUnit(v.UnitZ) && v.ZAxisDown ? "depth" : "z";
        }
    }
    // Kalder's axes from the slowest file dimension to the fastest.
    void Order(int axes[3]) const
    {
        axes[0] = 2, axes[1] = Geographic ? 0 : 1, axes[2] = Geographic ? 1 : 0;
    }
};

int DefineDataVariable(int nc, const CData3D& v, const NetcdfWriteOptions& o, const int dataDims[3],
                       int& dataVar);

// Writes the definitions of the CF file, one data variable per entry of vars; values follow in
// WriteValues.
std::string DefineFile(int nc, const CData3D& v, const std::vector<NetcdfWriteOptions>& vars,
                       int coordVars[3], std::vector<int>& dataVars)
{
    const FileLayout layout(v);
    const int sizes[3] = {v.NX, v.NY, v.NZ};
    const std::string* titles[3] = {&v.TitleX, &v.TitleY, &v.TitleZ};
    const std::string* units[3] = {&v.UnitX, &v.UnitY, &v.UnitZ};
    int dims[3] = {};
    int rc = NC_NOERR;
    // An empty text is no attribute: no claim is better than an empty one.
    auto put = [&](int var, const char* att, const std::string& text) {
        if (rc == NC_NOERR && !text.empty())
            rc = nc_put_att_text(nc, var, att, text.size(), text.c_str());
    };
    int order[3];
    layout.Order(order);
    for (int i = 0; i < 3 && rc == NC_NOERR; ++i)
        rc = nc_def_dim(nc, layout.Names[order[i]], static_cast<std::size_t>(sizes[order[i]]),
                        &dims[order[i]]);
    for (int i = 0; i < 3 && rc == NC_NOERR; ++i) {
        const int a = order[i];
        rc = nc_def_var(nc, layout.Names[a], NC_DOUBLE, 1, &dims[a], &coordVars[a]);
        if (layout.Geographic && a < 2)
            put(coordVars[a], "standard_name", a == 0 ? "latitude" : "longitude");
        if (layout.Geographic && a == 2 && std::string(layout.Names[2]) == "depth")
            put(coordVars[a], "standard_name", "depth");
        put(coordVars[a], "long_name", *titles[a]);
        put(coordVars[a], "units", *units[a]);
        if (layout.Geographic && a < 2)
            put(coordVars[a], "axis", a == 0 ? "Y" : "X");
        if (a == 2) {
            put(coordVars[a], "axis", "Z");
            put(coordVars[a], "positive", v.ZAxisDown ? "down" : "up");
        }
    }
    const int dataDims[3] = {dims[order[0]], dims[order[1]], dims[order[2]]};
    dataVars.assign(vars.size(), -1);
    for (std::size_t k = 0; k < vars.size() && rc == NC_NOERR; ++k)
        rc = DefineDataVariable(nc, v, vars[k], dataDims, dataVars[k]);
    put(NC_GLOBAL, "Conventions", "CF-1.8");
    put(NC_GLOBAL, "source", "Kalder");
    if (rc == NC_NOERR)
        rc = nc_enddef(nc);
    return rc == NC_NOERR ? std::string() : nc_strerror(rc);
}

// One float variable on the file's three dimensions, slowest first.
int DefineDataVariable(int nc, const CData3D& v, const NetcdfWriteOptions& o, const int dataDims[3],
                       int& dataVar)
{
    const FileLayout layout(v);
    const int sizes[3] = {v.NX, v.NY, v.NZ};
    int order[3];
    layout.Order(order);
    int rc = nc_def_var(nc, o.VariableName.c_str(), NC_FLOAT, 3, dataDims, &dataVar);
    auto put = [&](int var, const char* att, const std::string& text) {
        if (rc == NC_NOERR && !text.empty())
            rc = nc_put_att_text(nc, var, att, text.size(), text.c_str());
    };
    if (rc == NC_NOERR) {
        if (o.DeflateLevel > 0) {
            // One chunk per Z plane (fewer rows when a plane passes 4 MiB).
            const std::size_t fast = static_cast<std::size_t>(sizes[order[2]]);
            const std::size_t rows = std::clamp<std::size_t>(
                (4u << 20) / (fast * 4), 1, static_cast<std::size_t>(sizes[order[1]]));
            const std::size_t chunk[3] = {1, rows, fast};
            rc = nc_def_var_chunking(nc, dataVar, NC_CHUNKED, chunk);
            if (rc == NC_NOERR)
                rc = nc_def_var_deflate(nc, dataVar, 1, 1, o.DeflateLevel);
        } else {
            rc = nc_def_var_chunking(nc, dataVar, NC_CONTIGUOUS, nullptr);
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (rc == NC_NOERR)
        rc = nc_def_var_fill(nc, dataVar, 0, &nan);
    put(dataVar, "long_name", o.LongName);
    put(dataVar, "units", o.Units);
    return rc;
}

std::string WriteValues(int nc, const std::vector<const CData3D*>& volumes, const int coordVars[3],
                        const std::vector<int>& dataVars, std::int64_t& bytes)
{
    const CData3D& v = *volumes.front();
    const float steps[3] = {v.StepX, v.StepY, v.StepZ};
    const float starts[3] = {v.StartX, v.StartY, v.StartZ};
    const int sizes[3] = {v.NX, v.NY, v.NZ};
    int rc = NC_NOERR;
    for (int a = 0; a < 3 && rc == NC_NOERR; ++a) {
        // Cell centres from the decimal start and step, so that a 0.1 degree grid reads as
        // -117.1, -117.0... in any CF reader, and Kalder finds the same float start and step.
        std::vector<double> c(static_cast<std::size_t>(sizes[a]));
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = DecimalCoordinate(starts[a], steps[a], static_cast<std::int64_t>(i));
        rc = nc_put_var_double(nc, coordVars[a], c.data());
    }
    const FileLayout layout(v);
    const std::size_t nx = static_cast<std::size_t>(v.NX), ny = static_cast<std::size_t>(v.NY);
    std::vector<float> plane(nx * ny);
    for (std::size_t k = 0; k < volumes.size(); ++k)
        for (int z = 0; z < v.NZ && rc == NC_NOERR; ++z) {
            float*** values = volumes[k]->Values;
            if (layout.Geographic) { // [latitude][longitude]: X rows of NY values
                for (std::size_t y = 0; y < ny; ++y)
                    for (std::size_t x = 0; x < nx; ++x)
                        plane[x * ny + y] = values[z][y][x];
            } else {
                for (std::size_t y = 0; y < ny; ++y)
                    std::memcpy(plane.data() + y * nx, values[z][y], nx * sizeof(float));
            }
            const std::size_t slow = layout.Geographic ? nx : ny,
                              fast = layout.Geographic ? ny : nx;
            const std::size_t start[3] = {static_cast<std::size_t>(z), 0, 0},
                              count[3] = {1, slow, fast};
            rc = nc_put_vara_float(nc, dataVars[k], start, count, plane.data());
            if (rc == NC_NOERR)
                bytes += static_cast<std::int64_t>(plane.size() * 4);
        }
    return rc == NC_NOERR ? std::string() : nc_strerror(rc);
}

// Creates, defines and fills the NetCDF-4 file at path and closes it; the error text, empty when
// it was written. A file whose writes or close failed is left open: see NetcdfApart.h.
std::string WriteScratch(const std::string& path, const std::vector<const CData3D*>& volumes,
                         const std::vector<NetcdfWriteOptions>& vars, std::int64_t& bytes)
{
    int id = -1;
    int rc = nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id);
    if (rc != NC_NOERR)
        return nc_strerror(rc);
    int coordVars[3] = {};
    std::vector<int> dataVars;
    std::string error = DefineFile(id, *volumes.front(), vars, coordVars, dataVars);
    if (error.empty())
        error = WriteValues(id, volumes, coordVars, dataVars, bytes);
    rc = error.empty() ? nc_close(id) : NC_NOERR;
    return error.empty() && rc != NC_NOERR ? nc_strerror(rc) : error;
}

} // namespace

ExchangeResult WriteNetcdfFile(const CData3D& volume, const std::string& path,
                               const NetcdfWriteOptions& options)
{
    return WriteNetcdfVariables({&volume}, {options}, path);
}

ExchangeResult WriteNetcdfVariables(const std::vector<const CData3D*>& volumes,
                                    const std::vector<NetcdfWriteOptions>& variables,
                                    const std::string& path)
{
    ExchangeResult result;
    auto fail = [&](const std::string& what) {
        result.FailIf(Format("Cannot write \"%s\": %s.", path.c_str(), what.c_str()));
        return result;
    };
    if (volumes.empty() || volumes.size() != variables.size())
        return fail("no variable, or not one name per volume");
    const CData3D& volume = *volumes.front();
    result.FailIf(CheckWritable(volume, path));
    if (!result.Ok())
        return result;
    const FileLayout layout(volume);
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        const CData3D& v = *volumes[k];
        if (v.NX != volume.NX || v.NY != volume.NY || v.NZ != volume.NZ)
            return fail(Format("the variables \"%s\" and \"%s\" differ in size",
                               variables.front().VariableName.c_str(),
                               variables[k].VariableName.c_str()));
        const NetcdfWriteOptions& options = variables[k];
        if (options.VariableName.empty() || options.VariableName == layout.Names[0] ||
            options.VariableName == layout.Names[1] || options.VariableName == layout.Names[2])
            return fail(Format("the variable needs a name other than %s, %s and %s",
                               layout.Names[0], layout.Names[1], layout.Names[2]));
        for (std::size_t j = 0; j < k; ++j)
            if (variables[j].VariableName == options.VariableName)
                return fail(
                    Format("the variable \"%s\" is given twice", options.VariableName.c_str()));
        if (options.DeflateLevel < 0 || options.DeflateLevel > MaxDeflateLevel)
            return fail(Format("the compression level must lie between 0 and %d (got %d)",
                               MaxDeflateLevel, options.DeflateLevel));
    }
    ScratchBeside scratch(path);
    if (!scratch.Made())
        return fail(scratch.Error());
    const std::string error = WriteNetcdfApart(
        [&](std::int64_t& bytes) {
            return WriteScratch(scratch.LibraryPath(), volumes, variables, bytes);
        },
        result.Bytes);
    if (!error.empty())
        return fail(error);
    if (!scratch.Commit())
        return fail(scratch.Error() + "; the file was not changed");
    return result;
}
