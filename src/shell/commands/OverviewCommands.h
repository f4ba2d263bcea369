#pragma once
// What the 3D overview and the sections along a line ask of the window: its records call these
// through the context's window, which offers them when it has the overview dock and the line tool.

#include "platform/Ui.h"

class OverviewHooks {
public:
    virtual ~OverviewHooks() = default;
    virtual void ToggleOverview() = 0;
    virtual bool OverviewShown() const = 0;
    virtual void ResetOverview() = 0;
    virtual void ExportOverview(platform::Ui& ui) = 0; // asks for the file, then writes it
    // Lets the user draw a polyline on the XY section; the section along it opens at the end.
    virtual void StartLineSection() = 0;
};
