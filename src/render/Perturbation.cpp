#include "render/Perturbation.h"

#include <algorithm>

namespace {

bool Readable(const CData3D& v)
{
    return v.NX > 0 && v.NY > 0 && v.NZ > 0 && v.IsAllocated(1) && v.ExtentsFitAllocation();
}

double PlaneMean(const CData3D& v, int z)
{
    double sum = 0;
    long long count = 0;
    for (int y = 0; y < v.NY; ++y) {
        const float* row = v.Values[z][y];
        for (int x = 0; x < v.NX; ++x)
            if (std::isfinite(row[x])) {
                sum += row[x];
                ++count;
            }
    }
    return count > 0 ? sum / static_cast<double>(count) : NAN;
}

} // namespace

std::vector<double> DepthMeans(const CData3D& volume)
{
    if (!Readable(volume))
        return {};
    std::vector<double> means(static_cast<std::size_t>(volume.NZ));
#pragma omp parallel for schedule(static)
    for (int z = 0; z < volume.NZ; ++z)
        means[static_cast<std::size_t>(z)] = PlaneMean(volume, z);
    return means;
}

double DepthMean(const CData3D& volume, int z)
{
    if (!Readable(volume) || z < 0 || z >= volume.NZ)
        return NAN;
    return PlaneMean(volume, z);
}

DepthReference MakeDepthReference(const CData3D& volume)
{
    DepthReference r;
    r.means = DepthMeans(volume);
    r.largest = LargestPerturbation(volume, r.means);
    return r;
}

float LargestPerturbation(const CData3D& volume, const std::vector<double>& means)
{
    if (!Readable(volume) || means.size() != static_cast<std::size_t>(volume.NZ))
        return 0;
    float largest = 0;
#pragma omp parallel for reduction(max : largest) schedule(static)
    for (int z = 0; z < volume.NZ; ++z)
        for (int y = 0; y < volume.NY; ++y)
            for (int x = 0; x < volume.NX; ++x) {
                const float p =
                    PerturbationPercent(volume.Values[z][y][x], means[static_cast<std::size_t>(z)]);
                if (std::isfinite(p))
                    largest = std::max(largest, std::fabs(p));
            }
    return largest;
}
