#include "numeric/NodeBracket.h"

#include <algorithm>
#include <cmath>

NodeBracket BracketNodes(const std::vector<double>& nodes, double t, double tolerance)
{
    NodeBracket b;
    if (nodes.empty())
        return b;
    const std::int64_t last = static_cast<std::int64_t>(nodes.size()) - 1;
    if (!(tolerance >= 0) || tolerance == HUGE_VAL)
        tolerance = 0; // a tolerance that is no number counts nothing as on a node
    // The first node beyond t + tolerance; the one before it, when within the tolerance, is the
    // last node on t: the lower end of a repeated run.
    const std::int64_t k =
        std::upper_bound(nodes.begin(), nodes.end(), t + tolerance) - nodes.begin();
    if (k > 0 && nodes[static_cast<std::size_t>(k - 1)] >= t - tolerance) {
        b.Lower = b.Upper = k - 1;
        return b;
    }
    if (k == 0 || k > last) {
        b.Lower = b.Upper = std::clamp<std::int64_t>(k, 0, last);
        return b;
    }
    const double a = nodes[static_cast<std::size_t>(k - 1)];
    const double c = nodes[static_cast<std::size_t>(k)];
    b.Lower = k - 1, b.Upper = k;
    b.Weight = (t - a) / (c - a);
    return b;
}
