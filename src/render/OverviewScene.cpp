/*
 * Works out the geometry and pictures of the 3D overview. MakeOverviewBox turns the volume's cell
 * sizes into world-unit cell edges along east, north and up, then scales and centres them.
 * PlaneStrip and TopFaceLines place a plane or coastlines on that box through its edges.
 * MakePlaneImage colours a plane cell by cell with the sections' colourer, and ReducedPlaneImage
 * thins that image to a size limit.
 */
#include "render/OverviewScene.h"

#include "render/AxisFrame.h"
#include "render/CellColours.h"
#include "render/Perturbation.h"
#include "render/SliceLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Edges of n cells of size step, starting at 0.
std::vector<double> UniformEdges(int n, double step)
{
    // n cells need n + 1 edges, so edges.back() is the full length n * step.
    std::vector<double> edges(n + 1);
    for (int i = 0; i <= n; ++i)
        edges[i] = i * step;
    return edges;
}

// Row edges down the Z axis, each row as high as the sections draw it.
std::vector<double> RowEdges(const CData3D& v, double rowHeight, bool stretchOn)
{
    // The areas are those the sections use, so a stretched row here has the height it has on
    // screen.
    const std::vector<SliceArea> areas =
        SliceLayout::RowAreas(v, v.NZ, stretchOn && v.Stretch ? v.Stretch.get() : nullptr);
    std::vector<double> edges{0.0};
    for (int z = 0; z < v.NZ; ++z) {
        // A row covered by no area, or by one without a positive factor, keeps the plain row
        // height.
        double factor = 1.0;
        for (const SliceArea& a : areas)
            if (z >= a.start && z < a.start + a.rows)
                factor = a.factor > 0 ? a.factor : 1.0;
        edges.push_back(edges.back() + rowHeight * factor);
    }
    return edges;
}

// Shifts by the centre, scales, and flips when sign is -1. For example, edges 0..2000 with shift
// 1000 and scale 1/2000 become -0.5..0.5.
void Scale(std::vector<double>& edges, double shift, double scale, double sign)
{
    for (double& e : edges)
        e = sign * (e - shift) * scale;
}

} // namespace

OverviewBox MakeOverviewBox(const CData3D& v, float vh, bool stretchOn)
{
    OverviewBox box;
    if (!v.HasReadableData())
        return box;
    box.geographic = IsLatitudeUnit(v.UnitX) && IsLongitudeUnit(v.UnitY);
    // The X coordinate at the middle index, which MetresPerUnit uses to size degree-based cells.
    const double midLatitude = v.StartX + 0.5 * (v.NX - 1) * double(v.StepX);
    const double cellY = std::fabs(v.StepY * MetresPerUnit(v.UnitY, midLatitude));
    const double cellX = std::fabs(v.StepX * MetresPerUnit(v.UnitX, midLatitude));
    // A zero or negative exaggeration is raised to 1e-6, so the rows keep some height.
    const double cellZ = std::fabs(v.StepZ * MetresPerUnit(v.UnitZ, 0)) * std::max(vh, 1e-6f);
    // A zero-sized cell, for example from an unknown unit, falls back to 1 so the edges still
    // increase.
    box.eastEdges = UniformEdges(v.NY, cellY > 0 ? cellY : 1.0);
    box.northEdges = UniformEdges(v.NX, cellX > 0 ? cellX : 1.0);
    box.upEdges = RowEdges(v, cellZ > 0 ? cellZ : 1.0, stretchOn);
    const double w = box.eastEdges.back(), d = box.northEdges.back(), h = box.upEdges.back();
    // For example, w = 2000, d = 1000 and h = 500 give scale 1/2000: east spans -0.5..0.5, north
    // -0.25..0.25, and up 0.125 down to -0.125.
    const double scale = 1.0 / std::max({w, d, h});
    Scale(box.eastEdges, 0.5 * w, scale, 1);
    Scale(box.northEdges, 0.5 * d, scale, 1);
    Scale(box.upEdges, 0.5 * h, scale, -1); // index 0 at the top
    box.east0 = box.eastEdges.front(), box.east1 = box.eastEdges.back();
    box.north0 = box.northEdges.front(), box.north1 = box.northEdges.back();
    box.top = box.upEdges.front(), box.bottom = box.upEdges.back();
    return box;
}

PlaneImage MakePlaneImage(const CData3D& v, int kind, int index, const CPlotSettings& drawn,
                          const ColourChoice& colours, const std::vector<double>* depthMeans)
{
    PlaneImage image;
    image.kind = kind, image.index = index;
    // The returned image has zero width and height, so callers can test it without a separate
    // flag.
    if (!v.HasReadableData() || index < 0 || index >= v.GetPlaneCount(kind))
        return image;
    float columnStep = 0, rowStep = 0;
    v.GetPlaneGeometry(kind, image.width, image.height, columnStep, rowStep);
    const PlaneAccessor value = v.Plane(kind, index);
    image.layer = value.index;
    const CellColourer colour(drawn, colours);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    // Perturbation colours are used only when there is one mean per Z layer; otherwise the raw
    // values are coloured.
    const bool perturbed =
        depthMeans && depthMeans->size() == static_cast<std::size_t>(std::max(v.NZ, 0));
    const PerturbedPlane perturbation{value, depthMeans};
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column)
            image.pixels[static_cast<std::size_t>(row) * image.width + column] =
                colour(perturbed ? perturbation(column, row) : value(column, row));
    return image;
}

// For example, width 5000 with maxSide 2048 gives stepX 3 and a reduced width of 1667. Each kept
// pixel is the one at column * 3, with no averaging.
PlaneImage ReducedPlaneImage(const PlaneImage& image, int maxSide)
{
    if (maxSide < 1 || (image.width <= maxSide && image.height <= maxSide))
        return image;
    const int stepX = (image.width + maxSide - 1) / maxSide;
    const int stepY = (image.height + maxSide - 1) / maxSide;
    PlaneImage reduced = image;
    reduced.width = (image.width + stepX - 1) / stepX;
    reduced.height = (image.height + stepY - 1) / stepY;
    reduced.pixels.resize(static_cast<std::size_t>(reduced.width) * reduced.height);
    for (int row = 0; row < reduced.height; ++row)
        for (int column = 0; column < reduced.width; ++column)
            reduced.pixels[static_cast<std::size_t>(row) * reduced.width + column] =
                image.pixels[static_cast<std::size_t>(row) * stepY * image.width +
                             static_cast<std::size_t>(column) * stepX];
    return reduced;
}

std::vector<double> PlaneStrip(const OverviewBox& b, int kind, int index)
{
    if (b.Empty())
        return {};
    if (kind == PlaneZ) {
        const double up = b.UpOfIndex(index);
        // Row 0 is the largest X: the north edge.
        return {b.east0, b.north1, up, b.east1, b.north1, up,
                b.east0, b.north0, up, b.east1, b.north0, up};
    }
    std::vector<double> strip;
    // A vertical plane gets two points per Z edge, top first, so each row's quad follows its own,
    // possibly stretched, height.
    for (double up : b.upEdges) {
        if (kind == PlaneY) { // columns along X (north), at the Y index's east
            const double east = b.EastOfIndex(index);
            strip.insert(strip.end(), {east, b.north0, up, east, b.north1, up});
        } else { // columns along Y (east), at the X index's north
            const double north = b.NorthOfIndex(index);
            strip.insert(strip.end(), {b.east0, north, up, b.east1, north, up});
        }
    }
    return strip;
}

std::vector<double> TopFaceLines(const OverviewBox& b, const CData3D& v, const GeoLines& lines)
{
    std::vector<double> out;
    if (b.Empty() || !b.geographic)
        return out;
    // Cell edges in degrees: the box's edges map to them linearly.
    const double lat0 = v.StartX - 0.5 * v.StepX, lat1 = lat0 + v.NX * double(v.StepX);
    const double lon0 = v.StartY - 0.5 * v.StepY, lon1 = lon0 + v.NY * double(v.StepY);
    const double middle = 0.5 * (lon0 + lon1);
    auto inside = [&](double lat, double lon) {
        // A product of the two differences at most zero means the value lies between the edges,
        // whichever way the steps run.
        return (lat - lat0) * (lat - lat1) <= 0 && (lon - lon0) * (lon - lon1) <= 0;
    };
    auto push = [&](double lat, double lon) {
        out.push_back(b.east0 + (lon - lon0) / (lon1 - lon0) * (b.east1 - b.east0));
        out.push_back(b.north0 + (lat - lat0) / (lat1 - lat0) * (b.north1 - b.north0));
    };
    for (const GeoPolyline& line : lines) {
        if (line.lon.size() < 2 || line.lat.size() != line.lon.size())
            continue;
        // The turn of 360 degrees that puts the line nearest the model.
        const double turn = 360.0 * std::round((middle - line.lon[0]) / 360.0);
        for (std::size_t k = 1; k < line.lon.size(); ++k) {
            const double a = line.lon[k - 1] + turn, c = line.lon[k] + turn;
            // A segment with either end outside is dropped whole rather than clipped at the face's
            // edge.
            if (!inside(line.lat[k - 1], a) || !inside(line.lat[k], c))
                continue;
            push(line.lat[k - 1], a);
            push(line.lat[k], c);
        }
    }
    return out;
}
