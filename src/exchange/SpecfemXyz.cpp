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

} // namespace

std::string WriteSpecfemXyz(SimulationModel& model, const SimulationRanges& r,
                            const SpecfemXyzOptions& o, const std::string& path)
{
    const SimulationGrid& g = model.Grid();
    if (!std::isfinite(o.place.elevation))
        return "the elevation must be a finite number";
    const bool q = o.quality && model.HasQuality();
    // SPECFEM's axes: a along x, b along y (Kalder's Y and X, or X and Y)
    const int na = o.xEast ? g.ny : g.nx, nb = o.xEast ? g.nx : g.ny;
    const double a0 = o.xEast ? g.startY : g.startX, da = o.xEast ? g.stepY : g.stepX;
    const double b0 = o.xEast ? g.startX : g.startY, db = o.xEast ? g.stepX : g.stepY;
    // z is elevation; the planes are written from the deepest (Kalder's last) up, so that the
    // spacing is positive
    auto elevation = [&](int k) { return o.place.elevation - (g.startZ + k * g.stepZ); };
    const double zOrig = elevation(g.nz - 1), zEnd = elevation(0);

    platform::AtomicTextFile out;
    std::string error;
    if (!out.Create(path, &error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    out.Printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", a0, b0, zOrig, a0 + (na - 1) * da,
               b0 + (nb - 1) * db, zEnd);
    out.Printf("%.9g %.9g %.9g\n", da, db, g.stepZ);
    out.Printf("%d %d %d\n", na, nb, g.nz);
    {
        // the same digits as the value columns, so that the limits are values of the file
        char line[256];
        char* p = line;
        for (float v : {r.vpMin, r.vpMax, r.vsMin, r.vsMax, r.densityMin, r.densityMax})
            p = PutValue(p, v);
        p[-1] = '\n';
        out.Write(std::string(line, p));
    }

    // one plane of Kalder's rows at a time, [component][y][x]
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
        const double z = elevation(k);
        char line[256];
        for (int b = 0; b < nb; ++b)
            for (int a = 0; a < na; ++a) {
                const int x = o.xEast ? b : a, y = o.xEast ? a : b;
                char* p = line;
                p = PutCoordinate(p, a0 + a * da);
                p = PutCoordinate(p, b0 + b * db);
                p = PutCoordinate(p, z);
                for (int c = 0; c < (q ? 5 : 3); ++c)
                    p = PutValue(p, at(c, x, y));
                p[-1] = '\n';
                lines.append(line, p);
            }
        out.Write(lines);
        lines.clear();
    }
    if (!out.Commit(&error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    return {};
}
