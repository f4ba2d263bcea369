#pragma once
// Complex FFTs in one and three dimensions.
//
// For a line x of length n (a power of two):
//   forward  X[k] = sum_{j=0}^{n-1} x[j] exp(-2 pi i j k / n), not scaled;
//   inverse  x[j] = (1/n) sum_{k=0}^{n-1} X[k] exp(+2 pi i j k / n).
// The kernel is a decimation in frequency with natural order in and out (bit reversal after the
// butterflies), three radix-2 stages at a time as radix-8 passes. A complex line is a pair of
// double arrays (real, imaginary); a complex volume is a pair of float tensors [z][y][x], x
// fastest, each [z][y] row contiguous.

#include "platform/Progress.h"

#include <string>

// In-place transform of n complex samples; inverse = 0 forward, anything else inverse.
// Lengths below 2 or not a power of two leave both arrays untouched.
void Fft(double* re, double* im, int n, int inverse);

// Transform length for count samples: 8 for count <= 8, the next power of two up to 32768,
// 65536 above that.
int FftSize(int count);

// Replaces values[0..n-1] by the circular auto-correlation of the profile zero-padded to
// L = FftSize(n), divided by L: values[i] = (1/L) sum_j x[j] x[(j + i) mod L].
// Returns 1 when done, 0 (values untouched) for n < 1 or n > 65536, which no length covers.
int AutoCorrelation1D(float* values, int n);

// 1 when every count is a power of two from 8 to 65536; otherwise 0, and refusal, when given,
// receives the message "Error! Number of cells is not equal to power of 2." followed by the first
// axis at fault and its extent. Shows nothing: the caller reports the refusal.
int CheckPowerOfTwo3D(int nfftx, int nffty, int nfftz, std::string* refusal = nullptr);

// The stages a 3D transform announces: the grid line "nfftx=.. : nffty=.. : nfftz=.. ", then "FFT
// for X direction", "FFT for Y direction" and "FFT for Z direction".
constexpr int kFft3DStages = 4;

// Separable 3D transform of the tensor pair (re, im) over nfftx x nffty x nfftz cells, in place:
// every X line, then every Y line, then every Z line, arithmetic in double precision, results
// rounded to float. The inverse divides by nfftx * nffty * nfftz. Announces its kFft3DStages
// stages on progress (the caller declares them in its Plan) and, between the X/Y sweep and the Z
// sweep, asks it whether to stop. Returns 1 when done, 0 when the sizes are refused by
// CheckPowerOfTwo3D (tensors untouched, nothing announced) or when cancelled (tensors half
// transformed: the caller restores them).
int Fft3D(int nfftx, int nffty, int nfftz, float*** re, float*** im, int inverse,
          platform::Progress& progress = platform::Unwatched());
// Fft3D of a real grid of realNx x nffty x nfftz cells whose rows are packed as realNx / 2
// complex values (even x as real, odd x as imaginary parts): the same transform of half the X
// length, its progress line naming the real grid's realNx.
int Fft3DPacked(int realNx, int nffty, int nfftz, float*** re, float*** im, int inverse,
                platform::Progress& progress = platform::Unwatched());
inline int Fft3DForward(int nfftx, int nffty, int nfftz, float*** re, float*** im,
                        platform::Progress& progress = platform::Unwatched())
{
    return Fft3D(nfftx, nffty, nfftz, re, im, 0, progress);
}
inline int Fft3DInverse(int nfftx, int nffty, int nfftz, float*** re, float*** im,
                        platform::Progress& progress = platform::Unwatched())
{
    return Fft3D(nfftx, nffty, nfftz, re, im, 1, progress);
}
