// The FD-series commands of File > 3D FD and the Z-stretch commands of the View menu.

#include "shell/commands/SeriesCommands.h"

#include "platform/Dialog.h"
#include "random_media/Utility.h"
#include "shell/CommandIds.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"
#include "volume/AxisPresentation.h"
#include "volume/Data3D.h"
#include "volume/VolumeDialogs.h"

void ReplaceVolumeInWindow(CommandContext& c, const std::function<Outcome()>& run)
{
    if (!c.Doc.SaveModified())
        return;
    const AxisPresentation before(c.Volume);
    AxisPresentation().ApplyTo(c.Volume);
    const Outcome outcome = run();
    // The outcome is applied before the decision, so its messages and repaint happen on every
    // path, including Cancel.
    ApplyOutcome(c, outcome);
    // A cancelled outcome restores the presentation even when Changed is set, and the document
    // keeps its record of the old data.
    if (!outcome.Changed || outcome.Cancelled()) {
        before.ApplyTo(c.Volume);
        return;
    }
    c.Doc.VolumeReplaced(VolumeOrigin::Built);
}

namespace {

// The questions of "Append all files" after the files: false when "Component selection" was
// cancelled.
bool AskAppendSeries(platform::Ui& ui, const CData3D& volume, AppendSeriesOptions& options)
{
    // The append question is asked only when the volume already has columns. For an empty volume,
    // options.Append keeps the value it had when AppendSeriesOptions was constructed.
    if (volume.NX >= 1) {
        CDlgAppend append;
        // The preset is 1, which the dialog shows first and Cancel leaves in place.
        append.Append = 1;
        platform::RunDialog(ui, append); // Cancel keeps the preset choice
        options.Append = append.Append;
    }
    // The component dialog starts from options.Component, which the caller set from its own
    // component.
    CDlgComponent choice{options.Component};
    if (!platform::RunDialog(ui, choice))
        return false;
    options.Component = choice.Component;
    return true;
}

} // namespace

Outcome AppendAllFiles(platform::Ui& ui, const OutcomeShower& show, CData3D& volume, int& component,
                       int& drawEnabled)
{
    // The outcome starts as Nothing with Repaint set, so even the return after an empty file
    // choice asks for a repaint.
    Outcome outcome = Outcome::Nothing();
    outcome.Repaint = true; // in every case, also after Cancel
    AppendSeriesOptions options;
    options.Files = ui.OpenFiles(SeriesFilesFilter, true);
    if (options.Files.empty())
        return outcome;
    drawEnabled = 0; // the view draws nothing while the strips arrive
    Outcome said;
    // CollectSeries puts its notes in said. They are shown at once through show, before the
    // questions, so the user sees them while answering.
    const SeriesSelection selection = CollectSeries(options.Files, said);
    show(said);
    options.Component = component;
    // component takes the answer only when the component dialog is confirmed. Otherwise both it
    // and outcome stay as they were.
    if (AskAppendSeries(ui, volume, options)) {
        component = options.Component;
        UiProgress progress(ui);
        outcome = LoadSeries(volume, selection, options, progress);
    }
    // drawEnabled is restored on every path that cleared it, including a cancelled component
    // dialog. An empty file choice returns before it is touched.
    drawEnabled = 1;
    return outcome;
}

Outcome Extract2DSlice(platform::Ui& ui, const OutcomeShower& show, const std::string& output)
{
    Slice2DOptions options;
    options.Output = output;
    options.Files = ui.OpenFiles(SeriesFilesFilter, true);
    if (options.Files.empty())
        return Outcome::Nothing();
    const SeriesSurvey survey = SurveySeries(options.Files);
    show(survey.Said);
    // The survey's messages have already been shown, so a survey that is not Ok simply returns
    // Nothing.
    if (!survey.Said.Ok())
        return Outcome::Nothing();
    CDlgGetInteger position;
    // The prompt is built from the surveyed series, which is why the survey must come before this
    // question.
    position.Prompt = SlicePositionPrompt(survey);
    if (!platform::RunDialog(ui, position))
        return Outcome::Nothing();
    // The entered value is used as it stands; no range check is made here.
    options.X = position.Value;
    UiProgress progress(ui);
    return CutSeriesSlice(survey, options, progress);
}

std::optional<SetupStretchOptions> AskSetupStretch(platform::Ui& ui,
                                                   const SetupStretchOptions& defaults)
{
    // The dialog edits a copy of defaults, so Cancel leaves the caller's values untouched.
    SetupStretchOptions options = defaults;
    if (!platform::RunDialog(ui, options))
        return std::nullopt;
    return options;
}

namespace {

void AppendAllInWindow(CommandContext& c)
{
    ReplaceVolumeInWindow(c, [&c] {
        CUtility utility; // the series commands keep their utility object (and "utility.txt")
        return AppendAllFiles(
            c.Ui, [&c](const Outcome& o) { ApplyOutcome(c, o); }, c.Volume, c.View.Component,
            c.View.DrawEnabled);
    });
}

void Extract2DSliceInWindow(CommandContext& c)
{
    CUtility utility; // the series commands keep their utility object (and "utility.txt")
    // The messages passed to show are applied at once, and the final outcome is applied again when
    // the run ends.
    ApplyOutcome(c, Extract2DSlice(c.Ui, [&c](const Outcome& o) { ApplyOutcome(c, o); }));
}

void SetupStretchInWindow(CommandContext& c)
{
    const std::optional<SetupStretchOptions> options =
        AskSetupStretch(c.Ui, StretchOptionsOf(c.Volume));
    if (!options)
        return;
    const Outcome outcome = RunSetupStretch(c.Volume, *options);
    // The flag is set before the outcome is examined, so any confirmed dialog marks the document
    // modified.
    c.Doc.SetModifiedFlag(); // the stretch table is saved with the values
    ApplyOutcome(c, outcome);
}

} // namespace

void AddSeriesCommands(std::vector<CommandRecord>& records)
{
    records.push_back(MakeRecord(
        ID_FD_APPEND_ALL, "Append all files",
        "Reads one component of every file of a numbered FD series side by side along X.",
        AppendAllInWindow));
    records.push_back(
        MakeRecord(ID_EXTRACT_2D_SLICE, "Extract 2D slice",
                   "Cuts the YZ section at one X position of an FD series into \"FD2D_model.fd2\".",
                   Extract2DSliceInWindow));
    CommandRecord readStretch = MakeRecord(
        ID_READ_STRETCH_INFO, "Read stretch information",
        "Switches whether FD model files are read with a layer-thickness block after the header.",
        [](CommandContext& c) { ApplyOutcome(c, RunReadStretchInformation(c.Volume)); });
    // Checked is evaluated from the volume each time, so it follows the state that
    // RunReadStretchInformation switched.
    readStretch.Checked = [](const CommandContext& c) {
        return IsReadStretchInformationChecked(c.Volume);
    };
    records.push_back(std::move(readStretch));
    CommandRecord stretchZ =
        MakeRecord(ID_STRETCH_Z, "Stretch Z direction",
                   "Switches between equal and stretched row heights on vertical sections.",
                   [](CommandContext& c) { ApplyOutcome(c, RunStretchZDirection(c.Volume)); });
    stretchZ.Checked = [](const CommandContext& c) { return IsStretchZDirectionChecked(c.Volume); };
    records.push_back(std::move(stretchZ));
    records.push_back(MakeRecord(
        ID_SETUP_STRETCH, "Setup stretch",
        "Sets the cell counts and height factors of the Z-stretch areas from the top down.",
        SetupStretchInWindow));
}

CommandRecord MakeRecord(int id, const char* text, const char* help,
                         std::function<void(CommandContext&)> run)
{
    // Enabled and Checked are left as CommandRecord's defaults.
    CommandRecord r;
    r.Id = id;
    r.Text = text;
    r.Help = help;
    r.Run = std::move(run);
    return r;
}
