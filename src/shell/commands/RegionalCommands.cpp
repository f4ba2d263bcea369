// The regional commands of the Model menus and "Open aft file" of File > 3D Tomography.

#include "shell/commands/RegionalCommands.h"

#include "platform/Dialog.h"
#include "regional/AverageVelocity.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"
#include "shell/commands/SeriesCommands.h"
#include "volume/Data3D.h"

std::optional<OpenAftOptions> AskOpenAft(platform::Ui& ui)
{
    OpenAftOptions options;
    // Only the first chosen path is used. An empty list, from a cancelled dialog, returns nullopt
    // before the size dialog.
    const std::vector<std::string> paths = ui.OpenFiles("aft.dat(*.*)", false);
    if (paths.empty())
        return std::nullopt;
    options.Path = paths.front();
    // The size dialog edits options.Size in place. Cancelling it also drops the file already
    // chosen.
    if (!platform::RunDialog(ui, options.Size))
        return std::nullopt;
    return options;
}

VelocityModelFileOptions AskVelocityModelFile(platform::Ui& ui, const std::string& folder)
{
    VelocityModelFileOptions options;
    options.Folder = folder;
    // The first box only informs. The second sets LargeCells: Yes gives true, and any other answer
    // gives false.
    ui.MessageBox("Aichi model has been selected !");
    options.LargeCells = ui.MessageBox("Select cell size! Yes:200m No:100m",
                                       platform::Buttons::YesNo) == platform::Answer::Yes;
    // There is no cancel path, so OpenVelocityModelFile always goes on to run.
    return options;
}

std::optional<Extract1DModelOptions> AskExtract1DModel(platform::Ui& ui, const std::string& folder)
{
    const std::vector<std::string> paths = ui.OpenFiles("Station file(*.*)", false);
    if (paths.empty())
        return std::nullopt;
    Extract1DModelOptions options;
    options.Stations = paths.front();
    options.Folder = folder;
    return options;
}

Outcome OpenAftFile(platform::Ui& ui, CData3D& volume)
{
    const std::optional<OpenAftOptions> options = AskOpenAft(ui);
    if (!options)
        return Outcome::Nothing();
    // The progress object is created after the questions, so it is not shown while the dialogs are
    // open.
    UiProgress progress(ui);
    return RunOpenAftFile(volume, *options, progress);
}

Outcome OpenVelocityModelFile(platform::Ui& ui, const std::string& folder)
{
    const VelocityModelFileOptions options = AskVelocityModelFile(ui, folder);
    UiProgress progress(ui);
    return RunOpenVelocityModelFile(options, progress);
}

Outcome Extract1DModel(platform::Ui& ui, const std::string& folder)
{
    const std::optional<Extract1DModelOptions> options = AskExtract1DModel(ui, folder);
    if (!options)
        return Outcome::Nothing();
    UiProgress progress(ui);
    return RunExtract1DModel(*options, progress);
}

namespace {

void CalculatingAvsInWindow(CommandContext& c)
{
    Outcome outcome;
    {
        UiProgress progress(c.Ui);
        // The options are default-constructed, with nothing asked. The progress object ends with
        // the block before the outcome is applied.
        outcome = RunCalculatingAVS(c.Volume, AverageVelocityOptions{}, progress);
    }
    ApplyOutcome(c, outcome);
}

// Offered, as before, while the volume has cells.
bool VolumeHasData(const CommandContext& c)
{
    // Each count must be at least 1. A 10×10×0 volume disables the commands that use this test.
    return c.Volume.NX >= 1 && c.Volume.NY >= 1 && c.Volume.NZ >= 1;
}

} // namespace

void AddRegionalCommands(std::vector<CommandRecord>& records)
{
    records.push_back(MakeRecord(ID_OPEN_AFT, "Open aft file",
                                 "Reads a tomography result (records of i, j, k and value) into a "
                                 "grid of the size you enter.",
                                 [](CommandContext& c) {
                                     // ReplaceVolumeInWindow asks about unsaved changes and resets
                                     // the axes before the aft dialogs appear. It keeps the new
                                     // data only when the outcome reports a change.
                                     ReplaceVolumeInWindow(
                                         c, [&c] { return OpenAftFile(c.Ui, c.Volume); });
                                 }));
    CommandRecord avs =
        MakeRecord(ID_CALCULATING_AVS, "Calculating AVS",
                   "Writes the map of travel-time average S-wave velocity down to a "
                   "depth of 8000 (Z unit) to \"avs.dat\".",
                   CalculatingAvsInWindow);
    avs.Enabled = VolumeHasData;
    records.push_back(std::move(avs));
    records.push_back(MakeRecord(
        ID_EXTRACT_1D_MODEL, "Extract 1D model",
        "Writes a layered 1D model for each station of a station list from \"HalvoBinary.dat\".",
        [](CommandContext& c) { ApplyOutcome(c, Extract1DModel(c.Ui)); }));
    // The regional commands read and write their files in the current directory.
    CommandRecord aichi =
        MakeRecord(ID_OPEN_VELOCITY_MODEL_FILE, "Open velocity model file",
                   "Loads the Aichi layered model and draws its layer tops over vertical sections.",
                   [](CommandContext& c) { ApplyOutcome(c, OpenVelocityModelFile(c.Ui)); });
    aichi.Enabled = VolumeHasData;
    records.push_back(std::move(aichi));
    CommandRecord japan =
        MakeRecord(ID_OPEN_JAPAN_MAP, "Open Japan map", "Not available in this version.", nullptr);
    japan.Enabled = [](const CommandContext&) { return false; };
    records.push_back(std::move(japan));
}
