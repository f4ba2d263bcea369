/*
 * Each 3D transform forwards its arguments unchanged to the spectral Fft3D or Fft3DPacked, passing
 * the run's progress for their stages and Cancel polls.
 */
#include "random_media/Transforms.h"

#include "spectral/Fft.h"

int Transform3D(int nx, int ny, int nz, float*** re, float*** im, int inverse,
                platform::Progress& progress)
{
    return Fft3D(nx, ny, nz, re, im, inverse, progress);
}

int Transform3DPacked(int realNx, int ny, int nz, float*** re, float*** im, int inverse,
                      platform::Progress& progress)
{
    return Fft3DPacked(realNx, ny, nz, re, im, inverse, progress);
}
