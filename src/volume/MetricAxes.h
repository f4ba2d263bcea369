#pragma once
// Whether a volume's axes are lengths in metres or kilometres: the one rule every builder of a
// simulation grid (Perturb, kalder-cli random and export-sim, kalder-random-mpi) applies to the
// volume it starts from.

#include <string>

class CData3D;

// Metres per unit of a length axis: 1 for metres ("m", "metres", "meters", or no unit at all),
// 1000 for kilometres ("km", "kilometres", "kilometers"); 0 for anything else (degrees, seconds).
double AxisMetres(const std::string& unit);

// Metres per axis unit when the three axes are in one metric unit; 0 when any axis is not
// metric or the axes differ (a simulation grid needs one metric unit).
double MetricAxesMetres(const CData3D& volume);
