#pragma once
// Export of a random medium as a five-component finite-difference model file.
//
// File layout (little-endian, no padding), N = NX * NY * NZ:
//   0  int32 NX, NY, NZ;  12  float32 StepX, StepY, StepZ;  24  int32 layer-thickness flag (0)
//   28 + 4 N k  block k = 0..4 of N float32, rows of NX values, y then z outermost:
//   P-wave velocity, S-wave velocity, density, Qp, Qs.

#include "platform/Progress.h"
#include "random_media/RandomModelDialog.h"
#include "volume/Outcome.h"

namespace platform {
class BinaryFile;
class TextFile;
} // namespace platform
class CData3D;
class CUtility;

// Turns the unit random field in volume.Values (NX x NY x NZ cells) into the model of
// ModelCells (ModelCells.h: vp capped at 1.3 vp, Qp = Qs = 1000000; cells of a velocity or
// density of 0 or below clipped when settings.nonPositive says so) and writes it to file, the
// statistics report to report ("VonKarmanModel3D.txt"). The volume is left holding the S-wave
// velocities (m/s), whatever happens to the file. Returns true when every write succeeded; the
// caller commits or discards the file. progress's Cancel is polled every 64 MiB written: when
// the user stopped the export it returns false and sets *cancelled.
bool ExportRandomFDModel(CData3D& volume, const RandomModelSettings& settings,
                         platform::BinaryFile& file, platform::TextFile& report,
                         const CUtility& utility, bool* cancelled = nullptr,
                         platform::Progress& progress = platform::Unwatched());

// How VonKarmanModelFD3D ended.
struct FDModelOutcome {
    enum State {
        NotMade,     // the synthesis failed and said why, or the user stopped the synthesis or
                     // the export: nothing was written
        Refused,     // cells of a velocity or density of 0 or below, and settings refuse them:
                     // nothing was written, the volume holds the unit field
        WriteFailed, // a write failed; the volume holds the S-wave model all the same
        Written      // every write succeeded; the volume holds the S-wave model
    } state = NotMade;
    long long cells = 0;       // cells of the model
    long long nonPositive = 0; // of them, those of a velocity or density of 0 or below
};

// Synthesises the unit field in volume.Values (VonKarmanNoise3D with the settings and the volume's
// steps), counts the cells the perturbation drives to 0 or below, and exports the model unless
// they are to be refused. What the synthesis has to say goes to said's notes and message.
FDModelOutcome VonKarmanModelFD3D(CData3D& volume, const RandomModelSettings& settings,
                                  platform::BinaryFile& file, platform::TextFile& report,
                                  const CUtility& utility, platform::Progress& progress,
                                  Outcome* said);

// The same from a unit field already in volume.Values (a custom size's padded synthesis).
FDModelOutcome ExportUnitFieldFD3D(CData3D& volume, const RandomModelSettings& settings,
                                   platform::BinaryFile& file, platform::TextFile& report,
                                   const CUtility& utility, platform::Progress& progress);
