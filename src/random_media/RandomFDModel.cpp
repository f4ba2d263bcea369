// Finite-difference model from a unit random field u (standard deviation 1): the cell values of
// ModelCells (ModelCells.h), written block by block, each block z outermost, then y, x fastest.

#include "random_media/RandomFDModel.h"

#include "numeric/Allocation.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "random_media/ModelCells.h"
#include "random_media/RandomField.h"
#include "random_media/Utility.h"
#include "volume/Data3D.h"
#include "volume/FDLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kProfileLines = 5;

// Streams the blocks one z plane at a time; after the first failed write the rest are skipped,
// so the caller learns of the failure without a flood of further errors.
class PlaneWriter {
public:
    PlaneWriter(platform::BinaryFile& file, int nx, int ny, platform::Progress& progress)
        : file(file), progress(progress),
          plane(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny))
    {
    }
    float* Row(int y, int nx) { return plane.data() + static_cast<std::size_t>(y) * nx; }
    // Writes the plane; every 64 MiB the user may stop the export (a 512^3 model is 2.5 GB).
    void Flush()
    {
        if (ok)
            ok = file.Write(plane.data(), plane.size() * sizeof(float));
        sincePoll += plane.size() * sizeof(float);
        if (ok && sincePoll >= PollBytes) {
            sincePoll = 0;
            stopped = progress.CancelRequested();
            ok = !stopped;
        }
    }
    void Header(const CData3D& v)
    {
        // The flag word is always 0: the grid has uniform Z cells of StepZ and no thickness block
        // follows, so a reader never takes values of block 1 for layer thicknesses.
        ok = ok &&
             WriteFDModelHeader(file, {v.NX, v.NY, v.NZ, v.StepX, v.StepY, v.StepZ, {}}).empty();
    }
    bool ok = true;
    bool stopped = false; // by the user; ok is false too

private:
    static constexpr std::size_t PollBytes = std::size_t{64} << 20;
    platform::BinaryFile& file;
    platform::Progress& progress;
    std::vector<float> plane;
    std::size_t sincePoll = 0;
};

} // namespace

namespace {

// Writes block (0 P-wave velocity, 2 density) of the model a plane at a time.
void WriteCellBlock(PlaneWriter& out, float*** u, int nx, int ny, int nz, const ModelCells& cells,
                    int block)
{
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            const float* src = u[z][y];
            float* row = out.Row(y, nx);
            for (int x = 0; x < nx; ++x)
                row[x] = cells.Block(block, src[x]);
        }
        out.Flush();
    }
}

// The S-wave velocity and the unit field down five vertical lines at (x, y) = (c, c),
// (c - 20, c), (c + 20, c), (c, c - 20), (c, c + 20), c = NY / 2; a line outside the grid is
// never sampled and stays 0.
struct ProfileLines {
    ProfileLines(int nx, int ny, int nz)
        : nz(nz), vs(static_cast<std::size_t>(kProfileLines) * nz, 0.0f), u(vs.size(), 0.0f)
    {
        const int c = ny / 2;
        const int lineX[kProfileLines] = {c, c - 20, c + 20, c, c};
        const int lineY[kProfileLines] = {c, c, c, c - 20, c + 20};
        for (int line = 0; line < kProfileLines; ++line) {
            x[line] = lineX[line], y[line] = lineY[line];
            inside[line] = x[line] >= 0 && x[line] < nx && y[line] >= 0 && y[line] < ny;
        }
    }
    void Sample(int z, float*** values, float*** unit)
    {
        for (int line = 0; line < kProfileLines; ++line)
            if (inside[line]) {
                vs[At(line, z)] = values[z][y[line]][x[line]];
                u[At(line, z)] = unit[z][y[line]][x[line]];
            }
    }
    std::size_t At(int line, int z) const { return static_cast<std::size_t>(line) * nz + z; }

    int nz;
    int x[kProfileLines], y[kProfileLines];
    bool inside[kProfileLines];
    std::vector<float> vs, u;
};

// Block 2, the S-wave velocity, also kept in the volume, with a report line per plane. Returns
// the sum of (mean - u)^2 in double.
double WriteSWaveBlock(PlaneWriter& out, CData3D& volume, float*** u, const ModelCells& cells,
                       float mean, ProfileLines& lines, platform::TextFile& report)
{
    const int nx = volume.NX, ny = volume.NY, nz = volume.NZ;
    double sum = 0.0;
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            const float* src = u[z][y];
            float* row = out.Row(y, nx);
            float* dst = volume.Values[z][y];
            for (int x = 0; x < nx; ++x) {
                const float v = cells.Vs(src[x]);
                row[x] = v;
                dst[x] = v;
                const double d = static_cast<double>(mean) - src[x];
                sum += d * d;
            }
        }
        lines.Sample(z, volume.Values, u);
        out.Flush();
        report.Printf("%d", z);
        for (int line = 0; line < kProfileLines; ++line)
            report.Printf(" %f %f", lines.vs[lines.At(line, z)], lines.u[lines.At(line, z)]);
        report.Printf(" \n");
    }
    return sum;
}

void ReportSpread(platform::TextFile& report, const CUtility& utility, double sum, long long count,
                  const ProfileLines& lines)
{
    const double variance = sum / static_cast<double>(count);
    const float sd = static_cast<float>(std::sqrt(variance));
    report.Printf("Number of data=%lld \n", count);
    report.Printf("Variance=%f \n", variance);
    report.Printf("SD=%f \n", sd);
    for (int line = 0; line < kProfileLines; ++line)
        report.Printf("SD(VS)=%f\n",
                      std::sqrt(utility.Variance1D(lines.nz, lines.vs.data() + lines.At(line, 0))));
    for (int line = 0; line < kProfileLines; ++line)
        report.Printf("SD(SD)=%f\n",
                      std::sqrt(utility.Variance1D(lines.nz, lines.u.data() + lines.At(line, 0))));
}

} // namespace

bool ExportRandomFDModel(CData3D& volume, const RandomModelSettings& s, platform::BinaryFile& file,
                         platform::TextFile& report, const CUtility& utility, bool* cancelled,
                         platform::Progress& progress)
{
    const int nx = volume.NX, ny = volume.NY, nz = volume.NZ;
    if (nx < 1 || ny < 1 || nz < 1 || !volume.IsAllocated(1) || !volume.ExtentsFitAllocation())
        return false;

    // u: the unit field, kept while Values becomes the S-wave model
    float*** u = f3tensor(0, nz, 0, ny, 0, nx);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            std::copy(volume.Values[z][y], volume.Values[z][y] + nx, u[z][y]);

    PlaneWriter out(file, nx, ny, progress);
    out.Header(volume);

    report.Printf("SD for all model = %f \n", std::sqrt(utility.Variance3D(nx, ny, nz, u)));
    const float mean = utility.Mean3D(nx, ny, nz, u);
    report.Printf("Average for all model = %f \n", mean);

    const ModelCells cells(s);
    // Block 1, P-wave velocity, capped at 1.3 vp.
    WriteCellBlock(out, u, nx, ny, nz, cells, 0);

    ProfileLines lines(nx, ny, nz);
    const double sum = WriteSWaveBlock(out, volume, u, cells, mean, lines, report);
    ReportSpread(report, utility, sum, static_cast<long long>(nx) * ny * nz, lines);

    // Block 3, density, no cap.
    WriteCellBlock(out, u, nx, ny, nz, cells, 2);

    // Blocks 4 and 5, Qp and Qs.
    for (int y = 0; y < ny; ++y)
        std::fill(out.Row(y, nx), out.Row(y, nx) + nx, ModelCells::Quality);
    for (int block = 0; block < 2; ++block)
        for (int z = 0; z < nz; ++z)
            out.Flush();

    FreeTensor3(u, 0, nz, 0, ny, 0, nx);
    if (cancelled)
        *cancelled = out.stopped;
    return out.ok;
}

FDModelOutcome VonKarmanModelFD3D(CData3D& volume, const RandomModelSettings& s,
                                  platform::BinaryFile& file, platform::TextFile& report,
                                  const CUtility& utility, platform::Progress& progress,
                                  Outcome* said)
{
    const int made =
        VonKarmanNoise3D(s.correlationType, volume.NX, volume.NY, volume.NZ, volume.Values,
                         volume.StepX, volume.StepY, volume.StepZ, s.ax, s.ay, s.az, s.e, s.h,
                         s.angle, s.randomNoise, progress, s.seed, said);
    // A failed synthesis leaves no field worth a model file.
    if (!made)
        return {};
    return ExportUnitFieldFD3D(volume, s, file, report, utility, progress);
}

FDModelOutcome ExportUnitFieldFD3D(CData3D& volume, const RandomModelSettings& s,
                                   platform::BinaryFile& file, platform::TextFile& report,
                                   const CUtility& utility, platform::Progress& progress)
{
    FDModelOutcome outcome;
    outcome.cells = static_cast<long long>(volume.NX) * volume.NY * volume.NZ;
    const ModelCells cells(s);
    for (int z = 0; z < volume.NZ; ++z)
        for (int y = 0; y < volume.NY; ++y)
            outcome.nonPositive += CountNonPositive(cells, volume.Values[z][y], volume.NX, 1, 0);
    if (outcome.nonPositive > 0 && s.nonPositive == NonPositiveCells::Refuse) {
        outcome.state = FDModelOutcome::Refused;
        return outcome; // the volume holds the unit field; nothing was written
    }
    bool cancelled = false;
    outcome.state = ExportRandomFDModel(volume, s, file, report, utility, &cancelled, progress)
                        ? FDModelOutcome::Written
                    : cancelled ? FDModelOutcome::NotMade
                                : FDModelOutcome::WriteFailed;
    return outcome;
}
