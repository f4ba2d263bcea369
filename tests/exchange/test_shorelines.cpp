// Coastlines and borders from Debian's binned shoreline files, decoded by Kalder's own reader.

#include "exchange/ShorelineFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <netcdf.h>

namespace {

// The smallest distance, in degrees on the map, from (lat, lon) to any point of lines.
double Nearest(const GeoLines& lines, double lat, double lon)
{
    double best = 1e9;
    for (const GeoPolyline& l : lines)
        for (std::size_t k = 0; k < l.lon.size(); ++k) {
            const double dlon = std::remainder(l.lon[k] - lon, 360.0);
            best = std::min(best, std::hypot(l.lat[k] - lat, dlon));
        }
    return best;
}

} // namespace

// Every point of the file is read (the count the file states), and the bins lie where the Earth
// has its coasts: Land's End, Cape Horn, the Cape of Good Hope and Tokyo Bay are on a line, the
// middle of the Atlantic and of the Pacific are not; the borders file has the 49th parallel.
TEST(Shorelines, BinnedFilesDecodeToTheEarthsCoastsAndBorders)
{
    const std::string coast = ShorelinePath(false);
    int id = 0;
    ASSERT_EQ(nc_open(coast.c_str(), NC_NOWRITE, &id), NC_NOERR)
        << coast << " is missing (scripts/setup installs gmt-gshhg-low)";
    int var = 0, stated = 0;
    ASSERT_EQ(nc_inq_varid(id, "N_points_in_file", &var), NC_NOERR);
    ASSERT_EQ(nc_get_var_int(id, var, &stated), NC_NOERR);
    nc_close(id);

    GeoLines all, land, borders;
    std::string error;
    ASSERT_TRUE(ReadBinnedShorelines(coast, 7, all, error)) << error;
    std::size_t points = 0;
    for (const GeoPolyline& l : all)
        points += l.lon.size();
    EXPECT_EQ(points, static_cast<std::size_t>(stated));

    ASSERT_TRUE(ReadBinnedShorelines(coast, 1, land, error)) << error;
    EXPECT_LT(land.size(), all.size());
    EXPECT_LT(Nearest(land, 50.07, -5.71), 0.15);   // Land's End
    EXPECT_LT(Nearest(land, -55.98, -67.27), 0.3);  // Cape Horn
    EXPECT_LT(Nearest(land, -34.36, 18.47), 0.15);  // Cape of Good Hope
    EXPECT_LT(Nearest(land, 35.3, 139.8), 0.4);     // Tokyo Bay
    EXPECT_GT(Nearest(land, 30.0, -40.0), 5.0);     // the Atlantic
    EXPECT_GT(Nearest(land, 0.0, -140.0), 5.0);     // the Pacific

    ASSERT_TRUE(ReadBinnedShorelines(ShorelinePath(true), 1, borders, error)) << error;
    EXPECT_LT(Nearest(borders, 49.0, -110.0), 0.1); // Canada and the United States

    GeoLines none;
    EXPECT_FALSE(ReadBinnedShorelines("/nonexistent/binned.nc", 1, none, error));
    EXPECT_NE(error.find("gmt-gshhg-low"), std::string::npos);
    EXPECT_TRUE(none.empty());
}
