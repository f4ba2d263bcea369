#pragma once
// The "Fourier analysis" commands on a volume: "Forward transform", "Inverse transform" and
// "Auto correlation". Each works in place on the volume and says in its Outcome what the caller
// does next; the caller owns the plot settings, the undo copies and the repaint. A cancelled run
// leaves the volume half transformed, and the caller puts back the copy it kept.

#include "platform/Form.h"
#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Data3D.h"
#include "volume/Outcome.h"

// Command enabling: data (NX, NY, NZ all >= 1) and the spectrum flag.
bool CanForwardTransform(const CData3D& volume);
bool CanInverseTransform(const CData3D& volume);
bool CanAutoCorrelation(const CData3D& volume);

// The transforms ask nothing: their options are empty, and so are their dialogs and flags.
struct NoFourierOptions {
    void Describe(platform::Form&) {}
    void Flags(platform::OptionFlags&) {}
};
struct ForwardTransformOptions : NoFourierOptions {};
struct InverseTransformOptions : NoFourierOptions {};
struct AutoCorrelationOptions : NoFourierOptions {};

// Values and AuxValues become the real and imaginary parts of the unscaled 3D transform of the
// volume; AuxValues is created zero-filled when missing or of other extents. Sets IsSpectrum.
// Fails with the size refusal of CheckPowerOfTwo3D (nothing changed); nothing to do without
// data.
Outcome RunForwardTransform(CData3D& volume, const ForwardTransformOptions& options,
                            platform::Progress& progress);

// Values and AuxValues become the inverse transform of (Values, AuxValues), divided by
// NX * NY * NZ. An AuxValues that is missing or of other extents (a volume loaded after the
// last transform) counts as zero imaginary parts. Sets IsSpectrum.
Outcome RunInverseTransform(CData3D& volume, const InverseTransformOptions& options,
                            platform::Progress& progress);

// Values becomes the inverse transform of the magnitude spectrum |X| of Values, with zero lag at
// [0][0][0]; AuxValues and IsSpectrum are left alone. Asks progress whether to stop between the
// two transforms too.
Outcome RunAutoCorrelation(CData3D& volume, const AutoCorrelationOptions& options,
                           platform::Progress& progress);
