// kalder-cli random: the random heterogeneous model commands of the Model menu, with every
// field of their dialog as an option.

#include "FileChecks.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/RandomMediumNetcdf.h"
#include "platform/BinaryFile.h"
#include "platform/OutputTarget.h"
#include "platform/Surface.h"
#include "platform/TextFile.h"
#include "random_media/Background.h"
#include "random_media/Correlation.h"
#include "random_media/ModelCells.h"
#include "random_media/ModelReportFile.h"
#include "random_media/PerturbedModel.h"
#include "random_media/RandomModelCommands.h"
#include "random_media/RandomModelDialog.h"
#include "random_media/RandomModelLimits.h"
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

struct RandomOptions {
    std::string output;
    std::string field;
    bool autocorrelation = false;
    std::string type = "vonkarman";
    int size = 256;
    std::vector<float> steps;
    float ax = 5, ay = 5, az = 5;
    float ePercent = 10;
    float hurst = 0.5f;
    float angle = 0;
    float vp = 1730, vs = 440, density = 1900;
    std::uint32_t seed = 10;
    bool seedGiven = false;
    bool clock = false;
    std::string nonPositive = "refuse";
    // any grid, a background, zones
    std::vector<int> grid;
    std::vector<std::string> zones;
    double taper = 0;
    std::string noise = "auto";
    std::string background, backgroundFrom = "auto", backgroundHolds = "vs", backgroundVariable;
    std::string table;
    std::string regional; // folder of "aichi_model_new.dat"
    std::string tableDepthUnit = "m";
    std::vector<double> origin;
    float vpFactor = 1, vsFactor = 1, densityFactor = 0.8f;
    bool factorsGiven = false;
    std::string xiNetcdf;
    std::vector<double> margin; // synthesis margin (m): one for every axis, or X,Y,Z
    bool dryRun = false;
    VelocityBounds bounds; // --vp-min ... --vs-max, m/s

    // True when the run leaves the periodic synthesis of the cube sizes of the model dialog
    // (--size): --grid always means the padded synthesis, whatever its extents.
    bool Perturbed() const
    {
        return !grid.empty() || !zones.empty() || !background.empty() || !table.empty() ||
               !regional.empty() || noise == "counter" || factorsGiven || !xiNetcdf.empty() ||
               !margin.empty() || bounds.Any();
    }
};

const std::map<std::string, int> TypeNames = {
    {"homogeneous", CorrelationHomogeneous},
    {"read", CorrelationReadModel},
    {"noise", CorrelationRandomNoise},
    {"vonkarman", CorrelationVonKarman},
    {"exponential", CorrelationExponential},
    {"gaussian", CorrelationGaussian},
    {"0", 0},
    {"1", 1},
    {"2", 2},
    {"3", 3},
    {"4", 4},
    {"5", 5},
};

std::string Number(float v)
{
    return platform::Format("%.9g", v);
}

// The dialog "Random heterogeneous model(3D) " answered from the options.
void AnswerDialog(CliUi& ui, const RandomOptions& o)
{
    const std::string c = RandomModelDialogCaption;
    ui.AnswerField(c, "Auto correlation function", std::to_string(TypeNames.at(o.type)));
    ui.AnswerField(c, "ax : correlation distance (m)", Number(o.ax));
    ui.AnswerField(c, "ay : correlation distance (m)", Number(o.ay));
    ui.AnswerField(c, "az : correlation distance (m)", Number(o.az));
    ui.AnswerField(c, "e : standard deviation (%)", Number(o.ePercent));
    ui.AnswerField(c, "h : Hurst constant", Number(o.hurst));
    ui.AnswerField(c, "Angle between X and Z (degree)  ", Number(o.angle));
    ui.AnswerField(c, "Random seed noise", o.clock ? "1" : "0");
    ui.AnswerField(c, "Model size", o.size == 128 ? "0" : o.size == 256 ? "1" : "2");
    ui.AnswerField(c, "VP(m/sec)", Number(o.vp));
    ui.AnswerField(c, "VS(m/sec)", Number(o.vs));
    ui.AnswerField(c, "Density(kg/m3)", Number(o.density));
}

// The options' values as the model settings hold them, e as a fraction.
RandomModelSettings Settings(const RandomOptions& o)
{
    RandomModelSettings s;
    s.ax = o.ax, s.ay = o.ay, s.az = o.az;
    s.e = o.ePercent / 100.0f; // as the dialog converts it
    s.h = o.hurst;
    s.angle = o.angle;
    s.vp = o.vp, s.vs = o.vs, s.density = o.density;
    return s;
}

const RandomModelNames OptionNames = {"--ax",    "--ay", "--az", "--e",      "--hurst",
                                      "--angle", "--vp", "--vs", "--density"};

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

// What a run takes before it computes anything: the memory at its peak and the files it writes
// (path as given, bytes). A dry run prints the plan, the memory and the disk space and ends with
// ExitDone when the model fits in both, else ExitFailed; a run that does not fit in memory ends
// here with ExitFailed. Returns -1 when the run goes on.
int CheckNeeds(Job& job, const RandomOptions& o, const std::vector<std::string>& plan,
               std::uint64_t memory,
               const std::vector<std::pair<std::string, std::uint64_t>>& files)
{
    const std::uint64_t limit = VolumeMemoryLimit();
    const bool inMemory = memory <= limit;
    // the files' bytes by the folder they go to, against the space free there
    std::map<std::string, std::uint64_t> byFolder;
    std::map<std::string, std::string> named;
    for (const auto& [path, bytes] : files) {
        const std::string folder = platform::FolderOf(job.Path(path));
        byFolder[folder] += bytes;
        named[folder] += (named[folder].empty() ? "\"" : ", \"") + path + "\"";
    }
    bool onDisk = true;
    std::vector<std::string> disk;
    for (const auto& [folder, bytes] : byFolder) {
        const auto free = FreeBytesBeside(folder + "/x");
        onDisk = onDisk && (!free || *free >= bytes);
        disk.push_back(platform::Format("disk: %s for %s; free there: %s", Gigabytes(bytes).c_str(),
                                        named[folder].c_str(),
                                        free ? Gigabytes(*free).c_str() : "unknown"));
    }
    const std::string memoryLine =
        platform::Format("memory: about %s at the peak; the machine has %s",
                         Gigabytes(memory).c_str(), Gigabytes(limit).c_str());
    const std::string target = o.output.empty() ? o.field.empty() ? o.xiNetcdf : o.field : o.output;
    if (o.dryRun) {
        std::string text;
        for (const std::string& line : plan)
            text += line + "\n";
        text += memoryLine + "\n";
        for (const std::string& line : disk)
            text += line + "\n";
        text += std::string("dry run: the model ") +
                (inMemory && onDisk    ? "fits in memory and on the disk"
                 : !inMemory && onDisk ? "does not fit in memory"
                 : inMemory            ? "fits in memory but not on the disk"
                                       : "fits neither in memory nor on the disk") +
                "; nothing was computed or written\n";
        // the plan is what a dry run was asked for: it goes to standard output, as info's report
        std::FILE* out = DataOutput();
        std::fputs(text.c_str(), out);
        std::fflush(out);
        if (inMemory && onDisk)
            return ExitDone;
        return job.Fail(target, !inMemory ? "the model does not fit in memory (" + memoryLine + ")"
                                          : "the model does not fit on the disk");
    }
    if (!inMemory)
        return job.Fail(target,
                        platform::Format("the model needs about %s of memory, more than "
                                         "the %s of this machine",
                                         Gigabytes(memory).c_str(), Gigabytes(limit).c_str()));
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

// Why the velocity bounds cannot be used, or an empty string.
std::string BoundsRefusal(const VelocityBounds& b)
{
    const float mins[2] = {b.vpMin, b.vsMin}, maxs[2] = {b.vpMax, b.vsMax};
    const char* names[2] = {"--vp-min/--vp-max", "--vs-min/--vs-max"};
    for (int i = 0; i < 2; ++i) {
        if (!std::isfinite(mins[i]) || mins[i] < 0 || std::isnan(maxs[i]) || maxs[i] <= 0)
            return std::string(names[i]) + ": velocities above 0 (m/s)";
        if (!(mins[i] < maxs[i]))
            return std::string(names[i]) + ": the minimum must lie below the maximum";
    }
    return {};
}

int RunPerturbed(Job& job, const RandomOptions& o)
{
    if (o.output.empty() && o.field.empty() && o.xiNetcdf.empty())
        return job.Usage("random: give -o OUT (the FD 3D model), --field OUT.vol (the "
                         "perturbation xi) or --xi-netcdf OUT.nc");
    if (o.autocorrelation)
        return job.Usage("--autocorrelation samples the model of a cube (--size) only");
    if (!o.background.empty() + !o.table.empty() + !o.regional.empty() > 1)
        return job.Usage("--background, --background-table and --background-regional: give one "
                         "of them");
    if (o.clock && o.seedGiven)
        return job.Usage("--seed and --clock: give one of them");

    PerturbationSettings settings;
    settings.taper = o.taper;
    settings.vpFactor = o.vpFactor, settings.vsFactor = o.vsFactor;
    settings.densityFactor = o.densityFactor;
    settings.nonPositive =
        o.nonPositive == "clip" ? NonPositiveCells::Clip : NonPositiveCells::Refuse;
    for (const std::string& text : o.zones) {
        DepthZone zone;
        if (std::string why = ParseDepthZone(text, zone); !why.empty())
            return job.Usage("--zone: " + why);
        settings.zones.push_back(zone);
    }
    if (settings.zones.empty()) {
        if (std::string refusal = RandomModelRefusal(Settings(o), OptionNames); !refusal.empty())
            return job.Usage(refusal);
        DepthZone all;
        all.statistics.type = TypeNames.at(o.type);
        all.statistics.ax = o.ax, all.statistics.ay = o.ay, all.statistics.az = o.az;
        all.statistics.e = o.ePercent / 100.0f;
        all.statistics.h = o.hurst, all.statistics.angle = o.angle;
        settings.zones.push_back(all);
    }
    if (!o.margin.empty()) {
        if (o.margin.size() != 1 && o.margin.size() != 3)
            return job.Usage("--margin takes one distance for every axis or three, X,Y,Z (m)");
        for (double m : o.margin)
            if (!(m >= 0) || !std::isfinite(m))
                return job.Usage("--margin must be 0 or above (m)");
        for (DepthZone& z : settings.zones)
            for (std::size_t a = 0; a < 3; ++a)
                z.statistics.margin[a] = o.margin[o.margin.size() == 3 ? a : 0];
    }
    if (std::string why = ZoneRefusal(settings.zones, settings.taper); !why.empty())
        return job.Usage(why);
    for (float f : {o.vpFactor, o.vsFactor, o.densityFactor})
        if (!std::isfinite(f) || f < 0)
            return job.Usage("--vp-factor, --vs-factor and --density-factor must be 0 or above");
    if (std::string why = BoundsRefusal(o.bounds); !why.empty())
        return job.Usage(why);
    settings.bounds = o.bounds;

    // the background first: a volume fixes the grid unless the options give one
    LoadedBackground bg;
    CellGrid grid;
    ModelPlacement place;
    double metres = 1; // metres per unit of the background volume's axes
    if (!o.background.empty()) {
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
        const CData3D& ref = *bg.volumes.front();
        metres = MetricAxesMetres(ref);
        if (metres == 0)
            return job.Fail(o.background,
                            "the background's axes are not in metres or km (" + ref.UnitX + ", " +
                                ref.UnitY + ", " + ref.UnitZ +
                                "): the model needs a metric grid; resample it first");
        grid = {ref.NX,
                ref.NY,
                ref.NZ,
                static_cast<float>(ref.StepX * metres),
                static_cast<float>(ref.StepY * metres),
                static_cast<float>(ref.StepZ * metres)};
        place.startX = ref.StartX, place.startY = ref.StartY, place.startZ = ref.StartZ;
    } else {
        grid = {256, 256, 256, 1, 1, 1};
    }
    if (o.grid.size() == 3)
        grid.nx = o.grid[0], grid.ny = o.grid[1], grid.nz = o.grid[2];
    else if (o.background.empty())
        grid.nx = grid.ny = grid.nz = o.size;
    if (o.steps.size() == 3)
        grid.stepX = o.steps[0], grid.stepY = o.steps[1], grid.stepZ = o.steps[2];
    if (o.origin.size() == 3)
        place.startX = o.origin[0] / metres, place.startY = o.origin[1] / metres,
        place.startZ = o.origin[2] / metres;
    place.nx = grid.nx, place.ny = grid.ny, place.nz = grid.nz;
    place.stepX = grid.stepX / metres, place.stepY = grid.stepY / metres;
    place.stepZ = grid.stepZ / metres;
    const double depthStart = place.startZ * metres;

    if (!o.background.empty()) {
        VolumeComponents c;
        if (bg.volumes.size() == 5)
            c = {bg.volumes[0].get(), bg.volumes[1].get(), bg.volumes[2].get(), bg.volumes[3].get(),
                 bg.volumes[4].get()};
        else if (o.backgroundHolds == "vp")
            c.vp = bg.volumes[0].get();
        else
            c.vs = bg.volumes[0].get();
        std::string error;
        bg.model =
            VolumeBackground(c, o.backgroundHolds == "vp" ? VolumeQuantity::Vp : VolumeQuantity::Vs,
                             o.background, place, &error);
        if (!bg.model)
            return job.Fail(o.background, error);
    } else if (!o.regional.empty()) {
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
        const std::string path = job.Path(o.table);
        if (std::string why = ReadDepthTable(path, o.tableDepthUnit == "km" ? 1000 : 1, table);
            !why.empty())
            return job.Fail(o.table, why);
        bg.model = LayeredBackground(std::move(table), o.table);
    } else {
        bg.model = ConstantBackground(o.vp, o.vs, o.density);
    }

    settings.noise.seed = o.clock ? UniformNoiseSeed(1) : o.seed;
    settings.noise.kind = o.noise == "counter"        ? NoiseKind::Counter
                          : o.noise == "congruential" ? NoiseKind::Congruential
                                                      : AutomaticNoise(grid, settings.zones);

    // what the FFT grids will take, before anything is allocated
    std::vector<std::string> plan = {platform::Format(
        "kalder-cli random: %d x %d x %d cells, steps %g, %g, %g; each zone synthesised on a "
        "padded power-of-two grid",
        grid.nx, grid.ny, grid.nz, grid.stepX, grid.stepY, grid.stepZ)};
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < settings.zones.size(); ++i) {
        const ZonePlanes planes = PlanesOfZone(grid, depthStart, settings, i);
        if (!settings.zones[i].statistics.Present() || planes.Empty())
            continue;
        CellGrid sub = grid;
        sub.nz = planes.last - planes.first + 1;
        const SynthesisPadding padding = SynthesisPaddingFor(sub, settings.zones[i].statistics);
        largest = std::max<std::uint64_t>(largest, padding.Bytes() + sub.Cells() * sizeof(float));
        plan.push_back(platform::Format("zone %zu: planes %d to %d synthesised, FFT grid %d x %d x "
                                        "%d; ",
                                        i + 1, planes.first, planes.last, padding.fft[0],
                                        padding.fft[1], padding.fft[2]) +
                       DescribePadding(padding, sub));
    }
    const std::uint64_t need = largest + grid.Cells() * sizeof(float);
    std::vector<std::pair<std::string, std::uint64_t>> files;
    if (!o.output.empty())
        files.emplace_back(o.output, 28 + 20 * grid.Cells());
    if (!o.xiNetcdf.empty())
        files.emplace_back(o.xiNetcdf, 4 * grid.Cells());
    if (!o.field.empty())
        files.emplace_back(o.field, 4 * grid.Cells());
    if (int rc = CheckNeeds(job, o, plan, need, files); rc >= 0)
        return rc;
    if (!o.margin.empty() && !job.Quiet())
        for (std::size_t k = 1; k < plan.size(); ++k)
            // the wrap the asked margin leaves; standard error, as the model may go to the output
            std::fprintf(stderr, "kalder-cli: %s\n", plan[k].c_str());

    platform::ProgressSurface surface;
    std::vector<float> xi;
    std::vector<ZoneFacts> facts;
    job.Stages().Plan(static_cast<int>(settings.zones.size()) * 7 + 4);
    if (std::string why = BuildPerturbation(grid, depthStart, settings, xi, surface, &facts);
        !why.empty())
        return job.Fail(o.output.empty() ? o.field : o.output,
                        why == "cancelled" ? "stopped" : why);
    PerturbedCounts counts = CountPerturbed(grid, settings, xi);
    CountBoundedVelocities(grid, place, *bg.model, settings, xi.data(), 0, grid.nz, counts);
    const std::string report =
        PerturbationReport(grid, depthStart, *bg.model, settings, facts, xi, counts);
    if (counts.nonPositive > 0 && settings.nonPositive == NonPositiveCells::Refuse &&
        !o.output.empty())
        return job.Fail(o.output, NonPositiveRefusal(counts.nonPositive, counts.cells,
                                                     settings.zones.front().statistics.e * 100));

    std::string reportError;
    auto writeReport = [&](const std::string& target) {
        reportError = WriteReportFile(ModelReportPath(target), report);
        return reportError.empty();
    };
    if (!o.output.empty()) {
        const std::string target = job.Path(o.output);
        job.Stages().Stage("writing " + target);
        std::string error;
        auto file = platform::AtomicFile::Create(target, &error);
        if (!file)
            return job.Fail(o.output, error);
        file->WriteBehind();
        if (!WritePerturbedModel(*file, grid, place, *bg.model, settings, xi) ||
            !file->Commit(&error))
            return job.Fail(o.output, error.empty() ? "a write failed (disk full?)" : error);
        if (!writeReport(target))
            return job.Fail(ModelReportPath(o.output), "cannot write the report: " + reportError);
        if (counts.nonPositive > 0)
            job.Ui().MessageBox(NonPositiveClipNote(counts.nonPositive, counts.cells),
                                platform::Buttons::Ok);
    }
    if (!o.xiNetcdf.empty()) {
        const std::string target = job.Path(o.xiNetcdf);
        job.Stages().Stage("writing " + target);
        RandomMediumGrid g{grid.nx,
                           grid.ny,
                           grid.nz,
                           place.startX * metres,
                           place.startY * metres,
                           depthStart,
                           grid.stepX,
                           grid.stepY,
                           grid.stepZ};
        std::vector<RandomMediumAttribute> attributes;
        for (const ModelAttribute& a : PerturbationAttributes(grid, *bg.model, settings))
            attributes.push_back({a.name, a.text, 0, a.numbers.empty(), a.numbers});
        std::string error;
        if (!WriteRandomMediumNetcdf(target, g, xi.data(), attributes, &error))
            return job.Fail(o.xiNetcdf, error);
        if (o.output.empty() && !writeReport(target))
            return job.Fail(ModelReportPath(o.xiNetcdf), "cannot write the report: " + reportError);
    }
    if (!o.field.empty()) {
        const std::string target = job.Path(o.field);
        job.Stages().Stage("writing " + target);
        CData3DEx& v = theVolume();
        v.NX = grid.nx, v.NY = grid.ny, v.NZ = grid.nz;
        v.Allocate(grid.nx, grid.ny, grid.nz);
        v.StepX = grid.stepX, v.StepY = grid.stepY, v.StepZ = grid.stepZ;
        v.StartZ = static_cast<float>(depthStart);
        const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
        for (int z = 0; z < grid.nz; ++z)
            for (int y = 0; y < grid.ny; ++y)
                std::copy_n(xi.data() + z * plane + static_cast<std::size_t>(y) * grid.nx, grid.nx,
                            v.Values[z][y]);
        if (int rc = SaveVolumeAs(job, v, target); rc != ExitDone)
            return rc;
        if (o.output.empty() && o.xiNetcdf.empty() && !writeReport(target))
            return job.Fail(ModelReportPath(o.field), "cannot write the report: " + reportError);
    }
    return job.Succeed();
}

// A Von Karman (or exponential, Gaussian) FD model on a cube of 1024 cells, periodic like the
// dialog's cubes: synthesised in one block of the grid's size (1.5 floats per cell at the peak)
// and written plane by plane, so it fits in a third of the memory the two-tensor synthesis and
// export would take.
int RunLargeCube(Job& job, const RandomOptions& o)
{
    if (o.output.empty() || !o.field.empty() || o.autocorrelation)
        return job.Usage("--size 1024 writes the FD 3D model (-o) only");
    if (o.clock && o.seedGiven)
        return job.Usage("--seed and --clock: give one of them");
    RandomModelSettings settings = Settings(o);
    if (std::string refusal = RandomModelRefusal(settings, OptionNames); !refusal.empty())
        return job.Usage(refusal);
    settings.nonPositive =
        o.nonPositive == "clip" ? NonPositiveCells::Clip : NonPositiveCells::Refuse;
    const int n = o.size;
    CellGrid grid{n, n, n, 1, 1, 1};
    if (o.steps.size() == 3)
        grid.stepX = o.steps[0], grid.stepY = o.steps[1], grid.stepZ = o.steps[2];
    Heterogeneity h;
    h.type = TypeNames.at(o.type);
    h.ax = o.ax, h.ay = o.ay, h.az = o.az, h.e = settings.e, h.h = o.hurst, h.angle = o.angle;
    const NoiseChoice noise{o.noise == "congruential" ? NoiseKind::Congruential
                                                      : NoiseKind::Counter,
                            o.clock ? UniformNoiseSeed(1) : o.seed, 0};
    const std::uint64_t count = grid.Cells();
    if (int rc = CheckNeeds(job, o, {CubePlan(n, grid)}, count * 6 + std::uint64_t{n} * n * 4,
                            {{o.output, 28 + 20 * count}});
        rc >= 0)
        return rc;
    const std::string target = job.Path(o.output);
    std::string error;
    auto file = platform::AtomicFile::Create(target, &error);
    if (!file)
        return job.Fail(o.output, error);
    file->WriteBehind(); // 21.5 GB

    job.Stages().Plan(6);
    job.Stages().Stage(platform::Format("synthesis on %d^3 cells", n));
    platform::ProgressSurface surface;
    LargeFloats field;
    SynthesisFacts facts;
    if (std::string why = SynthesisePeriodicField(grid, h, noise, surface, field, &facts);
        !why.empty())
        return job.Fail(o.output, why == "cancelled" ? "stopped" : why);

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
        job.Ui().MessageBox(NonPositiveClipNote(nonPositive, total), platform::Buttons::Ok);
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
    if (!o.origin.empty() && o.background.empty() && o.table.empty() && o.regional.empty() &&
        o.zones.empty())
        return job.Usage("--origin places the model in a background's coordinates: give "
                         "--background, --background-table or --background-regional (or --zone)");
    if (o.size == 1024 && o.grid.empty() && !o.Perturbed())
        return RunLargeCube(job, o);
    if (o.Perturbed())
        return RunPerturbed(job, o);
    if (o.output.empty() == o.field.empty())
        return job.Usage("random: give either -o OUT (the FD 3D model, or with --autocorrelation "
                         "the auto-correlation as a volume file) or --field OUT.vol");
    if (o.autocorrelation && !o.field.empty())
        return job.Usage("--autocorrelation writes its volume with -o, not --field");
    if (o.clock && o.seedGiven)
        return job.Usage("--seed and --clock: give one of them");
    if (std::string refusal = RandomModelRefusal(Settings(o), OptionNames); !refusal.empty())
        return job.Usage(refusal);
    if (o.nonPositive != "refuse" && (o.autocorrelation || !o.field.empty()))
        return job.Usage("--nonpositive applies to the FD 3D model (-o) only");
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
    }
    CData3DEx& v = theVolume();
    if (o.steps.size() == 3)
        v.StepX = o.steps[0], v.StepY = o.steps[1], v.StepZ = o.steps[2];
    AnswerDialog(job.Ui(), o);
    platform::ProgressSurface surface;
    CommandResult r;
    std::string target = job.Path(o.field.empty() ? o.output : o.field);
    if (o.autocorrelation) {
        r = VonKarmanAutoCorrelationCommand(v);
    } else if (!o.field.empty()) {
        job.Stages().Plan(13);
        r = VonKarmanRandomCommand(v, surface, o.seed);
    } else {
        job.Stages().Plan(12);
        job.Ui().AnswerSave(target);
        r = VonKarmanRandomFD3DCommand(v, surface, o.seed,
                                       o.nonPositive == "clip" ? NonPositiveCells::Clip
                                                               : NonPositiveCells::Refuse);
    }
    if (!r.Done)
        return job.FailFromCommand(target, "the model was not made");
    if (!o.output.empty() && !o.autocorrelation)
        return job.Succeed(); // the command wrote the model file itself
    job.Stages().Stage("writing " + target);
    if (int rc = SaveVolumeAs(job, v, target); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace

void AddRandom(Registry r)
{
    auto o = std::make_shared<RandomOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "random", "Random heterogeneous model (Von Karman or exponential auto-correlation) as "
                  "an FD 3D model file, a unit random field or the auto-correlation model");
    sub->add_option("-o,--output", o->output,
                    "FD 3D model file to write (five components); with --autocorrelation the "
                    "volume file of the auto-correlation model");
    sub->add_option("--field", o->field,
                    "Write the unit random field as a volume file instead of the FD model");
    sub->add_flag("--autocorrelation", o->autocorrelation,
                  "Sample the auto-correlation model itself (written with -o as a volume file)");
    sub->add_option("--type", o->type,
                    "Auto-correlation, by name or number: 0 homogeneous, 1 read, 2 noise (these "
                    "three have no correlation function: a homogeneous field), 3 vonkarman, "
                    "4 exponential, 5 gaussian")
        ->check(CLI::IsMember(TypeNames))
        ->capture_default_str();
    sub->add_option("--size", o->size,
                    "Cells per axis of the cube: 128, 256 or 512 (the dialog's), or 1024 (the "
                    "FD 3D model only, periodic, counter noise unless --noise congruential)")
        ->check(CLI::IsMember({128, 256, 512, 1024}))
        ->capture_default_str();
    sub->add_option("--steps", o->steps, "Cell sizes StepX,StepY,StepZ (m, default 1,1,1)")
        ->delimiter(',')
        ->expected(3)
        ->check(FinitePositiveNumber());
    sub->add_option("--ax", o->ax, "Correlation distance along X (m), greater than 0")
        ->capture_default_str();
    sub->add_option("--ay", o->ay, "Correlation distance along Y (m), greater than 0")
        ->capture_default_str();
    sub->add_option("--az", o->az, "Correlation distance along Z (m), greater than 0")
        ->capture_default_str();
    sub->add_option("--e", o->ePercent, "Standard deviation (%), 0 < e < 100")
        ->capture_default_str();
    sub->add_option("--hurst", o->hurst, "Hurst number h (0 < h <= 1)")->capture_default_str();
    sub->add_option("--angle", o->angle, "Angle between X and Z (degrees)")->capture_default_str();
    sub->add_option("--vp", o->vp, "Background P-wave velocity (m/s), above --vs")
        ->capture_default_str();
    sub->add_option("--vs", o->vs, "Background S-wave velocity (m/s), greater than 0")
        ->capture_default_str();
    sub->add_option("--density", o->density, "Background density (kg/m3), greater than 0")
        ->capture_default_str();
    sub->add_option("--seed", o->seed, "Seed of the noise generator (0 to 4294967295)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 4294967295.0))
        ->each([o](const std::string&) { o->seedGiven = true; });
    sub->add_flag("--clock", o->clock, "Seed the noise from the clock (whole seconds)");
    sub->add_option("--nonpositive", o->nonPositive,
                    "Cells whose velocity or density the perturbation drives to 0 or below: "
                    "refuse (write nothing) or clip (to 1 % of the background value, counted)")
        ->check(CLI::IsMember({"refuse", "clip"}))
        ->capture_default_str();
    sub->add_option("--grid", o->grid,
                    "Cells NX,NY,NZ of any size from 2 (default: the background's, or --size "
                    "cubed), synthesised on a padded power-of-two grid and cropped, whatever the "
                    "sizes (--size alone gives the dialog's periodic cubes)")
        ->delimiter(',')
        ->expected(3)
        ->check(CLI::Range(2, 1 << 20))
        ->excludes(sub->get_option("--size")); // the grid replaces the cube
    sub->add_option("--zone", o->zones,
                    "A depth zone TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]] (depths and distances in "
                    "m, TYPE vonkarman, exponential, gaussian or none, E in %); repeat from the "
                    "top down. Without it one zone of all depths from --type, --ax ... --angle");
    sub->add_option("--margin", o->margin,
                    "Synthesis margin (m) beyond the model, one for every axis or X,Y,Z (default: "
                    "from the correlation function, so that opposite faces correlate below 0.01 "
                    "across the wrap); the wrap it leaves is printed")
        ->delimiter(',')
        ->expected(1, 3);
    sub->add_flag("--dry-run", o->dryRun,
                  "Print the plan (FFT grids, margins, wrap), the memory and the disk space the "
                  "run needs; compute and write nothing; exit status 1 when it does not fit");
    sub->add_option("--taper", o->taper, "Width of the blend between neighbouring zones (m)")
        ->capture_default_str();
    sub->add_option("--noise", o->noise,
                    "Noise generator: congruential (the model dialog's, repeats after 2^32 "
                    "cells), counter (Philox, keyed by seed and cell), or auto (congruential for "
                    "the 128, 256 and 512 cubes, counter on any other grid)")
        ->check(CLI::IsMember({"auto", "congruential", "counter"}))
        ->capture_default_str();
    sub->add_option("--background", o->background,
                    "Background model: any volume kalder-cli reads (axes in m or km; an FD 3D "
                    "model gives all five components); the model's grid is the volume's unless "
                    "--grid/--steps/--origin say otherwise")
        ->excludes(sub->get_option("--size"));
    sub->add_option("--background-from", o->backgroundFrom,
                    "How to read --background (as --from: auto, volume, raw, fd, npy, vti, nc, "
                    "segy)")
        ->capture_default_str();
    sub->add_option("--background-variable", o->backgroundVariable,
                    "NetCDF or VTK variable of --background");
    sub->add_option("--background-holds", o->backgroundHolds,
                    "What a one-quantity background holds: vs or vp (the other velocity and the "
                    "density follow Brocher 2005, Q is 1000000)")
        ->check(CLI::IsMember({"vs", "vp"}))
        ->capture_default_str();
    sub->add_option("--background-table", o->table,
                    "Background 1D model: text rows of depth, Vp, Vs, density, Qp, Qs (linear "
                    "between rows, a repeated depth is a discontinuity; km/s and g/cm3 "
                    "recognised)");
    sub->add_option("--background-regional", o->regional,
                    "Background: the regional layered model \"aichi_model_new.dat\" in this "
                    "folder (model coordinates in m; place the grid with --origin)");
    sub->add_option("--table-depth-unit", o->tableDepthUnit, "Depth unit of the table: m or km")
        ->check(CLI::IsMember({"m", "km"}))
        ->capture_default_str();
    sub->add_option("--origin", o->origin,
                    "X,Y,Z (m) of the model's first cell in the background's coordinates "
                    "(default: the background's first cell, else 0,0,0; Z is depth)")
        ->delimiter(',')
        ->expected(3);
    auto factor = [o](const std::string&) { o->factorsGiven = true; };
    sub->add_option("--vp-factor", o->vpFactor, "Vp = Vp0 (1 + f xi)")
        ->capture_default_str()
        ->each(factor);
    sub->add_option("--vs-factor", o->vsFactor, "Vs = Vs0 (1 + f xi)")
        ->capture_default_str()
        ->each(factor);
    sub->add_option("--density-factor", o->densityFactor, "density = rho0 (1 + k xi)")
        ->capture_default_str()
        ->each(factor);
    sub->add_option("--vp-min", o->bounds.vpMin,
                    "Least P-wave velocity of the perturbed model (m/s): lower values are set to "
                    "it and counted in the report");
    sub->add_option("--vp-max", o->bounds.vpMax,
                    "Largest P-wave velocity (m/s): higher values are set to it, counted");
    sub->add_option("--vs-min", o->bounds.vsMin,
                    "Least S-wave velocity of the perturbed model (m/s): lower values are set to "
                    "it and counted in the report");
    sub->add_option("--vs-max", o->bounds.vsMax,
                    "Largest S-wave velocity (m/s): higher values are set to it, counted");
    sub->add_option("--xi-netcdf", o->xiNetcdf,
                    "Also write the perturbation xi as NetCDF in OpenSWPC's random-medium "
                    "layout, with the parameters and seed as attributes");
    sub->callback([o, r]() { r.status = RunRandom(r.common, *o); });
}

} // namespace cli
