#pragma once
// The one routine that paints the view: three text lines, the selected plane as a colour image
// (one image pixel per cell, copied scaled without smoothing), the regional layer lines, the axis
// frame, the scale text, the colour scale and the picked points. Rewrites the geometry dump
// "draw_2d_bmp_pixcel.txt" in the given folder at every call. Painting is two steps: a
// preparation that works out the picture from the settings, the volume and the client rectangle
// without changing any of them, and the drawing of the prepared picture.
//
// Logical units are 0.1 mm with y upward and the page's top-left corner at (0, 0).

#include "platform/Surface.h"
#include "plot/DrawingParameter.h"
#include "plot/MapLines.h"
#include "regional/RegionalModelHolder.h"
#include "render/AxisFrame.h"
#include "render/ColorPalette.h"
#include "render/PlotSettings.h"
#include "render/SliceLayout.h"
#include "volume/Data3D.h"
#include "volume/StretchInfo.h"

#include <memory>
#include <string>
#include <vector>

struct DepthReference; // render/Perturbation.h

// A picked point in axis coordinates: x along the horizontal axis, y along the vertical axis.
struct PickedPoint {
    float x = 0;
    float y = 0;
};

// What DrawSlice takes from the view: the plane shown, its stretch record, the client rectangle
// and the view's own state.
struct SliceViewState {
    int orientation = PlaneZ;             // PlaneKind of the volume
    int planeIndex = 0;                   // PlaneIndex of the volume
    const StretchInfo* stretch = nullptr; // the Z stretch; null means the volume's own record
    platform::Rect client;                // the view's client rectangle, logical units
    int pickedCount = 0;
    const PickedPoint* pickedPoints = nullptr; // pickedCount points, or null
    int colourMode = 1;                        // 1 rainbow, else grey
    int kiloMeter = 0;                         // 1 labels the axes in km
    int pickDisplay = 0;                       // 1 draws the picked points
    const GeoLines* mapLines = nullptr;        // coastlines and borders over geographic XY sections
    // How much smaller than its own size the page is put on paper (a print shrunk to fit its
    // sheet), 1 for a page drawn at its size: the scale text states the scale on paper.
    double paperShrink = 1.0;
    // The regional model whose layer tops are drawn over vertical sections once loaded; null
    // draws none. Its probe is the query's scratch.
    CRegionalModelHolder* regional = nullptr;
    // The title of the values over the colour scale (View > "Value title..."); empty takes the
    // file's own name and unit of them.
    std::string valueTitle;
    // The perturbation view's reference of this volume's values, kept by a caller that paints
    // them often; null works it out for the picture.
    const DepthReference* depthReference = nullptr;
};

// "name (unit)" of the volume's values as its file named them (the short name, else the long
// one; "Value (unit)" with a unit alone); empty when the file named neither.
std::string ValueTitleOf(const CData3D& volume);

// The colour range of the next picture of the plane kind orientation: the given settings with
// the data range scanned when stale (DataRangeValid 0), then, unless the contours are manual,
// the automatic contours over it (clip percentiles and symmetry applied, the cached automatic
// range used while it holds). The given settings are not changed; a caller that wants the
// scanned range and the automatic range kept for the next picture keeps them with KeepRangeOf.
CPlotSettings PrepareColourRange(const CPlotSettings& settings, const CData3D& volume,
                                 int orientation);

// Ranges, shifts and titles of the two axes of a picture, and the frame's size.
struct AxisSetup {
    float hmin = 0, hmax = 0, vmin = 0, vmax = 0, hshift = 0, vshift = 0;
    std::string htitle, vtitle;
    float frameWidth = 0, frameHeight = 0;
};

// Everything a paint draws, worked out before anything is drawn. Preparing reads the settings,
// the volume and the client rectangle and writes none of them; of the regional model it uses
// the probe, the scratch of its queries.
// The cells a picture shows, gathered once from the volume in its memory order (a YZ plane's
// cells lie a row apart, an XY plane's columns run along the volume's rows) into rows of the
// picture: column i of plane row j at values[(j - firstRow) * columns + i]. Under the
// perturbation view they hold dV/V.
struct ShownCells {
    int columns = 0;
    int firstRow = 0;
    std::vector<float> values;

    float operator()(int column, int row) const
    {
        return values[static_cast<std::size_t>(row - firstRow) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }
};

struct SlicePicture {
    // The settings as this picture is drawn with them: the given ones with the picture's origin
    // (OriginX/Y), data range, colour levels (contours), automatic axis minima (AxisX/AxisY.Min)
    // and PlaneHasNoData.
    CPlotSettings drawn;
    SliceViewState view; // the state given, with the stretch record resolved
    SliceLayout layout;
    float planeCoordinate = 0; // coordinate of the plane on its constant axis
    bool cellsRead = false;    // the plane exists and its cells are read
    int dateTime = 0;          // 1: the horizontal axis holds dates
    AxisSetup axes;
    CAxisFrame frame;
    // The regional layer tops over a vertical section, page points per layer; empty when no
    // model is loaded or the section is horizontal.
    std::vector<std::vector<platform::Point>> layerLines;
    // Under the perturbation view, the mean of each depth the cells are compared with
    // (DepthMeans); empty otherwise.
    std::vector<double> depthMeans;
    // The shown cells when cellsRead, read by PrepareSlice for the drawing; shared by copies.
    std::shared_ptr<const ShownCells> cells;
};

// settings: the document's, read only. Under the perturbation view the picture shows dV/V in %
// of the depth means over a range symmetric about 0 in the blue-white-red map, whatever the
// contours. view.regional: the regional model whose layer tops are
// drawn over vertical sections, or null.
SlicePicture PrepareSlice(const CPlotSettings& settings, const CDrawingParameter& layout,
                          const CData3D& volume, const SliceViewState& view);

// Draws a prepared picture of the volume. folder: the working folder of the geometry dump
// (written from the picture); empty means the current directory.
void DrawPreparedSlice(const SlicePicture& picture, platform::Surface& surface,
                       const std::string& folder, const CDrawingParameter& layout,
                       const CData3D& volume);

// PrepareSlice, then DrawPreparedSlice; returns the picture drawn.
SlicePicture DrawSlice(const CPlotSettings& settings, platform::Surface& surface,
                       const std::string& folder, const CDrawingParameter& layout,
                       const CData3D& volume, const SliceViewState& view);

// DrawSlice of the volume's own plane choice and stretch record in the surface's client
// rectangle; only the view's picks, colour mode, kilometre flag, pick display, map lines and
// regional model are used.
SlicePicture DrawVolumePlane(const CPlotSettings& settings, platform::Surface& surface,
                             const std::string& folder, const CDrawingParameter& layout,
                             const CData3D& volume, const SliceViewState& view);
