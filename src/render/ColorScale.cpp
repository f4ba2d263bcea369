#include "render/ColorScale.h"

#include "platform/TextFile.h"
#include "render/ColorPalette.h"
#include "render/TextLimits.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int MaxBands = 10000;
constexpr int LabelFontHeight = 35; // the text font the plot selects, for width estimates
constexpr long long EndGap = 25;    // between the bar and each end box, clear of its labels
constexpr long long ClearGap = 10;  // between the legend and the text it keeps clear of
constexpr long long TitleRise = 50; // a title's top above the top of the over box's label

// Where the legend's parts go. Positions are long long so that the sums of page coordinates
// below cannot overflow; they are limited to page coordinates when drawn.
struct Legend {
    int n = 0;        // contour intervals: bands 0..n-1, edges 0..n
    long long e = 0;  // band height
    long long ay = 0; // plot's bottom edge
    long long originY = 0;
    long long shift = 0; // moved down to keep clear of the header
    int labelStep = 1;
    int left = 0, right = 0, labelX = 0;
    long long box = 0;   // end box height
    bool noData = false; // a box for cells without a number goes under the under box
    bool titled = false; // the value's title goes over the over box's label

    // Bottom of band i, which is edge i (the value BandLabel names); edge n is the top of the
    // bar.
    long long BandBottom(int i) const { return i * e - ay + originY - shift; }
    long long Top() const { return LabelY(OverBottom(), box) + (titled ? TitleRise : 0); }
    // The lowest box's bottom, or its label's where a low box leaves the label lower.
    long long Bottom() const
    {
        const long long b = noData ? NoDataBottom() : UnderBottom();
        return std::min(b, LabelY(b, box) - LabelFontHeight);
    }
    void SetBandHeight(long long height)
    {
        e = height;
        box = std::clamp<long long>(e, 25, 50);
        labelStep = e < 25 ? 4 : (e < 50 ? 2 : 1);
    }
    long long OverBottom() const { return BandBottom(n) + EndGap; }
    long long UnderBottom() const { return BandBottom(0) - EndGap - box; }
    long long NoDataBottom() const { return UnderBottom() - EndGap - box; }
    // The top of a label centred on y: beside an edge, or beside the middle of a box.
    static long long LabelY(long long y) { return y + LabelFontHeight / 2; }
    static long long LabelY(long long bottom, long long h) { return LabelY((2 * bottom + h) / 2); }
};

// The value at edge i, where the image's colour changes: ContourMin + i x (ContourMax -
// ContourMin) / ContourCount. That is i x ContourInterval + ContourMin, computed so, when the
// interval divides the range; an interval that does not (a manual 5000 to 7000 by 300 makes 7
// intervals of 285.7) would name values the colours do not change at.
float BandLabel(const CPlotSettings& s, int i)
{
    const double step =
        (static_cast<double>(s.ContourMax) - s.ContourMin) / static_cast<double>(s.ContourCount);
    if (std::fabs(static_cast<double>(s.ContourInterval) - step) <= 1e-6 * std::fabs(step))
        return static_cast<float>(i) * s.ContourInterval + s.ContourMin;
    return static_cast<float>(s.ContourMin + static_cast<double>(i) * step);
}

// The label of edge i: three decimals, and a value that rounds to zero reads "0.000", not
// "-0.000" (an edge a rounding step below zero on a range symmetric about it).
std::string BandText(const CPlotSettings& s, int i)
{
    std::string text = platform::Format("%.3f", BandLabel(s, i));
    if (text == "-0.000")
        text.erase(0, 1);
    return text;
}

std::string OverLabel(const CPlotSettings& s)
{
    return platform::Format(">= %.3f", s.ContourMax);
}

std::string UnderLabel(const CPlotSettings& s)
{
    return platform::Format("< %.3f", s.ContourMin);
}

std::string TitleText(const CPlotSettings& s)
{
    return CutText(s.ColourBarTitle, TitleChars);
}

// Lowers the band height until the legend fits between limit and floor, and moves it so that it
// does; false when not even bands of one unit fit.
bool FitBetween(Legend& g, long long limit, long long floor)
{
    g.shift = 0;
    auto height = [&g](long long e) {
        g.SetBandHeight(e);
        return g.Top() - g.Bottom();
    };
    if (height(g.e) > limit - floor) {
        long long fits = 0, tooTall = g.e; // the largest height known to fit, the least not to
        while (tooTall - fits > 1) {
            const long long mid = fits + (tooTall - fits) / 2;
            (height(mid) <= limit - floor ? fits : tooTall) = mid;
        }
        if (fits < 1)
            return false;
        height(fits);
    }
    const long long top = g.Top();
    g.shift = top - std::clamp(top, floor + (top - g.Bottom()), limit);
    return true;
}

std::optional<Legend> MakeLegend(const CPlotSettings& s, int ax, int ay,
                                 const platform::Rect& keepClear, long long floor)
{
    const int n = s.ContourCount;
    // More bands than a page has room for are left out rather than drawn as a pile of labels.
    if (n < 1 || n > MaxBands || !std::isfinite(s.ContourInterval) ||
        !std::isfinite(s.ContourMin) || !std::isfinite(s.ContourMax))
        return std::nullopt;
    // Band height, logical units: the single-precision quotient truncated.
    const int e = TruncToInt(static_cast<float>(ay) / static_cast<float>(n));
    if (e < 1)
        return std::nullopt;
    Legend g;
    g.n = n;
    g.e = e;
    g.ay = PageCoord(ay);
    g.originY = PageCoord(s.OriginY);
    g.noData = s.PlaneHasNoData != 0;
    g.titled = !s.ColourBarTitle.empty();
    g.SetBandHeight(e);
    ax = PageCoord(ax);
    g.left = ax + 70;
    g.right = ax + 110;
    g.labelX = ax + 120;

    // The legend's highest point is the over box's label: keep it on the page and clear of the
    // given text.
    long long limit = -ClearGap;
    if (keepClear.left < keepClear.right && keepClear.bottom < keepClear.top) {
        int width = std::max({EstimateTextWidth(OverLabel(s), LabelFontHeight),
                              EstimateTextWidth(UnderLabel(s), LabelFontHeight),
                              EstimateTextWidth(TitleText(s), LabelFontHeight)});
        for (int i = 0; i <= n; i += g.labelStep)
            width = std::max(width, EstimateTextWidth(BandText(s, i), LabelFontHeight));
        if (g.left < keepClear.right && g.labelX + width > keepClear.left)
            limit = std::min<long long>(limit, keepClear.bottom - ClearGap);
    }
    const long long top = g.Top();
    if (top > limit)
        g.shift = top - limit;
    // Above a floor, the legend keeps clear of it too, with lower bands where it must.
    if (floor != NoLegendFloor && g.Bottom() < floor && !FitBetween(g, limit, floor))
        return std::nullopt;
    return g;
}

void Box(platform::Surface& surface, int left, int right, long long bottom, long long height,
         platform::Rgb colour)
{
    const platform::Brush old = surface.SelectBrush(platform::Brush{colour, false});
    surface.Rectangle(left, PageCoord(bottom), right, PageCoord(bottom + height));
    surface.SelectBrush(old);
}

} // namespace

namespace {

// The continuous bar: one image whose rows run with the value, from ContourMin at the bottom of
// band 0 to ContourMax at the top of band n - 1, outlined like the bands.
void ContinuousBar(const CPlotSettings& settings, platform::Surface& surface, const Legend& g,
                   const ColourMapTable& map)
{
    constexpr int Rows = 4 * ShadeCount; // every shade gets rows even when n is 1
    const ShadeScale shade(settings);
    const long long bottom = g.BandBottom(0);
    const long long top = g.BandBottom(g.n);
    const double span = static_cast<double>(top - bottom);
    platform::PixelImage bar(1, Rows);
    for (int r = 0; r < Rows; ++r) {
        // Row r's middle runs from ContourMin at the bottom edge to ContourMax at the top.
        const double part = (Rows - r - 0.5) / Rows;
        const float value = static_cast<float>(
            settings.ContourMin +
            part * (static_cast<double>(settings.ContourMax) - settings.ContourMin));
        bar.SetPixel(0, r, map.shade[shade(value)]);
    }
    surface.StretchImage(bar, g.left, PageCoord(top), g.right - g.left, PageCoord(span));
    const platform::Brush old =
        surface.SelectBrush(platform::Brush{platform::MakeRgb(0, 0, 0), true});
    surface.Rectangle(g.left, PageCoord(bottom), g.right, PageCoord(top));
    surface.SelectBrush(old);
}

} // namespace

platform::Rgb NoDataRgb(const CDisplayOptions& d)
{
    const int c = d.NoDataColour;
    return platform::MakeRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

void DrawColorScale(const CPlotSettings& settings, platform::Surface& surface, int ax, int ay,
                    const ColourChoice& colours, const platform::Rect& keepClear, long long floor)
{
    const std::optional<Legend> g = MakeLegend(settings, ax, ay, keepClear, floor);
    if (!g)
        return;
    const ColourMapTable& map = ChosenColourMap(colours);
    if (colours.continuousShading)
        ContinuousBar(settings, surface, *g, map);
    // Band k shows interval k in the level the image gives its cells; the label of edge i names
    // the value there, the bound between the intervals below and above it.
    if (!colours.continuousShading)
        for (int k = 0; k < g->n; ++k)
            Box(surface, g->left, g->right, g->BandBottom(k), g->e,
                map.level[std::clamp(IntervalLevel(k, g->n), 0, 36)]);
    for (int i = 0; i <= g->n; i += g->labelStep)
        surface.TextOut(g->labelX, PageCoord(Legend::LabelY(g->BandBottom(i))),
                        BandText(settings, i));
    if (g->titled)
        surface.TextOut(g->left, PageCoord(g->Top()), TitleText(settings));
}

void DrawColorScaleEnds(const CPlotSettings& settings, platform::Surface& surface, int ax, int ay,
                        const ColourChoice& colours, const platform::Rect& keepClear,
                        long long floor)
{
    const std::optional<Legend> g = MakeLegend(settings, ax, ay, keepClear, floor);
    if (!g)
        return;
    const ColourMapTable& map = ChosenColourMap(colours);
    // The colours the image gives a value at ContourMax and one a whole range below ContourMin.
    const float range = std::fabs(settings.ContourMax - settings.ContourMin);
    platform::Rgb over, under;
    if (colours.continuousShading) {
        const ShadeScale shade(settings);
        over = map.shade[shade(settings.ContourMax)];
        under = map.shade[shade(settings.ContourMin - range)];
    } else {
        over = map.level[std::clamp(ValueToLevel(settings, settings.ContourMax), 0, 36)];
        under = map.level[std::clamp(ValueToLevel(settings, settings.ContourMin - range), 0, 36)];
    }
    Box(surface, g->left, g->right, g->OverBottom(), g->box, over);
    surface.TextOut(g->labelX, PageCoord(Legend::LabelY(g->OverBottom(), g->box)),
                    OverLabel(settings));
    Box(surface, g->left, g->right, g->UnderBottom(), g->box, under);
    surface.TextOut(g->labelX, PageCoord(Legend::LabelY(g->UnderBottom(), g->box)),
                    UnderLabel(settings));
    if (g->noData) {
        Box(surface, g->left, g->right, g->NoDataBottom(), g->box, NoDataRgb(settings.Display));
        surface.TextOut(g->labelX, PageCoord(Legend::LabelY(g->NoDataBottom(), g->box)), "no data");
    }
}

void DrawColorScaleNote(const CPlotSettings& settings, platform::Surface& surface, int ax, int ay,
                        const std::string& text, const platform::Rect& keepClear, long long floor,
                        long long right)
{
    const std::optional<Legend> g = MakeLegend(settings, ax, ay, keepClear, floor);
    if (!g)
        return;
    // Under the lowest box, clear of its label; moved left where it would run past the right
    // edge (a window narrowed by its docks, a page) while the legend itself is inside it.
    long long x = g->left;
    const long long width = EstimateTextWidth(text, LabelFontHeight);
    if (x < right && x + width > right)
        x = std::max<long long>(right - width, 0);
    surface.TextOut(PageCoord(x), PageCoord(g->Bottom() - (LegendNoteDrop - LabelFontHeight)),
                    text);
}
