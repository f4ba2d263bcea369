// The picture people expect: the title over the colour scale, the perturbation view and round
// tick values.

#include "platform/Form.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"
#include "shell/commands/ViewCommands.h"

namespace {

// "Value title": the title over the colour scale for the document's kind of file; empty gives
// back the file's own name and unit of the values.
struct CDlgValueTitle {
    std::string Title;
    void Describe(platform::Form& form)
    {
        form.caption = "Value title";
        form.Prompt("The title over the colour scale, such as \"Vs (km/s)\"; empty takes the "
                    "name and unit the file gives.");
        form.Text("Title", Title);
    }
};

void AskValueTitle(CommandContext& c)
{
    if (std::optional<CDlgValueTitle> options =
            AskDialog(c.Ui, CDlgValueTitle{c.View.ValueTitle()}))
        c.View.SetValueTitle(options->Title);
}

} // namespace

void AddPictureCommands(std::vector<CommandRecord>& records)
{
    CommandRecord title = Described(ID_VALUE_TITLE, "Value title...",
                                    "Sets the title over the colour scale, remembered for files "
                                    "of this kind.");
    title.Run = AskValueTitle;
    records.push_back(std::move(title));

    records.push_back(DisplayToggle(ID_PERTURBATION_VIEW, "Perturbation from depth mean",
                                    "Shows dV/V in % from the mean of each depth in a diverging "
                                    "map centred on 0; the values stay as they are.",
                                    &CDisplayOptions::PerturbationView));

    records.push_back(DisplayToggle(ID_ROUND_TICKS, "Round ticks",
                                    "Puts the ticks of automatic axes at round values: 1, 2, 2.5 "
                                    "or 5 times a power of ten, whole or half degrees.",
                                    &CDisplayOptions::RoundTicks));
}
