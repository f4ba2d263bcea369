/*
 * Builds the main menu tree, the toolbar button list and the accelerator table from command ids.
 * Texts, help and keys come from the command records through FindCommandRecord. Each table is a
 * function-local static built on first use and returned by reference, so records must be available
 * before the first call. MenuCommandIds flattens the menu tree depth-first into the command ids it
 * holds, in menu order.
 */
#include "shell/CommandTable.h"

#include "render/ColorPalette.h"
#include "shell/CommandIds.h"
#include "shell/commands/Command.h"

namespace {

// A command of the menu; its text is its record's.
MenuEntry Cmd(int id, bool checked = false)
{
    MenuEntry e;
    e.kind = MenuEntryKind::Command;
    e.id = id;
    // The text is read once, when the menu is built. An id without a record gets empty text.
    e.text = CommandText(id);
    e.initiallyChecked = checked;
    return e;
}

MenuEntry Sep()
{
    MenuEntry e;
    e.kind = MenuEntryKind::Separator;
    return e;
}

MenuEntry Sub(const char* text, std::vector<MenuEntry> entries)
{
    MenuEntry e;
    e.kind = MenuEntryKind::Submenu;
    e.text = text;
    e.entries = std::move(entries);
    return e;
}

// View > Colour map: one entry per map, Classic first.
MenuEntry ColourMapMenu()
{
    std::vector<MenuEntry> entries;
    // Relies on the colour map command ids being consecutive from ID_COLOUR_MAP_FIRST, one for
    // each map.
    for (int map = 0; map < ColourMapCount; ++map)
        entries.push_back(Cmd(ID_COLOUR_MAP_FIRST + map));
    entries.push_back(Sep());
    entries.push_back(Cmd(ID_REVERSED_MAP));
    return Sub("Colour map", std::move(entries));
}

MenuEntry FileMenu()
{
    // The & in a menu title marks its mnemonic letter.
    return Sub("&File", {Cmd(ID_FILE_NEW),
                         Cmd(ID_FILE_OPEN),
                         Cmd(ID_FILE_SAVE),
                         Cmd(ID_FILE_SAVE_AS),
                         Sep(),
                         Cmd(ID_OPEN_BINARY_NO_HEADER),
                         Cmd(ID_OPEN_RAYTRACING_MODEL),
                         Sub("3D Tomography", {Cmd(ID_OPEN_AFT)}),
                         Sub("3D FD", {Cmd(ID_FD_VELOCITY_MODEL), Cmd(ID_FD_APPEND_ALL), Sep(),
                                       Cmd(ID_EXTRACT_2D_SLICE), Cmd(ID_READ_STRETCH_INFO, true)}),
                         Cmd(ID_FILE_IMPORT),
                         Cmd(ID_FILE_EXPORT),
                         Cmd(ID_EXPORT_PICTURE),
                         Cmd(ID_SAVE_SECTION_DATA),
                         Sep(),
                         Cmd(ID_FILE_PRINT),
                         Cmd(ID_FILE_PRINT_PREVIEW),
                         Cmd(ID_FILE_PRINT_SETUP),
                         Sep(),
                         Cmd(ID_FILE_MRU_FILE1),
                         Sep(),
                         Cmd(ID_APP_EXIT)});
}

std::vector<MenuEntry> BuildMenu()
{
    // The push order here is the order of the menu bar.
    std::vector<MenuEntry> menu;
    menu.push_back(FileMenu());
    menu.push_back(Sub("&Edit", {Cmd(ID_EDIT_UNDO), Cmd(ID_EDIT_REDO), Sep(), Cmd(ID_MEDIAN_FILTER),
                                 Cmd(ID_CROP), Cmd(ID_RESAMPLE), Sep(), Cmd(ID_CLEAR_VOLUME)}));
    menu.push_back(Sub("&View", {Cmd(ID_VIEW_TOOLBAR),
                                 Cmd(ID_VIEW_STATUS_BAR),
                                 Sep(),
                                 Cmd(ID_STRETCH_Z, true),
                                 Cmd(ID_SETUP_STRETCH),
                                 Cmd(ID_SCALE),
                                 Cmd(ID_CONTOUR_SETUP),
                                 Cmd(ID_AXIS_SETUP),
                                 Cmd(ID_MONOCHROME, true),
                                 Cmd(ID_KILOMETER, true),
                                 Sep(),
                                 Cmd(ID_SETUP_ORIGIN),
                                 Sep(),
                                 Cmd(ID_FIT_TO_WINDOW),
                                 ColourMapMenu(),
                                 Cmd(ID_CONTINUOUS_SHADING),
                                 Cmd(ID_CLIP_PERCENTILES),
                                 Cmd(ID_SYMMETRIC_ABOUT_ZERO),
                                 Cmd(ID_NO_DATA_COLOUR),
                                 Cmd(ID_COASTLINES),
                                 Cmd(ID_VALUE_TITLE),
                                 Cmd(ID_PERTURBATION_VIEW),
                                 Cmd(ID_PERTURBATION_REFERENCE),
                                 Cmd(ID_ROUND_TICKS),
                                 Sep(),
                                 Cmd(ID_HISTOGRAM),
                                 Sep(),
                                 Cmd(ID_LINKED_SECTIONS),
                                 Cmd(ID_PLAY_PLANES),
                                 Cmd(ID_OVERVIEW_3D),
                                 Cmd(ID_OVERVIEW_RESET),
                                 Cmd(ID_OVERVIEW_EXPORT),
                                 Cmd(ID_LINE_SECTION)}));
    menu.push_back(Sub("Processing",
                       {Cmd(ID_PICK_HORIZONTAL), Cmd(ID_SET_MIN_PICK), Sep(), Cmd(ID_SAVE_PICKS)}));
    menu.push_back(
        Sub("Model",
            {Cmd(ID_PROPERTY), Sep(),
             Sub("Create model", {Cmd(ID_VONKARMAN_AUTOCORRELATION), Cmd(ID_VONKARMAN_RANDOM),
                                  Sep(), Cmd(ID_VONKARMAN_RANDOM_FD3D), Sep(), Cmd(ID_RANDOM_MODEL),
                                  Cmd(ID_IMPULSE_MODEL), Sep(), Cmd(ID_TEST_DATA)}),
             Cmd(ID_PERTURB_MODEL), Sep(), Cmd(ID_GET_DATA), Cmd(ID_CALCULATING_AVS)}));
    menu.push_back(
        Sub("Finite-difference model", {Cmd(ID_EXTRACT_1D_MODEL), Sep(),
                                        Cmd(ID_OPEN_VELOCITY_MODEL_FILE), Cmd(ID_OPEN_JAPAN_MAP)}));
    menu.push_back(Sub("Fourier analysis", {Cmd(ID_FORWARD_TRANSFORM), Cmd(ID_INVERSE_TRANSFORM),
                                            Sep(), Cmd(ID_AUTO_CORRELATION)}));
    MenuEntry help = Sub("&Help", {Cmd(ID_HELP_FINDER), Sep(), Cmd(ID_APP_ABOUT)});
    // Only the Help menu is marked to sit at the right of the bar.
    help.rightAligned = true;
    menu.push_back(help);
    return menu;
}

void CollectIds(const std::vector<MenuEntry>& entries, std::vector<int>& out)
{
    // Separators add nothing. Submenus are walked recursively in place, and a command listed twice
    // is collected twice.
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntryKind::Command)
            out.push_back(e.id);
        else if (e.kind == MenuEntryKind::Submenu)
            CollectIds(e.entries, out);
    }
}

} // namespace

const std::vector<MenuEntry>& MainMenu()
{
    // The menu is built once, on the first call; later calls return the same vector.
    static const std::vector<MenuEntry> menu = BuildMenu();
    return menu;
}

const std::vector<int>& ToolbarCommands()
{
    // The order of the list is the order of the buttons. Some of these commands, such as the plane
    // stepping and plane choice buttons, are not in the menu, so MenuCommandIds does not list
    // them.
    static const std::vector<int> buttons = {
        ID_FILE_NEW,  ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT, ID_EDIT_UNDO,
        ID_EDIT_REDO, ID_PREVIOUS,  ID_NEXT,      ID_FAST_BACK,  ID_FAST_FORWARD,
        ID_UP,        ID_DOWN,      ID_PLANE_Z,   ID_PLANE_Y,    ID_PLANE_X};
    return buttons;
}

const std::vector<Accelerator>& Accelerators()
{
    // The commands with keys beyond their menu hints, in the order of the accelerator table;
    // the keys are the records'.
    static const std::vector<Accelerator> keys = [] {
        const int ids[] = {ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT,
                           ID_EDIT_UNDO,  ID_EDIT_COPY, ID_EDIT_CUT,  ID_EDIT_PASTE,
                           ID_NEXT_PANE,  ID_PREV_PANE, ID_HELP,      ID_CONTEXT_HELP,
                           ID_AXIS_SETUP, ID_NEXT,      ID_PREVIOUS,  ID_FIRST_PLANE,
                           ID_LAST_PLANE, ID_EDIT_REDO};
        std::vector<Accelerator> table;
        // An id without a record adds nothing. A record with several keys adds one entry for each
        // key, in the record's order.
        for (int id : ids)
            if (const CommandRecord* record = FindCommandRecord(id))
                for (const std::string& key : record->Keys)
                    table.push_back({key, id});
        return table;
    }();
    return keys;
}

std::vector<int> MenuCommandIds()
{
    std::vector<int> ids;
    CollectIds(MainMenu(), ids);
    return ids;
}

std::string CommandText(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    // Gives empty text for an unknown id.
    return record ? record->Text : std::string();
}

std::string CommandHelp(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    // Gives empty help for an unknown id.
    return record ? record->Help : std::string();
}
