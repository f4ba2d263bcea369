/*
 * Maps a length unit's name to metres per unit, and a volume's three axis units to one common
 * factor, 0 when any axis is not metric or the axes differ.
 */
#include "volume/MetricAxes.h"

#include "volume/Data3D.h"

double AxisMetres(const std::string& unit)
{
    if (unit == "m" || unit == "metres" || unit == "meters" || unit.empty())
        return 1;
    if (unit == "km" || unit == "kilometres" || unit == "kilometers")
        return 1000;
    return 0;
}

double MetricAxesMetres(const CData3D& volume)
{
    const double metres = AxisMetres(volume.UnitX);
    if (AxisMetres(volume.UnitY) != metres || AxisMetres(volume.UnitZ) != metres)
        return 0;
    return metres;
}
