#pragma once
// "Perturb the current model...": the volume on screen, a velocity model on a metric grid,
// becomes itself times (1 + f xi), xi a random medium with the dialog's statistics in a band of
// depths; the five-component FD 3D model of the perturbed background (the other velocity and
// the density from Brocher's regressions) is written to the chosen file with its report.

#include "volume/CommandResult.h"

#include <string>

class CData3D;
namespace platform {
class Form;
}

// The dialog record, kept in the profile section "General" under the keys "Perturb_*".
struct CDlgPerturbModel {
    int holds = 0;       // 0 S-wave velocity, 1 P-wave velocity
    int type = 0;        // 0 Von Karman, 1 exponential, 2 Gaussian
    float ax = 1000, ay = 1000, az = 500; // correlation distances (m)
    float ePercent = 5;
    float h = 0.3f;
    float angle = 0;
    float top = 0, bottom = 1e6;          // depths of the heterogeneity (m)
    float vpFactor = 1, vsFactor = 1, densityFactor = 0.8f;
    int seed = 10;
    int counterNoise = 1; // 1: Philox counter noise, 0: the 32-bit generator

    void Describe(platform::Form& form);
    std::string Refusal() const;
};

inline constexpr const char* PerturbDialogCaption = "Perturb the current model";

// Available while the volume holds cells.
bool CanPerturbModel(const CData3D& volume);

// Asks for the file and the statistics, then perturbs the volume in place and writes the model.
// Cancel in either dialog changes nothing. The caller keeps the undo copy.
CommandResult PerturbModelCommand(CData3D& volume);
