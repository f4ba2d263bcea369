#include "render/SliceLayout.h"

#include "render/AxisFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Above this many pixels an area image holds only the rows the plane has and the rest of the
// area is filled with the background, so an absurd stretch boundary (a profile value of
// 2^31 - 1) cannot exhaust memory. Below it the image keeps its full height.
constexpr long long MaxAreaPixels = 1LL << 24;

int ClampToInt(long long v)
{
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Plane rows first..last of rows reserved from start, clamped to the rows that exist.
SliceArea MakeArea(long long start, long long rows, float factor, int vcells)
{
    SliceArea a;
    a.start = ClampToInt(start);
    a.rows = ClampToInt(rows);
    a.factor = factor;
    a.first = ClampToInt(std::min<long long>(start, vcells));
    a.last = ClampToInt(std::min<long long>(start + rows - 1, static_cast<long long>(vcells) - 1));
    return a;
}

// The areas of rows of a stretched plane: the stretch areas in use, then, when they end before
// the last row, one more area of factor 1 holding the rest, so every row is drawn exactly once.
// A stretch factor counts in StepX (rowScale = StepX / StepZ), an area's factor in StepZ.
std::vector<SliceArea> StretchAreas(const StretchInfo& stretch, int vcells, double rowScale)
{
    std::vector<SliceArea> areas;
    long long start = 0;
    for (int k = 0; k < stretch.AreaCount(); ++k) {
        const long long rows = std::max(stretch.Boundary[k], 0);
        const float factor = static_cast<float>(double(stretch.Stretch[k]) * rowScale);
        areas.push_back(MakeArea(start, rows, factor, vcells));
        start += rows;
    }
    if (start < vcells)
        areas.push_back(MakeArea(start, vcells - start, 1.0f, vcells));
    return areas;
}

} // namespace

namespace {

// Metres per unit of the plane's columns and rows. Longitudes are scaled at the section's
// latitude when X is latitude: the middle one of an XY section, the plane's own of a YZ section.
void MeasureUnits(SliceLayout& l, const CData3D& volume, int orientation, int planeIndex)
{
    const std::string& hUnit = orientation == PlaneY ? volume.UnitX : volume.UnitY;
    const std::string& vUnit = orientation == PlaneZ ? volume.UnitX : volume.UnitZ;
    if (IsLongitudeUnit(hUnit) && IsLatitudeUnit(volume.UnitX)) {
        l.scaledAtLatitude = true;
        const int plane = planeIndex >= 0 ? planeIndex : volume.PlaneIndex;
        const bool atPlane = orientation == PlaneX && plane >= 0 && plane < volume.NX;
        const double index = atPlane ? plane : 0.5 * double(std::max(volume.NX - 1, 0));
        l.scaleLatitude = double(volume.StartX) + index * double(volume.StepX);
    }
    l.hMetres = MetresPerUnit(hUnit, l.scaleLatitude);
    l.vMetres = MetresPerUnit(vUnit, l.scaleLatitude);
}

// Cell sizes, logical units per cell.
void SizeCells(SliceLayout& l, const CPlotSettings& settings, bool legend)
{
    l.scaleDenominator = settings.ScaleDenominator;
    if (l.fixedScale) {
        // Width at 1/S of a column of its own step, in 0.1 mm; rows follow at their own step.
        l.columnWidth =
            static_cast<float>(double(l.hstep) * l.hMetres * 10000.0 / settings.ScaleDenominator);
        if (settings.Display.FitToWindow)
            l.FitMapScale(settings, legend, double(l.hstep) * l.hMetres);
        l.rowHeight = static_cast<float>(l.columnWidth * l.RowToColumnStep());
    } else if (l.HasCells()) {
        // Fitted data (phase velocity against distance) has no common unit across its axes.
        l.columnWidth = static_cast<float>(l.usableWidth) / static_cast<float>(l.hcells);
        l.fittedRowHeight = static_cast<float>(l.usableHeight) / static_cast<float>(l.vcells);
        l.rowHeight = l.columnWidth;
    }
    if (l.vertical)
        l.rowHeight *= settings.VHRatio;
    l.imageWidth = TruncToInt(static_cast<float>(l.hcells) * l.columnWidth);
}

// Heights and painted edges; the areas stack downward from the origin.
void StackAreas(SliceLayout& l)
{
    int top = l.originY;
    for (SliceArea& a : l.areas) {
        const int present = std::max(a.last - a.first + 1, 0);
        a.imageRows = a.rows;
        if (static_cast<long long>(a.rows) * l.hcells > MaxAreaPixels && a.rows > present)
            a.imageRows = present;
        if (l.stretched) {
            a.height = static_cast<float>(a.rows) * l.rowHeight * a.factor;
        } else {
            a.height =
                static_cast<float>(l.vcells) * (l.fixedScale ? l.rowHeight : l.fittedRowHeight);
        }
        a.top = top;
        a.painted = TruncToInt(a.height);
        a.imageHeight = a.imageRows == a.rows
                            ? a.painted
                            : TruncToInt(static_cast<float>(a.imageRows) * l.rowHeight * a.factor);
        top = ClampToInt(static_cast<long long>(top) - a.painted);
        l.imageHeight += a.height;
    }
}

} // namespace

SliceLayout SliceLayout::Compute(const CData3D& volume, int orientation,
                                 const CPlotSettings& settings, const CDrawingParameter& margins,
                                 const StretchInfo& stretch, const platform::Rect& client,
                                 int planeIndex)
{
    SliceLayout l;
    l.orientation = orientation;
    l.originX = margins.LeftMargin;
    l.originY = -margins.TopMargin;
    l.usableWidth = ClampToInt(std::llabs(static_cast<long long>(client.right) - client.left) -
                               margins.RightMargin - margins.LeftMargin);
    l.usableHeight = ClampToInt(std::llabs(static_cast<long long>(client.top) - client.bottom) -
                                margins.BottomMargin - margins.TopMargin);
    volume.GetPlaneGeometry(orientation, l.hcells, l.vcells, l.hstep, l.vstep);
    MeasureUnits(l, volume, orientation, planeIndex);
    l.fixedScale = volume.FixedScale == 1;
    l.vertical = orientation == PlaneY || orientation == PlaneX;
    l.stretched = l.vertical && stretch.StretchOn != 0;
    l.areas = RowAreas(volume, l.vcells, l.stretched ? &stretch : nullptr);
    SizeCells(l, settings, volume.DrawColourScale == 1);
    StackAreas(l);
    return l;
}

void SliceLayout::FitMapScale(const CPlotSettings& settings, bool legend, double columnStep)
{
    if (!HasCells())
        return;
    // Rows in units of the column width: every area's rows at its factor and the rows' own
    // step, times V/H.
    double rowUnits = 0;
    for (const SliceArea& a : areas)
        rowUnits += static_cast<double>(a.rows) * (stretched ? a.factor : 1.0);
    rowUnits *= RowToColumnStep();
    if (vertical)
        rowUnits *= settings.VHRatio;
    const double width = static_cast<double>(usableWidth) - (legend ? FitLegendRoom : 0);
    const double height = static_cast<double>(usableHeight) - FitBottomRoom;
    double u = width / hcells;
    if (rowUnits > 0)
        u = std::min(u, height / rowUnits);
    // A window too small for any picture keeps the map scale.
    if (!(u > 0) || !std::isfinite(u))
        return;
    columnWidth = static_cast<float>(u);
    scaleDenominator = static_cast<float>(columnStep * 10000.0 / u);
    fittedScale = true;
}

std::vector<SliceArea> SliceLayout::RowAreas(const CData3D& volume, int vcells,
                                             const StretchInfo* stretch)
{
    if (stretch)
        return StretchAreas(*stretch, vcells, StretchRowScale(volume));
    return {MakeArea(0, vcells, 1.0f, vcells)};
}

double SliceLayout::RowToColumnStep() const
{
    // Columns and rows share the map scale only when both steps are lengths of one kind; a
    // step that cannot scale anything leaves the cells square, as they always were.
    const double ratio = double(vstep) * vMetres / (double(hstep) * hMetres);
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
}

double MetresPerUnit(const std::string& unit, double latitude)
{
    // A degree of a sphere of the Earth's mean radius, 6371 km.
    constexpr double DegreeMetres = 6371000.0 * 3.14159265358979323846 / 180.0;
    if (unit == "km")
        return 1000.0;
    if (IsLatitudeUnit(unit))
        return DegreeMetres;
    if (IsLongitudeUnit(unit)) {
        const double c = std::cos(latitude * 3.14159265358979323846 / 180.0);
        // Near a pole a degree of longitude shrinks to nothing; keep a sliver.
        return DegreeMetres * std::max(c, 0.01);
    }
    return 1.0;
}

double RowTopOffset(const std::vector<SliceArea>& areas, int row, double step)
{
    double offset = 0;
    for (const SliceArea& a : areas) {
        const double thickness = step * a.factor;
        if (row < static_cast<long long>(a.start) + a.rows)
            return offset + static_cast<double>(row - a.start) * thickness;
        offset += static_cast<double>(a.rows) * thickness;
    }
    return offset;
}

double RowSpan(const std::vector<SliceArea>& areas, double step)
{
    double span = 0;
    for (const SliceArea& a : areas)
        span += static_cast<double>(a.rows) * step * a.factor;
    return span;
}

std::optional<SliceCell> SliceLayout::CellAt(double x, double y) const
{
    if (!HasCells() || imageWidth <= 0)
        return std::nullopt;
    // A scaled copy puts image column i on [i, i + 1) x imageWidth / hcells from the origin.
    const double across = x - originX;
    if (!(across >= 0) || across >= imageWidth)
        return std::nullopt;
    const int column = std::min(static_cast<int>(across * hcells / imageWidth), hcells - 1);
    for (const SliceArea& a : areas) {
        const double depth = a.top - y; // below the area's top edge
        if (!(depth >= 0) || depth >= a.imageHeight || a.imageRows <= 0)
            continue;
        const int r =
            std::min(static_cast<int>(depth * a.imageRows / a.imageHeight), a.imageRows - 1);
        const long long row = static_cast<long long>(a.start) + r;
        if (row < a.first || row > a.last)
            return std::nullopt; // rows the area reserves beyond the plane
        return SliceCell{column, static_cast<int>(row)};
    }
    return std::nullopt;
}

int SliceLayout::AreaOfRow(int row) const
{
    for (std::size_t k = 0; k < areas.size(); ++k)
        if (row >= areas[k].first && row <= areas[k].last)
            return static_cast<int>(k);
    return -1;
}

SlicePoint SliceLayout::CellTopLeft(int column, int row) const
{
    SlicePoint p;
    if (hcells > 0)
        p.x = originX + static_cast<double>(column) * imageWidth / hcells;
    const int k = AreaOfRow(row);
    if (k < 0)
        return p;
    const SliceArea& a = areas[static_cast<std::size_t>(k)];
    p.y = a.top - static_cast<double>(row - a.start) * a.imageHeight / a.imageRows;
    return p;
}

SlicePoint SliceLayout::CellCentre(int column, int row) const
{
    SlicePoint p = CellTopLeft(column, row);
    if (hcells > 0)
        p.x += 0.5 * imageWidth / hcells;
    const int k = AreaOfRow(row);
    if (k >= 0) {
        const SliceArea& a = areas[static_cast<std::size_t>(k)];
        p.y -= 0.5 * a.imageHeight / a.imageRows;
    }
    return p;
}
