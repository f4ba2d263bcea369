// kalder-cli random: the random heterogeneous model commands of the Model menu, with every
// field of their dialog as an option. The options are RandomOptions (random_media), declared
// through its Flags; the cubes of the dialog run RunRandomModel, every other model
// RunPerturbation, the run of the window's "Perturb the current model...".

#include "FileChecks.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/RandomMediumNetcdf.h"
#include "platform/BinaryFile.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "random_media/Background.h"
#include "random_media/Correlation.h"
#include "random_media/ModelCells.h"
#include "random_media/ModelReportFile.h"
#include "random_media/PerturbationRun.h"
#include "random_media/PerturbedModel.h"
#include "random_media/RandomModelCommands.h"
#include "random_media/RandomOptions.h"
#include "random_media/Transforms.h"
#include "regional/AichiModel.h"
#include "shell/KalderDoc.h"
#include "shell/RegionalBackground.h"
#include "volume/Data3D.h"
#include "volume/FDLayout.h"
#include "volume/MetricAxes.h"
#include "volume/VolumeFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include <sys/statvfs.h>

namespace cli {

namespace {

// Bytes free to this user in the folder path goes to; nothing when it cannot be told.
std::optional<std::uint64_t> FreeBytesBeside(const std::string& path)
{
    const std::string folder = platform::FolderOf(path);
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::string Gigabytes(std::uint64_t bytes)
{
    return platform::Format("%.2f GB", static_cast<double>(bytes) / 1e9);
}

// The plan line of the cubes of --size.
std::string CubePlan(int n, const CellGrid& grid)
{
    return platform::Format(
        "kalder-cli random: a cube of %d x %d x %d cells, steps %g, %g, %g, synthesised "
        "periodically on the cube itself, as the model dialog's cubes are: opposite faces are "
        "neighbours across the wrap (--grid gives the padded synthesis)",
        n, n, n, grid.stepX, grid.stepY, grid.stepZ);
}

// The memory and the disk space a run needs, against what there is.
struct Needs {
    std::string memoryLine;
    std::vector<std::string> disk;
    bool inMemory = true, onDisk = true;
};

Needs NeedsOf(Job& job, std::uint64_t memory,
              const std::vector<std::pair<std::string, std::uint64_t>>& files)
{
    Needs n;
    const std::uint64_t limit = VolumeMemoryLimit();
    n.inMemory = memory <= limit;
    // the files' bytes by the folder they go to, against the space free there
    std::map<std::string, std::uint64_t> byFolder;
    std::map<std::string, std::string> named;
    for (const auto& [path, bytes] : files) {
        const std::string folder = platform::FolderOf(job.Path(path));
        byFolder[folder] += bytes;
        named[folder] += (named[folder].empty() ? "\"" : ", \"") + path + "\"";
    }
    for (const auto& [folder, bytes] : byFolder) {
        const auto free = FreeBytesBeside(folder + "/x");
        n.onDisk = n.onDisk && (!free || *free >= bytes);
        n.disk.push_back(platform::Format("disk: %s for %s; free there: %s",
                                          Gigabytes(bytes).c_str(), named[folder].c_str(),
                                          free ? Gigabytes(*free).c_str() : "unknown"));
    }
    n.memoryLine = platform::Format("memory: about %s at the peak; the machine has %s",
                                    Gigabytes(memory).c_str(), Gigabytes(limit).c_str());
    return n;
}

// A dry run's report on standard output, as info's report; ExitDone when the model fits.
int DryRun(Job& job, const std::string& target, const std::vector<std::string>& plan,
           const Needs& n)
{
    std::string text;
    for (const std::string& line : plan)
        text += line + "\n";
    text += n.memoryLine + "\n";
    for (const std::string& line : n.disk)
        text += line + "\n";
    text += std::string("dry run: the model ") +
            (n.inMemory && n.onDisk    ? "fits in memory and on the disk"
             : !n.inMemory && n.onDisk ? "does not fit in memory"
             : n.inMemory              ? "fits in memory but not on the disk"
                                       : "fits neither in memory nor on the disk") +
            "; nothing was computed or written\n";
    std::FILE* out = DataOutput();
    std::fputs(text.c_str(), out);
    std::fflush(out);
    if (n.inMemory && n.onDisk)
        return ExitDone;
    return job.Fail(target, !n.inMemory ? "the model does not fit in memory (" + n.memoryLine + ")"
                                        : "the model does not fit on the disk");
}

// What a run takes before it computes anything: the memory at its peak and the files it writes
// (path as given, bytes). A dry run prints the plan, the memory and the disk space and ends with
// ExitDone when the model fits in both, else ExitFailed; a run that does not fit in memory ends
// here with ExitFailed. Returns -1 when the run goes on.
int CheckNeeds(Job& job, const RandomOptions& o, const std::vector<std::string>& plan,
               std::uint64_t memory,
               const std::vector<std::pair<std::string, std::uint64_t>>& files)
{
    const Needs n = NeedsOf(job, memory, files);
    const std::string target = o.output.empty() ? o.field.empty() ? o.xiNetcdf : o.field : o.output;
    if (o.dryRun)
        return DryRun(job, target, plan, n);
    if (!n.inMemory)
        return job.Fail(target, platform::Format("the model needs about %s of memory, more than "
                                                 "the %s of this machine",
                                                 Gigabytes(memory).c_str(),
                                                 Gigabytes(VolumeMemoryLimit()).c_str()));
    return -1;
}

// The background of a perturbed model: a volume (one quantity, or the five components of an FD 3D
// model), a 1D table, or the constants of the options. Volumes are kept in volumes.
struct LoadedBackground {
    std::vector<std::unique_ptr<CData3D>> volumes;
    std::unique_ptr<CIntermediateModel> regional;
    std::unique_ptr<BackgroundModel> model;
};

// Moves theVolume()'s cells and geometry into a volume of its own.
std::unique_ptr<CData3D> TakeVolume()
{
    CData3DEx& v = theVolume();
    auto out = std::make_unique<CData3D>();
    out->SwapValues(v); // the cells move, nothing is copied
    out->StepX = v.StepX, out->StepY = v.StepY, out->StepZ = v.StepZ;
    out->StartX = v.StartX, out->StartY = v.StartY, out->StartZ = v.StartZ;
    out->UnitX = v.UnitX, out->UnitY = v.UnitY, out->UnitZ = v.UnitZ;
    out->ValueName = v.ValueName, out->ValueUnit = v.ValueUnit;
    return out;
}

// The grid of a perturbed model, its placement in the background's coordinates, and the
// metres per unit of the background's axes.
struct ModelGrid {
    CellGrid grid;
    ModelPlacement place;
    double metres = 1;
    double depthStart = 0;
};

// Reads --background: one quantity, or the five components of an FD 3D model.
int ReadBackgroundVolumes(Job& job, const RandomOptions& o, LoadedBackground& bg)
{
    CKalderDoc doc;
    InputOptions in;
    in.path = o.background;
    in.from = o.backgroundFrom;
    in.variable = o.backgroundVariable;
    const bool fd = o.backgroundFrom == "fd" ||
                    (o.backgroundFrom == "auto" && IsFDModelFile(job.Path(o.background)));
    for (int c = 0; c < (fd ? 5 : 1); ++c) {
        if (fd)
            in.from = "fd", in.component = c;
        job.Stages().Stage("reading the background " + o.background);
        if (int rc = LoadInput(job, doc, in); rc != ExitDone)
            return rc;
        bg.volumes.push_back(TakeVolume());
    }
    return ExitDone;
}

// The background volume fixes the grid unless the options give one.
int GridOfBackground(Job& job, const RandomOptions& o, const CData3D& ref, ModelGrid& m)
{
    m.metres = MetricAxesMetres(ref);
    if (m.metres == 0)
        return job.Fail(o.background, "the background's axes are not in metres or km (" +
                                          ref.UnitX + ", " + ref.UnitY + ", " + ref.UnitZ +
                                          "): the model needs a metric grid; resample it first");
    m.grid = {ref.NX,
              ref.NY,
              ref.NZ,
              static_cast<float>(ref.StepX * m.metres),
              static_cast<float>(ref.StepY * m.metres),
              static_cast<float>(ref.StepZ * m.metres)};
    m.place.startX = ref.StartX, m.place.startY = ref.StartY, m.place.startZ = ref.StartZ;
    return ExitDone;
}

// --grid, --size, --steps and --origin over the background's grid.
void GridOfOptions(const RandomOptions& o, ModelGrid& m)
{
    if (o.grid.size() == 3)
        m.grid.nx = o.grid[0], m.grid.ny = o.grid[1], m.grid.nz = o.grid[2];
    else if (o.background.empty())
        m.grid.nx = m.grid.ny = m.grid.nz = o.size;
    if (o.steps.size() == 3)
        m.grid.stepX = o.steps[0], m.grid.stepY = o.steps[1], m.grid.stepZ = o.steps[2];
    const std::vector<double>& origin = o.origin;
    if (origin.size() == 3)
        m.place.startX = origin[0] / m.metres, m.place.startY = origin[1] / m.metres,
        m.place.startZ = origin[2] / m.metres;
    m.place.nx = m.grid.nx, m.place.ny = m.grid.ny, m.place.nz = m.grid.nz;
    m.place.stepX = m.grid.stepX / m.metres, m.place.stepY = m.grid.stepY / m.metres;
    m.place.stepZ = m.grid.stepZ / m.metres;
    m.depthStart = m.place.startZ * m.metres;
}

// The background model: the volumes read, the regional model, a table, or the constants.
int MakeBackground(Job& job, const RandomOptions& o, const ModelPlacement& place,
                   LoadedBackground& bg)
{
    if (!o.background.empty()) {
        VolumeComponents c;
        if (bg.volumes.size() == 5)
            c = {bg.volumes[0].get(), bg.volumes[1].get(), bg.volumes[2].get(), bg.volumes[3].get(),
                 bg.volumes[4].get()};
        else
            (o.backgroundHolds == 1 ? c.vp : c.vs) = bg.volumes[0].get();
        std::string error;
        bg.model =
            VolumeBackground(c, o.backgroundHolds == 1 ? VolumeQuantity::Vp : VolumeQuantity::Vs,
                             o.background, place, &error);
        return bg.model ? ExitDone : job.Fail(o.background, error);
    }
    if (!o.regional.empty()) {
        auto aichi = std::make_unique<CAichiModel>(job.Path(o.regional));
        aichi->InitGrid();
        job.Stages().Stage("reading the regional model in " + o.regional);
        if (aichi->ReadModelFile() == 0)
            return job.Fail(o.regional, aichi->LoadError.empty() ? "the regional model cannot "
                                                                   "be read"
                                                                 : aichi->LoadError);
        bg.model = RegionalBackground(*aichi, 0, 0, place, "aichi_model_new.dat");
        bg.regional = std::move(aichi);
    } else if (!o.table.empty()) {
        DepthTable table;
        if (std::string why = ReadDepthTable(job.Path(o.table), o.tableDepthKm ? 1000 : 1, table);
            !why.empty())
            return job.Fail(o.table, why);
        bg.model = LayeredBackground(std::move(table), o.table);
    } else {
        bg.model = ConstantBackground(o.vp, o.vs, o.density);
    }
    return ExitDone;
}

// What the FFT grids will take, before anything is allocated: the plan lines and the memory.
std::vector<std::string> PerturbationPlan(const PerturbationJob& p, std::uint64_t& memory)
{
    const CellGrid& grid = p.grid;
    std::vector<std::string> plan = {platform::Format(
        "kalder-cli random: %d x %d x %d cells, steps %g, %g, %g; each zone synthesised on a "
        "padded power-of-two grid",
        grid.nx, grid.ny, grid.nz, grid.stepX, grid.stepY, grid.stepZ)};
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < p.settings.zones.size(); ++i) {
        const ZonePlanes planes = PlanesOfZone(grid, p.depthStart, p.settings, i);
        if (!p.settings.zones[i].statistics.Present() || planes.Empty())
            continue;
        CellGrid sub = grid;
        sub.nz = planes.last - planes.first + 1;
        const SynthesisPadding padding = SynthesisPaddingFor(sub, p.settings.zones[i].statistics);
        largest = std::max<std::uint64_t>(largest, padding.Bytes() + sub.Cells() * sizeof(float));
        plan.push_back(platform::Format("zone %zu: planes %d to %d synthesised, FFT grid %d x %d x "
                                        "%d; ",
                                        i + 1, planes.first, planes.last, padding.fft[0],
                                        padding.fft[1], padding.fft[2]) +
                       DescribePadding(padding, sub));
    }
    memory = largest + grid.Cells() * sizeof(float);
    return plan;
}

// The plan checked against the memory and the disk; the wrap an asked margin leaves said.
int CheckPerturbationNeeds(Job& job, const RandomOptions& o, const PerturbationJob& p)
{
    std::uint64_t memory = 0;
    const std::vector<std::string> plan = PerturbationPlan(p, memory);
    std::vector<std::pair<std::string, std::uint64_t>> files;
    if (!o.output.empty())
        files.emplace_back(o.output, 28 + 20 * p.grid.Cells());
    if (!o.xiNetcdf.empty())
        files.emplace_back(o.xiNetcdf, 4 * p.grid.Cells());
    if (!o.field.empty())
        files.emplace_back(o.field, 4 * p.grid.Cells());
    if (int rc = CheckNeeds(job, o, plan, memory, files); rc >= 0)
        return rc;
    if (!o.margin.empty() && !job.Quiet())
        for (std::size_t k = 1; k < plan.size(); ++k)
            // the wrap the asked margin leaves; standard error, as the model may go to the output
            std::fprintf(stderr, "kalder-cli: %s\n", plan[k].c_str());
    return -1;
}

// xi as NetCDF in OpenSWPC's random-medium layout, the parameters as attributes.
int WriteXiNetcdf(Job& job, const RandomOptions& o, const ModelGrid& m, const PerturbationJob& p,
                  const PerturbationMade& made)
{
    const std::string target = job.Path(o.xiNetcdf);
    job.Stages().Stage("writing " + target);
    const CellGrid& grid = p.grid;
    RandomMediumGrid g{grid.nx,
                       grid.ny,
                       grid.nz,
                       m.place.startX * m.metres,
                       m.place.startY * m.metres,
                       m.depthStart,
                       grid.stepX,
                       grid.stepY,
                       grid.stepZ};
    std::vector<RandomMediumAttribute> attributes;
    for (const ModelAttribute& a : PerturbationAttributes(grid, *p.background, p.settings))
        attributes.push_back({a.name, a.text, 0, a.numbers.empty(), a.numbers});
    std::string error;
    if (!WriteRandomMediumNetcdf(target, g, made.xi.data(), attributes, &error))
        return job.Fail(o.xiNetcdf, error);
    if (o.output.empty())
        if (const std::string why = WriteReportBeside(target, made.report); !why.empty())
            return job.Fail(o.xiNetcdf + ".report.txt", "cannot write the report: " + why);
    return ExitDone;
}

// xi as a volume file.
int WriteXiField(Job& job, const RandomOptions& o, const PerturbationJob& p,
                 const PerturbationMade& made)
{
    const std::string target = job.Path(o.field);
    job.Stages().Stage("writing " + target);
    const CellGrid& grid = p.grid;
    CData3DEx& v = theVolume();
    v.NX = grid.nx, v.NY = grid.ny, v.NZ = grid.nz;
    v.Allocate(grid.nx, grid.ny, grid.nz);
    v.StepX = grid.stepX, v.StepY = grid.stepY, v.StepZ = grid.stepZ;
    v.StartZ = static_cast<float>(p.depthStart);
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    for (int z = 0; z < grid.nz; ++z)
        for (int y = 0; y < grid.ny; ++y)
            std::copy_n(made.xi.data() + z * plane + static_cast<std::size_t>(y) * grid.nx, grid.nx,
                        v.Values[z][y]);
    if (int rc = SaveVolumeAs(job, v, target); rc != ExitDone)
        return rc;
    if (o.output.empty() && o.xiNetcdf.empty())
        if (const std::string why = WriteReportBeside(target, made.report); !why.empty())
            return job.Fail(o.field + ".report.txt", "cannot write the report: " + why);
    return ExitDone;
}

// The grid and the background of a perturbed model.
int PrepareModel(Job& job, const RandomOptions& o, LoadedBackground& bg, ModelGrid& m)
{
    if (!o.background.empty()) {
        if (int rc = ReadBackgroundVolumes(job, o, bg); rc != ExitDone)
            return rc;
        if (int rc = GridOfBackground(job, o, *bg.volumes.front(), m); rc != ExitDone)
            return rc;
    } else {
        m.grid = {256, 256, 256, 1, 1, 1};
    }
    GridOfOptions(o, m);
    return MakeBackground(job, o, m.place, bg);
}

int RunPerturbed(Job& job, const RandomOptions& o)
{
    LoadedBackground bg;
    ModelGrid m;
    if (int rc = PrepareModel(job, o, bg, m); rc != ExitDone)
        return rc;
    PerturbationJob p;
    p.grid = m.grid, p.place = m.place, p.depthStart = m.depthStart;
    p.settings = o.Perturbation();
    p.settings.noise.seed = o.Seed();
    p.settings.noise.kind = o.noise == 2   ? NoiseKind::Counter
                            : o.noise == 1 ? NoiseKind::Congruential
                                           : AutomaticNoise(m.grid, p.settings.zones);
    p.background = bg.model.get();
    p.model = o.output.empty() ? std::string() : job.Path(o.output);
    p.refusalPercent = p.settings.zones.front().statistics.e * 100;
    if (int rc = CheckPerturbationNeeds(job, o, p); rc >= 0)
        return rc;
    PerturbationMade made;
    const Outcome outcome = RunPerturbation(p, made, job.Stages());
    if (int rc = job.Take(outcome, o.output.empty() ? o.field : o.output, "the model was not made");
        rc != ExitDone)
        return rc;
    if (!made.reportError.empty())
        return job.Fail(ModelReportPath(o.output), made.reportError);
    if (!o.xiNetcdf.empty())
        if (int rc = WriteXiNetcdf(job, o, m, p, made); rc != ExitDone)
            return rc;
    if (!o.field.empty())
        if (int rc = WriteXiField(job, o, p, made); rc != ExitDone)
            return rc;
    return job.Succeed();
}

// The FD 3D model of the large cube, written plane by plane from the unit field, and its
// report; the clip note said.
int WriteLargeCube(Job& job, const RandomOptions& o, const CellGrid& grid, const NoiseChoice& noise,
                   const LargeFloats& field, const SynthesisFacts& facts,
                   platform::AtomicFile& modelFile)
{
    const RandomModelSettings settings = o.Model();
    const int n = grid.nx;
    const std::string target = job.Path(o.output);
    auto* file = &modelFile;
    std::string error;
    const ModelCells cells(settings);
    const std::size_t plane = static_cast<std::size_t>(n) * n;
    long long nonPositive = 0;
    const long long total = static_cast<long long>(grid.Cells());
#pragma omp parallel for schedule(static) reduction(+ : nonPositive)
    for (long long k = 0; k < total; ++k)
        nonPositive += cells.NonPositive(field[static_cast<std::size_t>(k)]);
    if (nonPositive > 0 && settings.nonPositive == NonPositiveCells::Refuse)
        return job.Fail(o.output, NonPositiveRefusal(nonPositive, total, o.ePercent));

    job.Stages().Stage("writing " + target);
    bool ok = WriteFDModelHeader(*file, {n, n, n, grid.stepX, grid.stepY, grid.stepZ, {}}).empty();
    std::vector<float> buffer(plane);
    for (int block = 0; block < 5 && ok; ++block)
        for (int z = 0; z < n && ok; ++z) {
            const float* u = field.get() + static_cast<std::size_t>(z) * plane;
#pragma omp parallel for schedule(static)
            for (long long k = 0; k < static_cast<long long>(plane); ++k)
                buffer[static_cast<std::size_t>(k)] = cells.Block(block, u[k]);
            ok = file->Write(buffer.data(), plane * sizeof(float));
        }
    if (!ok || !file->Commit(&error))
        return job.Fail(o.output, error.empty() ? "a write failed (disk full?)" : error);
    const std::string report = platform::Format(
        "Random FD model\ngrid %d x %d x %d cells (periodic by design: opposite faces are "
        "neighbours across the wrap), steps %g, %g, %g\n"
        "type %s, ax %g, ay %g, az %g, e %g %%, h %g, angle %g\n"
        "background Vp %g m/s (capped at 1.3 Vp), Vs %g m/s, density %g kg/m3, Q 1000000\n"
        "noise generator: %s, seed %u\nFFT grid %d x %d x %d\n"
        "cells %lld, of them with a velocity or density of 0 or below: %lld%s\n",
        n, n, n, grid.stepX, grid.stepY, grid.stepZ, o.type.c_str(), o.ax, o.ay, o.az, o.ePercent,
        o.hurst, o.angle, o.vp, o.vs, o.density, NoiseKindName(noise.kind), noise.seed,
        facts.fft[0], facts.fft[1], facts.fft[2], total, nonPositive,
        nonPositive > 0 ? " (clipped to 1 % of the background)" : "");
    if (const std::string why = WriteReportFile(ModelReportPath(target), report); !why.empty())
        return job.Fail(ModelReportPath(o.output), "cannot write the report: " + why);
    if (nonPositive > 0)
        job.Note(NonPositiveClipNote(nonPositive, total));
    return job.Succeed();
}

// A Von Karman (or exponential, Gaussian) FD model on a cube of 1024 cells, periodic like the
// dialog's cubes: synthesised in one block of the grid's size (1.5 floats per cell at the peak)
// and written plane by plane, so it fits in a third of the memory the two-tensor synthesis and
// export would take.
int RunLargeCube(Job& job, const RandomOptions& o)
{
    const int n = o.size;
    CellGrid grid{n, n, n, 1, 1, 1};
    if (o.steps.size() == 3)
        grid.stepX = o.steps[0], grid.stepY = o.steps[1], grid.stepZ = o.steps[2];
    const RandomModelSettings settings = o.Model();
    Heterogeneity h;
    h.type = settings.correlationType;
    h.ax = o.ax, h.ay = o.ay, h.az = o.az, h.e = settings.e, h.h = o.hurst, h.angle = o.angle;
    const NoiseChoice noise{o.noise == 1 ? NoiseKind::Congruential : NoiseKind::Counter, o.Seed(),
                            0};
    const std::uint64_t count = grid.Cells();
    if (int rc = CheckNeeds(job, o, {CubePlan(n, grid)},
                            count * 6 + static_cast<std::uint64_t>(n) * n * 4,
                            {{o.output, 28 + 20 * count}});
        rc >= 0)
        return rc;
    std::string error;
    auto file = platform::AtomicFile::Create(job.Path(o.output), &error);
    if (!file)
        return job.Fail(o.output, error);
    file->WriteBehind(); // 21.5 GB

    platform::Progress& progress = job.Stages();
    progress.Plan(1 + 3 * TransformStages);
    progress.Stage(platform::Format("synthesis on %d^3 cells", n));
    LargeFloats field;
    SynthesisFacts facts;
    if (std::string why = SynthesisePeriodicField(grid, h, noise, progress, field, &facts);
        !why.empty())
        return job.Take(progress.CancelRequested() ? Outcome::Stopped() : Outcome::Fail(why),
                        o.output, why);
    return WriteLargeCube(job, o, grid, noise, field, facts, *file);
}

// A cube of the model dialog's sizes: the auto-correlation or the unit field as a volume file,
// or the FD 3D model.
int RunCube(Job& job, const RandomOptions& o)
{
    const CellGrid grid{o.size,
                        o.size,
                        o.size,
                        o.steps.size() == 3 ? o.steps[0] : 1.0f,
                        o.steps.size() == 3 ? o.steps[1] : 1.0f,
                        o.steps.size() == 3 ? o.steps[2] : 1.0f};
    const std::uint64_t cells = grid.Cells(),
                        tensor = VolumeAllocationBytes(o.size, o.size, o.size);
    // the volume and the synthesis scratch tensor; the model file, or a volume file
    const std::uint64_t bytes =
        !o.field.empty() || o.autocorrelation ? 4 * cells + 4096 : 28 + 20 * cells;
    if (int rc = CheckNeeds(job, o, {CubePlan(o.size, grid)}, 2 * tensor,
                            {{o.field.empty() ? o.output : o.field, bytes}});
        rc >= 0)
        return rc;
    CData3DEx& v = theVolume();
    if (o.steps.size() == 3)
        v.StepX = o.steps[0], v.StepY = o.steps[1], v.StepZ = o.steps[2];
    const std::string target = job.Path(o.field.empty() ? o.output : o.field);
    const RandomModelKind kind = o.autocorrelation  ? RandomModelKind::AutoCorrelation
                                 : !o.field.empty() ? RandomModelKind::Random
                                                    : RandomModelKind::FD3D;
    const Outcome outcome = RunRandomModel(kind, v, {o.Model(), target}, job.Stages());
    if (int rc = job.Take(outcome, target, "the model was not made"); rc != ExitDone)
        return rc;
    if (kind == RandomModelKind::FD3D)
        return job.Succeed(); // the run wrote the model file itself
    job.Stages().Stage("writing " + target);
    if (int rc = SaveVolumeAs(job, v, target); rc != ExitDone)
        return rc;
    return job.Succeed();
}

int RunRandom(const CommonOptions& common, const RandomOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    if (int rc = CheckDistinctFiles(job, {{"-o", o.output, true},
                                          {"--field", o.field, true},
                                          {"--xi-netcdf", o.xiNetcdf, true},
                                          {"--background", o.background, false},
                                          {"--background-table", o.table, false}});
        rc != ExitDone)
        return rc;
    if (std::string why = o.Refusal(); !why.empty())
        return job.Usage(why);
    if (o.LargeCube())
        return RunLargeCube(job, o);
    if (o.Perturbed())
        return RunPerturbed(job, o);
    return RunCube(job, o);
}

// The checks CLI11 makes of the values as they are parsed, and what a flag's presence says.
void CheckFlags(std::map<std::string, CLI::Option*>& f, RandomOptions& o)
{
    f["--type"]->check(CLI::IsMember(CorrelationTypeWords()))->capture_default_str();
    f["--size"]->check(CLI::IsMember({128, 256, 512, 1024}))->capture_default_str();
    f["--steps"]->delimiter(',')->check(FinitePositiveNumber());
    for (const char* name : {"--ax", "--ay", "--az", "--e", "--hurst", "--angle", "--vp", "--vs",
                             "--density", "--nonpositive", "--taper", "--noise",
                             "--background-from", "--background-holds", "--table-depth-unit"})
        f[name]->capture_default_str();
    // a whole number, as the generator takes it (the field is a double so that 2^32 - 1 fits)
    f["--seed"]
        ->type_name("UINT")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{4294967295u}))
        ->each([&o](const std::string&) { o.seedGiven = true; });
    f["--grid"]->delimiter(',')->check(CLI::Range(2, 1 << 20))->excludes(f["--size"]);
    f["--margin"]->delimiter(',')->expected(1, 3);
    f["--background"]->excludes(f["--size"]);
    f["--origin"]->delimiter(',');
    for (const char* name : {"--vp-factor", "--vs-factor", "--density-factor"})
        f[name]->capture_default_str()->each([&o](const std::string&) { o.factorsGiven = true; });
}

} // namespace

void AddRandom(Registry r)
{
    auto o = std::make_shared<RandomOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "random", "Random heterogeneous model (Von Karman or exponential auto-correlation) as "
                  "an FD 3D model file, a unit random field or the auto-correlation model");
    std::map<std::string, CLI::Option*> flags = BindOptions(*sub, *o);
    CheckFlags(flags, *o);
    sub->callback([o, r]() { r.status = RunRandom(r.common, *o); });
}

} // namespace cli
