#pragma once
// The travel-time average S-wave velocity from the top of the volume down to a fixed depth, as a
// one-plane map.

#include "platform/Progress.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

class CData3D;

// Depth limit of the average, in the Z unit of the volume.
constexpr float AverageVelocityDepth = 8000.0f;

// Thicknesses (Z unit) of the cells the average walks through, from the top: the stretch areas'
// cells, each as thick as a vertical section draws it (StepX x the area factor while the stretch
// is on, StepZ while it is off), up to and including the first cell whose bottom lies strictly
// below AverageVelocityDepth, and never more than NZ cells.
std::vector<float> AverageVelocityCells(const CData3D& volume);

// The averages, row y = 0..NY-1 of NX values each (x fastest): sum of thicknesses over the
// travel time sum(h / V), both accumulated in float32 from the top down. A column without cells
// gives NaN (0/0).
std::vector<float> ComputeAverageVelocity(const CData3D& volume);

// What "Calculating AVS" runs with: it asks nothing; where the map goes is the caller's.
struct AverageVelocityOptions {
    std::string Folder; // receives "avs.dat"; empty: the current directory
};

// "Calculating AVS": writes "avs.dat" (int32 NX, NY, 1; float32 StepX, StepY, StepZ; then the
// NY x NX averages, x fastest) into the options' folder in one stage. No message on success; the
// volume is left as it is and no repaint is asked; Bytes is the file size written. A volume
// without data, an allocation that fails or a file that cannot be written fails the outcome, and
// any earlier "avs.dat" is left as it was; so does a cancel (polled between rows).
Outcome RunCalculatingAVS(const CData3D& volume, const AverageVelocityOptions& options,
                          platform::Progress& progress);
