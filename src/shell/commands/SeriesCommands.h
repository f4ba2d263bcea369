#pragma once
// The window's side of the FD-series and stretch commands: their questions, and the runs that
// need them in between (a series is surveyed before the position is asked). The work is in
// volume/; the records apply what comes back.

#include "shell/commands/Command.h"
#include "volume/SnapshotSeries.h"
#include "volume/StretchInfo.h"

#include <functional>
#include <optional>
#include <string>

class CData3D;

// Shows an outcome to the user at once (the window: ApplyOutcome), for runs that say something
// before their last question.
using OutcomeShower = std::function<void(const Outcome&)>;

// "Append all files": the file-open dialog "Snapshots files(*.*)", the series' notes (shown at
// once), "Append data?" (only when the volume has columns; Cancel keeps "Append"), "Component
// selection" (component is its default and takes the answer), then the strips. drawEnabled is 0
// from the chosen files to the end. The outcome always asks for a repaint.
Outcome AppendAllFiles(platform::Ui& ui, const OutcomeShower& show, CData3D& volume, int& component,
                       int& drawEnabled);
// "Extract 2D slice": the file-open dialog, the survey (shown at once), "Get integer" for the X
// position, then the cut into output.
Outcome Extract2DSlice(platform::Ui& ui, const OutcomeShower& show,
                       const std::string& output = "FD2D_model.fd2");

std::optional<SetupStretchOptions> AskSetupStretch(platform::Ui& ui,
                                                   const SetupStretchOptions& defaults);

// A command that fills the volume anew from a file: unsaved changes are asked about first, the
// axis presentation starts from a new volume's, the outcome is applied, and once it says the
// volume changed the document forgets the old data; otherwise the presentation is put back.
void ReplaceVolumeInWindow(CommandContext& context, const std::function<Outcome()>& run);

// A record of id with its menu text, status-bar help and run.
CommandRecord MakeRecord(int id, const char* text, const char* help,
                         std::function<void(CommandContext&)> run);
