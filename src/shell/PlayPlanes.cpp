#include "shell/PlayPlanes.h"

#include <algorithm>

int NextPlayPlane(int index, int count, bool bounce, int& direction)
{
    if (count <= 1)
        return 0;
    index = std::clamp(index, 0, count - 1);
    direction = direction < 0 ? -1 : 1;
    if (!bounce) {
        direction = 1;
        return (index + 1) % count;
    }
    // Each end is shown once per turn, not twice in a row.
    if (index + direction < 0 || index + direction >= count)
        direction = -direction;
    return index + direction;
}
