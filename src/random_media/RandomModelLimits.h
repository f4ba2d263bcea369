#pragma once
// The values a random model can be made of, checked in one place for the window's dialog,
// kalder-cli random and kalder-random-mpi; each names the fields its own way (dialog labels,
// option names).
//   ax, ay, az   finite and > 0 (metres): a distance of 0 or NaN gives a field of zeros
//   e            0 < e < 100 % (a fraction in the settings, shown in percent): at 100 % and
//                above every other cell's velocity would be negative
//   h            0 < h <= 1: at 0 the Von Karman spectrum is flat, white noise
//   angle        finite (degrees)
//   vp, vs       finite, 0 < vs < vp (m/s)
//   density      finite and > 0 (kg/m3)

#include "random_media/RandomModelDialog.h"

#include <string>

struct RandomModelNames {
    std::string ax, ay, az, e, h, angle, vp, vs, density;
};

// "" when the settings can make a model, else the refusal of the first value that cannot,
// naming it and its range.
std::string RandomModelRefusal(const RandomModelSettings& settings, const RandomModelNames& names);
