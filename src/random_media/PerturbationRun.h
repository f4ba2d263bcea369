#pragma once
// One perturbed model as the window's "Perturb the current model..." and kalder-cli random
// (--background, --zone, --grid, ...) both make it: xi synthesised zone by zone
// (BuildPerturbation), the cells counted, the report composed, and the five-component FD 3D
// model of the background times (1 + f xi) written with its ".report.txt" beside it. The caller
// owns the background and what it does with xi afterwards (the window perturbs the volume on
// screen, the command line may write xi as NetCDF or as a volume file).

#include "platform/Progress.h"
#include "random_media/Background.h"
#include "random_media/PerturbedModel.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

struct PerturbationJob {
    CellGrid grid;         // cells and steps in metres
    ModelPlacement place;  // the same cells in the background's axis units
    double depthStart = 0; // depth of the first plane, m
    PerturbationSettings settings;
    const BackgroundModel* background = nullptr;
    std::string model;        // the FD 3D model file to write; "" writes none
    float refusalPercent = 0; // e (%) the refusal of cells of 0 or below names
};

struct PerturbationMade {
    std::vector<float> xi; // nz * ny * nx, x fastest
    std::vector<ZoneFacts> facts;
    PerturbedCounts counts;
    std::string report; // the text of the ".report.txt" files
    // Why the model's report could not be written beside it ("" when it was): the model stands
    // and the run is done, with this said as a note; a batch job fails on it.
    std::string reportError;
};

// The stages RunPerturbation announces: per zone that perturbs anything its own and the three
// transforms of its synthesis, then the writing of the model.
int PerturbationStages(const PerturbationJob& job);

// Runs the job. Failed (nothing written) when the synthesis fails ("Cannot perturb the model:
// ..."), when cells would reach a velocity or density of 0 or below and the settings refuse
// them (only when a model is to be written), or when the model cannot be written (the old file
// kept); Cancelled when progress asked. A clip of such cells, and a report that cannot be
// written beside the model (made.reportError), are notes.
Outcome RunPerturbation(const PerturbationJob& job, PerturbationMade& made,
                        platform::Progress& progress);

// Writes report as target + ".report.txt"; false when it could not be written.
std::string WriteReportBeside(const std::string& target, const std::string& report);
