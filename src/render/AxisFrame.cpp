/*
 * Draws an axis frame on a surface: ticks, grid lines, numeric, degree or date labels, and the two
 * axis titles. It also provides the helpers behind it, which choose tick spacing, tick values,
 * label decimals, label thinning and title units. DrawAxisFrame works out the ranges and tick
 * spacing, then fills a FramePlace that both axes read. The spacing is a tenth of the range, or a
 * round spacing when RoundTicks is set and Manual is 0. The vertical axis and its rotated title
 * are drawn first, then the horizontal axis and its title. The axes write back HFirst, VFirst,
 * HCount and VCount, and raise ax and ay to the largest absolute page coordinates drawn.
 */
#include "render/AxisFrame.h"

#include "platform/TextFile.h"
#include "plot/Fonts.h"
#include "render/PlotSettings.h"
#include "render/TextLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// More ticks than this on one axis cannot be told apart on any page; such a spacing is treated
// like a spacing of 0 (no ticks), so a mistyped interval cannot stall the paint.
constexpr int MaxTicks = 10000;

// Room kept between neighbouring tick labels, logical units.
constexpr int LabelGap = 10;

// Ticks from 0 to range at this spacing; the 0.1 lets float error still count the last tick. Range
// 100 with tick 10 gives q 10.1, so 11 ticks. A tick of 0 (infinite or NaN q), a negative q, or
// MaxTicks or more gives 0.
int TickCount(float range, float tick)
{
    const float q = range / tick + 0.1f;
    if (!std::isfinite(q) || q < 0.0f || q >= static_cast<float>(MaxTicks))
        return 0;
    return static_cast<int>(q) + 1;
}

// std::abs of the lowest int is undefined, so that value maps to the highest int instead.
int AbsInt(int v)
{
    return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(v);
}

// Selects a pen for one scope and puts the previous pen back when the scope ends, early returns
// included.
class ScopedPen {
public:
    ScopedPen(platform::Surface& s, const platform::Pen& pen) : surface(s), old(s.SelectPen(pen)) {}
    ~ScopedPen() { surface.SelectPen(old); }

private:
    platform::Surface& surface;
    platform::Pen old;
};

class ScopedFont {
public:
    ScopedFont(platform::Surface& s, const platform::FontDesc& f) : surface(s), old(s.SelectFont(f))
    {
    }
    ~ScopedFont() { surface.SelectFont(old); }

private:
    platform::Surface& surface;
    platform::FontDesc old;
};

void Line(platform::Surface& s, int x1, int y1, int x2, int y2)
{
    s.MoveTo(x1, y1);
    s.LineTo(x2, y2);
}

} // namespace

namespace {

// Decimals of a label for a tick spacing: 0 from 1 up, 1 from 0.1, 2 from 0.01, else 3.
int TickDecimals(float tick)
{
    if (tick >= 1.0f)
        return 0;
    if (tick >= 0.1f)
        return 1;
    if (tick >= 0.01f)
        return 2;
    return 3;
}

// Upper bound on the decimals that RoundTickDecimals and NumberLabels try.
constexpr int MaxDecimals = 6;

// True when no two adjacent labels are equal; empty and single-label lists pass.
bool NeighboursDiffer(const std::vector<std::string>& labels)
{
    for (std::size_t i = 1; i < labels.size(); ++i)
        if (labels[i] == labels[i - 1])
            return false;
    return true;
}

} // namespace

// Smallest spacing from 1, 2, 2.5 or 5 times a power of ten that gives at most about ten
// intervals. Range 3700 m in kilometres gives wanted 0.37 and power 0.1; 0.1, 0.2 and 0.25 are too
// small, so the result is 0.5 × 1000 = 500 m. A non-positive or non-finite range gives 0.
double RoundTickSpacing(double range, int style)
{
    if (!(range > 0) || !std::isfinite(range))
        return 0;
    const bool degrees = style == LabelNorth || style == LabelEast;
    const double unit = style == LabelKilometres ? 1000.0 : 1.0;
    const double wanted = range / unit / 10.0; // the spacing must be at least this
    // Degree axes use compass-like steps only between 1 and 90 degrees per tick. A range of 120
    // degrees gives wanted 12, so the spacing is 15.
    if (degrees && wanted > 1.0 && wanted <= 90.0) {
        for (double s : {2.0, 5.0, 10.0, 15.0, 30.0, 45.0, 90.0})
            if (s >= wanted)
                return s;
    }
    double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (;; power *= 10.0)
        for (double m : {1.0, 2.0, 2.5, 5.0})
            if (m * power >= wanted * (1 - 1e-9))
                return m * power * unit;
}

// Every multiple of spacing within [min, max], widened by a millionth of a spacing so ends that
// miss only by rounding are kept. Min 3.2, max 7.9 and spacing 2 start at k = ceil(1.6) = 2 and
// give 4 and 6. Bad spacing, max below min, or more than MaxTicks intervals gives an empty list.
std::vector<double> RoundTicksOf(double min, double max, double spacing)
{
    std::vector<double> ticks;
    if (!(spacing > 0) || !(max >= min) || (max - min) / spacing > MaxTicks)
        return ticks;
    const double hair = 1e-6 * spacing;
    for (double k = std::ceil((min - hair) / spacing); k * spacing <= max + hair; k += 1)
        ticks.push_back(k * spacing);
    return ticks;
}

// Fewest decimals at which the spacing is whole to a relative 1e-6. For 0.25, d=0 gives 0.25 and
// d=1 gives 2.5, so d=2 (25) is returned. A spacing of 0 returns 0.
int RoundTickDecimals(double spacing)
{
    for (int d = 0; d < MaxDecimals; ++d) {
        const double scaled = spacing * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled)
            return d;
    }
    return MaxDecimals;
}

std::string TickLabel(float value, float tick)
{
    return platform::Format("%4.*f", TickDecimals(tick), value);
}

// Starts from the given decimals. If there are none, it starts at 1 when kiloMeter is 1 (values
// shown divided by 1000), or else at TickDecimals of the spacing. One decimal is added at a time
// until neighbouring labels differ. If they still clash at MaxDecimals, the MaxDecimals labels are
// returned.
std::vector<std::string> NumberLabels(const std::vector<float>& values, float tick, int kiloMeter,
                                      int decimals)
{
    std::vector<std::string> labels(values.size());
    const bool degrees = kiloMeter == LabelNorth || kiloMeter == LabelEast;
    const int first = decimals >= 0 ? decimals : kiloMeter == 1 ? 1 : TickDecimals(tick);
    for (int d = first; d <= MaxDecimals; ++d) {
        for (std::size_t i = 0; i < values.size(); ++i)
            labels[i] = degrees          ? DegreeLabel(values[i], kiloMeter, d)
                        : kiloMeter == 1 ? platform::Format("%4.*f", d, values[i] / 1000.0f)
                                         : platform::Format("%4.*f", d, values[i]);
        if (NeighboursDiffer(labels))
            break;
    }
    return labels;
}

// Label step chosen from 1, 2, 5, 10, 20, 50 and so on: the first whose on-page width reaches
// needed, capped at count. Spacing 30 with needed 70 tries 30 and 60, then returns 5. A bad
// spacing returns count, so only tick 0 gets a label. Count is at least 1 because callers take i %
// every.
int LabelEvery(double spacing, double needed, int count)
{
    count = std::max(count, 1);
    if (!(spacing > 0) || !std::isfinite(spacing))
        return count;
    for (long long k = 1; k < count; k *= 10)
        for (long long m : {1, 2, 5})
            if (k * m >= count || spacing * static_cast<double>(k * m) >= needed)
                return static_cast<int>(std::min<long long>(k * m, count));
    return count;
}

bool IsLatitudeUnit(const std::string& unit)
{
    for (const char* u :
         {"degrees_north", "degree_north", "degrees_N", "degree_N", "degreesN", "degreeN"})
        if (unit == u)
            return true;
    return false;
}

bool IsLongitudeUnit(const std::string& unit)
{
    for (const char* u :
         {"degrees_east", "degree_east", "degrees_E", "degree_E", "degreesE", "degreeE"})
        if (unit == u)
            return true;
    return false;
}

// Latitude and longitude units take precedence over kiloMeter; kilometres apply only to the unit
// "m" with kiloMeter 1.
int AxisLabelStyle(const std::string& unit, int kiloMeter)
{
    if (IsLatitudeUnit(unit))
        return LabelNorth;
    if (IsLongitudeUnit(unit))
        return LabelEast;
    return kiloMeter == 1 && unit == "m" ? LabelKilometres : LabelPlain;
}

// Latitude is clamped to ±90, and longitude beyond ±180 is wrapped. 190 becomes remainder(190,
// 360) = -170, shown as "170°W". The sign chooses the hemisphere letter, then the absolute value
// is printed.
std::string DegreeLabel(double value, int style, int decimals)
{
    if (style == LabelNorth)
        value = std::clamp(value, -90.0, 90.0);
    else if (std::fabs(value) > 180.0 && std::isfinite(value))
        value = std::remainder(value, 360.0); // -180..180; a remainder of 180 keeps its sign
    const char* hemisphere = "";
    if (value > 0)
        hemisphere = style == LabelNorth ? "N" : "E";
    else if (value < 0)
        hemisphere = style == LabelNorth ? "S" : "W";
    std::string number = platform::Format("%.*f", decimals, std::fabs(value));
    // "0.0°" and "-0°" are just the equator or the meridian.
    if (std::strtod(number.c_str(), nullptr) == 0)
        hemisphere = "";
    return number + "\u00b0" + hemisphere;
}

std::string LabelUnit(const std::string& unit, int kiloMeter)
{
    return kiloMeter == 1 && unit == "m" ? "km" : unit;
}

std::string AxisTitle(const std::string& title, const std::string& unit, int kiloMeter)
{
    if (IsLatitudeUnit(unit) || IsLongitudeUnit(unit))
        return title;
    return title + " (" + LabelUnit(unit, kiloMeter) + ")";
}

// Shows the unit the labels use, without repeating one already in the title. With unit "m" and
// kiloMeter 1, "Depth (m)" becomes "Depth (km)", "Depth" becomes "Depth (km)", and "Depth (ft)" is
// kept as typed.
std::string ManualAxisTitle(const std::string& title, const std::string& unit, int kiloMeter)
{
    const std::string shown = "(" + LabelUnit(unit, kiloMeter) + ")";
    const std::string own = "(" + unit + ")";
    auto endsWith = [&title](const std::string& tail) {
        return title.size() >= tail.size() &&
               title.compare(title.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(shown))
        return title;
    if (endsWith(own))
        return title.substr(0, title.size() - own.size()) + shown;
    if (endsWith(")") && title.find('(') != std::string::npos)
        return title; // a unit of the user's own
    return title + " " + shown;
}

// The value is read as seconds since the epoch and broken down in UTC. When it cannot be broken
// down, month and day stay 0 and hour and minute stay -1. The 1e15 bound keeps the conversion to
// long long defined. Spacings under one day add the unpadded time, as in "3/7 9:5".
std::string DateTickLabel(float value, float tick, int* monthOut, int* dayOut)
{
    int month = 0, day = 0, hour = -1, minute = -1;
    // Seconds since 1970-01-01 00:00 UTC, truncated; far outside any calendar is not broken down.
    if (std::isfinite(value) && std::fabs(value) < 1.0e15f) {
        const std::time_t t = static_cast<std::time_t>(static_cast<long long>(value));
        std::tm parts{};
        if (gmtime_r(&t, &parts)) {
            month = parts.tm_mon + 1;
            day = parts.tm_mday;
            hour = parts.tm_hour;
            minute = parts.tm_min;
        }
    }
    if (monthOut)
        *monthOut = month;
    if (dayOut)
        *dayOut = day;
    if (tick < 86400.0f)
        return platform::Format("%d/%d %d:%d", month, day, hour, minute);
    return platform::Format("%d/%d", month, day);
}

namespace {

// The frame's place on the page and its ranges, as the two axes share them.
struct FramePlace {
    int x0 = 0, top = 0; // left and top edges (top positive, the edge at y = -top)
    int xr = 0, yb = 0;  // right and bottom edges
    float width = 0, height = 0;
    float hRange = 0, vRange = 0;
    float hRem = 0, vRem = 0; // how far each range reaches beyond its last tick
    int decimals = -1;        // of round ticks' labels, else -1
    int vDecimals = -1;
    platform::FontDesc textFont;
};

// Tick i's value: round ticks are whole multiples of the spacing, the others run from the
// minimum.
float TickValue(float min, float first, float tick, int i, bool round)
{
    // Round ticks count from the multiple nearest min + first, worked in double so float drift
    // cannot move it. Min 3.2, first 0.8 and tick 2 give round(2) = 2, so tick i is (2 + i) × 2:
    // 4, 6, …
    if (!round)
        return min + static_cast<float>(i) * tick;
    return static_cast<float>((std::round((double(min) + first) / tick) + i) * tick);
}

// Width 2, black: every tick line and closing edge line.
const platform::Pen GridPen{2, platform::MakeRgb(0, 0, 0)};

// Vertical axis: ticks anchored at the bottom edge, labels left of the frame.
void DrawVerticalAxis(const CAxisFrame& frame, platform::Surface& surface, const FramePlace& p,
                      float verticalShift, int kiloMeter, int verticalDown, int& ax, int& ay)
{
    ScopedFont font(surface, p.textFont);
    ScopedPen pen(surface, GridPen);
    // Values from the top tick down; step counts ticks from VMin.
    std::vector<float> values(static_cast<std::size_t>(frame.VCount));
    for (int i = 0; i < frame.VCount; ++i) {
        const int step = verticalDown == 1 ? i : frame.VCount - 1 - i;
        values[static_cast<std::size_t>(i)] =
            TickValue(frame.VMin, frame.VFirst, frame.VTick, step, p.vDecimals >= 0) +
            verticalShift;
    }
    const std::vector<std::string> labels =
        NumberLabels(values, frame.VTick, kiloMeter, p.vDecimals);
    // Page distance between ticks against one text height plus LabelGap; labels further apart than
    // that are all written.
    const int every = LabelEvery(double(p.height) * frame.VTick / p.vRange,
                                 p.textFont.height + LabelGap, frame.VCount);
    // Ticks are anchored where VMin lies: the bottom edge when the labels grow upward, the top
    // edge when they grow downward, so every label sits at its own value's place.
    const float anchor = verticalDown == 1 ? frame.VFirst : p.vRem;
    for (int i = 0; i < frame.VCount; ++i) {
        const int step = verticalDown == 1 ? i : frame.VCount - 1 - i;
        // Tick i lies i ticks plus the anchor below the top, scaled to the page. Height 500,
        // vRange 100, VTick 10 and anchor 0 put i=3 at 150. Lines and text use -yi because y is
        // negative down the page.
        const int yi =
            PageCoord(p.top + 1.0 * TruncToInt((static_cast<float>(i) * frame.VTick + anchor) *
                                               p.height / p.vRange));
        // Thinning counts from VMin, so the labelled ticks stay on the same values whichever way
        // the axis runs.
        if (step % every == 0)
            surface.TextOut(p.x0 - 150, -yi + 20, labels[static_cast<std::size_t>(i)]);
        Line(surface, p.x0, -yi, p.xr, -yi);
        ax = std::max(ax, AbsInt(p.xr));
        ay = std::max(ay, AbsInt(yi));
    }
    // Closing lines where the ticks leave an edge open: beyond the last tick, and before the
    // first one when round ticks start above the minimum.
    const bool bottomOpen = verticalDown == 1 ? p.vRem > 0.0f : frame.VFirst > 0.0f;
    const bool topOpen = verticalDown == 1 ? frame.VFirst > 0.0f : p.vRem > 0.0f;
    if (bottomOpen) {
        Line(surface, p.x0, -p.yb, p.xr, -p.yb);
        ay = std::max(ay, AbsInt(p.yb));
    }
    if (topOpen)
        Line(surface, p.x0, -p.top, p.xr, -p.top);
}

// Horizontal axis: ticks anchored at the left edge, labels under the frame.
void DrawHorizontalAxis(const CAxisFrame& frame, platform::Surface& surface, const FramePlace& p,
                        float horizontalShift, int kiloMeter, int dateTime,
                        platform::TextFile& dump, int& ax, int& ay)
{
    ScopedFont font(surface, p.textFont);
    ScopedPen pen(surface, GridPen);
    std::vector<float> values(static_cast<std::size_t>(frame.HCount));
    for (int i = 0; i < frame.HCount; ++i)
        values[static_cast<std::size_t>(i)] =
            TickValue(frame.HMin, frame.HFirst, frame.HTick, i, p.decimals >= 0) + horizontalShift;
    std::vector<std::string> labels;
    // Numbers are thinned out where they would overlap; dates are all written, as the date
    // axis has always labelled every tick.
    int every = 1;
    // Each tick's index, spacing, minimum, shift, value and date also go to "axis.txt" for
    // inspection.
    if (dateTime == 1) {
        for (int i = 0; i < frame.HCount; ++i) {
            const float value = values[static_cast<std::size_t>(i)];
            int month = 0, day = 0;
            labels.push_back(DateTickLabel(value, frame.HTick, &month, &day));
            dump.Printf("%d %f %f %f %f %d %d/%d\n", i, frame.HTick, frame.HMin, horizontalShift,
                        value, TruncToInt(value), month, day);
        }
    } else {
        labels = NumberLabels(values, frame.HTick, kiloMeter, p.decimals);
        int widest = 0;
        for (const std::string& label : labels)
            widest = std::max(widest, EstimateTextWidth(label, p.textFont.height));
        // Thinning uses the widest estimated label, so no two written labels overlap even when
        // widths differ.
        every = LabelEvery(double(p.width) * frame.HTick / p.hRange, double(widest) + LabelGap,
                           frame.HCount);
    }
    for (int i = 0; i < frame.HCount; ++i) {
        // Width 800, hRange 100, HTick 10 and HFirst 5 put tick 2 at (2·800·10 + 5·800)/100 = 200
        // right of x0.
        const int xi =
            PageCoord(p.x0 + 1.0 * TruncToInt((static_cast<float>(i) * p.width * frame.HTick +
                                               frame.HFirst * p.width) /
                                              p.hRange));
        Line(surface, xi, -p.top, xi, -p.yb);
        if (i % every == 0)
            surface.TextOut(xi - 50, -p.yb - 30, labels[static_cast<std::size_t>(i)]);
        ax = std::max(ax, AbsInt(xi));
        ay = std::max(ay, AbsInt(p.yb));
    }
    if (p.hRem > 0.0f)
        Line(surface, p.xr, -p.top, p.xr, -p.yb);
    if (frame.HFirst > 0.0f)
        Line(surface, p.x0, -p.top, p.x0, -p.yb);
}

// Round spacings and the first tick's offset from the minimum, for automatic round ticks; the
// labels' decimals follow the spacing in the unit they show.
void SetRoundTicks(CAxisFrame& frame, FramePlace& p, int hStyle, int vStyle, bool dateTime)
{
    // Returns false, leaving tick, first, count and decimals untouched, when no round tick fits.
    // The earlier tenth-of-range ticks then stay in place, and decimals of -1 leave the labels to
    // TickDecimals.
    auto axis = [](float min, float range, int style, float& tick, float& first, int& count,
                   int& decimals) {
        const double s = RoundTickSpacing(range, style);
        const std::vector<double> ticks = RoundTicksOf(min, double(min) + range, s);
        if (ticks.empty())
            return false;
        tick = static_cast<float>(s);
        // Clamped because the tolerance in RoundTicksOf can admit a tick a hair below the minimum.
        first = static_cast<float>(std::max(0.0, ticks.front() - min));
        count = static_cast<int>(ticks.size());
        decimals = RoundTickDecimals(style == LabelKilometres ? s / 1000.0 : s);
        return true;
    };
    // Date axes keep their tenth-of-range ticks; only the vertical axis is made round for them.
    if (!dateTime &&
        !axis(frame.HMin, p.hRange, hStyle, frame.HTick, frame.HFirst, frame.HCount, p.decimals))
        frame.HFirst = 0;
    if (!axis(frame.VMin, p.vRange, vStyle, frame.VTick, frame.VFirst, frame.VCount, p.vDecimals))
        frame.VFirst = 0;
}

} // namespace

void DrawAxisFrame(CAxisFrame& frame, platform::Surface& surface, int x0, int top, float height,
                   float width, const std::string& horizontalTitle,
                   const std::string& verticalTitle, float horizontalShift, float verticalShift,
                   int kiloMeter, int verticalDown, int dateTime, int& ax, int& ay)
{
    // Created by every call; it stays empty unless the horizontal axis shows dates.
    platform::TextFile dump;
    dump.Create("axis.txt");
    FramePlace p;
    p.x0 = PageCoord(x0);
    p.top = PageCoord(top);
    p.width = width;
    p.height = height;

    CFontSetup fonts;
    InitFontSetup(fonts);
    p.textFont = CreateTextFont(fonts);

    // Absolute ranges, so max below min still divides safely. The frame then extends to the left
    // or upward, because xr and yb keep the sign of max - min.
    p.hRange = std::fabs(frame.HMax - frame.HMin);
    p.vRange = std::fabs(frame.VMax - frame.VMin);
    if (!(p.hRange > 0.0f) || !(p.vRange > 0.0f) || !std::isfinite(p.hRange) ||
        !std::isfinite(p.vRange)) {
        // Positions would divide by a zero range: no frame, only the image's edges reported.
        ax = std::max(ax, AbsInt(PageCoord(double(p.x0) + width)));
        ay = std::max(ay, AbsInt(PageCoord(double(p.top) + height)));
        return;
    }
    // A negative HLabels or VLabels means the axis follows kiloMeter.
    const int hStyle = frame.HLabels >= 0 ? frame.HLabels : kiloMeter;
    const int vStyle = frame.VLabels >= 0 ? frame.VLabels : kiloMeter;
    // Manual and tenth-of-range ticks start exactly at the minimum; only SetRoundTicks moves the
    // first tick.
    frame.HFirst = frame.VFirst = 0;
    // A tenth of the range gives 11 ticks through TickCount, both edges included.
    if (frame.Manual == 0) {
        frame.HTick = p.hRange / 10.0f;
        frame.VTick = p.vRange / 10.0f;
    }
    frame.HCount = TickCount(p.hRange, frame.HTick);
    frame.VCount = TickCount(p.vRange, frame.VTick);
    if (frame.Manual == 0 && frame.RoundTicks)
        SetRoundTicks(frame, p, hStyle, vStyle, dateTime == 1);
    // Range 95 with tick 10 gives 10 ticks up to 90, so hRem is 5 and a closing line is drawn at
    // the right edge.
    p.hRem =
        frame.HMax - frame.HMin - frame.HFirst - static_cast<float>(frame.HCount - 1) * frame.HTick;
    p.vRem =
        frame.VMax - frame.VMin - frame.VFirst - static_cast<float>(frame.VCount - 1) * frame.VTick;
    p.xr = PageCoord(p.x0 + TruncToInt((frame.HMax - frame.HMin) / p.hRange * width) * 1.0);
    p.yb = PageCoord(p.top + TruncToInt((frame.VMax - frame.VMin) * height / p.vRange) * 1.0);

    DrawVerticalAxis(frame, surface, p, verticalShift, vStyle, verticalDown, ax, ay);
    {
        ScopedFont font(surface, CreateRotatedFont(fonts));
        // Half of VCount ticks plus the remainder, scaled to the page. 11 ticks of 10 with
        // remainder 0, range 100 and height 500 give 0.5 × 110 × 5 = 275.
        const int middle = PageCoord(
            0.5f * (static_cast<float>(frame.VCount) * frame.VTick + p.vRem) * height / p.vRange);
        surface.TextOut(p.x0 - 200, PageCoord(-(double(p.top) + middle)),
                        CutText(verticalTitle, TitleChars));
    }
    DrawHorizontalAxis(frame, surface, p, horizontalShift, hStyle, dateTime, dump, ax, ay);
    {
        ScopedFont font(surface, CreateTitleFont(fonts));
        surface.TextOut(p.x0 + (p.xr - p.x0) / 2 - 150, -p.yb - 80,
                        CutText(horizontalTitle, TitleChars));
    }
    dump.Close();
}
