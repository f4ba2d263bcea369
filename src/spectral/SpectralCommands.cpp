#include "spectral/SpectralCommands.h"

#include "numeric/Allocation.h"
#include "spectral/Fft.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

// Sets every allocated cell of a tensor [0..nz][0..ny][0..nx] to 0 (one contiguous block).
void ZeroTensor(float*** t, int nx, int ny, int nz)
{
    const long long count = (static_cast<long long>(nx) + 1) * (ny + 1) * (nz + 1);
    float* p = t[0][0];
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < count; ++i)
        p[i] = 0.0f;
}

// AuxValues of exactly the extents in use, zero-filled when it had to be made anew.
void PrepareAux(CData3D& volume)
{
    if (volume.IsAllocated(0) && volume.AuxAllocatedNX() == volume.NX &&
        volume.AuxAllocatedNY() == volume.NY && volume.AuxAllocatedNZ() == volume.NZ)
        return;
    volume.AllocateAux(volume.NX, volume.NY, volume.NZ);
    ZeroTensor(volume.AuxValues, volume.NX, volume.NY, volume.NZ);
}

// Why a transform of the volume cannot run, or nothing when it can: data whose cells in use are
// really allocated (anything else is left alone), every extent a power of two from 8 to 65536.
std::optional<Outcome> Refusal(const CData3D& volume)
{
    if (!volume.HasReadableData() || !volume.IsAllocated(1))
        return Outcome::Nothing();
    std::string refusal;
    if (!CheckPowerOfTwo3D(volume.NX, volume.NY, volume.NZ, &refusal))
        return Outcome::Fail(refusal);
    return std::nullopt;
}

Outcome Transformed()
{
    Outcome o;
    o.Changed = true;
    o.Repaint = true;
    return o;
}

// The forward or inverse transform of (Values, AuxValues).
Outcome RunTransform(CData3D& volume, int inverse, platform::Progress& progress)
{
    // the size test first, so a refusal leaves AuxValues as it was
    if (std::optional<Outcome> refused = Refusal(volume))
        return *refused;
    progress.Plan(kFft3DStages);
    PrepareAux(volume);
    if (!Fft3D(volume.NX, volume.NY, volume.NZ, volume.Values, volume.AuxValues, inverse, progress))
        return Outcome::Stopped();
    volume.IsSpectrum = 1;
    return Transformed();
}

// The magnitude |X| with zero phase: squares and sum in float, root in double, stored as float.
void KeepMagnitude(float*** re, float*** im, int nx, int ny, int nz)
{
#pragma omp parallel for schedule(static)
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            float* r = re[z][y];
            float* i = im[z][y];
            for (int x = 0; x < nx; ++x) {
                const float sum = r[x] * r[x] + i[x] * i[x];
                r[x] = static_cast<float>(std::sqrt(static_cast<double>(sum)));
                i[x] = 0.0f;
            }
        }
}

} // namespace

bool CanForwardTransform(const CData3D& volume)
{
    return volume.HasData() && volume.IsSpectrum == 0;
}
bool CanInverseTransform(const CData3D& volume)
{
    return volume.HasData() && volume.IsSpectrum == 1;
}
bool CanAutoCorrelation(const CData3D& volume)
{
    return volume.HasData() && volume.IsSpectrum == 0;
}

Outcome RunForwardTransform(CData3D& volume, const ForwardTransformOptions&,
                            platform::Progress& progress)
{
    return RunTransform(volume, 0, progress);
}

Outcome RunInverseTransform(CData3D& volume, const InverseTransformOptions&,
                            platform::Progress& progress)
{
    return RunTransform(volume, 1, progress);
}

Outcome RunAutoCorrelation(CData3D& volume, const AutoCorrelationOptions&,
                           platform::Progress& progress)
{
    if (std::optional<Outcome> refused = Refusal(volume))
        return *refused;
    const int nx = volume.NX, ny = volume.NY, nz = volume.NZ;
    progress.Plan(2 * kFft3DStages);
    // imaginary parts of its own, so AuxValues is neither used nor changed
    const ScratchTensor im(nx, ny, nz);
    // Cancel between the two transforms too; the caller restores Values.
    if (!Fft3DForward(nx, ny, nz, volume.Values, im.Get(), progress) || progress.CancelRequested())
        return Outcome::Stopped();
    KeepMagnitude(volume.Values, im.Get(), nx, ny, nz);
    if (!Fft3DInverse(nx, ny, nz, volume.Values, im.Get(), progress))
        return Outcome::Stopped();
    return Transformed();
}
