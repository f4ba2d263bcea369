/*
 * Field lists and input checks for the view's dialogs. Each dialog's Describe sets a caption and
 * registers its fields on a platform::Form through chained calls, in the order they are shown. Its
 * Refusal checks the values the user entered. The free *Refusal helpers return an empty string for
 * an acceptable value, and otherwise the text platform::ValueRefusal builds naming the field. A
 * dialog's Refusal tests its fields in order and returns the first message it gets, so the user
 * sees one problem at a time.
 */
#include "shell/Dialogs.h"

#include "platform/Form.h"
#include "render/PlotSettings.h"

#include <cmath>

using platform::LimitText;
using platform::ValueRefusal;

// The test is written as step > 0 so that a NaN step fails too; infinity passes that test and is
// caught by isfinite. Example: 0 or -1 is refused, 0.5 is accepted.
std::string StepRefusal(const std::string& name, double step)
{
    if (step > 0 && std::isfinite(step))
        return {};
    return ValueRefusal(name, "be a finite cell size greater than 0", step);
}

std::string ScaleRefusal(const std::string& name, double scale)
{
    // Both bounds are inclusive, and a NaN value fails both comparisons and is refused.
    if (scale >= MinScaleDenominator && scale <= MaxScaleDenominator)
        return {};
    return ValueRefusal(name,
                        "lie between " + LimitText(MinScaleDenominator) + " and " +
                            LimitText(MaxScaleDenominator),
                        scale);
}

std::string VHRatioRefusal(const std::string& name, double ratio)
{
    // The bounds are inclusive as for the scale, so 0.01 and 100 themselves are accepted.
    if (ratio >= MinVHRatio && ratio <= MaxVHRatio)
        return {};
    return ValueRefusal(
        name, "lie between " + LimitText(MinVHRatio) + " and " + LimitText(MaxVHRatio), ratio);
}

// The checks run in field order and stop at the first failure, so the message names the field to
// correct first; the negated comparisons refuse NaN as well as values out of range.
std::string ContourRefusal(const std::string& minimumName, const std::string& maximumName,
                           const std::string& intervalName, double minimum, double maximum,
                           double interval)
{
    if (!std::isfinite(minimum))
        return ValueRefusal(minimumName, "be a finite number", minimum);
    if (!(maximum > minimum) || !std::isfinite(maximum))
        return ValueRefusal(maximumName,
                            "be a finite number above the minimum " + LimitText(minimum), maximum);
    // Example for the band limit below: minimum 0, maximum 100 and interval 0.01 give 10000 bands
    // and are refused, with a message asking for at least 0.02; an interval of 0.02 gives exactly
    // 5000 and passes.
    if (!(interval > 0) || !std::isfinite(interval))
        return ValueRefusal(intervalName, "be a finite number greater than 0", interval);
    // in double: a float range over a tiny interval would overflow the count
    if ((maximum - minimum) / interval > MaxContourBands)
        return ValueRefusal(intervalName,
                            "be at least (maximum - minimum) / " + LimitText(MaxContourBands) +
                                " = " + LimitText((maximum - minimum) / MaxContourBands) +
                                ": at most " + LimitText(MaxContourBands) + " bands are drawn",
                            interval);
    return {};
}

void CDlgScale::Describe(platform::Form& form)
{
    form.caption = "Scale setup";
    form.Float("Scale = 1/", Scale).Float("V/H ratio", VHRatio);
}

std::string CDlgScale::Refusal() const
{
    std::string refusal = ScaleRefusal("\"Scale = 1/\"", Scale);
    // The V/H ratio is only checked once the scale has passed.
    return refusal.empty() ? VHRatioRefusal("\"V/H ratio\"", VHRatio) : refusal;
}

void CDlgContour::Describe(platform::Form& form)
{
    form.caption = "Manual contour setup";
    form.Float("Minimum", Minimum).Float("Maximum", Maximum).Float("Interval", Interval);
}

std::string CDlgContour::Refusal() const
{
    return ContourRefusal("\"Minimum\"", "\"Maximum\"", "\"Interval\"", Minimum, Maximum, Interval);
}

void CDlgManualAxis::Describe(platform::Form& form)
{
    static const char* rows[3] = {"X-axis", "Y-axis", "Z-axis"};
    form.caption = "Axis setup";
    // Each field's label is the row name followed by the column heading, for example "Y-axis
    // Interval", registered row by row in column order.
    form.BeginGrid({"X-axis", "Y-axis", "Z-axis"},
                   {"Minimum", "Maximum", "Interval", "Shift", "Title"});
    for (int i = 0; i < 3; ++i) {
        std::string row = rows[i];
        form.Float(row + " Minimum", Minimum[i])
            .Float(row + " Maximum", Maximum[i])
            .Float(row + " Interval", Interval[i])
            .Float(row + " Shift", Shift[i])
            .Text(row + " Title", Title[i]);
    }
}

void CDlgDataProperty::Describe(platform::Form& form)
{
    static const char* rows[3] = {"X", "Y", "Z"};
    form.caption = "Property";
    // the title column has no heading
    form.BeginGrid({"X", "Y", "Z"}, {"", "Unit", "Start", "Step"});
    for (int i = 0; i < 3; ++i) {
        std::string row = rows[i];
        form.Text(row + " title", Title[i]).Text(row + " Unit", Unit[i]);
        // The X start is a double field while Y and Z use floats; the ternary picks StartY for row
        // 1 and StartZ for row 2.
        if (i == 0)
            form.Double("X Start", StartX);
        else
            form.Float(row + " Start", i == 1 ? StartY : StartZ);
        form.Float(row + " Step", Step[i]);
    }
    form.Radio(
        "Data type", DataType,
        {"Default", "Phase velocity images Vs. distance", "Phase velocity images Vs. datetime"});
}

std::string CDlgDataProperty::Refusal() const
{
    static const char* names[3] = {"\"X Step\"", "\"Y Step\"", "\"Z Step\""};
    // Steps are checked X, Y, Z, and the first one that is not finite and positive is reported.
    for (int i = 0; i < 3; ++i)
        if (std::string refusal = StepRefusal(names[i], Step[i]); !refusal.empty())
            return refusal;
    return {};
}

void CDlgCellNumber::Describe(platform::Form& form)
{
    form.caption = "Cell number";
    form.Int("X=", X).Int("Y=", Y).Int("Z=", Z);
}

void CDlgGetFloat::Describe(platform::Form& form)
{
    form.caption = "Float data";
    form.Prompt(Prompt).Float("Value", Value);
}

void CDlgClipPercentiles::Describe(platform::Form& form)
{
    form.caption = "Clip to percentiles";
    form.Check("Clip to percentiles", Clip)
        .Float("Lower percentile (%)", Lower)
        .Float("Upper percentile (%)", Upper)
        .Check("Estimate from a sample of one million cells", Sampled);
}

void CDlgNoDataColour::Describe(platform::Form& form)
{
    form.caption = "No-data colour";
    form.Int("Red (0-255)", Red).Int("Green (0-255)", Green).Int("Blue (0-255)", Blue);
}

std::string CDlgNoDataColour::Refusal() const
{
    const std::pair<const char*, int> parts[] = {
        {"\"Red (0-255)\"", Red}, {"\"Green (0-255)\"", Green}, {"\"Blue (0-255)\"", Blue}};
    // Components are checked red, green, blue; the first outside 0..255 is reported, e.g. Green =
    // 300 when Red is valid.
    for (const auto& [name, value] : parts)
        if (value < 0 || value > 255)
            return ValueRefusal(name, "lie in 0 to 255", value);
    return {};
}

std::string CDlgClipPercentiles::Refusal() const
{
    // The percentiles are checked whatever Clip says. Lower must lie in [0, 100) and upper in
    // (lower, 100]: with lower 50 an upper of 50 is refused, and the negated tests refuse NaN.
    if (!(Lower >= 0 && Lower < 100))
        return ValueRefusal("\"Lower percentile (%)\"", "lie in 0 <= lower < 100", Lower);
    if (!(Upper > Lower && Upper <= 100))
        return ValueRefusal("\"Upper percentile (%)\"",
                            "lie in " + LimitText(Lower) + " < upper <= 100", Upper);
    return {};
}

void CDlgPictureSize::Describe(platform::Form& form)
{
    form.caption = "Export picture";
    form.Int("Width (pixels)", Width);
}
