#pragma once
// Lines on the Earth (coastlines, national borders) in longitude and latitude, degrees, ready to
// be drawn over a geographic section.

#include <vector>

struct GeoPolyline {
    std::vector<float> lon; // degrees east, any turn (0..360 or -180..180)
    std::vector<float> lat; // degrees north
};

using GeoLines = std::vector<GeoPolyline>;
