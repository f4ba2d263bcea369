#pragma once
// The Model menu's random-medium commands as the window asks for them: their dialogs, and the
// window's path of each up to its outcome (what the record's Run applies; tests call it too).

#include "platform/Progress.h"
#include "platform/Ui.h"
#include "random_media/PerturbCommand.h"
#include "random_media/RandomModelCommands.h"
#include "volume/Outcome.h"

#include <optional>

class CData3D;

// The dialog "Random heterogeneous model(3D) " filled from defaults; empty on Cancel. The seed
// and the clip rule, not fields of the dialog, are kept from defaults.
std::optional<RandomModelSettings> AskRandomModel(platform::Ui& ui,
                                                  const RandomModelSettings& defaults);
// The dialog "Perturb the current model"; empty on Cancel. The model path is kept.
std::optional<PerturbOptions> AskPerturbModel(platform::Ui& ui, const PerturbOptions& defaults);

// A VonKarman command in the window: the model file first (FD3D: "*.dat", filter
// "Finite-difference model(*.dat)"), the report emptied, the dialog filled from the
// "VonKarman_*" profile keys, the confirmed values written back, then RunRandomModel with the
// window's seed 10. Nothing to do when a dialog is cancelled.
Outcome RandomModelInWindow(RandomModelKind kind, CData3D& volume, platform::Ui& ui,
                            platform::Progress& progress);

// Perturb in the window: refused for a grid that is not metric, then the model file, the
// dialog filled from the "Perturb_*" keys and written back, then RunPerturbModel. Nothing to do
// when a dialog is cancelled.
Outcome PerturbInWindow(CData3D& volume, platform::Ui& ui, platform::Progress& progress);
