#pragma once
// The frame of a plot: grid lines across the image with a tick label at each, closing lines
// where the last grid line does not reach the image edge, and the two axis titles.
//
// Positions are logical units of 0.1 mm with y upward; the image's top edge is at y = -top.

#include "platform/Surface.h"

#include <cstdint>
#include <string>
#include <vector>

struct CAxisFrame {
    std::int32_t Manual = 0; // 0: tick spacings are recomputed as range / 10; else kept
    float HMin = 0;
    float HMax = 1.0f;
    float HTick = 0.1f; // horizontal tick spacing, axis units
    std::int32_t HCount = 11;
    float VMin = 1.0e7f;
    float VMax = -1.0e7f;
    float VTick = 0.1f; // vertical tick spacing, axis units
    std::int32_t VCount = 11;
    // Label styles of the two axes (LabelPlain ... LabelEast); -1: the kilometre flag decides.
    std::int32_t HLabels = -1;
    std::int32_t VLabels = -1;
    // 1 (with Manual 0): spacings of RoundTickSpacing, ticks at its multiples (not on a date
    // axis); 0: range / 10 from the minimum.
    std::int32_t RoundTicks = 0;
    // How far the first tick lies above the minimum, axis units: 0 unless the ticks are round.
    float HFirst = 0;
    float VFirst = 0;
};

// A round tick spacing for an axis range of labels in style: 1, 2, 2.5 or 5 x 10^k of the
// label unit (kilometres of a kilometre axis), and for degrees 1, 2, 5, 10, 15, 30, 45 or 90
// whole degrees or 0.5, 0.25, 0.2, 0.1 ... below one; the smallest of them that gives at most
// ten intervals. 0 for a range that is not finite and above 0.
double RoundTickSpacing(double range, int style);
// Multiples of spacing inside min..max (a hair of rounding allowed at either end), in order.
std::vector<double> RoundTicksOf(double min, double max, double spacing);
// Decimals that write every multiple of spacing exactly ("2.5" needs one), at most 6.
int RoundTickDecimals(double spacing);

// How an axis writes its labels: plain numbers, kilometres of a metre axis, or degrees of
// latitude ("36°N", "10.5°S") or longitude ("135.5°E", "120°W").
constexpr int LabelPlain = 0;
constexpr int LabelKilometres = 1;
constexpr int LabelNorth = 2;
constexpr int LabelEast = 3;
// The style of an axis of unit: degrees for latitude and longitude units, kilometres for a
// metre axis under the kilometre flag, otherwise plain numbers in the unit itself.
int AxisLabelStyle(const std::string& unit, int kiloMeter);
bool IsLatitudeUnit(const std::string& unit);
bool IsLongitudeUnit(const std::string& unit);
// "36°N", "135.5°E", "0°" with decimals decimals. Longitudes beyond 180 degrees either way are
// named as the same meridian within -180..180 ("179°W", never "181°E"); latitudes are limited
// to the poles (never "91°N").
std::string DegreeLabel(double value, int style, int decimals);

// Labels use "%4.1f" of value / 1000 with the kilometre flag, else a precision chosen by the tick
// spacing; more decimals are used when two neighbouring labels would read the same, and when
// numbers would overlap only every 2nd, 5th, 10th, ... tick is labelled (the first always is;
// date labels are all written).
// Grid lines are drawn at every tick. verticalDown = 1 makes the vertical labels grow downward
// (depth). dateTime = 1 writes the horizontal labels as UTC dates of a value in seconds since 1970
// and logs them to "axis.txt" in the current directory (rewritten at every call).
//
// ax and ay are raised to the largest |x| and |y| the grid lines reach: the plot's right and
// bottom edges. A range of zero width (or not finite) draws no frame and reports the image's
// own edges x0 + width and top + height.
void DrawAxisFrame(CAxisFrame& frame, platform::Surface& surface, int x0, int top, float height,
                   float width, const std::string& horizontalTitle,
                   const std::string& verticalTitle, float horizontalShift, float verticalShift,
                   int kiloMeter, int verticalDown, int dateTime, int& ax, int& ay);

// The tick label of value for a spacing tick: "%4.0f", "%4.1f", "%4.2f" or "%4.3f".
std::string TickLabel(float value, float tick);
// Labels of evenly spaced tick values (value / 1000 with the kilometre flag), in order: the
// precision TickLabel or the kilometre format gives, with decimals added (up to 6) until no two
// neighbours read the same.
// decimals, when 0 or more, is the precision to start from instead.
std::vector<std::string> NumberLabels(const std::vector<float>& values, float tick, int kiloMeter,
                                      int decimals = -1);
// Label every how many ticks (1, 2, 5, 10, 20, 50, ...) so that labelled ticks lie at least
// needed apart when neighbouring ticks lie spacing apart (logical units); at most count.
int LabelEvery(double spacing, double needed, int count);

// The unit the labels show: with the kilometre flag "m" becomes "km"; any other unit stays as it
// is (kilometre labels apply to metres only).
std::string LabelUnit(const std::string& unit, int kiloMeter);
// "title (unit)" with the unit the labels show; the title alone for degree axes, whose labels
// carry their unit.
std::string AxisTitle(const std::string& title, const std::string& unit, int kiloMeter);
// The title of a manual axis record, which holds the bare title: the unit the labels show is
// added, unless the title already ends with one in parentheses (then "(unit)" of the volume's
// own unit becomes the unit the labels show, and any other the user wrote is kept).
std::string ManualAxisTitle(const std::string& title, const std::string& unit, int kiloMeter);
// "%d/%d %d:%d" (month/day hour:minute, UTC) when tick is under one day, else "%d/%d"; a time
// that cannot be broken down gives month 0, day 0, hour -1, minute -1.
std::string DateTickLabel(float value, float tick, int* month = nullptr, int* day = nullptr);
