// The Processing menu: picking along the horizontal axis, its lower limit, and saving the picks.

#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/Picks.h"
#include "shell/commands/Modules.h"

namespace {

bool PickModeOn(const CommandContext& c)
{
    return c.View.PickMode != 0;
}

void SetMinPick(CommandContext& c)
{
    // The dialog opens with the current yMinPick; a cancel (nullopt) changes nothing.
    if (std::optional<CDlgGetFloat> options = AskMinPick(c.Ui, c.View.yMinPick))
        ApplyOutcome(c, RunMinPick(c.View, options->Value));
}

void SavePicks(CommandContext& c)
{
    // The working folder and the picked points with their count come from the document and the
    // view at the moment of saving.
    ApplyOutcome(c, SavePickedPoints(c.Volume, c.Doc.WorkingFolder, c.View.PickedPoints,
                                     c.View.PickedCount));
}

} // namespace

void AddPickCommands(std::vector<CommandRecord>& records)
{
    CommandRecord pick =
        Described(ID_PICK_HORIZONTAL, "Pick data along horizontal axis",
                  "Marks in every column the row of the largest value above the pick limit.");
    // Picking is offered only when the volume has data.
    pick.Enabled = [](const CommandContext& c) { return c.Volume.HasData(); };
    pick.Checked = PickModeOn;
    pick.Run = [](CommandContext& c) { TogglePickMode(c.View); };
    records.push_back(std::move(pick));

    CommandRecord limit = Described(ID_SET_MIN_PICK, "Set min. value to pick",
                                    "Sets the lowest vertical coordinate that picking considers.");
    // The limit and the save are enabled only while pick mode is on.
    limit.Enabled = PickModeOn;
    limit.Run = SetMinPick;
    records.push_back(std::move(limit));

    CommandRecord save = Described(ID_SAVE_PICKS, "Save picked data",
                                   "Writes the picked points to \"PickDataHorizontal_<plane>.txt\" "
                                   "in the working folder.");
    save.Enabled = PickModeOn;
    save.Run = SavePicks;
    records.push_back(std::move(save));
}
