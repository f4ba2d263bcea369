#pragma once
// A model written in a simulation code's input format, as kalder-cli export-sim asks for it:
// the options that say where and how, and the run that checks the model and writes the file.

#include "exchange/SimulationFormats.h"
#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <string>

namespace platform {
class OptionFlags;
}

struct SimulationExportOptions {
    std::string format;           // sw4-rfile, specfem-xyz (a 3D model) or openswpc-1d (a 1D table)
    std::string output;           // the file as the user named it (the notes name it so)
    std::string layering = "lhm"; // openswpc-1d: lhm or lgm
    double elevation = 0;         // elevation (m, up) of depth 0
    double azimuth = 0, lon0 = 0, lat0 = 0;
    std::string projection;         // sw4-rfile; empty: DefaultSw4Projection(lon0, lat0)
    std::string specfemAxes = "en"; // specfem-xyz: en or xy
    bool noQuality = false;         // leave Qp and Qs out

    void Flags(platform::OptionFlags& flags);
};

// Checks model (named modelName in messages) and writes it to path, the file output names, as
// an SW4 rfile or a SPECFEM3D tomography file. Done with the note that says what was written.
Outcome RunSimulationExport(SimulationModel& model, const std::string& modelName,
                            const SimulationExportOptions& options, const std::string& path,
                            platform::Progress& progress);

// Writes a 1D table to path as OpenSWPC's layered model; the writer's notes come first.
Outcome RunLayerExport(const LayerTable& table, const SimulationExportOptions& options,
                       const std::string& path, platform::Progress& progress);
