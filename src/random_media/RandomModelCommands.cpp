#include "random_media/RandomModelCommands.h"

#include "platform/BinaryFile.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/ModelCells.h"
#include "random_media/Noise.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/PerturbedModel.h"
#include "random_media/RandomFDModel.h"
#include "random_media/RandomField.h"
#include "random_media/RandomModelDialog.h"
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

enum class ModelKind { AutoCorrelation, Random, FD3D };

void Message(const std::string& text)
{
    platform::GetUi().MessageBox(text);
}

// True when tensors tensors of nx x ny x nz cells fit the memory limit; otherwise says so.
bool BoxFits(int nx, int ny, int nz, int tensors)
{
    const unsigned long long one = VolumeAllocationBytes(nx, ny, nz);
    const unsigned long long limit = VolumeMemoryLimit();
    if (one != 0 && one <= limit / static_cast<unsigned long long>(tensors))
        return true;
    Message(platform::Format("Not enough memory for a model of %d * %d * %d cells (%llu MB "
                             "needed, %llu MB available).",
                             nx, ny, nz, one * tensors / (1024 * 1024), limit / (1024 * 1024)));
    return false;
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

// The unit field of a custom size: synthesised on a power-of-two grid with the margin the
// correlation function asks for (SynthesisPaddingFor) and cropped, so opposite faces correlate
// below 0.01 across the wrap. Returns 1 when
// made; 0 after a message, or when cancelled.
int PaddedUnitField(const RandomModelSettings& s, CData3D& volume, platform::Surface& surface)
{
    Heterogeneity h;
    h.type = s.correlationType;
    h.ax = s.ax, h.ay = s.ay, h.az = s.az, h.e = s.e, h.h = s.h, h.angle = s.angle;
    if (!h.Present()) {
        // as the periodic synthesis: no correlation function gives a homogeneous zero
        if (s.correlationType != CorrelationHomogeneous)
            Message("The auto-correlation model is zero everywhere (a correlation distance is 0, "
                    "or the chosen type has no correlation function): the random field is 0.");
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
        error = SynthesisePaddedField(grid, h, noise, field.data(), surface, nullptr);
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
    }
    if (error == "cancelled")
        return 0;
    if (!error.empty()) {
        Message("Cannot make the random model: " + error + ".");
        return 0;
    }
    const std::size_t row = static_cast<std::size_t>(grid.nx);
    for (int z = 0; z < grid.nz; ++z)
        for (int y = 0; y < grid.ny; ++y)
            std::copy_n(field.data() + (static_cast<std::size_t>(z) * grid.ny + y) * row, row,
                        volume.Values[z][y]);
    return 1;
}

CommandResult Done(int done)
{
    CommandResult o;
    o.Done = done;
    o.Changed = done == 1;
    o.Repaint = done == 1;
    return o;
}

CommandResult RunModelCommand(ModelKind kind, CData3D& volume, platform::Surface* progress,
                              const std::string& modelPath, std::uint32_t seed = FixedNoiseSeed,
                              NonPositiveCells nonPositive = NonPositiveCells::Refuse)
{
    // The report is created (truncated) even when only the FD3D command writes into it.
    platform::TextFile report;
    report.Create("VonKarmanModel3D.txt");
    std::optional<CUtility> utility;
    if (kind == ModelKind::FD3D)
        utility.emplace();

    RandomModelSettings s;
    ReadRandomModelSettings(s);
    s.seed = seed;
    s.nonPositive = nonPositive;
    if (!RunRandomModelDialog(s))
        return {};
    WriteRandomModelSettings(s);

    const bool custom = s.modelSize == CustomSizeIndex;
    const int n = ModelCellCount(s.modelSize);
    const int nx = custom ? s.customNX : n, ny = custom ? s.customNY : n,
              nz = custom ? s.customNZ : n;
    // the synthesis holds the volume and a scratch tensor (a custom size: its padded grid, about
    // twice the model), the export the volume and a copy
    if (!BoxFits(nx, ny, nz, kind == ModelKind::AutoCorrelation ? 1 : custom ? 4 : 2))
        return {};

    std::unique_ptr<platform::AtomicFile> modelFile;
    if (kind == ModelKind::FD3D) {
        // before the volume changes, so an unwritable path costs nothing
        std::string error;
        modelFile = platform::AtomicFile::Create(modelPath, &error);
        if (!modelFile) {
            Message(
                platform::Format("Cannot create \"%s\": %s.", modelPath.c_str(), error.c_str()));
            return {};
        }
        modelFile->WriteBehind();
    }

    MakeBox(volume, nx, ny, nz);
    switch (kind) {
    case ModelKind::AutoCorrelation:
        // Hundreds of millions of Bessel evaluations for the large cubes: say what is running.
        platform::GetUi().ShowProgress(
            platform::Format("VonKarman auto-correlation model: %d x %d x %d cells", nx, ny, nz));
        return Done(VonKarmanFunction3D(s.correlationType, nx, ny, nz, volume.Values, volume.StepX,
                                        volume.StepY, volume.StepZ, s.ax, s.ay, s.az, s.e, s.h,
                                        s.angle));
    case ModelKind::Random:
        if (custom)
            return Done(PaddedUnitField(s, volume, *progress));
        return Done(VonKarmanNoise3D(s.correlationType, n, n, n, volume.Values, volume.StepX,
                                     volume.StepY, volume.StepZ, s.ax, s.ay, s.az, s.e, s.h,
                                     s.angle, s.randomNoise, *progress, s.seed));
    case ModelKind::FD3D:
        break;
    }

    const FDModelOutcome outcome =
        !custom ? VonKarmanModelFD3D(volume, s, *modelFile, report, *utility, *progress)
        : PaddedUnitField(s, volume, *progress)
            ? ExportUnitFieldFD3D(volume, s, *modelFile, report, *utility)
            : FDModelOutcome{};
    std::string error;
    switch (outcome.state) {
    case FDModelOutcome::NotMade:
        return {}; // the synthesis said why; nothing was written
    case FDModelOutcome::Refused:
        // The file is discarded unwritten; the volume shows the field that was refused.
        Message(NonPositiveRefusal(outcome.nonPositive, outcome.cells, s.e * 100.0f));
        break;
    case FDModelOutcome::WriteFailed:
        modelFile->Close();
        Message(platform::Format("Cannot write \"%s\": a write failed (disk full?). The file "
                                 "was not changed.",
                                 modelPath.c_str()));
        break;
    case FDModelOutcome::Written:
        if (!modelFile->Commit(&error)) {
            Message(platform::Format("Cannot write \"%s\": %s. The file was not changed.",
                                     modelPath.c_str(), error.c_str()));
            break;
        }
        if (outcome.nonPositive > 0)
            Message(NonPositiveClipNote(outcome.nonPositive, outcome.cells));
        return Done(1);
    }
    // The volume holds a field all the same: show it.
    CommandResult o = Done(0);
    o.Changed = true;
    o.Repaint = true;
    return o;
}

} // namespace

CommandResult VonKarmanAutoCorrelationCommand(CData3D& volume)
{
    return RunModelCommand(ModelKind::AutoCorrelation, volume, nullptr, {});
}

CommandResult VonKarmanRandomCommand(CData3D& volume, platform::Surface& progress,
                                     std::uint32_t seed)
{
    return RunModelCommand(ModelKind::Random, volume, &progress, {}, seed);
}

CommandResult VonKarmanRandomFD3DCommand(CData3D& volume, platform::Surface& progress,
                                         std::uint32_t seed, NonPositiveCells nonPositive)
{
    std::optional<std::string> path =
        platform::GetUi().SaveFile("*.dat", "Finite-difference model(*.dat)", "*.dat");
    if (!path || path->empty())
        return {};
    return RunModelCommand(ModelKind::FD3D, volume, &progress, *path, seed, nonPositive);
}

CommandResult RandomVelocityModelCommand(CData3D& volume)
{
    const int n = 256;
    if (!BoxFits(n, n, n, 1))
        return {};
    volume.AllocateCube(n);
    FillUniformNoise(n, n, n, volume.Values, 0);
    CommandResult o;
    o.Done = 1;
    o.Changed = true;
    o.Repaint = true;
    return o;
}
