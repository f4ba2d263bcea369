// The View menu's whole-model commands: the 3D overview dock, its reset and export, and the
// section along a line drawn on an XY section.

#include "shell/commands/OverviewCommands.h"

#include "render/LineSection.h"
#include "shell/CommandIds.h"
#include "shell/commands/Modules.h"

namespace {

OverviewHooks* Hooks(const CommandContext& c)
{
    return dynamic_cast<OverviewHooks*>(c.Window);
}

bool OverviewShown(const CommandContext& c)
{
    const OverviewHooks* hooks = Hooks(c);
    return hooks && hooks->OverviewShown();
}

// A Run that asks the window's overview to do what only it can; nothing without a window.
std::function<void(CommandContext&)> OnOverview(void (OverviewHooks::*hook)())
{
    return [hook](CommandContext& c) {
        if (OverviewHooks* hooks = Hooks(c))
            (hooks->*hook)();
    };
}

} // namespace

void AddOverviewCommands(std::vector<CommandRecord>& records)
{
    CommandRecord overview = Described(ID_OVERVIEW_3D, "3D &overview",
                                       "Shows the three current planes in the model's box in 3D.");
    overview.Checked = OverviewShown;
    overview.Run = OnOverview(&OverviewHooks::ToggleOverview);
    records.push_back(overview);

    CommandRecord reset = Described(ID_OVERVIEW_RESET, "Reset 3D view",
                                    "Turns and zooms the 3D overview back to its first view.");
    reset.Enabled = OverviewShown;
    reset.Run = OnOverview(&OverviewHooks::ResetOverview);
    records.push_back(reset);

    CommandRecord exported = Described(ID_OVERVIEW_EXPORT, "Export 3D view...",
                                       "Writes the 3D overview as it is shown to a PNG picture.");
    exported.Enabled = OverviewShown;
    exported.Run = [](CommandContext& c) {
        if (OverviewHooks* hooks = Hooks(c))
            hooks->ExportOverview(c.Ui);
    };
    records.push_back(exported);

    CommandRecord line = Described(ID_LINE_SECTION, "Section along a &line",
                                   "Draws a line on the XY section and opens the vertical section "
                                   "along it in its own window.");
    line.Enabled = [](const CommandContext& c) {
        return CanLineSection(c.Volume) && c.Volume.PlaneKind == PlaneZ && Hooks(c);
    };
    line.Run = OnOverview(&OverviewHooks::StartLineSection);
    records.push_back(line);
}
