#pragma once
// Which way a file's axis points, from the CF attributes of its coordinate variable.
//
// Kalder's axes point north (X, drawn upward on an XY section), east (Y, to the right) and down
// (Z, index 0 at the top of vertical sections). A geographic volume has UnitX "degrees_north"
// and UnitY "degrees_east", starts and steps in degrees, each start the centre of cell 0.
//
// The hints, strongest first:
//   standard_name  latitude, grid_latitude, projection_y_coordinate          -> north
//                  longitude, grid_longitude, projection_x_coordinate        -> east
//                  depth                                                     -> down
//                  altitude, height, height_above_* , elevation              -> up
//   units          degrees_north and its CF spellings (degree_north, degrees_N, degreeN...)
//                  -> north; degrees_east and its spellings -> east
//   axis           "Y" -> north, "X" -> east, "Z" -> vertical (positive says which way)
//   positive       "down"/"up" on a coordinate in units of length -> down/up
//   name           latitude, lat -> north; longitude, lon -> east; depth -> down;
//                  elevation, altitude, height -> up (when the units do not say otherwise)
// A vertical axis that points up and is measured in units of length is read as depth = -value.
// Files Kalder wrote before it followed these rules carry axis "X" and "Y" on coordinates named
// x and y that meant its own axes; those two are no hint.

#include <string>

enum class AxisRole { None, North, East, Down, Up };

// The attributes of one dimension's coordinate variable (empty when absent) and its name.
struct CoordinateHints {
    std::string Name, StandardName, LongName, Units, Axis, Positive;
    bool WrittenByOldKalder = false; // global source "Kalder", coordinate named x or y
};

struct AxisClass {
    AxisRole Role = AxisRole::None;
    bool Degrees = false; // a geographic latitude or longitude
    bool Flip = false;    // values pointing up, read as depth = -value
    std::string Title;    // the axis title Kalder shows
    std::string Unit;     // the axis unit Kalder shows ("degrees_north", "km"...)
};

AxisClass ClassifyAxis(const CoordinateHints& hints);

// True for the units of a length: m, km, metre(s), meter(s), kilometre(s), kilometer(s), cm, mm.
bool IsLengthUnit(const std::string& units);
// The arrow of the note: "north", "east", "down", "down, from positive up" or "" (no role).
const char* RoleWord(const AxisClass& c);
