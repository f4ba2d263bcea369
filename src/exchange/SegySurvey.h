#pragma once
// The grid of a SEG-Y cube from its trace headers: which cell each trace fills (from its inline
// and crossline numbers), and where the grid lies on the map (from the traces' coordinates).
//
// Cells are indexed x along the crossline numbers and y along the inline numbers, as the volume
// holds them (Values[z][y][x]). Numbers may run either way and in steps other than 1; index 0 is
// the end the file starts from (the first trace's number, when it lies at an end), so the first
// trace of a regular file is cell (0, 0) whichever way it is sorted. Traces may come in any order
// and cells may lack a trace: the volume shows them as NaN.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SurveyLattice {
    int NX = 1, NY = 1;
    int FirstInline = 0, InlineStep = 1;       // inline number of y = 0, change per y
    int FirstCrossline = 0, CrosslineStep = 1; // crossline number of x = 0, change per x
    std::vector<std::int64_t> Cell;            // per trace: y NX + x, or -1 for a trace not read
    std::int64_t Placed = 0;                   // traces read
    std::int64_t Missing = 0;                  // cells without a trace
    bool Numbered = true; // false: one number in every trace, read as a line in order
};

// Why a lattice was not found.
enum class LatticeProblem {
    None,
    NoOffset,   // no trace has the offset asked for
    Duplicates, // two traces claim one cell
    Sparse,     // the numbers spread the traces over a grid they fill less than a quarter of
};

struct LatticeResult {
    LatticeProblem Problem = LatticeProblem::None;
    std::string Text; // what is wrong, for the message naming the file
};

// The lattice of traces with numbers inlines[t], crosslines[t] (1-based byte positions only name
// them in the texts). With offset, only the traces whose offsets[t] equals it are read; without,
// several traces of one cell are refused, naming the offsets when they differ (a pre-stack file).
LatticeResult FindLattice(const std::vector<int>& inlines, const std::vector<int>& crosslines,
                          const std::vector<int>& offsets, std::optional<int> offset,
                          int inlineByte, int crosslineByte, SurveyLattice& lattice);

// A trace's cell and its map coordinates (survey units).
struct TraceOnMap {
    int X = 0, Y = 0;
    double MapX = 0, MapY = 0;
};

// Where a grid of cells lies on the map, measured over whole lines: the step along X is the mean
// over the inlines of (last trace - first trace) / (their crossline index difference), weighted
// by that difference; along Y likewise over the crosslines. Directions come from the same
// vectors; the origin is the position of cell (0, 0) (its trace, or the best estimate when it has
// none).
struct SurveyPlacement {
    bool Known = false;
    double OriginX = 0, OriginY = 0;
    double Azimuth = 90; // of +X, degrees clockwise from map north
    bool Mirrored = false;
    double StepX = 0, StepY = 0; // 0 along an axis of one cell
    bool Aligned = false;        // +X along map x and +Y along map y
    double Misfit = 0;           // largest distance of a trace from its place on the grid
    double AxisAngle = 90;       // between +X and +Y, degrees (90 when one is not measured)
};

SurveyPlacement PlaceSurvey(const std::vector<TraceOnMap>& traces, int nx, int ny);
