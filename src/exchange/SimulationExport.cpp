/*
 * Turns the export-sim command's options into a written simulation input file. Flags binds each
 * option to a field of SimulationExportOptions. RunSimulationExport scans the whole 3D model once
 * before handing it to the SW4 or SPECFEM writer, so a model the scan refuses is never written,
 * and the ranges it gathers feed the SPECFEM header's value limits. RunLayerExport has no scan and
 * writes a 1D table directly. A failure becomes an Outcome whose message names the model or output
 * file; success carries a note describing what was written.
 */
#include "exchange/SimulationExport.h"

#include "platform/OptionFlags.h"
#include "platform/TextFile.h"

using platform::Format;

void SimulationExportOptions::Flags(platform::OptionFlags& f)
{
    // Only the format and the output are marked required; the format-specific flags are ignored by
    // the formats they do not name.
    f.Text("--format", format, "sw4-rfile, specfem-xyz (from IN) or openswpc-1d (from --table)")
        .Required();
    f.Text("-o,--output", output, "File to write").Required();
    f.Text("--layering", layering,
           "openswpc-1d: lhm (constant layers; a table with gradients is refused) or lgm (linear "
           "between rows)");
    f.Double("--elevation", elevation,
             "sw4-rfile, specfem-xyz: elevation (m, up) of depth 0; the model's top plane is the "
             "free surface");
    f.Double("--azimuth", azimuth,
             "sw4-rfile: degrees clockwise from north to X (Kalder's X is north: 0)");
    f.Double("--lon0", lon0, "sw4-rfile: longitude of the first grid point (degrees)");
    f.Double("--lat0", lat0, "sw4-rfile: latitude of the first grid point (degrees)");
    f.Text("--proj", projection,
           "sw4-rfile: proj.4 string (default \"+proj=tmerc +datum=WGS84 +units=m +lon_0=LON0 "
           "+lat_0=LAT0\")");
    f.Text("--specfem-axes", specfemAxes,
           "specfem-xyz: en (x = Kalder's Y, east; y = X, north) or xy (x = X, y = Y)");
    f.Bool("--no-q", noQuality,
           "Leave Qp and Qs out (rfile att = 0, no Q columns in the xyz file)");
}

namespace {

// A failure's message names its file, unless the reason does already.
Outcome FailNaming(const std::string& file, const std::string& why)
{
    // The file is prefixed only when it is non-empty and not already quoted in the reason, so a
    // writer's message that names the file is not named twice.
    return Outcome::Fail(file.empty() || why.find(file) != std::string::npos ? why
                                                                             : file + ": " + why);
}

// The note that says what was written, with its units and placement.
std::string WrittenNote(const SimulationExportOptions& o, const SimulationModel& model)
{
    const SimulationGrid& g = model.Grid();
    // Q is listed only when the user kept it and the model has it, the same test the writers use
    // to choose att and the Q columns.
    const bool q = !o.noQuality && model.HasQuality();
    if (o.format == "sw4-rfile") {
        const std::string projection =
            o.projection.empty() ? DefaultSw4Projection(o.lon0, o.lat0) : o.projection;
        // z0 is the material block's first depth below sea level: with startZ 0 and elevation 500
        // m, z0 = -500 m and the flat topography lies at 500 m, the values RfileHeader and
        // WriteSw4Rfile write.
        return Format(
            "%s: SW4 rfile, float32, %s (kg/m^3, m/s), %d x %d x %d points, hh = %g m, "
            "hv = %g m, z0 = %g m (SW4 z: depth below sea level); topography flat at %g m; azimuth "
            "%g, origin lon %g, lat %g, projection \"%s\"",
            o.output.c_str(), q ? "rho, Vp, Vs, Qp, Qs" : "rho, Vp, Vs", g.nx, g.ny, g.nz, g.stepX,
            g.stepZ, g.startZ - o.elevation, o.elevation - g.startZ, o.azimuth, o.lon0, o.lat0,
            projection.c_str());
    }
    // Any value other than "en" is described as the xy layout, as WriteModel sets xEast.
    const bool east = o.specfemAxes == "en";
    return Format("%s: SPECFEM3D tomography model, x y z (m) vp vs (m/s) rho (kg/m^3)%s; x is "
                  "Kalder's %s, y its %s, z the elevation %g m minus the depth",
                  o.output.c_str(), q ? " Qp Qs" : "", east ? "Y (east)" : "X",
                  east ? "X (north)" : "Y", o.elevation);
}

// Writes the checked model in the format asked for; empty, or why not written.
std::string WriteModel(SimulationModel& model, const SimulationRanges& ranges,
                       const SimulationExportOptions& o, const std::string& path)
{
    // Every format other than sw4-rfile reaches the SPECFEM writer here.
    if (o.format == "sw4-rfile") {
        Sw4RfileOptions s;
        s.place.elevation = o.elevation;
        s.azimuth = o.azimuth, s.lon0 = o.lon0, s.lat0 = o.lat0;
        s.projection = o.projection;
        s.quality = !o.noQuality;
        return WriteSw4Rfile(model, s, path);
    }
    SpecfemXyzOptions s;
    s.place.elevation = o.elevation;
    s.xEast = o.specfemAxes == "en";
    s.quality = !o.noQuality;
    return WriteSpecfemXyz(model, ranges, s, path);
}

} // namespace

Outcome RunSimulationExport(SimulationModel& model, const std::string& modelName,
                            const SimulationExportOptions& o, const std::string& path,
                            platform::Progress& progress)
{
    // Two stages, each a full pass over the model: the scan and the write.
    progress.Plan(2);
    progress.Stage("checking " + modelName);
    SimulationRanges ranges;
    // The scan must come first: it refuses non-finite, negative or km/s values, and it fills
    // ranges, which WriteSpecfemXyz prints as its header limits.
    if (std::string why = ScanSimulationModel(model, ranges); !why.empty())
        return FailNaming(modelName, why);
    progress.Stage("writing " + o.output);
    // Write failures are named by o.output, the name as the user gave it, not by path.
    if (std::string why = WriteModel(model, ranges, o, path); !why.empty())
        return FailNaming(o.output, why);
    Outcome done;
    done.Message = WrittenNote(o, model);
    return done;
}

Outcome RunLayerExport(const LayerTable& table, const SimulationExportOptions& o,
                       const std::string& path, platform::Progress& progress)
{
    progress.Plan(1);
    progress.Stage("writing " + o.output);
    Outcome done;
    // Any layering other than "lgm" is written as constant layers.
    const OpenSwpcLayering layering =
        o.layering == "lgm" ? OpenSwpcLayering::Gradient : OpenSwpcLayering::Homogeneous;
    // The writer's notes go into done.Notes.
    if (std::string why = WriteOpenSwpcLayers(table, layering, path, &done.Notes); !why.empty())
        return FailNaming(o.output, why);
    done.Message = Format("%s: OpenSWPC 1D model for vmodel_type = '%s' (fn_lhm): depth (km), "
                          "rho (g/cm^3), vp, vs (km/s), Qp, Qs",
                          o.output.c_str(), o.layering.c_str());
    return done;
}
