// The View menu: the window's bars, the display options with their dialogs, the colour maps,
// the axis and contour setup; and the Run of each dialog's work.

#include "shell/commands/ViewCommands.h"

#include "plot/Settings.h"
#include "render/ColorPalette.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"

#include <cmath>

// One function serves every int field of CDisplayOptions through the member pointer. Checked reads
// the field, and Run flips it.
CommandRecord DisplayToggle(int id, const char* text, const char* help,
                            int CDisplayOptions::*option)
{
    CommandRecord r = Described(id, text, help);
    r.Checked = [option](const CommandContext& c) {
        // Without plot settings the item is unchecked, and Run does nothing.
        return c.Doc.PlotSettings && c.Doc.PlotSettings->Display.*option != 0;
    };
    r.Run = [option](CommandContext& c) {
        if (c.Doc.PlotSettings) {
            int& value = c.Doc.PlotSettings->Display.*option;
            // Any non-zero value counts as on and is switched to 0, and only 0 is switched to 1.
            // For example, 2 becomes 0.
            c.View.SetDisplayOption(value, value ? 0 : 1);
        }
    };
    return r;
}

namespace {

// Returns an outcome whose only request is a repaint.
Outcome Repainted()
{
    Outcome done;
    done.Repaint = true;
    return done;
}

// A command whose dialog edits the plot settings: Ask with defaults from them, then Run.
template <typename Options>
CommandRecord SettingsDialog(int id, const char* text, const char* help,
                             Options (*defaults)(const CPlotSettings&),
                             Outcome (*run)(CPlotSettings&, const Options&))
{
    CommandRecord r = Described(id, text, help);
    r.Run = [defaults, run](CommandContext& c) {
        if (!c.Doc.PlotSettings)
            return;
        CPlotSettings& s = *c.Doc.PlotSettings;
        // Defaults come from the settings as shown, for example an automatic contour range, while
        // the confirmed values are written into the document's settings s.
        if (std::optional<Options> options = AskDialog(c.Ui, defaults(c.View.ShownSettings())))
            ApplyOutcome(c, run(s, *options));
    };
    return r;
}

void FitToWindow(CommandContext& c)
{
    if (!c.Doc.PlotSettings)
        return;
    CPlotSettings& s = *c.Doc.PlotSettings;
    // Leaving the fitted view keeps the picture's size: the map scale takes the fitted scale.
    if (const float inUse = c.View.CurrentLayout().scaleDenominator;
        s.Display.FitToWindow && inUse > 0)
        s.ScaleDenominator = inUse;
    // The toggle comes after the scale is stored, so leaving the fitted view draws at the scale it
    // just had.
    c.View.SetDisplayOption(s.Display.FitToWindow, s.Display.FitToWindow ? 0 : 1);
}

void SymmetricAboutZero(CommandContext& c)
{
    if (!c.Doc.PlotSettings)
        return;
    // The option acts on the automatic range.
    c.Doc.PlotSettings->ManualContour = 0;
    int& option = c.Doc.PlotSettings->Display.SymmetricAboutZero;
    // The option is flipped as in DisplayToggle, after manual contours are cleared.
    c.View.SetDisplayOption(option, option ? 0 : 1);
}

void ShowColourMap(CommandContext& c, int map)
{
    if (!c.Doc.PlotSettings)
        return;
    // Monochrome is the grey colour mode of the "Monochrome" command; every other map is drawn
    // in colour mode.
    c.View.ColourMode = map == ColourMapMonochrome ? 0 : 1;
    // Monochrome leaves Display.ColourMap alone, so when the Monochrome flag is switched back to
    // colour mode, the previous map is drawn again.
    if (map != ColourMapMonochrome)
        c.View.SetDisplayOption(c.Doc.PlotSettings->Display.ColourMap, map);
    else
        platform::RequestRepaint();
}

CommandRecord ColourMapRecord(int map)
{
    // Map ids are consecutive, so map 3 gets ID_COLOUR_MAP_FIRST + 3.
    const int id = ID_COLOUR_MAP_FIRST + map;
    CommandRecord r = Described(id, ColourMapName(map),
                                "Colours the picture and its colour scale with the " +
                                    ColourMapName(map) + " map.");
    r.Checked = [map](const CommandContext& c) {
        // The check follows the map that ColourChoice derives from the mode and the stored map,
        // not the stored map alone.
        return c.Doc.PlotSettings &&
               ColourChoice(c.View.ColourMode, c.Doc.PlotSettings->Display.ColourMap)
                       .EffectiveMap() == map;
    };
    r.Run = [map](CommandContext& c) { ShowColourMap(c, map); };
    return r;
}

void AskAndSetAxes(CommandContext& c)
{
    if (!c.Doc.PlotSettings)
        return;
    CPlotSettings& s = *c.Doc.PlotSettings;
    const CPlotSettings shown = c.View.ShownSettings();
    // AxisDefaults combines the document's settings, the shown settings and the volume. Only a
    // confirmed dialog reaches RunAxisSetup.
    if (std::optional<CDlgManualAxis> options = AskDialog(c.Ui, AxisDefaults(s, shown, c.Volume)))
        ApplyOutcome(c, RunAxisSetup(s, c.Volume, *options));
}

CommandRecord WindowToggle(int id, const char* text, const char* help,
                           void (WindowHooks::*toggle)(), bool (WindowHooks::*shown)() const)
{
    CommandRecord r = Described(id, text, help);
    // Without a window the item is unchecked.
    r.Checked = [shown](const CommandContext& c) { return c.Window && (c.Window->*shown)(); };
    r.Run = OnWindow(toggle);
    return r;
}

// A flag of the view (1 or 0) that the command switches; checked while it is checkedWhen.
CommandRecord ViewFlag(int id, const char* text, const char* help, int CKalderView::*flag,
                       int checkedWhen)
{
    CommandRecord r = Described(id, text, help);
    r.Checked = [flag, checkedWhen](const CommandContext& c) {
        return c.View.*flag == checkedWhen;
    };
    r.Run = [flag](CommandContext& c) {
        // Only 1 becomes 0, and any other value becomes 1. For example, 0 becomes 1 and 5 becomes
        // 1, which differs from DisplayToggle.
        c.View.*flag = c.View.*flag != 1 ? 1 : 0;
        platform::RequestRepaint();
    };
    return r;
}

void AddViewOptionRecords(std::vector<CommandRecord>& records)
{
    records.push_back(ViewFlag(ID_MONOCHROME, "Monochrome",
                               "Switches between the colour and the grey palette.",
                               &CKalderView::ColourMode, 0));
    records.push_back(ViewFlag(ID_KILOMETER, "km",
                               "Switches the axis labels between metres and kilometres.",
                               &CKalderView::bKiloMeter, 1));

    CommandRecord fit =
        DisplayToggle(ID_FIT_TO_WINDOW, "Fit to window\tCtrl+F",
                      "Scales the section to fill the window, keeping its V/H ratio.",
                      &CDisplayOptions::FitToWindow);
    // The Run is replaced so the fitted scale is carried over. Checked still comes from
    // DisplayToggle.
    fit.Run = FitToWindow;
    fit.Keys = {"Ctrl+F"};
    fit.Icon = "fit";
    fit.Tip = "Fit to window (Ctrl+F)";
    records.push_back(std::move(fit));

    CommandRecord symmetric =
        DisplayToggle(ID_SYMMETRIC_ABOUT_ZERO, "Symmetric about zero",
                      "Makes the automatic colour range symmetric about zero.",
                      &CDisplayOptions::SymmetricAboutZero);
    // The Run is replaced so manual contours are cleared before the toggle. Checked stays as
    // DisplayToggle made it.
    symmetric.Run = SymmetricAboutZero;
    records.push_back(std::move(symmetric));
}

} // namespace

void AddViewCommands(std::vector<CommandRecord>& records)
{
    records.push_back(WindowToggle(ID_VIEW_TOOLBAR, "&Toolbar", "Shows or hides the toolbar.",
                                   &WindowHooks::ToggleToolbar, &WindowHooks::ToolbarShown));
    records.push_back(WindowToggle(ID_VIEW_STATUS_BAR, "&Status Bar",
                                   "Shows or hides the status bar.", &WindowHooks::ToggleStatusBar,
                                   &WindowHooks::StatusBarShown));
    AddViewOptionRecords(records);
    records.push_back(
        DisplayToggle(ID_CONTINUOUS_SHADING, "Continuous shading",
                      "Colours each cell by its own value instead of its contour band.",
                      &CDisplayOptions::ContinuousShading));
    records.push_back(DisplayToggle(ID_COASTLINES, "Coastlines and borders",
                                    "Draws coastlines and national borders over "
                                    "latitude-longitude sections.",
                                    &CDisplayOptions::Coastlines));
    CommandRecord clip =
        SettingsDialog(ID_CLIP_PERCENTILES, "Clip to percentiles...",
                       "Sets the automatic colour range between two percentiles of the values.",
                       ClipDefaults, RunClipPercentiles);
    clip.Checked = [](const CommandContext& c) {
        return c.Doc.PlotSettings && c.Doc.PlotSettings->Display.ClipToPercentiles != 0;
    };
    records.push_back(std::move(clip));
    records.push_back(SettingsDialog(ID_NO_DATA_COLOUR, "No-data colour...",
                                     "Sets the colour of cells that hold no number (NaN).",
                                     NoDataColourDefaults, RunNoDataColour));
    // One record is added for each map from 0 to ColourMapCount − 1, in map order.
    for (int map = 0; map < ColourMapCount; ++map)
        records.push_back(ColourMapRecord(map));
    records.push_back(SettingsDialog(ID_SCALE, "Scale",
                                     "Sets the map scale 1/S and the vertical exaggeration V/H.",
                                     ScaleDefaults, RunScale));
    records.push_back(
        SettingsDialog(ID_CONTOUR_SETUP, "Contour setup",
                       "Sets the value range and interval of the colour bands by hand.",
                       ContourDefaults, RunContour));
    CommandRecord axis =
        Described(ID_AXIS_SETUP, "Axis setup",
                  "Sets the axis ranges, tick intervals, label shifts and titles by hand.");
    axis.Keys = {"Ctrl+A"};
    axis.Run = AskAndSetAxes;
    records.push_back(std::move(axis));
    CommandRecord origin =
        Described(ID_SETUP_ORIGIN, "Setup origin location",
                  "Does nothing; the coordinates of the first cell are set in Model > Property.");
    // The Run is an empty function, not nullptr, so choosing the command does nothing.
    origin.Run = [](CommandContext&) {};
    records.push_back(std::move(origin));
    CommandRecord histogram = Described(
        ID_HISTOGRAM, "Histogram", "Shows the histogram of the volume's values in a side window.");
    histogram.Run = OnWindow(&WindowHooks::ShowHistogram);
    records.push_back(std::move(histogram));
}

CDlgScale ScaleDefaults(const CPlotSettings& s)
{
    CDlgScale dlg;
    dlg.Scale = s.ScaleDenominator;
    dlg.VHRatio = s.VHRatio;
    return dlg;
}

Outcome RunScale(CPlotSettings& s, const CDlgScale& dlg)
{
    // A scale or ratio of 0 or below (or not a number) mirrors or collapses the picture.
    if (!(dlg.Scale > 0) || !std::isfinite(dlg.Scale) || !(dlg.VHRatio > 0) ||
        !std::isfinite(dlg.VHRatio))
        return Outcome::Fail("The scale 1/S and the V/H ratio must be numbers greater than 0; "
                             "nothing was changed.");
    s.ScaleDenominator = dlg.Scale;
    s.VHRatio = dlg.VHRatio;
    // A scale chosen by hand is drawn at that scale, not fitted.
    if (s.Display.FitToWindow) {
        // The display options are written to storage only when the fit flag actually changes.
        s.Display.FitToWindow = 0;
        WriteSettings(s.Display.Bindings());
    }
    return Repainted();
}

CDlgContour ContourDefaults(const CPlotSettings& s)
{
    CDlgContour dlg;
    dlg.Minimum = s.ContourMin;
    dlg.Maximum = s.ContourMax;
    dlg.Interval = s.ContourInterval;
    return dlg;
}

Outcome RunContour(CPlotSettings& s, const CDlgContour& dlg)
{
    // An interval of 0 or below gives no finite number of bands: refuse it and keep the levels.
    if (!(dlg.Interval > 0))
        return Outcome::Fail("The contour interval must be greater than 0.");
    s.ContourMin = dlg.Minimum;
    s.ContourMax = dlg.Maximum;
    s.ContourInterval = dlg.Interval;
    SetManualContours(s);
    return Repainted();
}

CDlgClipPercentiles ClipDefaults(const CPlotSettings& s)
{
    CDlgClipPercentiles dlg;
    // Clip is preset to 1 whatever ClipToPercentiles holds, so confirming the dialog unchanged
    // turns clipping on.
    dlg.Clip = 1;
    dlg.Lower = s.Display.ClipLowPercent;
    dlg.Upper = s.Display.ClipHighPercent;
    dlg.Sampled = s.Display.ClipSampled;
    return dlg;
}

Outcome RunClipPercentiles(CPlotSettings& s, const CDlgClipPercentiles& dlg)
{
    // The negated test refuses NaN. For example, 5 and 95 pass, while 50 and 50 fail because lower
    // must be below upper.
    if (!(dlg.Lower >= 0 && dlg.Upper <= 100 && dlg.Lower < dlg.Upper))
        return Outcome::Fail("The percentiles must satisfy 0 <= lower < upper <= 100; nothing "
                             "was changed.");
    s.Display.ClipLowPercent = dlg.Lower;
    s.Display.ClipHighPercent = dlg.Upper;
    s.Display.ClipSampled = dlg.Sampled ? 1 : 0;
    // The clip replaces manual contours: it acts on the automatic range.
    if (dlg.Clip)
        s.ManualContour = 0;
    s.Display.ClipToPercentiles = dlg.Clip ? 1 : 0;
    WriteSettings(s.Display.Bindings());
    return Repainted();
}

CDlgNoDataColour NoDataColourDefaults(const CPlotSettings& s)
{
    const int rgb = s.Display.NoDataColour;
    CDlgNoDataColour dlg;
    // The colour is packed as 0xRRGGBB, so 0x336699 gives red 51, green 102 and blue 153.
    dlg.Red = (rgb >> 16) & 0xFF;
    dlg.Green = (rgb >> 8) & 0xFF;
    dlg.Blue = rgb & 0xFF;
    return dlg;
}

Outcome RunNoDataColour(CPlotSettings& s, const CDlgNoDataColour& dlg)
{
    // This is the inverse packing: red 51, green 102 and blue 153 give 0x336699.
    s.Display.NoDataColour = (dlg.Red << 16) | (dlg.Green << 8) | dlg.Blue;
    WriteSettings(s.Display.Bindings());
    return Repainted();
}
