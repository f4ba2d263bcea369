#pragma once
// What kalder-cli random runs with: the fields of the model dialog "Random heterogeneous
// model(3D) " (type, distances, e, h, angle, clock seed, size, background), and what only the
// command line sets: the outputs, any grid, depth zones, a background model, the noise, the
// factors and bounds of a perturbed model, the synthesis margin and a dry run. Each field is one
// flag (Flags); the cube sizes of the dialog run RunRandomModel, everything else RunPerturbation,
// the run "Perturb the current model..." makes in the window.

#include "random_media/PerturbedModel.h"
#include "random_media/RandomModelDialog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class OptionFlags;
}

struct RandomOptions {
    std::string output; // the FD 3D model (with autocorrelation: the model as a volume file)
    std::string field;  // the unit field, or a perturbation's xi, as a volume file
    bool autocorrelation = false;
    std::string type = "vonkarman"; // a word or number of CorrelationTypeWords
    int size = 256;                 // cells per axis of the cube: 128, 256, 512 or 1024
    std::vector<float> steps;       // StepX, StepY, StepZ (m); empty for 1, 1, 1
    float ax = 5, ay = 5, az = 5;
    float ePercent = 10;
    float hurst = 0.5f;
    float angle = 0;
    float vp = 1730, vs = 440, density = 1900;
    double seed = 10; // a whole number from 0 to 4294967295
    bool seedGiven = false;
    bool clock = false;
    int clip = 0; // 0 refuse cells of a velocity or density of 0 or below, 1 clip them
    // any grid, a background, zones
    std::vector<int> grid;          // NX, NY, NZ
    std::vector<std::string> zones; // TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]] each
    double taper = 0;
    int noise = 0; // 0 auto, 1 congruential, 2 counter
    std::string background, backgroundFrom = "auto", backgroundVariable;
    int backgroundHolds = 0; // 0 vs, 1 vp
    std::string table;
    std::string regional;       // folder of "aichi_model_new.dat"
    int tableDepthKm = 0;       // the table's depths: 0 m, 1 km
    std::vector<double> origin; // X, Y, Z (m) of the first cell in the background
    float vpFactor = 1, vsFactor = 1, densityFactor = 0.8f;
    bool factorsGiven = false;
    std::string xiNetcdf;
    std::vector<double> margin; // synthesis margin (m): one for every axis, or X, Y, Z
    bool dryRun = false;
    VelocityBounds bounds; // m/s

    void Flags(platform::OptionFlags& flags);

    // True when the run leaves the periodic synthesis of the cube sizes of the model dialog
    // (--size): --grid always means the padded synthesis, whatever its extents.
    bool Perturbed() const;
    // The cube of 1024 cells, synthesised in one block.
    bool LargeCube() const { return size == 1024 && grid.empty() && !Perturbed(); }
    // Why these options cannot run together or a value is out of range (a usage error naming
    // the flags), or "".
    std::string Refusal() const;

    std::uint32_t Seed() const; // the clock's when asked, else seed
    int CorrelationType() const;
    // The cube's model settings, as the dialog confirms them.
    RandomModelSettings Model() const;
    // The perturbation's zones, factors, bounds, taper and clip rule (the noise follows the
    // grid); Refusal() must have been "".
    PerturbationSettings Perturbation() const;
};

// The words --type takes: names, then the numbers 0 to 5.
const std::vector<std::string>& CorrelationTypeWords();
