#pragma once
// The "Create model" commands that build a random heterogeneous medium as the volume:
// "VonKarman auto-correlation model", "VonKarman random model", "VonKarman random model for FD3D"
// and "Random velocity model", as runs on options (the window asks for them with the dialog
// "Random heterogeneous model(3D) ", kalder-cli takes them from its flags).
//
// The view enables them only while the volume is empty. The VonKarman runs (re)create
// "VonKarmanModel3D.txt" in the current directory, which only the FD3D run fills.

#include "platform/Progress.h"
#include "random_media/RandomModelDialog.h"
#include "volume/Outcome.h"

#include <string>

class CData3D;

enum class RandomModelKind {
    AutoCorrelation, // the model auto-correlation sampled on the cube
    Random,          // a random field of unit standard deviation
    FD3D             // the five-component FD model of that field, written to modelPath
};

struct RandomModelOptions {
    RandomModelSettings settings; // the dialog's values, the seed and the clip rule
    std::string modelPath;        // FD3D: the model file
};

// The report file of the VonKarman commands, in the current directory.
inline constexpr const char* RandomModelReport = "VonKarmanModel3D.txt";
// Creates the report empty (the window does so before it asks, so Cancel empties it too).
void ClearRandomModelReport();

// The stages the run of kind announces (the transforms' passes; one for the auto-correlation).
int RandomModelStages(RandomModelKind kind);

// Makes the volume the cube (128, 256 or 512 cells, or the custom size) of the settings with
// its steps. The auto-correlation: done, or cancelled (the volume partly made: the caller puts
// it back). The random field: done (a note when the model is zero everywhere), failed with the
// synthesis' reason, or cancelled. FD3D: the model file is written beside its target and
// replaces it only when complete; the volume is left holding the S-wave velocities (m/s).
// Cells whose velocity or density would be 0 or below are refused (failed, the volume keeps
// the unit field) or clipped (a note), as settings.nonPositive says; a failed write keeps any
// old file. A failure after the volume changed still says Changed. Failed before anything
// changed when the cube does not fit in memory or the model file cannot be created.
Outcome RunRandomModel(RandomModelKind kind, CData3D& volume, const RandomModelOptions& options,
                       platform::Progress& progress);

// "Random velocity model": a cube of 256 cells of uniform noise in [-0.5, 0.5) from the fixed
// seed. Done with repaint (the data range is scanned again), or failed when it does not fit.
Outcome RunRandomVelocityModel(CData3D& volume);
