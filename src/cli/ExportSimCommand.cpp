// kalder-cli export-sim: a model in the input format of a simulation code: SW4's rfile,
// SPECFEM3D's tomography_model.xyz, OpenSWPC's layered 1D table.

#include "FileChecks.h"
#include "JobStart.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/SimulationExport.h"
#include "platform/OptionFlags.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
#include "random_media/Background.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"
#include "volume/MetricAxes.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace cli {

namespace {

using platform::Format;

// Where the model comes from: a 3D model file IN (InputOptions), or for OpenSWPC's 1D model
// a background table; and what a volume of one quantity holds.
struct ModelSource {
    // The background table for openswpc-1d and its depth unit; ExportLayers passes a depth factor
    // of 1000 when the unit is "km" and 1 otherwise. SourceRefusal rejects a table for any other
    // format.
    std::string table, tableDepthUnit = "m";
    // Read by OpenModel only when no --component is given: "vp" marks the volume as Vp, and any
    // other value marks it as Vs.
    std::string holds = "vs";
    // With "none", OneVelocityRefusal refuses every one-quantity volume, so only a five-component
    // FD model file opened whole can still be exported to a 3D format.
    std::string derive = "brocher";

    // AddExportSim looks these options up by the exact flag names given here to attach their
    // allowed values and shown defaults, so a renamed flag must be renamed there as well.
    void Flags(platform::OptionFlags& f)
    {
        f.Text("--holds", holds,
               "What a one-quantity volume holds: vs or vp (the other velocity and the density "
               "follow Brocher 2005; no Q)");
        f.Text("--derive", derive,
               "For a one-quantity volume: brocher (derive the other velocity and the density) or "
               "none (refuse)");
        f.Text("--table", table,
               "openswpc-1d: background 1D table, rows of depth, Vp, Vs, density, Qp, Qs (as "
               "random --background-table reads it)");
        f.Text("--table-depth-unit", tableDepthUnit, "Depth unit of the table: m or km");
    }
};

// One instance is shared between the option parser, which fills it, and the subcommand callback
// that runs the export.
struct ExportSimOptions {
    InputOptions input;
    ModelSource source;
    SimulationExportOptions target;
};

// A volume of one velocity: the other velocity and the density follow from Brocher's (2005)
// regressions, and there is no Q.
class OneVelocityModel : public SimulationModel {
public:
    // The grid takes the volume's extents as they are, and its steps and starts times metres, the
    // number of metres in one axis unit; with km axes (metres 1000) a StepX of 0.5 becomes 500.
    // The model keeps a reference to the volume, so the volume has to stay loaded until every row
    // has been read.
    OneVelocityModel(const CData3D& volume, double metres, bool holdsVp, std::string name)
        : volume(volume), holdsVp(holdsVp), name(std::move(name))
    {
        grid.nx = volume.NX, grid.ny = volume.NY, grid.nz = volume.NZ;
        grid.stepX = volume.StepX * metres, grid.stepY = volume.StepY * metres;
        grid.stepZ = volume.StepZ * metres;
        grid.startX = volume.StartX * metres, grid.startY = volume.StartY * metres;
        grid.startZ = volume.StartZ * metres;
        // km/s recognised by the unit, or by a largest value below 20
        float largest = 0;
        // Only finite cells count, and largest starts at 0, so a volume of NaNs or of negative
        // values ends with largest 0.
        for (int z = 0; z < volume.NZ; ++z)
            for (int y = 0; y < volume.NY; ++y)
                for (int x = 0; x < volume.NX; ++x)
                    if (std::isfinite(volume.Values[z][y][x]))
                        largest = std::max(largest, volume.Values[z][y][x]);
        // An explicit km/s or m/s unit decides; otherwise the magnitude does, so a largest value
        // of 3.5 reads as km/s and 3500 as m/s.
        kms = volume.ValueUnit == "km/s" || (volume.ValueUnit != "m/s" && largest < 20);
    }
    const SimulationGrid& Grid() const override { return grid; }
    bool HasQuality() const override { return false; }
    std::string Describe() const override
    {
        return Format("\"%s\" holds %s only (%s): %s and the density are derived from it by "
                      "Brocher's (2005) regressions, and there is no Qp or Qs",
                      name.c_str(), holdsVp ? "Vp" : "Vs", kms ? "km/s" : "m/s",
                      holdsVp ? "Vs" : "Vp");
    }
    // Fills vp, vs and density for count cells of row (y, z) starting at x0, in m/s and kg/m^3.
    // The Q arrays of out are left alone, and the call never fails. The caller keeps x0 + count
    // within NX, as nothing here checks it.
    bool ReadRow(int y, int z, int x0, int count, const SimulationRows& out, std::string*) override
    {
        const float* row = volume.Values[z][y] + x0;
        for (int i = 0; i < count; ++i) {
            // the regressions work in km/s and g/cm^3
            const double v = kms ? row[i] : row[i] / 1000.0;
            const double vp = holdsVp ? v : BrocherVpFromVs(v);
            const double vs = holdsVp ? BrocherVsFromVp(v) : v;
            out.vp[i] = static_cast<float>(vp * 1000);
            out.vs[i] = static_cast<float>(vs * 1000);
            // Density follows from Vp whichever velocity was given; the regression's g/cm^3 times
            // 1000 gives kg/m^3.
            out.density[i] = static_cast<float>(BrocherDensityFromVp(vp) * 1000);
        }
        return true;
    }

private:
    const CData3D& volume;
    bool holdsVp;
    bool kms = false;
    std::string name;
    SimulationGrid grid;
};

// The usage errors of a source that does not fit the format; empty when it fits.
std::string SourceRefusal(const ExportSimOptions& o)
{
    const std::string& format = o.target.format;
    // openswpc-1d needs --table and no IN, and every other format needs IN and no --table. The
    // four checks catch the mismatches in this order, so a command with neither gets the
    // missing-table message for openswpc-1d and the missing-model message otherwise.
    const bool layers = format == "openswpc-1d";
    if (layers && o.source.table.empty())
        return "export-sim --format openswpc-1d writes a background table: give --table FILE (a "
               "3D model goes to OpenSWPC as the table with random --xi-netcdf)";
    if (layers && !o.input.path.empty())
        return "export-sim --format openswpc-1d: OpenSWPC's 1D table holds one value per depth "
               "and is written from --table, not from a 3D model (" +
               o.input.path + ")";
    if (!layers && !o.source.table.empty())
        return "--table serves --format openswpc-1d only; " + format +
               " is written from a model file IN";
    if (!layers && o.input.path.empty())
        return "export-sim --format " + format +
               " needs the model: an FD 3D model file or a volume file IN";
    // Empty means the source fits; RunExportSim hands this function to StartJob as its option
    // check.
    return {};
}

// Reads the table with its depths scaled by the unit factor, copies its six columns into a
// LayerTable and writes the layered model. A read failure is reported under the table's name as it
// was given.
int ExportLayers(Job& job, const ExportSimOptions& o, const std::string& out)
{
    DepthTable table;
    if (std::string why = ReadDepthTable(job.Path(o.source.table),
                                         o.source.tableDepthUnit == "km" ? 1000 : 1, table);
        !why.empty())
        return job.Fail(o.source.table, why);
    const LayerTable layers{table.depth, table.vp, table.vs, table.density, table.qp, table.qs};
    return FinishJob(job, RunLayerExport(layers, o.target, out, job.Stages()), "", "");
}

// Why a volume of one quantity cannot be exported as o asks; empty when it can.
std::string OneVelocityRefusal(const ExportSimOptions& o, const CData3D& v, double metres)
{
    // A factor of 0 means the axes are not metric. This check comes first because no simulation
    // grid can be built without metric axes.
    if (metres == 0)
        return "the axes are not in metres or km (" + v.UnitX + ", " + v.UnitY + ", " + v.UnitZ +
               "): a simulation model needs a metric grid";
    if (o.source.derive == "none")
        return "a volume holds one quantity, and " + o.target.format +
               " needs Vp, Vs and density: give the five-component FD 3D model, or let Vp (or "
               "Vs) and the density be derived with --derive brocher";
    // one component of an FD model says what it holds
    if (o.input.component >= 2)
        return "component " + std::to_string(o.input.component) +
               " is not a velocity: give the whole FD 3D model (no --component), or component 0 "
               "(Vp) or 1 (Vs)";
    return {};
}

// The model: five components from an FD 3D model file, or one velocity from any volume (loaded
// into doc, which the model reads while it is written).
int OpenModel(Job& job, CKalderDoc& doc, const ExportSimOptions& o,
              std::unique_ptr<SimulationModel>& model)
{
    const std::string path = job.Path(o.input.path);
    // The FD model file is opened whole only when no --component picks one quantity out of it;
    // with --from auto, IsFDModelFile decides. A model opened this way skips the one-velocity
    // checks and needs no derivation.
    if (o.input.component < 0 &&
        (o.input.from == "fd" || (o.input.from == "auto" && IsFDModelFile(path)))) {
        std::string error;
        model = OpenFDModelFile(path, &error);
        // On failure, model is null and the opener's error text is reported under the resolved
        // path.
        return model ? ExitDone : job.Fail(path, error);
    }
    // LoadInput fills theVolume(), which the following lines and the OneVelocityModel read.
    if (int rc = LoadInput(job, doc, o.input); rc != ExitDone)
        return rc;
    const CData3D& v = theVolume();
    const double metres = MetricAxesMetres(v);
    if (std::string why = OneVelocityRefusal(o, v, metres); !why.empty())
        return job.Fail(o.input.path, why);
    // Component 0 is Vp and component 1 is Vs, whatever --holds says. Only without a component
    // does --holds choose, so --component 1 --holds vp still gives a Vs model.
    const bool vp = o.input.component == 0 || (o.input.component < 0 && o.source.holds == "vp");
    model = std::make_unique<OneVelocityModel>(v, metres, vp, o.input.path);
    // The note saying what was derived is printed when the job succeeds, unless -q is given.
    job.Note(model->Describe());
    return ExitDone;
}

int RunExportSim(const CommonOptions& common, const ExportSimOptions& o)
{
    Job job(common);
    // Marks -o as the one file written, for StartJob's file checks, and runs SourceRefusal as its
    // option check before anything is read.
    const JobStart start{.files = {{"IN", o.input.path, false},
                                   {"--table", o.source.table, false},
                                   {"-o", o.target.output, true}},
                         .checkOptions = [&o] { return SourceRefusal(o); }};
    if (int rc = StartJob(job, start); rc != ExitDone)
        return rc;
    const std::string out = job.Path(o.target.output);
    // The layered export needs no model or document, so it branches off before either is made.
    if (o.target.format == "openswpc-1d")
        return ExportLayers(job, o, out);
    std::unique_ptr<SimulationModel> model;
    CKalderDoc doc;
    if (int rc = OpenModel(job, doc, o, model); rc != ExitDone)
        return rc;
    return FinishJob(job, RunSimulationExport(*model, o.input.path, o.target, out, job.Stages()),
                     "", "");
}

} // namespace

void AddExportSim(Registry r)
{
    // The options live in a shared pointer captured by the callback, so they outlive this function
    // and hold the parsed values when CLI11 runs the callback.
    auto o = std::make_shared<ExportSimOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "export-sim", "A model in a simulation code's input format: SW4 rfile, SPECFEM3D "
                      "tomography_model.xyz, OpenSWPC layered 1D table");
    BindField(*sub, platform::OptionFlags().Text(
                        "IN", o->input.path,
                        "Model: a five-component FD 3D model file (as random -o writes it), or "
                        "any volume kalder-cli reads holding Vs (or Vp with --holds vp)"));
    auto target = BindOptions(*sub, o->target);
    // Only these values pass parsing, so the code further on can compare against these exact
    // strings.
    target["--format"]->check(CLI::IsMember({"sw4-rfile", "specfem-xyz", "openswpc-1d"}));
    target["--layering"]->check(CLI::IsMember({"lhm", "lgm"}));
    target["--specfem-axes"]->check(CLI::IsMember({"en", "xy"}));
    // These options show their default value in the help text.
    for (const char* name :
         {"--layering", "--elevation", "--azimuth", "--lon0", "--lat0", "--specfem-axes"})
        target[name]->capture_default_str();
    auto source = BindOptions(*sub, o->source);
    source["--holds"]->check(CLI::IsMember({"vs", "vp"}));
    source["--derive"]->check(CLI::IsMember({"brocher", "none"}));
    source["--table-depth-unit"]->check(CLI::IsMember({"m", "km"}));
    for (const char* name : {"--holds", "--derive", "--table-depth-unit"})
        source[name]->capture_default_str();
    AddInputOptions(*sub, o->input);
    // The exit status of the export is stored through r.status.
    sub->callback([o, r]() { r.status = RunExportSim(r.common, *o); });
}

} // namespace cli
