// The "Fourier analysis" menu: forward and inverse 3D transform and the auto-correlation of the
// volume, each run on the volume in place with a copy kept for Cancel.

#include "spectral/SpectralCommands.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/VolumeSnapshot.h"
#include "shell/commands/Modules.h"

#include <new>
#include <optional>

namespace {

using FourierRun = Outcome (*)(CData3D&, platform::Progress&);

// Runs on the volume with a copy of it kept first (cheap for an empty volume; values and the
// spectral grid in use otherwise), which a cancelled run puts back. Nothing runs when the copy
// does not fit in memory. The transforms change what the values mean (a spectrum and back): an
// undo copy taken before would put values of the other domain under the wrong flag, so the
// history ends with them.
void FourierInWindow(CommandContext& c, FourierRun run)
{
    if (RunOnSnapshot(c,
                      [&c, run](platform::Progress& progress) { return run(c.Volume, progress); }))
        c.View.ForgetHistory();
}

CommandRecord FourierRecord(int id, std::string text, std::string help, bool (*can)(const CData3D&),
                            FourierRun run)
{
    CommandRecord r;
    r.Id = id;
    r.Text = std::move(text);
    r.Help = std::move(help);
    r.Enabled = [can](const CommandContext& c) { return can(c.Volume); };
    r.Run = [run](CommandContext& c) { FourierInWindow(c, run); };
    return r;
}

} // namespace

void AddSpectralCommands(std::vector<CommandRecord>& records)
{
    records.push_back(
        FourierRecord(ID_FORWARD_TRANSFORM, "Forward transform",
                      "Replaces the volume by its 3D Fourier transform, real and imaginary parts.",
                      CanForwardTransform, [](CData3D& v, platform::Progress& p) {
                          return RunForwardTransform(v, ForwardTransformOptions{}, p);
                      }));
    records.push_back(FourierRecord(ID_INVERSE_TRANSFORM, "Inverse transform",
                                    "Replaces the spectrum by its inverse 3D Fourier transform.",
                                    CanInverseTransform, [](CData3D& v, platform::Progress& p) {
                                        return RunInverseTransform(v, InverseTransformOptions{}, p);
                                    }));
    records.push_back(
        FourierRecord(ID_AUTO_CORRELATION, "Auto correlation",
                      "Replaces the volume by its 3D auto-correlation, zero lag at the first cell.",
                      CanAutoCorrelation, [](CData3D& v, platform::Progress& p) {
                          return RunAutoCorrelation(v, AutoCorrelationOptions{}, p);
                      }));
}
