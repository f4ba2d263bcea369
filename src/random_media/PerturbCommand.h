#pragma once
// "Perturb the current model...": the volume on screen, a velocity model on a metric grid,
// becomes itself times (1 + f xi), xi a random medium with the dialog's statistics in a band of
// depths; the five-component FD 3D model of the perturbed background (the other velocity and
// the density from Brocher's regressions) is written to the chosen file with its report. The
// model is made by RunPerturbation (PerturbationRun.h), as kalder-cli random --background makes
// it.

#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <string>

class CData3D;
namespace platform {
class Form;
}

// What the command runs with: the dialog's fields, kept in the profile section "General" under
// the keys "Perturb_*", and the model file the save dialog chose.
struct PerturbOptions {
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
    std::string modelPath; // the FD 3D model file; not a field of the dialog

    void Describe(platform::Form& form);
    std::string Refusal() const;
};
// The dialog record is the options.
using CDlgPerturbModel = PerturbOptions;

inline constexpr const char* PerturbDialogCaption = "Perturb the current model";

// Available while the volume holds cells.
bool CanPerturbModel(const CData3D& volume);

// Why the volume cannot be perturbed (its axes are not in metres or km), or "".
std::string PerturbRefusal(const CData3D& volume);

// The dialog's fields from the profile (a missing key keeps the value), and back.
void ReadPerturbSettings(PerturbOptions& options);
void WritePerturbSettings(const PerturbOptions& options);

// Perturbs the volume in place and writes the model and its report. Failed (the volume
// unchanged) for axes that are not metric, a background that cannot be made, or what
// RunPerturbation refuses; Cancelled (the volume unchanged) when progress asked. The caller
// keeps the undo copy.
Outcome RunPerturbModel(CData3D& volume, const PerturbOptions& options,
                        platform::Progress& progress);
