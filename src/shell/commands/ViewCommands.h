#pragma once
// The work of the View and Model menus' dialog commands beyond their dialogs: each Run takes the
// dialog record as its Options (asked with AskDialog) and says what went wrong in its Outcome.

#include "render/PlotSettings.h"
#include "shell/Dialogs.h"
#include "shell/commands/Command.h"
#include "volume/Data3D.h"
#include "volume/Outcome.h"

// A display option that goes on and off; remembered in the profile.
CommandRecord DisplayToggle(int id, const char* text, const char* help,
                            int CDisplayOptions::*option);

// The *Defaults take the settings as the picture on screen shows them (CKalderView::ShownSettings).
// "Scale setup": the scale in use (the fitted one while fitted) and the V/H ratio.
CDlgScale ScaleDefaults(const CPlotSettings& shown);
// Draws at the map scale given: refuses a scale or ratio that is not a number above 0.
Outcome RunScale(CPlotSettings& settings, const CDlgScale& options);

CDlgContour ContourDefaults(const CPlotSettings& settings);
// Manual colour bands; refuses an interval of 0 or below.
Outcome RunContour(CPlotSettings& settings, const CDlgContour& options);

CDlgClipPercentiles ClipDefaults(const CPlotSettings& settings);
// The automatic range between two percentiles; refuses 0 <= lower < upper <= 100 broken.
Outcome RunClipPercentiles(CPlotSettings& settings, const CDlgClipPercentiles& options);

CDlgNoDataColour NoDataColourDefaults(const CPlotSettings& settings);
Outcome RunNoDataColour(CPlotSettings& settings, const CDlgNoDataColour& options);

// The axis records take the volume's shifts and titles first (as the dialog opens); then the
// rows: the manual axes when set, else 0 .. extent in ten intervals.
// shown: the settings as the picture shows them, for the automatic axes' minima.
CDlgManualAxis AxisDefaults(CPlotSettings& settings, const CPlotSettings& shown,
                            const CData3DEx& volume);
// Manual axes from the rows; shifts and titles go to the volume too.
Outcome RunAxisSetup(CPlotSettings& settings, CData3DEx& volume, const CDlgManualAxis& options);

CDlgDataProperty PropertyDefaults(const CData3DEx& volume);
// Titles, units, starts, steps and data type of the volume (saved with the values).
Outcome RunProperty(CData3DEx& volume, const CDlgDataProperty& options);

// The value of one cell, as the message; refuses a cell outside the volume.
Outcome RunGetData(const CData3DEx& volume, const CDlgCellNumber& cell);
