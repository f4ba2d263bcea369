/*
 * A paint under each of sixteen option sets, on each kind of plane and two plane indices, must
 * leave the settings unchanged. PaintedFields turns the watched fields into raw bytes before and
 * after every DrawSlice, so any write shows as a mismatch. TwoLayers gives the regional holder a
 * model, so vertical sections also draw layer lines. The option's bits choose fitting, percentile
 * clipping, symmetry, the Z stretch and manual axes with manual contours, and some options use a
 * plane index past the last plane.
 */
#include "RenderTestSupport.h"
#include "platform/RecordingSurface.h"
#include "regional/RegionalModelHolder.h"
#include "render/DrawSlice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Appends the value's raw bytes rather than comparing values, so a NaN field that is left alone
// still matches itself, which == on floats would not allow.
template <typename T> void Append(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The bytes of every field a paint used to write, and of the cached ranges beside them.
std::string PaintedFields(const CPlotSettings& s)
{
    std::string b;
    Append(b, s.OriginX), Append(b, s.OriginY), Append(b, s.PlaneHasNoData);
    Append(b, s.DataMin), Append(b, s.DataMax), Append(b, s.DataRangeValid);
    Append(b, s.ContourMin), Append(b, s.ContourMax), Append(b, s.ContourInterval);
    Append(b, s.ContourCount), Append(b, s.ManualContour);
    // The three axes in X, Y, Z order, each with min, max, interval and shift; the order only has
    // to be the same for both snapshots.
    for (const CAxisRecord* a : {&s.AxisX, &s.AxisY, &s.AxisZ})
        Append(b, a->Min), Append(b, a->Max), Append(b, a->Interval), Append(b, a->Shift);
    Append(b, s.AutoRangeMin), Append(b, s.AutoRangeMax), Append(b, s.AutoRangeValid);
    Append(b, s.AutoRangeDataMin), Append(b, s.AutoRangeDataMax);
    Append(b, s.ScaleDenominator), Append(b, s.VHRatio);
    return b;
}

// A model with two layer tops, so vertical sections get layer lines.
std::unique_ptr<CIntermediateModel> TwoLayers()
{
    auto m = std::make_unique<CIntermediateModel>();
    m->InitGrid(2, 2, "");
    for (int k = 0; k < 4; ++k) {
        CIntermediateData& r = m->Record(k / 2, k % 2);
        r.X = 5000.0f * (k / 2), r.Y = 5000.0f * (k % 2), r.LayerCount = 2;
        // The record index is (k / 2, k % 2), so k = 2 is record (1, 0) at X 5000, Y 0. Its second
        // layer top is -400, against -300 for the first row, so the layer line slopes along X.
        r.top[0] = 0, r.top[1] = -300.0f - 100.0f * (k / 2);
    }
    return m;
}

} // namespace

// Painting only reads the settings: whatever the plane, the options and the window, every field
// a paint used to write (origin, data range, contours, axis minima, no-data flag, the cached
// automatic range) is byte for byte as before the paint.
TEST(PaintWritesNothing, SettingsAreUnchangedByEveryPaint)
{
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    render_test::ScopedCwd cwd{dir.path};
    CData3DEx volume;
    render_test::FillCoded(volume, 14, 9, 11);
    volume.StepX = 400, volume.StepY = 300, volume.StepZ = 250;
    // One NaN cell, so the planes through it go down the no-data path.
    volume.Values[3][4][5] = std::numeric_limits<float>::quiet_NaN();
    CRegionalModelHolder holder;
    holder.Select(TwoLayers(), std::make_unique<CIntermediateData>(), 0, 0);
    holder.Loaded = 1;
    CDrawingParameter layout;
    layout.LeftMargin = 250, layout.TopMargin = 200, layout.BottomMargin = 150;
    const PickedPoint picks[2] = {{800, 600}, {2000, 1000}};
    int paints = 0;
    // Bit 0 fits to the window, bit 1 clips to percentiles, bit 0 xor bit 1 makes the range
    // symmetric, bit 2 turns the stretch on and bit 3 makes axes and contours manual. For example
    // option 5 is fitted, not clipped, symmetric (5 ^ 2 = 7, odd), stretched and automatic.
    for (int option = 0; option < 16; ++option) {
        CPlotSettings settings;
        settings.ScaleDenominator = 200000;
        settings.Display.FitToWindow = option & 1;
        settings.Display.ClipToPercentiles = (option >> 1) & 1;
        settings.Display.SymmetricAboutZero = (option ^ (option >> 1)) & 1;
        volume.Stretch->StretchOn = (option >> 2) & 1;
        volume.Stretch->NArea = 2;
        // Two areas, 4 cells at factor 1 and 7 at factor 3. They are set on every option, so they
        // only take effect when bit 2 turns the stretch on.
        volume.Stretch->Boundary[0] = 4, volume.Stretch->Stretch[0] = 1;
        volume.Stretch->Boundary[1] = 7, volume.Stretch->Stretch[1] = 3;
        if (option & 8) { // manual axes and levels, and a range scanned before
            settings.ManualAxis = 1;
            settings.AxisX = {0, 5000, 1000, 0, "X"};
            settings.AxisY = {0, 2700, 900, 0, "Y"};
            settings.AxisZ = {0, 2750, 500, 0, "Z"};
            settings.ContourMin = 0, settings.ContourMax = 1500, settings.ContourInterval = 100;
            // Manual options fill the contour and data-range fields before the snapshot, so the
            // paint must also keep values it did not compute itself.
            SetManualContours(settings);
            volume.GetMinMax(settings.DataMin, settings.DataMax);
            settings.DataRangeValid = 1;
        }
        for (int kind : {PlaneZ, PlaneY, PlaneX})
            for (int index : {option % 4, volume.GetPlaneCount(kind) - 1 + option % 5 / 4 * 99}) {
                // The client width grows by 100 per option, from 2600 to 4100, so fitted layouts
                // change with the window.
                platform::RecordingSurface surface{
                    platform::Rect{0, 0, 2600 + 100 * option, -1800}};
                SliceViewState view;
                view.orientation = kind;
                view.planeIndex = index;
                view.client = surface.client;
                view.pickedCount = 2, view.pickedPoints = picks, view.pickDisplay = 1;
                view.regional = &holder;
                // The snapshot is taken for each paint, so each paint is checked only against the
                // state just before it.
                const std::string before = PaintedFields(settings);
                DrawSlice(settings, surface, "", layout, volume, view);
                ASSERT_EQ(PaintedFields(settings), before)
                    << "option " << option << ", plane kind " << kind << ", index " << index;
                ++paints;
            }
    }
    // 16 options x 3 kinds x 2 indices = 96, which shows that the nested loops ran in full.
    EXPECT_EQ(paints, 16 * 3 * 2);
}
