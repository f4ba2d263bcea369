/*
 * Opens the FD 3D model file as a SimulationModel and checks any SimulationModel before it is
 * exported. OpenFDModelFile validates the header, the cell sizes and the layer thicknesses, then
 * returns an FDModelFile that keeps the file open and serves each row request by seeking into one
 * component array at a time. ScanSimulationModel reads every row of a model once, stops at the
 * first value a simulation cannot use, and records each component's smallest and largest value for
 * the writers. The scan holds only one row of five components at a time.
 */
#include "exchange/SimulationModel.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/FDLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::Format;

namespace {

// The grid's start values stay 0, so point i lies at i times its step.
class FDModelFile : public SimulationModel {
public:
    FDModelFile(std::unique_ptr<platform::BinaryFile> file, SimulationGrid grid,
                std::int64_t dataOffset, std::string path)
        : file(std::move(file)), grid(grid), dataOffset(dataOffset), path(std::move(path))
    {
    }
    const SimulationGrid& Grid() const override { return grid; }
    // Every file of this layout stores all five components.
    bool HasQuality() const override { return true; }
    std::string Describe() const override
    {
        return "the FD 3D model \"" + path + "\" (Vp, Vs, density, Qp, Qs)";
    }

    bool ReadRow(int y, int z, int x0, int count, const SimulationRows& out,
                 std::string* error) override
    {
        // Each component is an NZ x NY x NX float array with x fastest, the five stored one after
        // another. For NX 10, NY 4, NZ 3 (cells 120), Vs (c = 1) at x0 = 2, y = 1, z = 2 starts at
        // float 120 + (2*4+1)*10 + 2 = 212, byte dataOffset + 848.
        const std::int64_t cells = std::int64_t{grid.nx} * grid.ny * grid.nz;
        const std::int64_t at = (std::int64_t{z} * grid.ny + y) * grid.nx + x0;
        float* targets[5] = {out.vp, out.vs, out.density, out.qp, out.qs};
        const std::size_t bytes = static_cast<std::size_t>(count) * 4;
        for (int c = 0; c < 5; ++c) {
            // A null destination skips that component without a seek; this is how callers leave Q
            // out.
            if (!targets[c])
                continue;
            // Offsets are 64-bit so that files past 2 GiB are addressed; a short read fails like a
            // failed seek.
            if (!file->Seek(dataOffset + (c * cells + at) * 4) ||
                file->Read(targets[c], bytes) != bytes) {
                *error = Format("\"%s\": cannot read the values of row y = %d, z = %d",
                                path.c_str(), y, z);
                return false;
            }
        }
        return true;
    }

private:
    std::unique_ptr<platform::BinaryFile> file;
    SimulationGrid grid;
    std::int64_t dataOffset;
    std::string path;
};

} // namespace

std::unique_ptr<SimulationModel> OpenFDModelFile(const std::string& path, std::string* error)
{
    std::string why;
    auto file = platform::OpenBinaryRead(path, &why);
    if (!file) {
        *error = Format("cannot open \"%s\": %s", path.c_str(), why.c_str());
        return nullptr;
    }
    FDModelHeader h;
    if (std::string refusal = ReadFDModelLayout(*file, h); !refusal.empty()) {
        *error = refusal;
        return nullptr;
    }
    const float steps[3] = {h.StepX, h.StepY, h.StepZ};
    // The negated comparison refuses 0 and negative sizes; isfinite refuses NaN and infinity.
    for (float s : steps)
        if (!std::isfinite(s) || !(s > 0)) {
            *error = Format("\"%s\": the cell sizes %g, %g, %g m are not all above 0", path.c_str(),
                            steps[0], steps[1], steps[2]);
            return nullptr;
        }
    if (!h.Thickness.empty()) {
        // Layers of their own thicknesses: the simulation grids here have one vertical spacing,
        // so only thicknesses that all equal StepZ describe the same model.
        const auto [thin, thick] = std::minmax_element(h.Thickness.begin(), h.Thickness.end());
        // Exact comparison: a thickness that differs from StepZ by any rounding is refused.
        if (!std::all_of(h.Thickness.begin(), h.Thickness.end(),
                         [&](float t) { return t == h.StepZ; })) {
            *error = Format("\"%s\" has Z layers %g m to %g m thick (StepZ %g m): the simulation "
                            "grid takes one vertical spacing; resample the model to equal layers "
                            "first",
                            path.c_str(), *thin, *thick, h.StepZ);
            return nullptr;
        }
    }
    const std::int64_t offset = h.ValuesOffset();
    SimulationGrid grid;
    grid.nx = h.NX, grid.ny = h.NY, grid.nz = h.NZ;
    grid.stepX = h.StepX, grid.stepY = h.StepY, grid.stepZ = h.StepZ;
    return std::make_unique<FDModelFile>(std::move(file), grid, offset, path);
}

std::string ScanSimulationModel(SimulationModel& model, SimulationRanges& r)
{
    const SimulationGrid& g = model.Grid();
    const bool q = model.HasQuality();
    // One buffer holds one full row of each of the five components.
    std::vector<float> buffer(static_cast<std::size_t>(g.nx) * 5);
    float* c[5];
    for (int k = 0; k < 5; ++k)
        c[k] = buffer.data() + static_cast<std::size_t>(k) * g.nx;
    // Q destinations are null when the model has no Q, so ReadRow leaves those slots untouched.
    const SimulationRows rows{c[0], c[1], c[2], q ? c[3] : nullptr, q ? c[4] : nullptr};
    float lo[5], hi[5];
    // Infinite starting limits make the first value both the minimum and the maximum.
    std::fill(lo, lo + 5, INFINITY);
    std::fill(hi, hi + 5, -INFINITY);
    const char* names[5] = {"Vp", "Vs", "density", "Qp", "Qs"};
    std::string error;
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y) {
            if (!model.ReadRow(y, z, 0, g.nx, rows, &error))
                return error;
            // k follows the rows' order Vp, Vs, density, Qp, Qs, so only Vs (k == 1) may be 0;
            // without Q only the first three are checked.
            for (int k = 0; k < (q ? 5 : 3); ++k)
                for (int x = 0; x < g.nx; ++x) {
                    const float v = c[k][x];
                    // Vs 0 is a fluid; every other quantity must be above 0
                    if (!std::isfinite(v) || v < 0 || (v == 0 && k != 1))
                        return Format("%s is %g at x = %d, y = %d, z = %d (index): a simulation "
                                      "needs finite values above 0 (Vs 0 or above)",
                                      names[k], v, x, y, z);
                    lo[k] = std::min(lo[k], v);
                    hi[k] = std::max(hi[k], v);
                }
        }
    // Tested after the whole scan, on the largest Vp: a model whose fastest Vp is 8 is refused as
    // km/s, while one reaching 20 passes.
    if (hi[0] < 20)
        return Format("the largest Vp is %g: the values look like km/s, and the model must be in "
                      "m/s and kg/m^3",
                      hi[0]);
    r.vpMin = lo[0], r.vpMax = hi[0], r.vsMin = lo[1], r.vsMax = hi[1];
    r.densityMin = lo[2], r.densityMax = hi[2];
    // Without Q the Q fields of r keep whatever they held before.
    if (q)
        r.qpMin = lo[3], r.qpMax = hi[3], r.qsMin = lo[4], r.qsMax = hi[4];
    return {};
}
