// The Model menu's commands that build or perturb a random medium.

#include "shell/commands/RandomCommands.h"

#include "platform/Dialog.h"
#include "shell/CommandIds.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "shell/commands/Modules.h"
#include "volume/AxisPresentation.h"
#include "volume/Data3D.h"

#include <functional>
#include <new>
#include <optional>

namespace {

// A command that fills the volume anew: unsaved changes are asked about first, the axis
// presentation starts from a new volume's, and once run says it replaced the volume the
// document forgets the old data; otherwise the presentation is put back.
void ReplaceVolume(CommandContext& c, const std::function<bool()>& run)
{
    // When SaveModified returns false, the command ends before the volume or its axis presentation
    // is touched, so unsaved data stays as it was.
    if (!c.Doc.SaveModified())
        return;
    // The copy of the current presentation is taken before the reset below, because it is the only
    // way back for a run that replaces nothing.
    const AxisPresentation before(c.Volume);
    // A default-constructed presentation is applied before run, so a newly built volume is drawn
    // with fresh axes instead of the previous volume's.
    AxisPresentation().ApplyTo(c.Volume);
    // run returns true only when it replaced the volume. A cancelled dialog, a refused model or an
    // unchanged outcome returns false and leads here.
    if (!run()) {
        before.ApplyTo(c.Volume);
        return;
    }
    // This is reached only after a successful run, so the document drops its old data only when
    // new data is in place.
    c.Doc.VolumeReplaced(VolumeOrigin::Built);
}

// Builds a Model-menu record from Described. It adds the empty-volume Enabled test and the
// caller's Run, which is moved into the record.
CommandRecord ModelRecord(int id, const char* text, const char* help,
                          std::function<void(CommandContext&)> run)
{
    CommandRecord r = Described(id, text, help);
    // offered only for an empty volume, so that nothing is replaced by accident
    r.Enabled = [](const CommandContext& c) {
        // All three counts must be zero. A 0×0×0 volume enables these commands, but 10×0×0 does
        // not.
        return c.Volume.NX == 0 && c.Volume.NY == 0 && c.Volume.NZ == 0;
    };
    r.Run = std::move(run);
    return r;
}

// Returns the Run of one VonKarman kind. kind is captured by value, so each of the three records
// keeps its own kind.
std::function<void(CommandContext&)> VonKarman(RandomModelKind kind)
{
    return [kind](CommandContext& c) {
        ReplaceVolume(c, [&c, kind] {
            // RunOnSnapshot's result is what ReplaceVolume reads as "volume replaced". The dialogs
            // and the file question of RandomModelInWindow are asked inside it.
            return RunOnSnapshot(c, [&c, kind](platform::Progress& progress) {
                return RandomModelInWindow(kind, c.Volume, c.Ui, progress);
            });
        });
    };
}

void RandomVelocityInWindow(CommandContext& c)
{
    ReplaceVolume(c, [&c] {
        // There are no dialogs here. The outcome is applied first so its messages and repaint
        // appear, and its Changed flag then decides whether the volume counts as replaced.
        const Outcome outcome = RunRandomVelocityModel(c.Volume);
        ApplyOutcome(c, outcome);
        return outcome.Changed;
    });
}

void ImpulseInWindow(CommandContext& c)
{
    ReplaceVolume(c, [&c] {
        // No Outcome passes through ApplyOutcome on this path, so the repaint is requested
        // directly, and the fill always counts as a replacement.
        c.Volume.FillImpulse(128);
        platform::RequestRepaint();
        return true;
    });
}

// As the median filter: the undo copy also serves Cancel. A run that changed nothing (a dialog
// cancelled, a model refused) puts the earlier undo copy back.
void PerturbModelInWindow(CommandContext& c)
{
    // The undo copy held before this command is set aside first, because SaveUndoCopy overwrites
    // it. If nothing changed, it is put back so Undo still reaches the earlier change.
    CKalderView::SetAside earlier = c.View.SetAsideUndoCopy();
    c.View.SaveUndoCopy();
    Outcome outcome;
    {
        // The progress object ends with this block, before the outcome is put back or applied.
        UiProgress progress(c.Ui);
        outcome = PerturbInWindow(c.Volume, c.Ui, progress);
    }
    // After a cancel, the undo copy just taken holds the values from before the run. It is written
    // back over whatever the run left, and the outcome is not applied.
    if (outcome.Cancelled())
        PutBackValues(*c.View.UndoCopy, c.Volume);
    else
        ApplyOutcome(c, outcome);
    if (!outcome.Changed)
        c.View.PutBackUndoCopy(std::move(earlier));
    else
        c.View.RedoCopy.reset(); // a new change: what Undo took back is no longer ahead
}

} // namespace

// Returns nullopt when RunDialog reports Cancel. Otherwise it returns the dialog's confirmed
// values with two fields restored from defaults.
std::optional<RandomModelSettings> AskRandomModel(platform::Ui& ui,
                                                  const RandomModelSettings& defaults)
{
    CDlgRandomModel3D dlg;
    dlg.From(defaults);
    if (!platform::RunDialog(ui, dlg))
        return std::nullopt;
    RandomModelSettings settings = dlg.Confirmed();
    // not fields of the dialog
    settings.seed = defaults.seed;
    settings.nonPositive = defaults.nonPositive;
    return settings;
}

std::optional<PerturbOptions> AskPerturbModel(platform::Ui& ui, const PerturbOptions& defaults)
{
    // AskDialog returns nullopt on Cancel, as AskRandomModel does.
    return AskDialog(ui, defaults);
}

Outcome RandomModelInWindow(RandomModelKind kind, CData3D& volume, platform::Ui& ui,
                            platform::Progress& progress)
{
    RandomModelOptions options;
    // Only FD3D writes a model file, so only FD3D asks for the path first. A cancelled or empty
    // path returns Nothing before the report is cleared or the dialog is shown.
    if (kind == RandomModelKind::FD3D) {
        std::optional<std::string> path =
            ui.SaveFile("*.dat", "Finite-difference model(*.dat)", "*.dat");
        if (!path || path->empty())
            return Outcome::Nothing();
        options.modelPath = *path;
    }
    // The report is emptied only once the run gets past the file question.
    ClearRandomModelReport();
    RandomModelSettings defaults;
    // Defaults come from the stored settings. The confirmed values are written back before
    // RunRandomModel, so they are stored even if the run then fails.
    ReadRandomModelSettings(defaults);
    const std::optional<RandomModelSettings> asked = AskRandomModel(ui, defaults);
    if (!asked)
        return Outcome::Nothing();
    WriteRandomModelSettings(*asked);
    options.settings = *asked;
    // For the two kinds other than FD3D, options.modelPath stays default-constructed.
    return RunRandomModel(kind, volume, options, progress);
}

Outcome PerturbInWindow(CData3D& volume, platform::Ui& ui, platform::Progress& progress)
{
    // A non-empty refusal becomes the failure message, and neither the file question nor the
    // dialog is shown.
    if (std::string why = PerturbRefusal(volume); !why.empty())
        return Outcome::Fail(why);
    const std::optional<std::string> path =
        ui.SaveFile("*.dat", "Finite-difference model(*.dat)", "*.dat");
    if (!path || path->empty())
        return Outcome::Nothing();
    PerturbOptions defaults;
    ReadPerturbSettings(defaults);
    std::optional<PerturbOptions> asked = AskPerturbModel(ui, defaults);
    if (!asked)
        return Outcome::Nothing();
    WritePerturbSettings(*asked);
    // The chosen path is set only after the settings are written back.
    asked->modelPath = *path;
    return RunPerturbModel(volume, *asked, progress);
}

void AddRandomCommands(std::vector<CommandRecord>& records)
{
    records.push_back(
        ModelRecord(ID_VONKARMAN_AUTOCORRELATION, "VonKarman auto-correlation model",
                    "Fills an empty volume with the model auto-correlation sampled on the grid.",
                    VonKarman(RandomModelKind::AutoCorrelation)));
    records.push_back(ModelRecord(ID_VONKARMAN_RANDOM, "VonKarman random model",
                                  "Fills an empty volume with a random medium of the chosen "
                                  "auto-correlation and unit standard deviation.",
                                  VonKarman(RandomModelKind::Random)));
    records.push_back(ModelRecord(ID_VONKARMAN_RANDOM_FD3D, "VonKarman random model for FD3D",
                                  "Writes a five-component random FD model file and shows its "
                                  "S-wave velocities.",
                                  VonKarman(RandomModelKind::FD3D)));
    records.push_back(
        ModelRecord(ID_RANDOM_MODEL, "Random velocity model",
                    "Fills an empty volume with 256 cubed cells of uniform noise from seed 10.",
                    RandomVelocityInWindow));
    records.push_back(ModelRecord(ID_IMPULSE_MODEL, "Impluse velocity model",
                                  "Fills an empty volume with 128 cubed zeros and one 1 at cell "
                                  "32, 32, 32.",
                                  ImpulseInWindow));
    // Perturb is not a ModelRecord. It is enabled by CanPerturbModel rather than by an empty
    // volume, and it changes the volume in place instead of going through ReplaceVolume.
    CommandRecord perturb = Described(
        ID_PERTURB_MODEL, "Perturb the current model…",
        "Perturbs the velocity model on screen by a random medium and writes its FD model.");
    perturb.Enabled = [](const CommandContext& c) { return CanPerturbModel(c.Volume); };
    perturb.Run = PerturbModelInWindow;
    records.push_back(std::move(perturb));
}
