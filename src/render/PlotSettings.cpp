/*
 * Implements the document's display settings: the constructor's bounded map-scale read, copying a
 * drawn picture's ranges, the profile bindings of the display options, saturating int conversions
 * and the contour-level arithmetic. SetAutoContours or SetManualContours fill ContourMin,
 * ContourMax and ContourCount; ValueToLevel reads them to place a value in interval k, and
 * IntervalLevel spreads k over colour levels 0..36.
 */
#include "render/PlotSettings.h"

#include "plot/Settings.h"
#include "render/ColorPalette.h"

#include <algorithm>
#include <cmath>
#include <limits>

CPlotSettings::CPlotSettings()
{
    // The bounds are the header's MinScaleDenominator..MaxScaleDenominator; ScaleDenominator's
    // initializer is the default.
    ReadSettingFloat("SCALE", ScaleDenominator, MinScaleDenominator, MaxScaleDenominator);
}

void CPlotSettings::KeepRangeOf(const CPlotSettings& drawn)
{
    // Only the data range and the cached automatic range are copied; contours, axes and Display
    // stay as they are.
    DataMin = drawn.DataMin, DataMax = drawn.DataMax;
    DataRangeValid = drawn.DataRangeValid;
    AutoRangeMin = drawn.AutoRangeMin, AutoRangeMax = drawn.AutoRangeMax;
    AutoRangeValid = drawn.AutoRangeValid;
    AutoRangeOptions = drawn.AutoRangeOptions;
    AutoRangeDataMin = drawn.AutoRangeDataMin, AutoRangeDataMax = drawn.AutoRangeDataMax;
}

std::vector<SettingBinding> CDisplayOptions::Bindings()
{
    // A hand-edited value outside its range keeps the default.
    return {IntSetting("bFitToWindow", FitToWindow, 0, 1),
            IntSetting("ColourMap", ColourMap, 0, ColourMapCount - 1),
            IntSetting("bContinuousShading", ContinuousShading, 0, 1),
            IntSetting("bClipToPercentiles", ClipToPercentiles, 0, 1),
            FloatSetting("ClipLowPercent", ClipLowPercent, 0.0f, 100.0f),
            FloatSetting("ClipHighPercent", ClipHighPercent, 0.0f, 100.0f),
            IntSetting("bClipSampled", ClipSampled, 0, 1),
            IntSetting("bSymmetricAboutZero", SymmetricAboutZero, 0, 1),
            IntSetting("bHistogramLog", HistogramLog, 0, 1),
            IntSetting("NoDataColour", NoDataColour, 0, 0xFFFFFF),
            IntSetting("bCoastlines", Coastlines, 0, 1),
            IntSetting("bLinkedSections", LinkedSections, 0, 1),
            IntSetting("bPlayBounce", PlayBounce, 0, 1),
            IntSetting("PlayFramesPerSecond", PlayFramesPerSecond, 1, 60),
            IntSetting("bReversedMap", ReversedMap, 0, 1),
            IntSetting("bPerturbationView", PerturbationView, 0, 1),
            IntSetting("bRoundTicks", RoundTicks, 0, 1)};
}

int TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Both limits are exact in double, so every value reaching the cast lies strictly inside the
    // int range, e.g. 3e9 gives INT_MAX.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (value <= lo)
        return std::numeric_limits<int>::min();
    if (value >= hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int PageCoord(double value)
{
    constexpr double limit = 1.0e9;
    // NaN is checked first because std::clamp passes NaN through unchanged and the cast would then
    // be undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -limit, limit));
}

int ValueToLevel(const CPlotSettings& settings, float value)
{
    const int n = settings.ContourCount;
    const float range = settings.ContourMax - settings.ContourMin;
    // A zero count or zero-width range would divide by zero, so it maps to level 0.
    if (n == 0 || range == 0.0f)
        return 0;
    // Single precision as the levels have always been computed, so band edges fall where
    // they did.
    const float q = (value - settings.ContourMin) * static_cast<float>(n) / range;
    // Example: ContourMin 0, ContourMax 24, n 24, value 6.5 gives q 6.5, k 6, level trunc(6 * 36 /
    // 24) = 9.
    return IntervalLevel(TruncToInt(q), n);
}

int IntervalLevel(int k, int n)
{
    if (n == 0)
        return 0;
    return TruncToInt(static_cast<float>(k) * 36.0f / static_cast<float>(n));
}

void SetAutoContours(CPlotSettings& settings, float min, float max)
{
    settings.ContourMin = min;
    settings.ContourMax = max;
    settings.ContourCount = 24;
    // Example: min 0, max 12 gives an interval of 0.5.
    settings.ContourInterval = (max - min) / 24.0f;
}

void SetManualContours(CPlotSettings& settings)
{
    settings.ManualContour = 1;
    // Example: min 0, max 10, interval 3 gives q 3.33, count 3.83, 3 intervals; an interval of 0
    // makes q infinite or NaN, so 0 intervals.
    const float q = (settings.ContourMax - settings.ContourMin) / settings.ContourInterval;
    const double count = static_cast<double>(q) + 0.5;
    if (!std::isfinite(count) || count >= std::numeric_limits<int>::max() ||
        count <= std::numeric_limits<int>::min())
        settings.ContourCount = 0;
    else
        settings.ContourCount = static_cast<int>(count);
}
