#pragma once
// The transforms' progress for the random-media numerics that still draw it on a surface and ask
// the Ui about Cancel: each stage is drawn where the transforms drew it (the grid line 5 mm, the
// axis lines 10 mm below the top edge, 1 mm from the left), shown on the Ui's progress window, and
// Cancel is asked of the Ui. It goes once these numerics take a platform::Progress of their own.

#include "platform/Progress.h"
#include "platform/Services.h"
#include "platform/Surface.h"

#include <string>

class SurfaceProgress : public platform::Progress {
public:
    explicit SurfaceProgress(platform::Surface& surface) : surface(surface) {}
    void Stage(const std::string& text) override
    {
        surface.TextOut(10, text.rfind("nfftx=", 0) == 0 ? -50 : -100, text);
        platform::GetUi().ShowProgress(text);
    }
    bool CancelRequested() override { return platform::GetUi().CancelRequested(); }

private:
    platform::Surface& surface;
};
