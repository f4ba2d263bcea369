#pragma once
// An irregular axis put onto a regular one, for readers of files whose coordinates are not
// evenly spaced (the depth axis of most global tomography models: 25, 40, 60, 80, 100, 125 km...).
//
// Nodes are the coordinates of the file's cells (their centres), in increasing order; a
// coordinate may appear twice in a row, marking a discontinuity (a velocity jump at 410 km): the
// first of the pair is the value just above it, the second the value just below.
//
// The regular axis starts at the first node and steps by Step while it stays within the last node
// (a millionth of the axis of slack), so no value is made up beyond the file's nodes. A value at t
// is the linear interpolation, in double, between the nodes on either side of t; t on a node
// (within a tolerance the caller gives) takes that node's value as it is, the second of a
// repeated pair (the value below the jump, whose layer starts there: numeric/NodeBracket.h, the
// rule the depth tables follow too). A NaN node spoils only the values that depend on it with a
// weight above zero.
//
// Default step: the smallest spacing between distinct neighbouring nodes, shrunk just enough
// that a whole number of steps spans first to last node. The regular axis then runs exactly from
// the first node to the last, no step is wider than any of the file's, and every node lies
// within half a step of a regular one.

#include <cstdint>
#include <vector>

struct RegularAxis {
    double Start = 0;       // coordinate of the first node, axis units
    double Step = 0;        // axis units
    std::int64_t Count = 0; // nodes
};

// True when nodes never decrease; false for fewer than two nodes or a non-finite one.
bool IsNonDecreasing(const std::vector<double>& nodes);
// Smallest and largest spacing between distinct neighbours (0 when there are none).
double SmallestSpacing(const std::vector<double>& nodes);
double LargestSpacing(const std::vector<double>& nodes);
// The default step of the rule above; 0 when the nodes span nothing.
double DefaultResampleStep(const std::vector<double>& nodes);
// The regular axis for step from the first node to the last; Count 0 when step is not positive
// and finite, or the count would pass maxCount.
RegularAxis ResampleAxis(const std::vector<double>& nodes, double step, std::int64_t maxCount);

// For every new coordinate: the node below, the node above, and the weight of the node above
// (0 on a node).
struct AxisWeights {
    std::vector<std::int64_t> Lower, Upper;
    std::vector<double> Weight;
};
// Weights of the new coordinates, which lie within the nodes; tolerance is the distance under
// which a coordinate counts as on a node.
AxisWeights InterpolationWeights(const std::vector<double>& nodes,
                                 const std::vector<double>& coordinates, double tolerance);

// Resamples a block of n[0] x n[1] x n[2] values ([z][y][x], x fastest; n along X, Y, Z) along
// axis (0 X, 1 Y, 2 Z) into out, which holds the block with that extent replaced by the weights'
// count.
void ResampleBlock(const float* in, const std::int64_t n[3], int axis, const AxisWeights& weights,
                   float* out);

// Whether the plane at index 0 along Y equals the plane at n[1] - 1, value by value, NaN equal to
// NaN: the repeated seam column of a longitude axis (-180 repeated at 180, 0 at 360).
bool SameEndPlanesAlongY(const float* block, const std::int64_t n[3]);
// Removes the last plane along Y in place; n[1] becomes one less.
void DropLastPlaneAlongY(float* block, std::int64_t n[3]);
