// Same geometry and single-precision arithmetic as VonKarmanFunction3D, cell for cell:
//   X = cx - x StepX,  Y = cy - y StepY,  Z = cz - z StepZ,   (cx, cy, cz) the grid's centre
//   X' = X cos t - Z sin t,  Z' = X sin t + Z cos t,  t = angle / 180 pi (float)
//   r = sqrt((X'/ax)^2 + (Y/ay)^2 + (Z'/az)^2),  value = CorrelationValue(type, r, e, h)
// The Von Karman value (a Bessel function) costs about a microsecond; a cell whose r has the
// bits of an r met before takes the stored value instead, which is exactly what it would get.

#include "distributed/SlabCorrelation.h"

#include "random_media/Correlation.h"
#include "random_media/RValueTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

std::size_t CorrelationTableSlots(int type, std::size_t slabCells)
{
    // Only the Von Karman value is worth remembering; the exponential is one exp().
    if (type != CorrelationVonKarman)
        return 0;
    std::size_t slots = 1;
    while (slots < 2 * slabCells && slots < (std::size_t{1} << 24))
        slots *= 2;
    return slots;
}

std::size_t SampleCorrelationSlab(const CorrelationGrid& g, int z0, int planes, float* out,
                                  std::size_t rowStride)
{
    const float cx = static_cast<float>(g.nx) * g.stepX * 0.5f;
    const float cy = static_cast<float>(g.ny) * g.stepY * 0.5f;
    const float cz = static_cast<float>(g.nz) * g.stepZ * 0.5f;
    const float theta = static_cast<float>(g.angle / 180.0 * kPi);
    const float cosT = std::cos(theta);
    const float sinT = std::sin(theta);

    const bool remember = g.type == CorrelationVonKarman;
    const std::size_t cells = static_cast<std::size_t>(std::max(planes, 0)) * g.ny * g.nx;
    RValueTable table(CorrelationTableSlots(g.type, cells) / 2); // half the slots hold keys
    std::size_t evaluations = 0;

    for (int p = 0; p < planes; ++p) {
        const int z = z0 + p;
        const float zOff = cz - static_cast<float>(z) * g.stepZ;
        for (int y = 0; y < g.ny; ++y) {
            const float yOff = cy - static_cast<float>(y) * g.stepY;
            const float yn = yOff / g.ay;
            float* row = out + (static_cast<std::size_t>(p) * g.ny + y) * rowStride;
            for (int x = 0; x < g.nx; ++x) {
                const float xOff = cx - static_cast<float>(x) * g.stepX;
                const float xr = xOff * cosT - zOff * sinT;
                const float zr = xOff * sinT + zOff * cosT;
                const float xn = xr / g.ax;
                const float zn = zr / g.az;
                const float r = std::sqrt(xn * xn + yn * yn + zn * zn);
                if (!remember || r > 400.0f) { // beyond 400 the value is a plain 0
                    row[x] = CorrelationValue(g.type, r, g.e, g.h);
                    evaluations += remember ? 0 : 1;
                    continue;
                }
                if (const float* known = table.Find(r)) {
                    row[x] = *known;
                    continue;
                }
                row[x] = CorrelationValue(g.type, r, g.e, g.h);
                ++evaluations;
                table.Insert(r, row[x]);
            }
        }
    }
    return evaluations;
}
