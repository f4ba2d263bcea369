#pragma once
// The legend of the slice image: a vertical bar of one colour band per contour interval to the
// right of the plot, band 0 at the bottom, with the contour values beside the band edges they
// are, and a box at each end with the colours of the cells beyond the contour range.

#include "platform/Surface.h"
#include "render/ColorPalette.h"
#include "render/PlotSettings.h"

#include <limits>

// ax, ay: the plot's right and bottom edges as the axis frame returned them (logical units,
// 0.1 mm, y upward). The current font is used for the labels. A contour count below 1 or above
// 10000, an interval that is not finite, or a band height below one unit (more intervals than
// ay) leaves the legend out.
//
// keepClear: a rectangle the legend must not cover (the header text lines; left, top, right,
// bottom with top above bottom). When the legend would reach into it, or above the page's top
// edge, the whole legend moves down until it does not. An empty rectangle (the default) leaves
// only the page's edge to keep clear of.
//
// floor: the lowest y the legend's under box may reach, such as the bottom edge of a page the
// plot fits on (LegendNoteDrop higher when the note goes under it); NoLegendFloor (the default)
// sets none. A legend that would
// reach below it gets lower bands (as high as still fit between the top limit and the floor)
// and moves up; when not even bands of one unit fit, the legend is left out.
//
// Band k has the colour of contour interval k; the label i x ContourInterval + ContourMin is
// centred on edge i, the bottom of band i (edge ContourCount the top of the bar), every first,
// second or fourth edge as the band height allows. A ColourBarTitle goes over the whole legend,
// from the bar's left edge. With continuous shading the bands make one bar
// whose colour runs with the value from ContourMin at its bottom to ContourMax at its top, the
// labels at the same edges.
// The colour of cells without a number (NaN).
platform::Rgb NoDataRgb(const CDisplayOptions& display);

constexpr long long NoLegendFloor = std::numeric_limits<long long>::min();
// From the under box's bottom to the bottom of the note DrawColorScaleNote puts under it.
constexpr long long LegendNoteDrop = 65;

void DrawColorScale(const CPlotSettings& settings, platform::Surface& surface, int ax, int ay,
                    const ColourChoice& colours, const platform::Rect& keepClear = {},
                    long long floor = NoLegendFloor);

// The two end boxes of the same legend, apart from the bar: above it the colour of values at
// and above ContourMax, labelled ">= max"; below it the colour of values under ContourMin,
// labelled "< min". Drawn whenever the bar is, so every colour the picture can show is in the
// legend. Same arguments as DrawColorScale. When the plane painted last had cells without a
// number (PlaneHasNoData), a third box under the under box shows their colour, "no data".
void DrawColorScaleEnds(const CPlotSettings& settings, platform::Surface& surface, int ax, int ay,
                        const ColourChoice& colours, const platform::Rect& keepClear = {},
                        long long floor = NoLegendFloor);

// One line under the legend (below its lowest box), for the colour range in use. Same placement
// arguments as DrawColorScale; nothing is drawn when the legend is left out. right: the x the
// line must not pass (the client's right edge); the line moves left to end there.
void DrawColorScaleNote(const CPlotSettings& settings, platform::Surface& surface, int ax, int ay,
                        const std::string& text, const platform::Rect& keepClear = {},
                        long long floor = NoLegendFloor,
                        long long right = std::numeric_limits<long long>::max());
