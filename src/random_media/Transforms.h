#pragma once
// The 3D transforms of spectral/ (Fft.h) as the random media call them: with the run's Progress.
// The transforms announce their passes ("nfftx=... : nffty=... : nfftz=... ", "FFT for X
// direction", ...) as stages of that progress, and poll its Cancel between their sweeps.

#include "platform/Progress.h"
#include "spectral/Fft.h"

// The stages each transform announces: its grid, then one per axis.
inline constexpr int TransformStages = kFft3DStages;

// Fft3D of (re, im), nx x ny x nz cells; inverse = 0 forward. Returns Fft3D's result.
int Transform3D(int nx, int ny, int nz, float*** re, float*** im, int inverse,
                platform::Progress& progress);
// Fft3DPacked: a real grid of realNx cells per row packed as realNx / 2 complex values.
int Transform3DPacked(int realNx, int ny, int nz, float*** re, float*** im, int inverse,
                      platform::Progress& progress);
