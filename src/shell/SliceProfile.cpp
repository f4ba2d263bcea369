/*
 * Maps a cell of a plane to axis coordinates and builds profiles through it. CellCoordinatesOf
 * picks the axis titles and units by plane kind. It places the column at start+column*step and the
 * row through the same row areas SliceLayout draws with. ProfilesAt calls it for every cell of the
 * chosen row and column and pairs each coordinate with GetPlaneValue. ProfileText prints one
 * series as two-column text.
 */
#include "shell/SliceProfile.h"

#include "platform/TextFile.h"
#include "render/SliceLayout.h"

#include <cctype>

CellCoordinates CellCoordinatesOf(const CData3D& v, int kind, int column, int row)
{
    CellCoordinates c;
    float hstart = 0, vstart = 0;
    std::string unusedH, unusedV;
    // Only the two axis starts are used here.
    v.GetAxisLabels(kind, hstart, vstart, unusedH, unusedV);
    int hcells = 0, vcells = 0;
    float hstep = 0, vstep = 0;
    v.GetPlaneGeometry(kind, hcells, vcells, hstep, vstep);
    // PlaneZ has Y across and X down, and PlaneY has X across and Z down. Any other kind is
    // treated as PlaneX, with Y across and Z down.
    switch (kind) {
    case PlaneZ:
        c.horizontalTitle = v.TitleY, c.horizontalUnit = v.UnitY;
        c.verticalTitle = v.TitleX, c.verticalUnit = v.UnitX;
        break;
    case PlaneY:
        c.horizontalTitle = v.TitleX, c.horizontalUnit = v.UnitX;
        c.verticalTitle = v.TitleZ, c.verticalUnit = v.UnitZ;
        break;
    default:
        c.horizontalTitle = v.TitleY, c.horizontalUnit = v.UnitY;
        c.verticalTitle = v.TitleZ, c.verticalUnit = v.UnitZ;
        break;
    }
    // For example, start 100, step 25 and column 4 give 200.
    c.horizontal = hstart + double(column) * hstep;
    // Rows are as thick as the picture draws them (stretch areas included), and counted the
    // way the axis labels run: down from the start where depth grows downward, else up from
    // the start at the bottom edge.
    const bool vertical = kind != PlaneZ;
    // Stretch applies only to vertical sections, and only when a stretch exists and is switched
    // on.
    const bool stretched = vertical && v.Stretch && v.Stretch->StretchOn != 0;
    const std::vector<SliceArea> areas =
        SliceLayout::RowAreas(v, vcells, stretched ? v.Stretch.get() : nullptr);
    // With the depth axis pointing down, the row's top edge is used. Otherwise the span minus the
    // offset of row+1 measures the row's lower edge up from the bottom.
    if (vertical && v.ZAxisDown != 0)
        c.vertical = vstart + RowTopOffset(areas, row, vstep);
    else
        c.vertical = vstart + (RowSpan(areas, vstep) - RowTopOffset(areas, row + 1, vstep));
    return c;
}

namespace {

// "Along latitude", "Along depth", "Along X": a word of a title in lower case, a letter as it is.
std::string AlongAxis(const std::string& title)
{
    // Single-letter titles keep their case ("X" gives "Along X"), longer ones are lowered ("Depth"
    // gives "Along depth"), and an empty title gives "Along the axis".
    std::string name = title;
    if (name.size() > 1)
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return "Along " + (name.empty() ? std::string("the axis") : name);
}

} // namespace

CellProfiles ProfilesAt(const CData3D& v, int kind, int index, int column, int row)
{
    CellProfiles p;
    p.kind = kind, p.index = index;
    // Kinds other than PlaneY and PlaneX take "XY".
    static const char* const sections[3] = {"XY", "XZ", "YZ"};
    // This is the axis the plane crosses, naming its position in the heading.
    const std::string& title = kind == PlaneZ ? v.TitleZ : kind == PlaneY ? v.TitleY : v.TitleX;
    const std::string& unit = kind == PlaneZ ? v.UnitZ : kind == PlaneY ? v.UnitY : v.UnitX;
    p.plane = platform::Format("%s section, %s = %g %s (plane %d)",
                               sections[kind == PlaneY   ? 1
                                        : kind == PlaneX ? 2
                                                         : 0],
                               title.c_str(), double(v.GetPlaneCoordinate(kind, index)),
                               unit.c_str(), index);
    p.column = column, p.row = row;
    p.value = v.GetPlaneValue(kind, index, column, row);
    int columns = 0, rows = 0;
    float hstep = 0, vstep = 0;
    v.GetPlaneGeometry(kind, columns, rows, hstep, vstep);
    const CellCoordinates at = CellCoordinatesOf(v, kind, column, row);
    p.vertical.axisTitle = at.verticalTitle + " (" + at.verticalUnit + ")";
    p.vertical.title = AlongAxis(at.verticalTitle);
    p.vertical.marked = row;
    // Each row's coordinate comes from CellCoordinatesOf, so stretched rows get their drawn
    // depths.
    for (int j = 0; j < rows; ++j) {
        p.vertical.coordinates.push_back(CellCoordinatesOf(v, kind, column, j).vertical);
        p.vertical.values.push_back(v.GetPlaneValue(kind, index, column, j));
    }
    p.horizontal.axisTitle = at.horizontalTitle + " (" + at.horizontalUnit + ")";
    p.horizontal.title = AlongAxis(at.horizontalTitle);
    p.horizontal.marked = column;
    for (int i = 0; i < columns; ++i) {
        p.horizontal.coordinates.push_back(CellCoordinatesOf(v, kind, i, row).horizontal);
        p.horizontal.values.push_back(v.GetPlaneValue(kind, index, i, row));
    }
    return p;
}

std::string ProfileText(const ProfileSeries& s)
{
    std::string text = "# " + s.axisTitle + " value\n";
    // Stops at the shorter vector. %.9g prints enough digits to keep each float.
    for (std::size_t i = 0; i < s.values.size() && i < s.coordinates.size(); ++i)
        text += platform::Format("%.9g %.9g\n", s.coordinates[i], double(s.values[i]));
    return text;
}
