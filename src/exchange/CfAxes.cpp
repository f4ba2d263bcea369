/*
 * Sorts one coordinate variable of a file by the direction it points, using its CF attributes and
 * name, and chooses the title and unit shown for it. ClassifyAxis runs FindRole, then NameAxis, on
 * one AxisClass. FindRole walks the hints in a fixed order of weight and sets Role, Degrees and
 * Flip. NameAxis reads those three to choose Title and Unit, so the two must run in that order.
 * Attributes are compared after trimming spaces and tabs and lowering ASCII case, so " Degrees_N"
 * and "degrees_n" match alike.
 */
#include "exchange/CfAxes.h"

#include "exchange/ExchangeVolume.h"

namespace {

// Returns "" when s is empty or holds only spaces and tabs; otherwise the span from the first to
// the last other character, so "\t km " gives "km".
std::string Trimmed(const std::string& s)
{
    const std::string::size_type a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// CF's spellings of degrees_north (degree_north, degree_N, degrees_N, degreeN, degreesN), and
// the same for east; the case of the letters is not checked.
bool IsDegreesToward(const std::string& units, char toward)
{
    const std::string u = AsciiLower(Trimmed(units));
    const std::string word = toward == 'n' ? "north" : "east";
    // Six spellings are tried for each direction; for 'n' they are degrees_north, degrees_n,
    // degreesn, degree_north, degree_n and degreen, checked against the lowered units. Any toward
    // other than 'n' builds the east words.
    for (const char* stem : {"degrees", "degree"})
        for (const std::string& tail :
             {"_" + word, std::string("_") + toward, std::string(1, toward)})
            if (u == stem + tail)
                return true;
    return false;
}

bool IsPlainDegrees(const std::string& units)
{
    const std::string u = AsciiLower(Trimmed(units));
    return u == "degrees" || u == "degree" || u == "deg";
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

bool IsLengthUnit(const std::string& units)
{
    const std::string u = AsciiLower(Trimmed(units));
    for (const char* unit : {"m", "km", "cm", "mm", "metre", "metres", "meter", "meters",
                             "kilometre", "kilometres", "kilometer", "kilometers"})
        if (u == unit)
            return true;
    return false;
}

const char* RoleWord(const AxisClass& c)
{
    switch (c.Role) {
    case AxisRole::North:
        return "north";
    case AxisRole::East:
        return "east";
    case AxisRole::Down:
        return "down";
    case AxisRole::Up:
        return c.Flip ? "down, from positive up" : "up";
    default:
        return "";
    }
}

namespace {

// The direction the hints give, in the order of their weight: standard name, axis, positive with
// a length unit, the name; and whether an upward axis turns into depths.
void FindRole(const CoordinateHints& h, AxisClass& c)
{
    const std::string standard = AsciiLower(Trimmed(h.StandardName));
    // A file flagged as written by old Kalder has its axis attribute ignored, because its "X" and
    // "Y" named Kalder's own axes and not CF directions.
    const std::string axis = h.WrittenByOldKalder ? std::string() : AsciiLower(Trimmed(h.Axis));
    const std::string positive = AsciiLower(Trimmed(h.Positive));
    const std::string name = AsciiLower(h.Name);
    const bool unitless = Trimmed(h.Units).empty();
    const bool length = IsLengthUnit(h.Units);
    const bool degreesNorth = IsDegreesToward(h.Units, 'n');
    const bool degreesEast = IsDegreesToward(h.Units, 'e');
    const bool degrees = degreesNorth || degreesEast || IsPlainDegrees(h.Units);

    // The first matching branch wins. When none matches, Role stays None, since ClassifyAxis
    // passes a fresh AxisClass. Plain "degrees" alone never picks north or east; it only sets
    // Degrees under the axis and name rules below.
    if (standard == "latitude" || standard == "grid_latitude" || degreesNorth)
        c.Role = AxisRole::North, c.Degrees = true;
    else if (standard == "longitude" || standard == "grid_longitude" || degreesEast)
        c.Role = AxisRole::East, c.Degrees = true;
    else if (standard == "projection_y_coordinate")
        c.Role = AxisRole::North;
    else if (standard == "projection_x_coordinate")
        c.Role = AxisRole::East;
    else if (standard == "depth")
        c.Role = AxisRole::Down;
    else if (standard == "altitude" || standard == "elevation" || StartsWith(standard, "height"))
        c.Role = AxisRole::Up;
    else if (axis == "y")
        c.Role = AxisRole::North, c.Degrees = degrees;
    else if (axis == "x")
        c.Role = AxisRole::East, c.Degrees = degrees;
    else if (axis == "z")
        c.Role = positive == "up" ? AxisRole::Up : AxisRole::Down;
    else if ((positive == "up" || positive == "down") && length)
        c.Role = positive == "up" ? AxisRole::Up : AxisRole::Down;
    else if ((name == "latitude" || name == "lat") && (unitless || degrees))
        c.Role = AxisRole::North, c.Degrees = true;
    else if ((name == "longitude" || name == "lon") && (unitless || degrees))
        c.Role = AxisRole::East, c.Degrees = true;
    else if (name == "depth" && (unitless || length))
        c.Role = AxisRole::Down;
    else if ((name == "elevation" || name == "altitude" || name == "height") &&
             (unitless || length))
        c.Role = AxisRole::Up;

    // An explicit positive has the last word on a vertical axis.
    if ((c.Role == AxisRole::Down || c.Role == AxisRole::Up) && !positive.empty())
        c.Role = positive == "up" ? AxisRole::Up : AxisRole::Down;
    // The override above turns a vertical axis Down for any positive other than "up". Flip applies
    // only to an Up axis in a length unit or with no units: altitude in "m" flips and becomes
    // depth, while height in "hPa" stays up.
    c.Flip = c.Role == AxisRole::Up && (length || unitless);
}

// Title and unit: the file's own, or the direction's name where the file gives none.
void NameAxis(const CoordinateHints& h, AxisClass& c)
{
    const std::string& named = !h.LongName.empty() ? h.LongName : h.StandardName;
    c.Title = !named.empty() ? named : h.Name;
    c.Unit = h.Units;
    switch (c.Role) {
    case AxisRole::North:
        // A long_name always keeps the title. A standard_name alone is replaced by the direction's
        // word, so standard_name "latitude" shows as "Latitude" and long_name "Station latitude"
        // stays as it is.
        if (h.LongName.empty())
            c.Title = c.Degrees ? "Latitude" : "Northing";
        // A geographic axis always shows the canonical CF unit, so "degrees_N" or plain "degrees"
        // becomes "degrees_north".
        if (c.Degrees)
            c.Unit = "degrees_north";
        break;
    case AxisRole::East:
        if (h.LongName.empty())
            c.Title = c.Degrees ? "Longitude" : "Easting";
        if (c.Degrees)
            c.Unit = "degrees_east";
        break;
    case AxisRole::Down:
        if (h.LongName.empty())
            c.Title = "Depth";
        break;
    case AxisRole::Up:
        if (c.Flip)
            c.Title = "Depth"; // the values are depths now, whatever the file called them
        break;
    default:
        break;
    }
}

} // namespace

AxisClass ClassifyAxis(const CoordinateHints& h)
{
    AxisClass c;
    FindRole(h, c);
    NameAxis(h, c);
    return c;
}
