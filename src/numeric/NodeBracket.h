#pragma once
// Where a coordinate lies among increasing nodes that may repeat: a depth written twice marks a
// discontinuity (the velocity just above and just below the jump at 660 km), as tomography files
// and 1D depth tables hold it.
//
// One rule for every depth lookup: a coordinate on a node (within tolerance) takes the last node
// of the repeated run, the value below the jump: a cell is drawn from its node toward larger
// coordinates, so the layer that starts at the repeated depth is the one its cell shows, and the
// jump is drawn at its own depth. Between nodes the value is linear in the coordinate; beyond
// either end it is the end node's.

#include <cstdint>
#include <vector>

struct NodeBracket {
    std::int64_t Lower = 0; // node at or below the coordinate (index)
    std::int64_t Upper = 0; // node above it; equal to Lower on a node or beyond an end
    double Weight = 0;      // weight of Upper: (t - node[Lower]) / (node[Upper] - node[Lower])
};

// nodes non-decreasing and not empty; tolerance >= 0 is the distance under which t counts as on
// a node (a pair written a hair apart, 220 and 220.0001, is then a repeat too).
NodeBracket BracketNodes(const std::vector<double>& nodes, double t, double tolerance);
