#pragma once
// A NetCDF model made through the library, for the tests of the window's and the command line's
// Import: four dimensions, one of them irregular.

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

// 3 times, depths 0, 10, 30, 60 km (irregular), latitudes 35, 36, longitudes 135, 136, 137;
// the float variable "vs" (units "km/s") over (time, depth, latitude, longitude) holds
// 1000 time + 100 depth index + 10 latitude index + longitude index.
inline void WriteTimeDepthModel(const std::string& path)
{
    int nc = -1, dims[4] = {}, var = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
    const char* names[4] = {"time", "depth", "latitude", "longitude"};
    const char* units[4] = {"days since 2000-01-01", "km", "degrees_north", "degrees_east"};
    const std::vector<double> coords[4] = {{0, 1, 2}, {0, 10, 30, 60}, {35, 36}, {135, 136, 137}};
    int coordVars[4] = {};
    for (int d = 0; d < 4; ++d) {
        nc_def_dim(nc, names[d], coords[d].size(), &dims[d]);
        nc_def_var(nc, names[d], NC_DOUBLE, 1, &dims[d], &coordVars[d]);
        nc_put_att_text(nc, coordVars[d], "units", std::strlen(units[d]), units[d]);
    }
    nc_def_var(nc, "vs", NC_FLOAT, 4, dims, &var);
    nc_put_att_text(nc, var, "units", 4, "km/s");
    nc_enddef(nc);
    for (int d = 0; d < 4; ++d)
        nc_put_var_double(nc, coordVars[d], coords[d].data());
    std::vector<float> values;
    for (int t = 0; t < 3; ++t)
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    values.push_back(static_cast<float>(1000 * t + 100 * z + 10 * y + x));
    nc_put_var_float(nc, var, values.data());
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

} // namespace testing_support
