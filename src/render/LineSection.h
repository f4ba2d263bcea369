#pragma once
// A vertical section along a polyline A-B-... drawn on an XY section: the volume resampled at
// equal steps of distance along the line, every Z layer interpolated bilinearly between the four
// cells around each point, and put into a volume of its own whose Y axis is the distance along
// the line, so that it is drawn, exported and saved like any other YZ section.
//
// Distances are along the ground: for a geographic model (X latitude, Y longitude, degrees) in
// km, a degree of latitude 6371 pi / 180 km and one of longitude cos(latitude) of that, so the
// section keeps its true shape against a depth in km; otherwise in X's unit, Y converted to it
// when the two are lengths of different units. The step is the XY section's column step, StepY,
// in those units.

#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "render/DrawSlice.h"
#include "volume/Data3D.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

bool CanLineSection(const CData3D& volume);

struct LineSectionOptions {
    // The line's points as axis coordinates, X then Y of each point: x0 y0 x1 y1 ...
    std::vector<double> Points;

    void Flags(platform::OptionFlags& flags);
    // Fewer than two points, an odd count or a point that is not a number.
    std::string Refusal() const;
};

// The section and where each of its columns lies.
struct LineSection {
    // NX 1, NY one column per step along the line, NZ of the volume: its YZ plane 0 is the
    // section. Y is the distance from the first point (StepY the step), Z the volume's Z.
    CData3D Volume;
    std::vector<double> X, Y; // axis coordinates of each column, along X and Y of the volume
    std::string DistanceUnit; // "km" on the ground for a geographic model, or X's unit
};

// Ground distance between two points given in axis coordinates, in the section's unit.
double LineDistance(const CData3D& volume, double x0, double y0, double x1, double y1);

// Resamples the volume along the line into out. Fails, naming the point, when a point lies
// outside the model's X and Y range, or when the line has no length; nothing to do without data.
Outcome RunLineSection(const CData3D& volume, const LineSectionOptions& options,
                       platform::Progress& progress, LineSection& out);

// Writes the section as text, one line per cell: distance, X, Y, Z and the value ("nan" for a
// cell without a number), columns first, after a header line naming them. The file replaces
// path only when complete.
Outcome SaveLineSectionText(const LineSection& section, const std::string& path);

// The picture of a section, the same in the window and in kalder-cli: the colour levels of drawn
// (a prepared picture of the model, so that a colour means the same value as in its sections),
// fitted to the page, with the section's own axes.
CPlotSettings LineSectionSettings(const CPlotSettings& drawn);
// The view state of that picture: the given colour mode and labels, the section's plane (the
// YZ plane 0 of its volume), no picks, map lines, stretch or regional layers.
SliceViewState LineSectionView(const SliceViewState& view);
