#include "random_media/RandomModelCommands.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/ModelCells.h"
#include "random_media/Noise.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/PerturbedModel.h"
#include "random_media/RandomFDModel.h"
#include "random_media/RandomField.h"
#include "random_media/Transforms.h"
#include "random_media/Utility.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Why tensors tensors of nx x ny x nz cells do not fit the memory limit, or "".
std::string BoxRefusal(int nx, int ny, int nz, int tensors)
{
    const unsigned long long one = VolumeAllocationBytes(nx, ny, nz);
    const unsigned long long limit = VolumeMemoryLimit();
    if (one != 0 && one <= limit / static_cast<unsigned long long>(tensors))
        return {};
    return platform::Format("Not enough memory for a model of %d * %d * %d cells (%llu MB "
                            "needed, %llu MB available).",
                            nx, ny, nz, one * tensors / (1024 * 1024), limit / (1024 * 1024));
}

// The volume becomes nx x ny x nz cells, all 0.
void MakeBox(CData3D& volume, int nx, int ny, int nz)
{
    volume.NX = nx, volume.NY = ny, volume.NZ = nz;
    volume.Allocate(nx, ny, nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                volume.Values[z][y][x] = 0.0f;
}

// How a step that made (1) or did not make (0) the volume ends: done with its changes and what
// said noted; else said's failure, a stop the user asked for, or nothing (a refusal that was
// shown already).
Outcome Ended(int made, Outcome said, platform::Progress& progress)
{
    if (made) {
        said.Changed = true;
        said.Repaint = true;
        return said;
    }
    if (said.Status == OutcomeStatus::Failed)
        return said;
    return progress.CancelRequested() ? Outcome::Stopped() : Outcome::Nothing();
}

// The unit field of a custom size: synthesised on a power-of-two grid with the margin the
// correlation function asks for (SynthesisPaddingFor) and cropped, so opposite faces correlate
// below 0.01 across the wrap. Returns 1 when made; 0 with said failed, or when stopped.
int PaddedUnitField(const RandomModelSettings& s, CData3D& volume, platform::Progress& progress,
                    Outcome& said)
{
    Heterogeneity h;
    h.type = s.correlationType;
    h.ax = s.ax, h.ay = s.ay, h.az = s.az, h.e = s.e, h.h = s.h, h.angle = s.angle;
    if (!h.Present()) {
        // as the periodic synthesis: no correlation function gives a homogeneous zero
        if (s.correlationType != CorrelationHomogeneous)
            said.Note(ZeroFieldNote);
        return 1;
    }
    const CellGrid grid{volume.NX, volume.NY, volume.NZ, volume.StepX, volume.StepY, volume.StepZ};
    NoiseChoice noise{NoiseKind::Congruential, s.randomNoise == 1 ? UniformNoiseSeed(1) : s.seed,
                      0};
    noise.kind = AutomaticNoise(grid, {DepthZone{-1e300, 1e300, h}});
    std::vector<float> field;
    std::string error;
    try {
        field.resize(grid.Cells());
        error = SynthesisePaddedField(grid, h, noise, field.data(), progress, nullptr);
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
    }
    if (!error.empty()) {
        if (!progress.CancelRequested())
            said = Outcome::Fail("Cannot make the random model: " + error + ".");
        return 0;
    }
    const std::size_t row = static_cast<std::size_t>(grid.nx);
    for (int z = 0; z < grid.nz; ++z)
        for (int y = 0; y < grid.ny; ++y)
            std::copy_n(field.data() + (static_cast<std::size_t>(z) * grid.ny + y) * row, row,
                        volume.Values[z][y]);
    return 1;
}

// The unit field of the settings in the volume (1), or not (0, said failed or stopped).
int UnitField(const RandomModelSettings& s, CData3D& volume, platform::Progress& progress,
              Outcome& said)
{
    if (s.modelSize == CustomSizeIndex)
        return PaddedUnitField(s, volume, progress, said);
    return VonKarmanNoise3D(s.correlationType, volume.NX, volume.NY, volume.NZ, volume.Values,
                            volume.StepX, volume.StepY, volume.StepZ, s.ax, s.ay, s.az, s.e, s.h,
                            s.angle, s.randomNoise, progress, s.seed, &said);
}

// The FD3D model: the unit field, exported to file and committed; the report filled.
Outcome FD3DModel(const RandomModelOptions& o, CData3D& volume, platform::AtomicFile& file,
                  platform::TextFile& report, platform::Progress& progress)
{
    const RandomModelSettings& s = o.settings;
    const CUtility utility;
    Outcome said;
    const FDModelOutcome made =
        s.modelSize != CustomSizeIndex
            ? VonKarmanModelFD3D(volume, s, file, report, utility, progress, &said)
        : UnitField(s, volume, progress, said)
            ? ExportUnitFieldFD3D(volume, s, file, report, utility, progress)
            : FDModelOutcome{};
    std::string error;
    Outcome out;
    switch (made.state) {
    case FDModelOutcome::NotMade:
        return Ended(0, said, progress); // the synthesis said why; nothing was written
    case FDModelOutcome::Refused:
        // The file is discarded unwritten; the volume shows the field that was refused.
        out = Outcome::Fail(NonPositiveRefusal(made.nonPositive, made.cells, s.e * 100.0f));
        break;
    case FDModelOutcome::WriteFailed:
        file.Close();
        out = Outcome::Fail(platform::Format("Cannot write \"%s\": a write failed (disk full?). "
                                             "The file was not changed.",
                                             o.modelPath.c_str()));
        break;
    case FDModelOutcome::Written:
        if (!file.Commit(&error)) {
            out = Outcome::Fail(platform::Format("Cannot write \"%s\": %s. The file was not "
                                                 "changed.",
                                                 o.modelPath.c_str(), error.c_str()));
            break;
        }
        if (made.nonPositive > 0)
            said.Note(NonPositiveClipNote(made.nonPositive, made.cells));
        return Ended(1, said, progress);
    }
    // The volume holds a field all the same: show it.
    out.Notes.insert(out.Notes.begin(), said.Notes.begin(), said.Notes.end());
    out.Changed = true;
    out.Repaint = true;
    return out;
}

// The model of kind on the cube the volume now is.
Outcome MakeModel(RandomModelKind kind, const RandomModelOptions& o, CData3D& volume,
                  platform::AtomicFile* file, platform::TextFile& report,
                  platform::Progress& progress)
{
    const RandomModelSettings& s = o.settings;
    Outcome said;
    switch (kind) {
    case RandomModelKind::AutoCorrelation:
        // Hundreds of millions of Bessel evaluations for the large cubes: say what is running.
        progress.Stage(platform::Format("VonKarman auto-correlation model: %d x %d x %d cells",
                                        volume.NX, volume.NY, volume.NZ));
        return Ended(VonKarmanFunction3D(s.correlationType, volume.NX, volume.NY, volume.NZ,
                                         volume.Values, volume.StepX, volume.StepY, volume.StepZ,
                                         s.ax, s.ay, s.az, s.e, s.h, s.angle, progress),
                     said, progress);
    case RandomModelKind::Random:
        return Ended(UnitField(s, volume, progress, said), said, progress);
    case RandomModelKind::FD3D:
        break;
    }
    return FD3DModel(o, volume, *file, report, progress);
}

} // namespace

void ClearRandomModelReport()
{
    platform::TextFile report;
    report.Create(RandomModelReport);
}

int RandomModelStages(RandomModelKind kind)
{
    return kind == RandomModelKind::AutoCorrelation ? 1 : 3 * TransformStages;
}

Outcome RunRandomModel(RandomModelKind kind, CData3D& volume, const RandomModelOptions& o,
                       platform::Progress& progress)
{
    progress.Plan(RandomModelStages(kind));
    // The report is created (truncated) even when only the FD3D command writes into it.
    platform::TextFile report;
    report.Create(RandomModelReport);
    const RandomModelSettings& s = o.settings;
    const bool custom = s.modelSize == CustomSizeIndex;
    const int n = ModelCellCount(s.modelSize);
    const int nx = custom ? s.customNX : n, ny = custom ? s.customNY : n,
              nz = custom ? s.customNZ : n;
    // the synthesis holds the volume and a scratch tensor (a custom size: its padded grid, about
    // twice the model), the export the volume and a copy
    const int tensors = kind == RandomModelKind::AutoCorrelation ? 1 : custom ? 4 : 2;
    if (std::string why = BoxRefusal(nx, ny, nz, tensors); !why.empty())
        return Outcome::Fail(why);
    std::unique_ptr<platform::AtomicFile> modelFile;
    if (kind == RandomModelKind::FD3D) {
        // before the volume changes, so an unwritable path costs nothing
        std::string error;
        modelFile = platform::AtomicFile::Create(o.modelPath, &error);
        if (!modelFile)
            return Outcome::Fail(
                platform::Format("Cannot create \"%s\": %s.", o.modelPath.c_str(), error.c_str()));
        modelFile->WriteBehind();
    }
    MakeBox(volume, nx, ny, nz);
    return MakeModel(kind, o, volume, modelFile.get(), report, progress);
}

Outcome RunRandomVelocityModel(CData3D& volume)
{
    const int n = 256;
    if (std::string why = BoxRefusal(n, n, n, 1); !why.empty())
        return Outcome::Fail(why);
    volume.AllocateCube(n);
    FillUniformNoise(n, n, n, volume.Values, 0);
    Outcome o;
    o.Changed = true;
    o.Repaint = true;
    return o;
}
