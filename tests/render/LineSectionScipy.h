#pragma once
// The independent line section of the tests: SciPy's map_coordinates (order 1) of the volume
// along the line's sample points (line_section_scipy.py), and the random volumes it is compared
// on. Shared by the section's own tests and those of kalder-cli line-section.

#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline void FillRandom(CData3D& v, int nx, int ny, int nz, unsigned seed)
{
    v.Allocate(nx, ny, nz);
    v.NX = nx, v.NY = ny, v.NZ = nz;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(1.0f, 8.0f);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.Values[z][y][x] = value(gen);
}

// The reference section, columns of nz values; empty when Python or SciPy is missing.
inline std::vector<std::vector<double>> ScipySection(const CData3D& v, const std::string& dir,
                                              bool geographic, const std::vector<double>& points)
{
    const std::string raw = dir + "/values.f32";
    testing_support::WriteRawValues(v, raw);
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << KALDER_SYSTEM_PYTHON << ' ' << KALDER_TEST_SOURCE_DIR << "/render/line_section_scipy.py "
        << raw << ' ' << v.NX << ' ' << v.NY << ' ' << v.NZ << ' ' << v.StartX << ' ' << v.StepX
        << ' ' << v.StartY << ' ' << v.StepY << ' ' << (geographic ? 1 : 0);
    for (double p : points)
        cmd << ' ' << p;
    std::vector<std::vector<double>> columns;
    std::FILE* pipe = ::popen(cmd.str().c_str(), "r");
    if (!pipe)
        return columns;
    int n = 0;
    if (std::fscanf(pipe, "%d", &n) == 1)
        for (int c = 0; c < n; ++c) {
            std::vector<double> column(v.NZ);
            for (double& x : column)
                if (std::fscanf(pipe, "%lf", &x) != 1)
                    break;
            columns.push_back(column);
        }
    ::pclose(pipe);
    return columns;
}

// A random polyline of 2 to 5 points inside the model; every other line starts and ends on the
// model's corners and faces.
inline std::vector<double> RandomLine(const CData3D& v, std::mt19937& gen, bool onFaces)
{
    const double x0 = v.StartX, x1 = v.StartX + (v.NX - 1) * double(v.StepX);
    const double y0 = v.StartY, y1 = v.StartY + (v.NY - 1) * double(v.StepY);
    std::uniform_real_distribution<double> fx(x0, x1), fy(y0, y1);
    std::uniform_int_distribution<int> count(2, 5);
    std::vector<double> points;
    const int n = count(gen);
    for (int k = 0; k < n; ++k) {
        points.push_back(fx(gen));
        points.push_back(fy(gen));
    }
    if (onFaces) {
        points[0] = x0, points[1] = y0;                                      // a corner
        points[points.size() - 2] = x1, points[points.size() - 1] = fy(gen); // the far X face
    }
    return points;
}

} // namespace testing_support
