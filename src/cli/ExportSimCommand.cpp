// kalder-cli export-sim: a model in the input format of a simulation code: SW4's rfile,
// SPECFEM3D's tomography_model.xyz, OpenSWPC's layered 1D table.

#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/SimulationFormats.h"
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

struct ExportSimOptions {
    InputOptions input;
    std::string format;
    std::string output;
    std::string table, tableDepthUnit = "m";
    std::string layering = "lhm";
    std::string holds = "vs";
    std::string derive = "brocher";
    double azimuth = 0, lon0 = 0, lat0 = 0, elevation = 0;
    std::string projection;
    std::string specfemAxes = "en";
    bool noQuality = false;
};

// A volume of one velocity: the other velocity and the density follow from Brocher's (2005)
// regressions, and there is no Q.
class OneVelocityModel : public SimulationModel {
public:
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
        for (int z = 0; z < volume.NZ; ++z)
            for (int y = 0; y < volume.NY; ++y)
                for (int x = 0; x < volume.NX; ++x)
                    if (std::isfinite(volume.Values[z][y][x]))
                        largest = std::max(largest, volume.Values[z][y][x]);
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

// The note that says what was written, with its units and placement.
std::string WrittenNote(const ExportSimOptions& o, const SimulationModel& model)
{
    const SimulationGrid& g = model.Grid();
    const bool q = !o.noQuality && model.HasQuality();
    if (o.format == "sw4-rfile") {
        const std::string projection =
            o.projection.empty() ? DefaultSw4Projection(o.lon0, o.lat0) : o.projection;
        return Format(
            "%s: SW4 rfile, float32, %s (kg/m^3, m/s), %d x %d x %d points, hh = %g m, "
            "hv = %g m, z0 = %g m (SW4 z: depth below sea level); topography flat at %g m; azimuth "
            "%g, origin lon %g, lat %g, projection \"%s\"",
            o.output.c_str(), q ? "rho, Vp, Vs, Qp, Qs" : "rho, Vp, Vs", g.nx, g.ny, g.nz, g.stepX,
            g.stepZ, g.startZ - o.elevation, o.elevation - g.startZ, o.azimuth, o.lon0, o.lat0,
            projection.c_str());
    }
    const bool east = o.specfemAxes == "en";
    return Format("%s: SPECFEM3D tomography model, x y z (m) vp vs (m/s) rho (kg/m^3)%s; x is "
                  "Kalder's %s, y its %s, z the elevation %g m minus the depth",
                  o.output.c_str(), q ? " Qp Qs" : "", east ? "Y (east)" : "X",
                  east ? "X (north)" : "Y", o.elevation);
}

int RunLayers(Job& job, const ExportSimOptions& o, const std::string& out)
{
    DepthTable table;
    if (std::string why =
            ReadDepthTable(job.Path(o.table), o.tableDepthUnit == "km" ? 1000 : 1, table);
        !why.empty())
        return job.Fail(o.table, why);
    const LayerTable layers{table.depth, table.vp, table.vs, table.density, table.qp, table.qs};
    std::vector<std::string> notes;
    job.Stages().Stage("writing " + o.output);
    if (std::string why = WriteOpenSwpcLayers(layers,
                                              o.layering == "lgm" ? OpenSwpcLayering::Gradient
                                                                  : OpenSwpcLayering::Homogeneous,
                                              out, &notes);
        !why.empty())
        return job.Fail(o.output, why);
    notes.push_back(Format("%s: OpenSWPC 1D model for vmodel_type = '%s' (fn_lhm): depth (km), "
                           "rho (g/cm^3), vp, vs (km/s), Qp, Qs",
                           o.output.c_str(), o.layering.c_str()));
    for (const std::string& n : notes)
        job.Ui().MessageBox(n, platform::Buttons::Ok);
    return job.Succeed();
}

int RunExportSim(const CommonOptions& common, const ExportSimOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    const bool layers = o.format == "openswpc-1d";
    if (layers && o.table.empty())
        return job.Usage("export-sim --format openswpc-1d writes a background table: give "
                         "--table FILE (a 3D model goes to OpenSWPC as the table with "
                         "random --xi-netcdf)");
    if (layers && !o.input.path.empty())
        return job.Usage("export-sim --format openswpc-1d: OpenSWPC's 1D table holds one value "
                         "per depth and is written from --table, not from a 3D model (" +
                         o.input.path + ")");
    if (!layers && !o.table.empty())
        return job.Usage("--table serves --format openswpc-1d only; " + o.format +
                         " is written from a model file IN");
    if (!layers && o.input.path.empty())
        return job.Usage("export-sim --format " + o.format +
                         " needs the model: an FD 3D model file or a volume file IN");
    const std::string out = job.Path(o.output);
    if (layers)
        return RunLayers(job, o, out);

    // the model: five components from an FD 3D model file, or one velocity from any volume
    std::unique_ptr<SimulationModel> model;
    CKalderDoc doc;
    const std::string path = job.Path(o.input.path);
    const bool fd = o.input.component < 0 &&
                    (o.input.from == "fd" || (o.input.from == "auto" && IsFDModelFile(path)));
    if (fd) {
        std::string error;
        model = OpenFDModelFile(path, &error);
        if (!model)
            return job.Fail(path, error);
    } else {
        if (int rc = LoadInput(job, doc, o.input); rc != ExitDone)
            return rc;
        const CData3D& v = theVolume();
        const double metres = MetricAxesMetres(v);
        if (metres == 0)
            return job.Fail(o.input.path, "the axes are not in metres or km (" + v.UnitX + ", " +
                                              v.UnitY + ", " + v.UnitZ +
                                              "): a simulation model needs a metric grid");
        if (o.derive == "none")
            return job.Fail(o.input.path,
                            "a volume holds one quantity, and " + o.format +
                                " needs Vp, Vs and density: give the five-component FD 3D model, "
                                "or let Vp (or Vs) and the density be derived with --derive "
                                "brocher");
        // one component of an FD model says what it holds
        if (o.input.component >= 2)
            return job.Fail(o.input.path, "component " + std::to_string(o.input.component) +
                                              " is not a velocity: give the whole FD 3D model "
                                              "(no --component), or component 0 (Vp) or 1 (Vs)");
        const bool vp = o.input.component == 0 || (o.input.component < 0 && o.holds == "vp");
        model = std::make_unique<OneVelocityModel>(v, metres, vp, o.input.path);
        job.Ui().MessageBox(model->Describe(), platform::Buttons::Ok);
    }

    job.Stages().Stage("checking " + o.input.path);
    SimulationRanges ranges;
    if (std::string why = ScanSimulationModel(*model, ranges); !why.empty())
        return job.Fail(o.input.path, why);
    job.Stages().Stage("writing " + o.output);
    std::string why;
    if (o.format == "sw4-rfile") {
        Sw4RfileOptions s;
        s.place.elevation = o.elevation;
        s.azimuth = o.azimuth, s.lon0 = o.lon0, s.lat0 = o.lat0;
        s.projection = o.projection;
        s.quality = !o.noQuality;
        why = WriteSw4Rfile(*model, s, out);
    } else {
        SpecfemXyzOptions s;
        s.place.elevation = o.elevation;
        s.xEast = o.specfemAxes == "en";
        s.quality = !o.noQuality;
        why = WriteSpecfemXyz(*model, ranges, s, out);
    }
    if (!why.empty())
        return job.Fail(o.output, why);
    job.Ui().MessageBox(WrittenNote(o, *model), platform::Buttons::Ok);
    return job.Succeed();
}

} // namespace

void AddExportSim(Registry r)
{
    auto o = std::make_shared<ExportSimOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "export-sim", "A model in a simulation code's input format: SW4 rfile, SPECFEM3D "
                      "tomography_model.xyz, OpenSWPC layered 1D table");
    sub->add_option("IN", o->input.path,
                    "Model: a five-component FD 3D model file (as random -o writes it), or any "
                    "volume kalder-cli reads holding Vs (or Vp with --holds vp)");
    sub->add_option("--format", o->format,
                    "sw4-rfile, specfem-xyz (from IN) or openswpc-1d (from --table)")
        ->required()
        ->check(CLI::IsMember({"sw4-rfile", "specfem-xyz", "openswpc-1d"}));
    sub->add_option("-o,--output", o->output, "File to write")->required();
    AddInputOptions(*sub, o->input);
    sub->add_option("--holds", o->holds,
                    "What a one-quantity volume holds: vs or vp (the other velocity and the "
                    "density follow Brocher 2005; no Q)")
        ->check(CLI::IsMember({"vs", "vp"}))
        ->capture_default_str();
    sub->add_option("--derive", o->derive,
                    "For a one-quantity volume: brocher (derive the other velocity and the "
                    "density) or none (refuse)")
        ->check(CLI::IsMember({"brocher", "none"}))
        ->capture_default_str();
    sub->add_option("--table", o->table,
                    "openswpc-1d: background 1D table, rows of depth, Vp, Vs, density, Qp, Qs "
                    "(as random --background-table reads it)");
    sub->add_option("--table-depth-unit", o->tableDepthUnit, "Depth unit of the table: m or km")
        ->check(CLI::IsMember({"m", "km"}))
        ->capture_default_str();
    sub->add_option("--layering", o->layering,
                    "openswpc-1d: lhm (constant layers; a table with gradients is refused) or "
                    "lgm (linear between rows)")
        ->check(CLI::IsMember({"lhm", "lgm"}))
        ->capture_default_str();
    sub->add_option("--elevation", o->elevation,
                    "sw4-rfile, specfem-xyz: elevation (m, up) of depth 0; the model's top plane "
                    "is the free surface")
        ->capture_default_str();
    sub->add_option("--azimuth", o->azimuth,
                    "sw4-rfile: degrees clockwise from north to X (Kalder's X is north: 0)")
        ->capture_default_str();
    sub->add_option("--lon0", o->lon0, "sw4-rfile: longitude of the first grid point (degrees)")
        ->capture_default_str();
    sub->add_option("--lat0", o->lat0, "sw4-rfile: latitude of the first grid point (degrees)")
        ->capture_default_str();
    sub->add_option("--proj", o->projection,
                    "sw4-rfile: proj.4 string (default \"+proj=tmerc +datum=WGS84 +units=m "
                    "+lon_0=LON0 +lat_0=LAT0\")");
    sub->add_option("--specfem-axes", o->specfemAxes,
                    "specfem-xyz: en (x = Kalder's Y, east; y = X, north) or xy (x = X, y = Y)")
        ->check(CLI::IsMember({"en", "xy"}))
        ->capture_default_str();
    sub->add_flag("--no-q", o->noQuality,
                  "Leave Qp and Qs out (rfile att = 0, no Q columns in the xyz file)");
    sub->callback([o, r]() { r.status = RunExportSim(r.common, *o); });
}

} // namespace cli
