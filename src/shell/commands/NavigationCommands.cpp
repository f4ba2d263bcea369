// The navigation buttons and keys: stepping through the planes, turning the section, zooming,
// and the pane keys.

#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/Navigation.h"
#include "shell/commands/Modules.h"

namespace {

// A toolbar record with no menu text: only help, tip, icon and the action.
CommandRecord Button(int id, const char* help, const char* tip, const char* icon,
                     std::function<void(CommandContext&)> run)
{
    CommandRecord r = Described(id, "", help);
    r.Tip = tip;
    r.Icon = icon;
    r.Run = std::move(run);
    return r;
}

CommandRecord Step(int id, const char* help, const char* tip, const char* icon, int delta)
{
    // delta is captured by value, so each button keeps its own step size.
    return Button(id, help, tip, icon, [delta](CommandContext& c) { StepPlanes(c.View, delta); });
}

CommandRecord Section(int id, const char* help, const char* tip, const char* icon, int kind)
{
    CommandRecord r =
        Button(id, help, tip, icon, [kind](CommandContext& c) { ShowPlaneKind(c.View, kind); });
    // The button is checked while the volume shows its kind of plane, so of the three section
    // buttons only the one matching PlaneKind is checked.
    r.Checked = [kind](const CommandContext& c) { return c.Volume.PlaneKind == kind; };
    return r;
}

CommandRecord ZoomButton(int id, const char* help, const char* tip, const char* icon, bool in)
{
    // in true zooms in, false zooms out.
    return Button(id, help, tip, icon, [in](CommandContext& c) { Zoom(c.View, in); });
}

} // namespace

void AddNavigationCommands(std::vector<CommandRecord>& records)
{
    CommandRecord previous =
        Step(ID_PREVIOUS, "Shows the previous plane.", "Previous plane", "previous", -1);
    // The arrow keys step as Page Up and Page Down do.
    previous.Keys = {"PgUp", "Up", "Left"};
    CommandRecord next = Step(ID_NEXT, "Shows the next plane.", "Next plane", "next", 1);
    next.Keys = {"PgDown", "Down", "Right"};
    CommandRecord first = Described(ID_FIRST_PLANE, "", "Shows the first plane.");
    first.Keys = {"Home"};
    first.Run = [](CommandContext& c) { ShowFirstPlane(c.View); };
    CommandRecord last = Described(ID_LAST_PLANE, "", "Shows the last plane.");
    last.Keys = {"End"};
    last.Run = [](CommandContext& c) { ShowLastPlane(c.View); };
    CommandRecord nextPane = Described(ID_NEXT_PANE, "", "");
    nextPane.Keys = {"F6"};
    // F6 and Shift+F6 run the same hook: both just move the focus to the view.
    nextPane.Run = OnWindow(&WindowHooks::FocusView);
    CommandRecord previousPane = Described(ID_PREV_PANE, "", "");
    previousPane.Keys = {"Shift+F6"};
    previousPane.Run = OnWindow(&WindowHooks::FocusView);
    // The six records are moved into the list in this order; the local records are not used
    // afterwards.
    for (CommandRecord* r : {&previous, &next, &first, &last, &nextPane, &previousPane})
        records.push_back(std::move(*r));

    // The fast buttons step ten planes per press, through the same StepPlanes as the single steps.
    records.push_back(
        Step(ID_FAST_BACK, "Steps 10 planes back.", "Back 10 planes", "fast-back", -10));
    records.push_back(
        Step(ID_FAST_FORWARD, "Steps 10 planes forward.", "Forward 10 planes", "fast-forward", 10));
    records.push_back(
        ZoomButton(ID_UP, "Enlarges the picture by dividing the map scale denominator by 1.5.",
                   "Zoom in (scale / 1.5)", "zoom-in", true));
    records.push_back(
        ZoomButton(ID_DOWN, "Shrinks the picture by multiplying the map scale denominator by 1.5.",
                   "Zoom out (scale x 1.5)", "zoom-out", false));
    records.push_back(Section(ID_PLANE_Z, "Shows XY sections, one per Z index.",
                              "XY section (constant Z)", "plane-z", PlaneZ));
    records.push_back(Section(ID_PLANE_Y, "Shows XZ sections, one per Y index.",
                              "XZ section (constant Y)", "plane-y", PlaneY));
    records.push_back(Section(ID_PLANE_X, "Shows YZ sections, one per X index.",
                              "YZ section (constant X)", "plane-x", PlaneX));
}
