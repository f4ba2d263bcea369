#pragma once
// The colour of one cell's value, as every picture of a plane paints it: its band's colour, or its
// shade when shading is continuous, and the no-data colour for a cell without a number. The
// section image and the 3D overview's plane textures both colour through it.

#include "render/ColorPalette.h"
#include "render/ColorScale.h"
#include "render/PlotSettings.h"

#include <algorithm>
#include <cmath>

class CellColourer {
public:
    // settings: a prepared picture's (its contours and range); kept by reference.
    CellColourer(const CPlotSettings& settings, const ColourChoice& colours)
        : settings(settings), map(ChosenColourMap(colours)), shade(settings),
          noData(NoDataRgb(settings.Display)), continuous(colours.continuousShading != 0)
    {
    }
    platform::Rgb operator()(float v) const
    {
        if (std::isnan(v))
            return noData;
        if (continuous)
            return map.shade[shade(v)];
        return map.level[std::clamp(ValueToLevel(settings, v), 0, LevelCount - 1)];
    }

private:
    const CPlotSettings& settings;
    const ColourMapTable& map;
    const ShadeScale shade;
    const platform::Rgb noData;
    const bool continuous;
};
