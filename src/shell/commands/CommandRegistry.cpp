/*
 * Builds the program's command list once from each module's Add function and finds records by id.
 * It also holds the one path by which an Outcome reaches the user and the view, and the
 * snapshot-guarded run for commands whose Cancel must leave the volume untouched.
 */
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "shell/commands/Command.h"
#include "shell/commands/Modules.h"

#include <algorithm>
#include <new>
#include <optional>

namespace {

std::vector<CommandRecord> CollectRecords()
{
    // The call order fixes the order of the records; FindCommandRecord returns the first match, so
    // a repeated id in a later module is never found.
    std::vector<CommandRecord> records;
    AddFileCommands(records);
    AddEditCommands(records);
    AddHistoryCommands(records);
    AddViewCommands(records);
    AddNavigationCommands(records);
    AddPickCommands(records);
    AddDataCommands(records);
    AddHelpCommands(records);
    AddRandomCommands(records);
    AddSpectralCommands(records);
    AddSeriesCommands(records);
    AddRegionalCommands(records);
    AddFileFormatCommands(records);
    AddWholeModelCommands(records);
    AddOverviewCommands(records);
    AddPictureCommands(records);
    return records;
}

} // namespace

CommandRecord Described(int id, std::string text, std::string help)
{
    CommandRecord r;
    r.Id = id;
    r.Text = std::move(text);
    r.Help = std::move(help);
    return r;
}

std::function<void(CommandContext&)> OnWindow(void (WindowHooks::*hook)())
{
    return [hook](CommandContext& c) {
        if (c.Window)
            (c.Window->*hook)();
    };
}

const std::vector<CommandRecord>& AllCommands()
{
    // Built on the first call and kept for the program's life, so the pointers FindCommandRecord
    // returns stay valid.
    static const std::vector<CommandRecord> records = CollectRecords();
    return records;
}

const CommandRecord* FindCommandRecord(int id)
{
    const std::vector<CommandRecord>& records = AllCommands();
    const auto it = std::find_if(records.begin(), records.end(),
                                 [id](const CommandRecord& r) { return r.Id == id; });
    return it == records.end() ? nullptr : &*it;
}

void ApplyOutcome(CommandContext& context, const Outcome& outcome)
{
    if (outcome.Cancelled())
        return;
    // The notes and message are shown before View.Apply repaints or repicks.
    ShowOutcome(context.Ui, outcome);
    context.View.Apply(outcome);
}

void ShowOutcome(platform::Ui& ui, const Outcome& outcome)
{
    if (outcome.Cancelled())
        return;
    for (const std::string& note : outcome.Notes)
        ui.MessageBox(note);
    if (!outcome.Message.empty())
        ui.MessageBox(outcome.Message);
}

bool RunOnSnapshot(CommandContext& c, const std::function<Outcome(platform::Progress&)>& run)
{
    std::optional<VolumeSnapshot> before;
    try {
        // The copy is taken before run is called, so on bad_alloc the volume is untouched and
        // false is returned.
        before.emplace(c.Volume);
    } catch (const std::bad_alloc&) {
        c.Ui.MessageBox("Not enough memory to keep a copy of the volume for Cancel; nothing was "
                        "changed.");
        return false;
    }
    Outcome outcome;
    {
        // The scope closes the progress window before Restore or any message box.
        UiProgress progress(c.Ui);
        outcome = run(progress);
    }
    if (outcome.Cancelled()) {
        // A cancelled run puts the copy back and shows nothing.
        before->Restore(c.Volume);
        return false;
    }
    ApplyOutcome(c, outcome);
    return outcome.Changed;
}
