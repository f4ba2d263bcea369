#pragma once
// Playing through the planes of the section on screen: which plane comes next, going round
// (loop: after the last plane the first) or turning at the ends (bounce).

// The plane after index among count planes; direction is +1 or -1 and turns at the ends when
// bounce is set. A single plane (or none) stays where it is.
int NextPlayPlane(int index, int count, bool bounce, int& direction);
