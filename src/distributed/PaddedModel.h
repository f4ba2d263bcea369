#pragma once
// The perturbed model of a run on padded FFT grids, made from kalder-random-mpi's options: the
// grid, where its planes lie, the zones, factors and noise, and the background. kalder-random-mpi
// and the single-machine reference of its tests both make it here, so both make one model.

#include "distributed/RandomMpiOptions.h"
#include "random_media/Background.h"
#include "random_media/PaddedSynthesis.h"
#include "random_media/PerturbedModel.h"
#include "volume/Data3D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PaddedModel {
    CellGrid grid;
    ModelPlacement placement; // plane z at depth depthStart + z * stepz
    double depthStart = 0;
    PerturbationSettings settings;
    std::vector<std::unique_ptr<CData3D>> volumes; // a background volume's, which it reads from
    std::unique_ptr<BackgroundModel> background;
    // The largest e of the zones, in percent, for the refusal of cells driven to 0 or below.
    float LargestEPercent() const;
};

// One zone of all depths with the statistics of --type, --ax, --ay, --az, --e, --hurst, --angle.
DepthZone ZoneOfAllDepths(const RandomModelSettings& model);

// Makes the model of options o with the noise seed agreed on; reads the background table or
// volume.
// Returns an empty string, or why the model cannot be made (naming the table and its line).
std::string MakePaddedModel(const RandomMpiOptions& o, std::uint32_t seed, PaddedModel& model);
