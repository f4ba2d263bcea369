// The picture people expect: the title over the colour scale, the perturbation view and round
// tick values.

#include "platform/Form.h"
#include "render/Perturbation.h"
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

// "Perturbation reference": what dV/V is taken against, the mean of each depth or a 1D table
// chosen next.
struct CDlgPerturbationReference {
    int FromTable = 0;
    void Describe(platform::Form& form)
    {
        form.caption = "Perturbation reference";
        form.Radio("Compare with", FromTable,
                   {"The mean of each depth", "A 1D reference table (depth and value per line)"});
    }
};

void AskPerturbationReference(CommandContext& c)
{
    const CDlgPerturbationReference defaults{c.View.ReferenceTablePath().empty() ? 0 : 1};
    const std::optional<CDlgPerturbationReference> options = AskDialog(c.Ui, defaults);
    if (!options || !c.Doc.PlotSettings)
        return;
    std::string path;
    if (options->FromTable) {
        const std::vector<std::string> paths = c.Ui.OpenFiles("Reference table(*.*)", false);
        if (paths.empty())
            return;
        std::string error;
        if (ReadReferenceTable(paths.front(), error).empty())
            return ApplyOutcome(c,
                                Outcome::Fail("The reference table is not used: " + error + "."));
        path = paths.front();
    }
    c.View.SetReferenceTablePath(path);
    // The choice is made to be seen.
    c.View.SetDisplayOption(c.Doc.PlotSettings->Display.PerturbationView, 1);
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

    CommandRecord reference = Described(ID_PERTURBATION_REFERENCE, "Perturbation reference...",
                                        "Takes dV/V against the mean of each depth or against a "
                                        "1D reference table of depths and values.");
    reference.Run = AskPerturbationReference;
    records.push_back(std::move(reference));

    records.push_back(DisplayToggle(ID_ROUND_TICKS, "Round ticks",
                                    "Puts the ticks of automatic axes at round values: 1, 2, 2.5 "
                                    "or 5 times a power of ten, whole or half degrees.",
                                    &CDisplayOptions::RoundTicks));
}
