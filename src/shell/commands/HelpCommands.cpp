// The Help menu and keys: the user guide and the program's version, both shown by the window.

#include "shell/CommandIds.h"
#include "shell/commands/Modules.h"

namespace {

CommandRecord Guide(int id, const char* text, const char* help, const char* key)
{
    CommandRecord r = Described(id, text, help);
    if (*key)
        r.Keys = {key};
    r.Run = OnWindow(&WindowHooks::ShowHelp);
    return r;
}

} // namespace

void AddHelpCommands(std::vector<CommandRecord>& records)
{
    records.push_back(Guide(ID_HELP_FINDER, "&Help Topics", "Opens the Kalder user guide.", ""));
    records.push_back(Guide(ID_HELP, "", "", "F1"));
    records.push_back(Guide(ID_CONTEXT_HELP, "", "", "Shift+F1"));
    CommandRecord about =
        Described(ID_APP_ABOUT, "&About Kalder...", "Shows the program's version.");
    about.Run = OnWindow(&WindowHooks::ShowAbout);
    records.push_back(std::move(about));
}
