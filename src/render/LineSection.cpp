#include "render/LineSection.h"

#include "platform/TextFile.h"
#include "render/AxisFrame.h"
#include "render/SliceLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double Pi = 3.14159265358979323846;
// Kilometres in a degree of arc on a sphere of the Earth's mean radius, 6371 km, as the sections
// scale degrees.
constexpr double DegreeKm = 6371.0 * Pi / 180.0;
// More columns than any screen shows: a longer line is a step or unit mistake.
constexpr int MaxColumns = 200000;

bool IsGeographic(const CData3D& v)
{
    return IsLatitudeUnit(v.UnitX) && IsLongitudeUnit(v.UnitY);
}

// A point of the line as fractional cell indices along X and Y.
struct IndexPoint {
    double x = 0, y = 0;
};

// The four cells around (x, y) of layer z, weighted by their nearness (a NaN among them with any
// weight gives NaN). Indices within 0..N-1.
float Bilinear(const CData3D& v, int z, double x, double y)
{
    const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, std::max(v.NX - 2, 0));
    const int y0 = std::clamp(static_cast<int>(std::floor(y)), 0, std::max(v.NY - 2, 0));
    const int x1 = std::min(x0 + 1, v.NX - 1), y1 = std::min(y0 + 1, v.NY - 1);
    const double fx = x1 > x0 ? x - x0 : 0.0, fy = y1 > y0 ? y - y0 : 0.0;
    float** layer = v.Values[z];
    const double low = (1 - fx) * layer[y0][x0] + fx * layer[y0][x1];
    const double high = (1 - fx) * layer[y1][x0] + fx * layer[y1][x1];
    return static_cast<float>((1 - fy) * low + fy * high);
}

// The section's volume: Z as the model's, Y the distance along the line.
void ShapeSection(const CData3D& v, int columns, double step, LineSection& out)
{
    CData3D& s = out.Volume;
    s.Allocate(1, columns, v.NZ);
    s.NX = 1, s.NY = columns, s.NZ = v.NZ;
    s.StepX = 1, s.StartX = 0, s.TitleX = "Line", s.UnitX = "";
    s.StepY = static_cast<float>(step), s.StartY = 0;
    s.TitleY = "Distance along the line", s.UnitY = out.DistanceUnit;
    s.StepZ = v.StepZ, s.StartZ = v.StartZ, s.TitleZ = v.TitleZ, s.UnitZ = v.UnitZ;
    s.ShiftZ = v.ShiftZ, s.ZAxisDown = v.ZAxisDown;
    s.ValueName = v.ValueName, s.ValueUnit = v.ValueUnit, s.ValueLongName = v.ValueLongName;
    if (v.Stretch && s.Stretch)
        *s.Stretch = *v.Stretch;
    s.PlaneKind = PlaneX, s.PlaneIndex = 0;
    out.X.assign(columns, 0.0);
    out.Y.assign(columns, 0.0);
}

} // namespace

bool CanLineSection(const CData3D& volume)
{
    return volume.HasReadableData();
}

void LineSectionOptions::Flags(platform::OptionFlags& flags)
{
    flags.Doubles("--points", Points, 0, "the line's points as X,Y,X,Y,... axis coordinates");
}

std::string LineSectionOptions::Refusal() const
{
    if (Points.size() < 4 || Points.size() % 2 != 0)
        return "A line needs at least two points, each an X and a Y.";
    for (double p : Points)
        if (!std::isfinite(p))
            return "Every point of the line must be a number.";
    return {};
}

double LineDistance(const CData3D& v, double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    if (IsGeographic(v)) {
        const double c = std::cos(0.5 * (x0 + x1) * Pi / 180.0);
        return std::hypot(dx, dy * c) * DegreeKm;
    }
    const double mx = MetresPerUnit(v.UnitX, 0), my = MetresPerUnit(v.UnitY, 0);
    return std::hypot(dx, dy * my / mx);
}

namespace {

// The points as indices, or the failure naming the first one outside the model.
Outcome ToIndices(const CData3D& v, const std::vector<double>& points, std::vector<IndexPoint>& out)
{
    // A point on the last cell's centre, give or take rounding, is inside.
    constexpr double Slack = 1e-6;
    for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
        const IndexPoint p{(points[k] - v.StartX) / v.StepX, (points[k + 1] - v.StartY) / v.StepY};
        if (!(p.x >= -Slack && p.x <= v.NX - 1 + Slack && p.y >= -Slack &&
              p.y <= v.NY - 1 + Slack)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Point %zu of the line (%g, %g) lies outside the model.", k / 2 + 1,
                          points[k], points[k + 1]);
            return Outcome::Fail(text);
        }
        out.push_back(
            {std::clamp(p.x, 0.0, double(v.NX - 1)), std::clamp(p.y, 0.0, double(v.NY - 1))});
    }
    return {};
}

// Distance from the first point to each point of the line.
std::vector<double> CumulativeDistances(const CData3D& v, const std::vector<double>& points)
{
    std::vector<double> along{0.0};
    for (std::size_t k = 2; k + 1 < points.size(); k += 2)
        along.push_back(along.back() +
                        LineDistance(v, points[k - 2], points[k - 1], points[k], points[k + 1]));
    return along;
}

// Fills column c at distance s along the line.
void SampleColumn(const CData3D& v, const std::vector<IndexPoint>& line,
                  const std::vector<double>& along, int c, double s, LineSection& out)
{
    std::size_t k = 1;
    while (k + 1 < along.size() && along[k] < s)
        ++k;
    const double length = along[k] - along[k - 1];
    const double t = length > 0 ? std::clamp((s - along[k - 1]) / length, 0.0, 1.0) : 0.0;
    const double x = line[k - 1].x + t * (line[k].x - line[k - 1].x);
    const double y = line[k - 1].y + t * (line[k].y - line[k - 1].y);
    out.X[c] = v.StartX + x * v.StepX;
    out.Y[c] = v.StartY + y * v.StepY;
    for (int z = 0; z < v.NZ; ++z)
        out.Volume.Values[z][c][0] = Bilinear(v, z, x, y);
}

} // namespace

Outcome RunLineSection(const CData3D& volume, const LineSectionOptions& options,
                       platform::Progress& progress, LineSection& out)
{
    if (const std::string refusal = options.Refusal(); !refusal.empty())
        return Outcome::Fail(refusal);
    if (!CanLineSection(volume))
        return Outcome::Nothing("There is no model to cut.");
    std::vector<IndexPoint> line;
    if (Outcome placed = ToIndices(volume, options.Points, line); !placed.Ok())
        return placed;
    const std::vector<double> along = CumulativeDistances(volume, options.Points);
    const double step = std::fabs(double(volume.StepY)) * (IsGeographic(volume) ? DegreeKm : 1.0);
    if (!(along.back() > 0) || !std::isfinite(along.back()))
        return Outcome::Fail("The line has no length.");
    const double count = std::floor(along.back() / step + 1e-9) + 1;
    if (!(step > 0) || !(count <= MaxColumns))
        return Outcome::Fail("The line is too long for the column step of the section.");
    out.DistanceUnit = IsGeographic(volume) ? "km" : volume.UnitX;
    const int columns = static_cast<int>(count);
    ShapeSection(volume, columns, step, out);
    progress.Plan(1);
    progress.Stage("Section along the line");
    for (int c = 0; c < columns; ++c) {
        if (c % 512 == 0 && progress.CancelRequested())
            return Outcome::Stopped();
        SampleColumn(volume, line, along, c, c * step, out);
    }
    return {};
}

Outcome SaveLineSectionText(const LineSection& section, const std::string& path)
{
    const CData3D& s = section.Volume;
    platform::AtomicTextFile file;
    std::string error;
    if (!file.Create(path, &error))
        return Outcome::Fail("Cannot write " + path + ": " + error + ".");
    file.Printf("distance_%s x y z value\n", section.DistanceUnit.c_str());
    for (int c = 0; c < s.NY; ++c)
        for (int z = 0; z < s.NZ; ++z)
            file.Printf("%.9g %.9g %.9g %.9g %.9g\n", s.StartY + double(c) * s.StepY, section.X[c],
                        section.Y[c], s.StartZ + double(z) * s.StepZ, s.Values[z][c][0]);
    if (!file.Commit(&error))
        return Outcome::Fail("Cannot write " + path + ": " + error + ".");
    return {};
}

CPlotSettings LineSectionSettings(const CPlotSettings& drawn)
{
    CPlotSettings settings = drawn;
    settings.ManualContour = 1;
    settings.ManualAxis = 0;
    settings.DataRangeValid = 1;
    settings.Display.FitToWindow = 1;
    return settings;
}

SliceViewState LineSectionView(const SliceViewState& view)
{
    SliceViewState state = view;
    state.orientation = PlaneX;
    state.planeIndex = 0;
    state.stretch = nullptr;
    state.pickedCount = 0;
    state.pickedPoints = nullptr;
    state.pickDisplay = 0;
    state.mapLines = nullptr;
    state.regional = nullptr;
    // The view's depth means are of its own volume and live with it; the section works out its
    // own when it is shown as a perturbation.
    state.depthReference = nullptr;
    return state;
}
