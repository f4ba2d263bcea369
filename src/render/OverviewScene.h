#pragma once
// What the 3D overview draws, worked out without any graphics library: the model's box in true
// proportions and the three planes as images coloured like the sections.
//
// World frame: east along the volume's Y (an XY section's columns), north along X (its rows,
// largest X at the top), up against Z (Z index 0 at the top, as vertical sections put it). Cells
// are measured in metres where their units say so (degrees of longitude at the middle latitude),
// vertical rows are stretched as the sections stretch them and multiplied by V/H; then the whole
// box is scaled so that its longest side is 1 and centred on the origin.

#include "platform/Surface.h"
#include "plot/MapLines.h"
#include "render/ColorPalette.h"
#include "render/PlotSettings.h"
#include "volume/Data3D.h"

#include <vector>

struct OverviewBox {
    // Cell edges in world units: eastEdges NY + 1 (Y index order), northEdges NX + 1 (X index
    // order), upEdges NZ + 1 (Z index 0's top edge first, descending).
    std::vector<double> eastEdges, northEdges, upEdges;
    double east0 = 0, east1 = 0, north0 = 0, north1 = 0, bottom = 0, top = 0;
    bool geographic = false; // X latitude and Y longitude: coastlines go on the top face

    bool Empty() const { return eastEdges.size() < 2; }
    // Cell centres of index i along each axis.
    double EastOfIndex(int y) const { return 0.5 * (eastEdges[y] + eastEdges[y + 1]); }
    double NorthOfIndex(int x) const { return 0.5 * (northEdges[x] + northEdges[x + 1]); }
    double UpOfIndex(int z) const { return 0.5 * (upEdges[z] + upEdges[z + 1]); }
};

// The box of the volume with the vertical exaggeration vh and the stretch record applied when
// stretchOn; empty for a volume without readable cells.
OverviewBox MakeOverviewBox(const CData3D& volume, float vh, bool stretchOn);

// A plane coloured as its section: width x height colours, row 0 the section's top row, each
// column and row one cell (PlaneAccessor's order). Rgb keeps red in its lowest byte, so the
// pixels are RGBA bytes with alpha 0.
struct PlaneImage {
    int kind = PlaneZ, index = 0;
    int layer = 0; // the index along the plane's own axis (an XY plane's Z layer as stored)
    int width = 0, height = 0;
    std::vector<platform::Rgb> pixels;
};

// drawn: a prepared picture's settings (range and levels); nothing for a plane outside the
// volume.
// With depthMeans (the perturbation view's), the cells are coloured as their dV/V.
PlaneImage MakePlaneImage(const CData3D& volume, int kind, int index, const CPlotSettings& drawn,
                          const ColourChoice& colours,
                          const std::vector<double>* depthMeans = nullptr);

// The image with every k-th column and row only, so that neither side exceeds maxSide (a graphics
// card's largest texture); the image itself when it fits.
PlaneImage ReducedPlaneImage(const PlaneImage& image, int maxSide);

// A plane's four corners in world coordinates (east, north, up), in the order of the image's
// corners: top-left, top-right, bottom-left, bottom-right; vertical planes as NZ + 1 pairs of
// points (left, right per row edge, top first), so stretched rows keep their heights. layer: the
// plane's index along its own axis (PlaneImage::layer).
std::vector<double> PlaneStrip(const OverviewBox& box, int kind, int layer);

// Coastline segments inside the top face, as pairs of (east, north) points, lines of longitude
// and latitude mapped as the box maps its cells.
std::vector<double> TopFaceLines(const OverviewBox& box, const CData3D& volume,
                                 const GeoLines& lines);
