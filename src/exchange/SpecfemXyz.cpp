// SPECFEM3D Cartesian's tomography_model.xyz (see SimulationFormats.h).

#include "exchange/SimulationFormats.h"

#include "platform/TextFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using platform::Format;

namespace {

// A coordinate as "%.9g" would write it, then a blank.
char* PutCoordinate(char* p, double v)
{
    p = std::to_chars(p, p + 32, v, std::chars_format::general, 9).ptr;
    *p = ' ';
    return p + 1;
}

// A value in the fewest digits that read back as the same float, then a blank.
char* PutValue(char* p, float v)
{
    p = std::to_chars(p, p + 32, v).ptr;
    *p = ' ';
    return p + 1;
}

// SPECFEM's axes: a along x, b along y (Kalder's Y and X, or X and Y).
struct XyzLayout {
    int na = 0, nb = 0;
    double a0 = 0, da = 0, b0 = 0, db = 0;
};

XyzLayout LayoutOf(const SimulationGrid& g, bool xEast)
{
    XyzLayout L;
    L.na = xEast ? g.ny : g.nx, L.nb = xEast ? g.nx : g.ny;
    L.a0 = xEast ? g.startY : g.startX, L.da = xEast ? g.stepY : g.stepX;
    L.b0 = xEast ? g.startX : g.startY, L.db = xEast ? g.stepX : g.stepY;
    return L;
}

// z is elevation: the elevation of depth 0 minus the depth of plane k.
double Elevation(const SimulationGrid& g, double elevation, int k)
{
    return elevation - (g.startZ + k * g.stepZ);
}

// The four header lines: origin and end, spacing, counts, value limits. The planes are written
// from the deepest (Kalder's last) up, so that the spacing is positive.
void PutHeader(platform::AtomicTextFile& out, const XyzLayout& L, const SimulationGrid& g,
               const SimulationRanges& r, double elevation)
{
    const double zOrig = Elevation(g, elevation, g.nz - 1), zEnd = Elevation(g, elevation, 0);
    out.Printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", L.a0, L.b0, zOrig, L.a0 + (L.na - 1) * L.da,
               L.b0 + (L.nb - 1) * L.db, zEnd);
    out.Printf("%.9g %.9g %.9g\n", L.da, L.db, g.stepZ);
    out.Printf("%d %d %d\n", L.na, L.nb, g.nz);
    // the same digits as the value columns, so that the limits are values of the file
    char line[256];
    char* p = line;
    for (float v : {r.vpMin, r.vpMax, r.vsMin, r.vsMax, r.densityMin, r.densityMax})
        p = PutValue(p, v);
    p[-1] = '\n';
    out.Write(std::string(line, p));
}

// The point lines, one plane of Kalder's rows at a time ([component][y][x]), from the deepest up.
std::string PutPoints(SimulationModel& model, platform::AtomicTextFile& out, const XyzLayout& L,
                      const SpecfemXyzOptions& o, bool q)
{
    const SimulationGrid& g = model.Grid();
    std::string error;
    const std::size_t cells = static_cast<std::size_t>(g.nx) * g.ny;
    std::vector<float> plane(cells * 5);
    auto at = [&](int c, int x, int y) { return plane[c * cells + std::size_t(y) * g.nx + x]; };
    std::string lines;
    for (int k = g.nz - 1; k >= 0; --k) {
        for (int y = 0; y < g.ny; ++y) {
            float* row = plane.data() + std::size_t(y) * g.nx;
            const SimulationRows rows{row, row + cells, row + 2 * cells,
                                      q ? row + 3 * cells : nullptr, q ? row + 4 * cells : nullptr};
            if (!model.ReadRow(y, k, 0, g.nx, rows, &error))
                return error;
        }
        const double z = Elevation(g, o.place.elevation, k);
        char line[256];
        for (int b = 0; b < L.nb; ++b)
            for (int a = 0; a < L.na; ++a) {
                const int x = o.xEast ? b : a, y = o.xEast ? a : b;
                char* p = line;
                p = PutCoordinate(p, L.a0 + a * L.da);
                p = PutCoordinate(p, L.b0 + b * L.db);
                p = PutCoordinate(p, z);
                for (int c = 0; c < (q ? 5 : 3); ++c)
                    p = PutValue(p, at(c, x, y));
                p[-1] = '\n';
                lines.append(line, p);
            }
        out.Write(lines);
        lines.clear();
    }
    return {};
}

} // namespace

std::string WriteSpecfemXyz(SimulationModel& model, const SimulationRanges& r,
                            const SpecfemXyzOptions& o, const std::string& path)
{
    const SimulationGrid& g = model.Grid();
    if (!std::isfinite(o.place.elevation))
        return "the elevation must be a finite number";
    const bool q = o.quality && model.HasQuality();
    const XyzLayout L = LayoutOf(g, o.xEast);
    platform::AtomicTextFile out;
    std::string error;
    if (!out.Create(path, &error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    PutHeader(out, L, g, r, o.place.elevation);
    if (std::string why = PutPoints(model, out, L, o, q); !why.empty())
        return why;
    if (!out.Commit(&error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    return {};
}
