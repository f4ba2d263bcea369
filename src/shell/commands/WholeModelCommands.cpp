// Seeing the model as a whole: the three linked sections and playing through the planes.

#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"
#include "shell/commands/ViewCommands.h"

// Appends three command records in order: two display toggles, then the play command, whose state
// is computed from the context each time it is asked.
void AddWholeModelCommands(std::vector<CommandRecord>& records)
{
    records.push_back(DisplayToggle(ID_LINKED_SECTIONS, "Linked sections",
                                    "Shows the XY, XZ and YZ sections through one cell side by "
                                    "side; a click in one moves the other two.",
                                    &CDisplayOptions::LinkedSections));

    records.push_back(DisplayToggle(ID_REVERSED_MAP, "Reversed",
                                    "Runs the colour map the other way: its highest colour for "
                                    "the lowest values.",
                                    &CDisplayOptions::ReversedMap));

    CommandRecord play = Described(ID_PLAY_PLANES, "Play through planes",
                                   "Steps through the planes of the section at the rate set in "
                                   "the toolbar; any key stops it.");
    // Enabled only when the view has more than one plane; with one or none there is nothing to
    // step through.
    play.Enabled = [](const CommandContext& c) { return c.View.PlaneCount() > 1; };
    // Checked while the window reports playing; a context without a window yields false, so Window
    // is only dereferenced when present.
    play.Checked = [](const CommandContext& c) { return c.Window && c.Window->Playing(); };
    play.Run = OnWindow(&WindowHooks::TogglePlaying);
    records.push_back(std::move(play));
}
