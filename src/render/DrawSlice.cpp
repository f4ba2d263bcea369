#include "render/DrawSlice.h"

#include "render/CellColours.h"

#include "platform/TextFile.h"
#include "plot/Fonts.h"
#include "render/AxisFrame.h"
#include "render/ColorPalette.h"
#include "render/ColorScale.h"
#include "render/LayerOverlay.h"
#include "render/Perturbation.h"
#include "render/SliceLayout.h"
#include "render/TextLimits.h"
#include "render/ValueRange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

int ClampToInt(long long v)
{
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The geometry dump, rewritten at every paint; an empty folder means the current directory.
void OpenGeometryDump(platform::TextFile& dump, const std::string& folder,
                      const CPlotSettings& settings, const CData3D& volume, int pickedCount)
{
    dump.Create(platform::JoinPath(folder, "draw_2d_bmp_pixcel.txt"));
    dump.Printf("%d %d %d\n", settings.ManualAxis, volume.FixedScale, pickedCount);
}

// The colours of the picture: the view's colour mode with the map and shading of the settings.
ColourChoice Colours(const CPlotSettings& settings, const SliceViewState& view)
{
    return {view.colourMode, settings.Display.ColourMap, settings.Display.ContinuousShading,
            settings.Display.ReversedMap};
}

// The colour range in use and what it was derived from, written under the colour scale.
std::string RangeNote(const CPlotSettings& s, const CData3D& volume)
{
    std::string how;
    const bool sampled = PercentilesSampled(volume, s.Display.ClipSampled != 0);
    if (s.Display.ClipToPercentiles)
        how = platform::Format("%g%% - %g%%%s", s.Display.ClipLowPercent, s.Display.ClipHighPercent,
                               sampled ? " sampled" : "");
    if (s.Display.SymmetricAboutZero)
        how += how.empty() ? "symmetric" : ", symmetric";
    return platform::Format("Range %g to %g (%s)", s.ContourMin, s.ContourMax, how.c_str());
}

// The x the range note must not pass: the width of the client from the page's left edge, the
// same wherever a larger picture is scrolled to.
long long NoteRightEdge(const platform::Rect& client)
{
    return std::llabs(static_cast<long long>(client.right) - client.left) - 10;
}

// "Scale=1/S V/H=r"; on a map with a longitude axis the scale holds at one latitude, named. A
// page shrunk onto its paper by a factor f shows the map at 1/(S / f).
std::string ScaleText(const SliceLayout& geometry, float vh, double paperShrink)
{
    const double s = paperShrink > 0 && paperShrink < 1
                         ? static_cast<double>(geometry.scaleDenominator) / paperShrink
                         : static_cast<double>(geometry.scaleDenominator);
    if (geometry.scaledAtLatitude)
        return platform::Format("Scale=1/%.0f at %s V/H=%.1f", s,
                                DegreeLabel(geometry.scaleLatitude, LabelNorth, 1).c_str(), vh);
    return platform::Format("Scale=1/%.0f V/H=%.1f", s, vh);
}

// Title and unit of the plane's columns, rows and constant axis.
struct PlaneAxisNames {
    const std::string *columnTitle, *columnUnit;
    const std::string *rowTitle, *rowUnit;
    const std::string *planeTitle, *planeUnit;
};

PlaneAxisNames AxisNames(const CData3D& v, int orientation)
{
    switch (orientation) {
    case PlaneY:
        return {&v.TitleX, &v.UnitX, &v.TitleZ, &v.UnitZ, &v.TitleY, &v.UnitY};
    case PlaneX:
        return {&v.TitleY, &v.UnitY, &v.TitleZ, &v.UnitZ, &v.TitleX, &v.UnitX};
    default:
        return {&v.TitleY, &v.UnitY, &v.TitleX, &v.UnitX, &v.TitleZ, &v.UnitZ};
    }
}

// The three text lines at the top of the page; returns the rectangle they cover.
platform::Rect DrawHeaderLines(platform::Surface& surface, const CPlotSettings& settings,
                               const CData3D& volume, const SliceLayout& geometry, int planeIndex,
                               float c, int fontHeight)
{
    const PlaneAxisNames names = AxisNames(volume, geometry.orientation);
    const std::string lines[3] = {
        CutText(platform::Format("%s : %f (%s) : N = %d ", names.planeTitle->c_str(), c,
                                 names.planeUnit->c_str(), planeIndex),
                TextLineChars),
        CutText(platform::Format("X cells = %d Y cells = %d # of planes = %d", geometry.hcells,
                                 geometry.vcells, volume.GetPlaneCount(geometry.orientation)),
                TextLineChars),
        CutText(platform::Format("NX = %d NY = %d NZ = %d : Min. = %f Max.= %f", volume.NX,
                                 volume.NY, volume.NZ, settings.DataMin, settings.DataMax),
                TextLineChars)};
    int widest = 0;
    for (int i = 0; i < 3; ++i) {
        surface.TextOut(10, -10 - 50 * i, lines[i]);
        widest = std::max(widest, EstimateTextWidth(lines[i], fontHeight));
    }
    return {10, -10, 10 + widest, -110 - fontHeight};
}

// One image per area, one pixel per cell, filled with the window background.
std::vector<platform::PixelImage> MakeAreaImages(const SliceLayout& geometry,
                                                 platform::Rgb background)
{
    std::vector<platform::PixelImage> images;
    if (geometry.HasCells())
        for (const SliceArea& a : geometry.areas)
            images.emplace_back(geometry.hcells, a.imageRows, background);
    return images;
}

// The last plane row an area shows: its own, as far as its image has rows.
int LastShownRow(const SliceArea& a)
{
    return std::min(a.last, a.first + a.imageRows - 1);
}

// Plane rows first..last of an XY plane: its rows run along X (the largest first), its columns
// along Y, so each of the volume's rows fills one column. Taken a band of columns at a time, so
// that the rows read and the columns written stay in the cache.
void GatherXY(const PlaneAccessor& plane, int columns, int first, int last, float* out)
{
    constexpr int band = 16;
    float** layer = plane.values[plane.index];
    for (int i0 = 0; i0 < columns; i0 += band) {
        const int i1 = std::min(columns, i0 + band);
        for (int j = first; j <= last; ++j) {
            float* to = out + static_cast<std::size_t>(j - first) * columns;
            const int x = plane.lastX - j;
            for (int i = i0; i < i1; ++i)
                to[i] = layer[i][x];
        }
    }
}

// Plane rows first..last of the plane, row by row into out, each cell read once in the order
// the volume holds them.
void GatherRows(const PlaneAccessor& plane, int columns, int first, int last, float* out)
{
    const std::size_t width = static_cast<std::size_t>(columns);
    switch (plane.kind) {
    case PlaneZ:
        GatherXY(plane, columns, first, last, out);
        return;
    case PlaneY:
        for (int j = first; j <= last; ++j)
            std::copy_n(plane.values[j][plane.index], width, out + (j - first) * width);
        return;
    case PlaneX:
        for (int j = first; j <= last; ++j) {
            float** rows = plane.values[j];
            float* to = out + (j - first) * width;
            for (int i = 0; i < columns; ++i)
                to[i] = rows[i][plane.index];
        }
        return;
    default:
        for (int j = first; j <= last; ++j)
            for (int i = 0; i < columns; ++i)
                out[(j - first) * width + i] = plane(i, j);
    }
}

// The cells of the rows the areas show; under the perturbation view (means not empty) their
// dV/V from the mean of their depth.
std::shared_ptr<const ShownCells> GatherShownCells(const SliceLayout& geometry,
                                                   const PlaneAccessor& plane,
                                                   const std::vector<double>& means)
{
    auto cells = std::make_shared<ShownCells>();
    int first = std::numeric_limits<int>::max(), last = -1;
    for (const SliceArea& a : geometry.areas)
        if (LastShownRow(a) >= a.first)
            first = std::min(first, a.first), last = std::max(last, LastShownRow(a));
    if (last < first)
        return cells;
    cells->columns = geometry.hcells;
    cells->firstRow = first;
    const std::size_t width = static_cast<std::size_t>(geometry.hcells);
    cells->values.resize(static_cast<std::size_t>(last - first + 1) * width);
    GatherRows(plane, geometry.hcells, first, last, cells->values.data());
    if (!means.empty())
        for (int j = first; j <= last; ++j) {
            // An XY plane's cells share its Z; the rows of XZ and YZ planes are Z.
            const double mean =
                means[static_cast<std::size_t>(plane.kind == PlaneZ ? plane.index : j)];
            float* row = cells->values.data() + (j - first) * width;
            for (std::size_t i = 0; i < width; ++i)
                row[i] = PerturbationPercent(row[i], mean);
        }
    return cells;
}

// Whether a cell of the plane that the picture shows holds no number.
bool ShowsNoData(const SliceLayout& geometry, const ShownCells& cells)
{
    for (const SliceArea& a : geometry.areas)
        for (int j = a.first; j <= LastShownRow(a); ++j)
            for (int i = 0; i < geometry.hcells; ++i)
                if (std::isnan(cells(i, j)))
                    return true;
    return false;
}

// Cells to colour levels, or to shades when shading is continuous; a cell without a number
// takes the no-data colour, never a colour of the scale. Rows an area reserves beyond the plane
// keep the background.
void PaintCells(std::vector<platform::PixelImage>& images, const SliceLayout& geometry,
                const CPlotSettings& settings, const ShownCells& value, const ColourChoice& colours)
{
    const CellColourer colour(settings, colours);
    for (std::size_t k = 0; k < geometry.areas.size(); ++k) {
        const SliceArea& a = geometry.areas[k];
        platform::PixelImage& image = images[k];
        const int last = LastShownRow(a);
        for (int j = a.first; j <= last; ++j) {
            const int y = j - a.start;
            for (int i = 0; i < geometry.hcells; ++i)
                image.SetPixel(i, y, colour(value(i, j)));
        }
    }
}

// Each image scaled onto the page at its area's place; an area cut to the rows that exist
// shows them at their own height and the background below.
void CopyAreaImages(platform::Surface& surface, const std::vector<platform::PixelImage>& images,
                    const SliceLayout& geometry, platform::Rgb background, platform::TextFile& dump)
{
    for (std::size_t k = 0; k < geometry.areas.size(); ++k) {
        const SliceArea& a = geometry.areas[k];
        if (a.imageRows == a.rows) {
            surface.StretchImage(images[k], geometry.originX, a.top, geometry.imageWidth,
                                 a.painted);
        } else {
            if (a.imageRows > 0)
                surface.StretchImage(images[k], geometry.originX, a.top, geometry.imageWidth,
                                     a.imageHeight);
            surface.FillRect(
                {geometry.originX, ClampToInt(static_cast<long long>(a.top) - a.imageHeight),
                 ClampToInt(static_cast<long long>(geometry.originX) + geometry.imageWidth),
                 ClampToInt(static_cast<long long>(a.top) - a.painted)},
                background);
        }
    }
    if (!geometry.stretched)
        dump.Printf("%d : %f %f : %f %f\n", geometry.orientation, double(geometry.hcells),
                    double(geometry.vcells), double(geometry.imageWidth),
                    double(geometry.areas[0].height));
}

AxisSetup SetUpAxes(CPlotSettings& settings, CAxisFrame& frame, const CData3D& volume,
                    const SliceLayout& geometry, int kiloMeter, int dateTime)
{
    AxisSetup a;
    a.frameWidth = static_cast<float>(geometry.hcells) * geometry.columnWidth;
    a.frameHeight = geometry.imageHeight;
    const PlaneAxisNames names = AxisNames(volume, geometry.orientation);
    // Dates are not kilometres: the date flag wins for the horizontal axis.
    const int hKm = dateTime == 1 ? 0 : kiloMeter;
    if (settings.ManualAxis == 0) {
        std::string unusedH, unusedV;
        volume.GetAxisLabels(geometry.orientation, a.hmin, a.vmin, unusedH, unusedV);
        a.htitle = AxisTitle(*names.columnTitle, *names.columnUnit, hKm);
        a.vtitle = AxisTitle(*names.rowTitle, *names.rowUnit, kiloMeter);
        a.hmax = a.hmin + static_cast<float>(geometry.hcells) * geometry.hstep;
        // The range the rows are drawn over, every area's rows at their factor.
        float sum = 0;
        for (const SliceArea& area : geometry.areas)
            sum += static_cast<float>(area.rows) * geometry.vstep * area.factor;
        a.vmax = a.vmin +
                 (geometry.stretched ? sum : static_cast<float>(geometry.vcells) * geometry.vstep);
        // Degree axes are grid-registered, as their NetCDF coordinates: a cell's value belongs
        // to its centre, start + i x step, so the picture starts half a cell before start.
        if (AxisLabelStyle(*names.columnUnit, 0) >= LabelNorth) {
            a.hmin -= 0.5f * geometry.hstep;
            a.hmax -= 0.5f * geometry.hstep;
        }
        if (AxisLabelStyle(*names.rowUnit, 0) >= LabelNorth) {
            a.vmin -= 0.5f * geometry.vstep;
            a.vmax -= 0.5f * geometry.vstep;
        }
        settings.AxisX.Min = a.hmin;
        settings.AxisY.Min = a.vmin;
        frame.RoundTicks = settings.Display.RoundTicks;
    } else {
        const int o = geometry.orientation;
        const CAxisRecord& h = o == PlaneY ? settings.AxisX : settings.AxisY;
        const CAxisRecord& r = o == PlaneZ ? settings.AxisX : settings.AxisZ;
        a.hmin = h.Min, a.hmax = h.Max, a.hshift = h.Shift;
        a.vmin = r.Min, a.vmax = r.Max, a.vshift = r.Shift;
        a.htitle = ManualAxisTitle(h.Title, *names.columnUnit, hKm);
        a.vtitle = ManualAxisTitle(r.Title, *names.rowUnit, kiloMeter);
        frame.Manual = 1;
        frame.HTick = h.Interval;
        frame.VTick = r.Interval;
        if (geometry.fixedScale)
            a.frameHeight = (a.vmax - a.vmin) / geometry.vstep * geometry.rowHeight;
    }
    frame.HMin = a.hmin, frame.HMax = a.hmax;
    frame.VMin = a.vmin, frame.VMax = a.vmax;
    // Kilometres for metre axes only, degrees for latitude and longitude.
    frame.HLabels = dateTime == 1 ? LabelPlain : AxisLabelStyle(*names.columnUnit, kiloMeter);
    frame.VLabels = AxisLabelStyle(*names.rowUnit, kiloMeter);
    return a;
}

void DrawPickedPoints(platform::Surface& surface, const SlicePicture& picture,
                      platform::TextFile& dump)
{
    const CPlotSettings& settings = picture.drawn;
    const SliceLayout& geometry = picture.layout;
    const AxisSetup& axes = picture.axes;
    const SliceViewState& view = picture.view;
    dump.Printf("%d %f %f %f\n", settings.OriginX, axes.hmin, axes.hmax, axes.frameWidth);
    dump.Printf("%d %f %f %f\n", settings.OriginY, axes.vmin, axes.vmax, axes.frameHeight);
    const float hstep = geometry.hstep, vstep = geometry.vstep;
    for (int p = 0; p < view.pickedCount; ++p) {
        const PickedPoint& pt = view.pickedPoints[p];
        const int px =
            TruncToInt((pt.x + hstep * 0.5) * axes.frameWidth / (double(geometry.hcells) * hstep) +
                       settings.OriginX);
        const int py = TruncToInt((axes.vmax - pt.y) * axes.frameHeight /
                                      (static_cast<float>(geometry.vcells) * vstep) -
                                  static_cast<float>(settings.OriginY));
        dump.Printf("%d %f %f %d %d\n", p, pt.x, pt.y, px, py);
        if (std::abs(static_cast<long long>(px)) < (1LL << 30) &&
            std::abs(static_cast<long long>(py)) < (1LL << 30))
            surface.Ellipse(px - 6, -py + 6, px + 6, -py - 6);
    }
}

// Clips the line from a to b to the rectangle [x0, x1] x [y0, y1] (Liang-Barsky); false when
// nothing of it is inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double x0, double x1, double y0,
                 double y1)
{
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    const double sx = ax, sy = ay;
    ax = sx + t0 * dx, ay = sy + t0 * dy;
    bx = sx + t1 * dx, by = sy + t1 * dy;
    return true;
}

// Coastlines and borders over a geographic XY section (latitude up, longitude right), cut at the
// frame. Each line is turned by whole turns of 360 degrees to the side of the section.
void DrawMapLines(platform::Surface& surface, const GeoLines& lines, const CPlotSettings& settings,
                  const AxisSetup& axes)
{
    const double lonRange = double(axes.hmax) - axes.hmin;
    const double latRange = double(axes.vmax) - axes.vmin;
    if (!(lonRange > 0) || !(latRange > 0))
        return;
    const double left = settings.OriginX, top = settings.OriginY;
    const double right = left + axes.frameWidth, bottom = top - axes.frameHeight;
    auto page = [&](double lon, double lat) {
        return std::pair<double, double>{left + (lon - axes.hmin) / lonRange * axes.frameWidth,
                                         top - (axes.vmax - lat) / latRange * axes.frameHeight};
    };
    const double middle = 0.5 * (double(axes.hmin) + axes.hmax);
    const platform::Pen old = surface.SelectPen(platform::Pen{3, platform::MakeRgb(0, 0, 0)});
    for (const GeoPolyline& line : lines) {
        if (line.lon.size() < 2 || line.lat.size() != line.lon.size())
            continue;
        const double turn = 360.0 * std::round((middle - line.lon[0]) / 360.0);
        for (std::size_t k = 1; k < line.lon.size(); ++k) {
            auto [ax, ay] = page(line.lon[k - 1] + turn, line.lat[k - 1]);
            auto [bx, by] = page(line.lon[k] + turn, line.lat[k]);
            if (!ClipSegment(ax, ay, bx, by, left, right, bottom, top))
                continue;
            surface.MoveTo(PageCoord(ax), PageCoord(ay));
            surface.LineTo(PageCoord(bx), PageCoord(by));
        }
    }
    surface.SelectPen(old);
}

// Everything around the image: layer lines, axis frame, scale text, colour scale, picks.
void DrawPlotFrame(const SlicePicture& picture, platform::Surface& surface,
                   const CDrawingParameter& layout, const CData3D& volume,
                   const platform::Rect& header, platform::TextFile& dump)
{
    const CPlotSettings& settings = picture.drawn;
    const SliceLayout& geometry = picture.layout;
    const SliceViewState& view = picture.view;
    const AxisSetup& axes = picture.axes;
    const int dateTime = picture.dateTime;
    for (const auto& line : picture.layerLines)
        surface.Polyline(line);

    CAxisFrame frame = picture.frame;
    dump.Printf("%d : x %f y %f\n", settings.ManualAxis, axes.hmin, axes.vmin);
    dump.Printf("%f %f : %f\n", axes.frameWidth, axes.frameHeight, geometry.imageHeight);

    int ax = 0, ay = 0;
    DrawAxisFrame(frame, surface, settings.OriginX, layout.TopMargin, axes.frameHeight,
                  axes.frameWidth, CutText(axes.htitle, TitleChars),
                  CutText(axes.vtitle, TitleChars), axes.hshift, axes.vshift, view.kiloMeter,
                  geometry.vertical ? volume.ZAxisDown : 0, dateTime, ax, ay);

    const long long scaleY =
        -static_cast<long long>(ay) - static_cast<long long>(settings.ScaleTextRow) * 150;
    // The text ends at the plot's right edge at the latest (a long one, naming the latitude of
    // the scale, would run into the colour scale), and starts on the page.
    const std::string scaleText =
        CutText(ScaleText(geometry, settings.VHRatio, view.paperShrink), TextLineChars);
    const long long scaleWidth = std::max<long long>(500, EstimateTextWidth(scaleText, 35));
    surface.TextOut(ClampToInt(std::max<long long>(static_cast<long long>(ax) - scaleWidth, 10)),
                    ClampToInt(scaleY), scaleText);

    if (volume.DrawColourScale == 1) {
        const ColourChoice colours = Colours(settings, view);
        const bool note = settings.ManualContour == 0 && RangeOptionsActive(settings.Display);
        // When the plot ends above the client's bottom edge (a fitted plot, a page), the legend
        // and its note do too; a plot drawn beyond it at a fixed scale takes its legend along.
        const long long clientBottom = std::min(view.client.top, view.client.bottom);
        long long floor = NoLegendFloor;
        if (-static_cast<long long>(ay) >= clientBottom)
            floor = clientBottom + (note ? LegendNoteDrop : 0);
        DrawColorScale(settings, surface, ax, ay, colours, header, floor);
        DrawColorScaleEnds(settings, surface, ax, ay, colours, header, floor);
        if (note)
            DrawColorScaleNote(settings, surface, ax, ay, RangeNote(settings, volume), header,
                               floor, NoteRightEdge(view.client));
    }

    if (view.mapLines && geometry.orientation == PlaneZ && IsLatitudeUnit(volume.UnitX) &&
        IsLongitudeUnit(volume.UnitY))
        DrawMapLines(surface, *view.mapLines, settings, axes);

    dump.Printf("nPickedData=%d\n", view.pickedCount);
    if (view.pickDisplay == 1 && view.pickedCount > 0 && view.pickedPoints)
        DrawPickedPoints(surface, picture, dump);
}

// The layer tops of the regional model over a vertical section, once the model is loaded.
std::vector<std::vector<platform::Point>> RegionalLayerLines(const SlicePicture& p)
{
    CRegionalModelHolder* holder = p.view.regional;
    const SliceLayout& g = p.layout;
    if (!holder || !g.vertical || holder->Loaded != 1)
        return {};
    return LayerTopLines(*holder, g.orientation, p.planeCoordinate, g.columnWidth / g.hstep,
                         g.rowHeight / g.vstep, p.drawn.OriginX, p.drawn.OriginY, g.hcells / 10,
                         g.hstep * 10.0f);
}

} // namespace

CPlotSettings PrepareColourRange(const CPlotSettings& given, const CData3D& volume, int orientation)
{
    CPlotSettings settings = given;
    int columns = 0, rows = 0;
    float columnStep = 0, rowStep = 0;
    volume.GetPlaneGeometry(orientation, columns, rows, columnStep, rowStep);
    const bool cells =
        columns > 0 && rows > 0 && volume.IsAllocated(1) && volume.ExtentsFitAllocation();
    // The data range, scanned only when stale.
    if (settings.DataRangeValid == 0 && cells) {
        volume.GetMinMax(settings.DataMin, settings.DataMax);
        settings.DataRangeValid = 1;
        // New values: percentiles of the old ones no longer hold, even under an equal range.
        settings.InvalidateAutoRange();
    }
    if (settings.ManualContour == 0) {
        float lo = settings.DataMin, hi = settings.DataMax;
        if (RangeOptionsActive(settings.Display) && cells)
            AutomaticRange(settings, volume, lo, hi);
        SetAutoContours(settings, lo, hi);
    }
    return settings;
}

std::string ValueTitleOf(const CData3D& volume)
{
    const std::string& name = volume.ValueName.empty() ? volume.ValueLongName : volume.ValueName;
    if (volume.ValueUnit.empty())
        return name;
    return (name.empty() ? std::string("Value") : name) + " (" + volume.ValueUnit + ")";
}

namespace {

// The perturbation view's colours: dV/V of the depth means over -m..m, m the largest |dV/V| of
// the volume, in the diverging map.
void PreparePerturbation(SlicePicture& p, const CData3D& volume)
{
    const DepthReference* given = p.view.depthReference;
    const DepthReference own = given ? DepthReference{} : MakeDepthReference(volume);
    const DepthReference& reference = given ? *given : own;
    if (reference.means.size() != static_cast<std::size_t>(std::max(volume.NZ, 0)) ||
        reference.means.empty())
        return;
    p.depthMeans = reference.means;
    UsePerturbationColours(p.drawn, reference);
}

} // namespace

SlicePicture PrepareSlice(const CPlotSettings& settings, const CDrawingParameter& layout,
                          const CData3D& volume, const SliceViewState& view)
{
    SlicePicture p;
    p.view = view;
    if (!p.view.stretch)
        p.view.stretch = volume.Stretch.get();
    p.layout = SliceLayout::Compute(volume, view.orientation, settings, layout, *p.view.stretch,
                                    view.client, view.planeIndex);
    p.drawn = PrepareColourRange(settings, volume, view.orientation);
    p.drawn.OriginX = p.layout.originX;
    p.drawn.OriginY = p.layout.originY;
    p.planeCoordinate = volume.GetPlaneCoordinate(view.orientation, view.planeIndex);
    // A plane index outside the volume leaves the images blank.
    const bool readable = volume.IsAllocated(1) && volume.ExtentsFitAllocation();
    p.cellsRead = p.layout.HasCells() && readable && view.planeIndex >= 0 &&
                  view.planeIndex < volume.GetPlaneCount(view.orientation);
    p.drawn.ColourBarTitle = view.valueTitle.empty() ? ValueTitleOf(volume) : view.valueTitle;
    if (settings.Display.PerturbationView)
        PreparePerturbation(p, volume);
    p.drawn.PlaneHasNoData = 0;
    if (p.cellsRead) {
        p.cells = GatherShownCells(p.layout, volume.Plane(view.orientation, view.planeIndex),
                                   p.depthMeans);
        p.drawn.PlaneHasNoData = ShowsNoData(p.layout, *p.cells) ? 1 : 0;
    }
    if (!p.layout.HasCells())
        return p;
    p.dateTime = p.layout.orientation == PlaneY && volume.DataType == 2 ? 1 : 0;
    p.axes = SetUpAxes(p.drawn, p.frame, volume, p.layout, view.kiloMeter, p.dateTime);
    p.layerLines = RegionalLayerLines(p);
    return p;
}

void DrawPreparedSlice(const SlicePicture& picture, platform::Surface& surface,
                       const std::string& folder, const CDrawingParameter& layout,
                       const CData3D& volume)
{
    const CPlotSettings& settings = picture.drawn;
    const SliceLayout& geometry = picture.layout;
    const SliceViewState& view = picture.view;
    platform::TextFile dump;
    OpenGeometryDump(dump, folder, settings, volume, view.pickedCount);

    CFontSetup fonts;
    InitFontSetup(fonts);
    const platform::FontDesc textFont = CreateTextFont(fonts);
    const platform::FontDesc oldFont = surface.SelectFont(textFont);

    const platform::Rect header =
        DrawHeaderLines(surface, settings, volume, geometry, view.planeIndex,
                        picture.planeCoordinate, textFont.height);
    dump.Printf("X : %d %f %f\n", geometry.hcells, geometry.hstep,
                geometry.hcells * geometry.hstep);
    dump.Printf("Y : %d %f %f\n", geometry.vcells, geometry.vstep,
                geometry.vcells * geometry.vstep);

    const platform::Rgb background = surface.WindowBackground();
    std::vector<platform::PixelImage> images = MakeAreaImages(geometry, background);
    if (picture.cellsRead) {
        // a picture prepared without its cells has them read now
        const std::shared_ptr<const ShownCells> cells =
            picture.cells
                ? picture.cells
                : GatherShownCells(geometry, volume.Plane(view.orientation, view.planeIndex),
                                   picture.depthMeans);
        PaintCells(images, geometry, settings, *cells, Colours(settings, view));
    }
    if (geometry.HasCells())
        CopyAreaImages(surface, images, geometry, background, dump);

    // Red fills the picked-point circles.
    const platform::Brush oldBrush =
        surface.SelectBrush(platform::Brush{platform::MakeRgb(255, 0, 0), false});
    if (geometry.HasCells())
        DrawPlotFrame(picture, surface, layout, volume, header, dump);

    surface.SelectBrush(oldBrush);
    surface.SelectFont(oldFont);
    dump.Close();
}

SlicePicture DrawSlice(const CPlotSettings& settings, platform::Surface& surface,
                       const std::string& folder, const CDrawingParameter& layout,
                       const CData3D& volume, const SliceViewState& view)
{
    SlicePicture picture = PrepareSlice(settings, layout, volume, view);
    DrawPreparedSlice(picture, surface, folder, layout, volume);
    return picture;
}

SlicePicture DrawVolumePlane(const CPlotSettings& settings, platform::Surface& surface,
                             const std::string& folder, const CDrawingParameter& layout,
                             const CData3D& volume, const SliceViewState& view)
{
    SliceViewState state = view;
    state.orientation = volume.PlaneKind;
    state.planeIndex = volume.PlaneIndex;
    state.stretch = volume.Stretch.get();
    state.client = surface.ClientRect();
    return DrawSlice(settings, surface, folder, layout, volume, state);
}
