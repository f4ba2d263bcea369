// The Edit menu's history and clipboard: Undo, Redo, the clipboard keys (which do nothing: no
// command puts anything on the clipboard), and emptying the volume.

#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"

namespace {

// The clipboard keys are taken, so they never reach another command, and do nothing.
CommandRecord Clipboard(int id, std::vector<std::string> keys)
{
    CommandRecord r = Described(id, "", "");
    r.Keys = std::move(keys);
    return r;
}

// Anything to clear: an empty volume has all three extents 0.
bool CanClearVolume(const CData3D& v)
{
    return !(v.NX == 0 && v.NY == 0 && v.NZ == 0);
}

} // namespace

void AddHistoryCommands(std::vector<CommandRecord>& records)
{
    CommandRecord undo =
        Described(ID_EDIT_UNDO, "&Undo\tCtrl+Z",
                  "Brings back the volume as it was before the median filter or the perturbation.");
    undo.Keys = {"Ctrl+Z", "Alt+Backspace"};
    undo.Tip = "Undo";
    undo.Icon = "edit-undo";
    undo.Enabled = [](const CommandContext& c) { return c.View.CanUndo(); };
    undo.Run = [](CommandContext& c) { c.View.Undo(); };
    records.push_back(std::move(undo));

    CommandRecord redo =
        Described(ID_EDIT_REDO, "&Redo", "Applies again the change that Undo took back.");
    redo.Tip = "Redo";
    redo.Icon = "edit-redo";
    redo.Enabled = [](const CommandContext& c) { return c.View.CanRedo(); };
    redo.Run = [](CommandContext& c) { c.View.Redo(); };
    redo.Keys = {"Ctrl+Y", "Ctrl+Shift+Z"};
    records.push_back(std::move(redo));

    records.push_back(Clipboard(ID_EDIT_COPY, {"Ctrl+C", "Ctrl+Insert"}));
    records.push_back(Clipboard(ID_EDIT_CUT, {"Ctrl+X", "Shift+Delete"}));
    records.push_back(Clipboard(ID_EDIT_PASTE, {"Ctrl+V", "Shift+Insert"}));

    CommandRecord clear = Described(ID_CLEAR_VOLUME, "Clear volume",
                                    "Empties the volume so that a new model can be built.");
    clear.Enabled = [](const CommandContext& c) { return CanClearVolume(c.Volume); };
    clear.Run = [](CommandContext& c) { c.View.ClearVolume(); };
    records.push_back(std::move(clear));
}
