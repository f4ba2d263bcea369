#pragma once
// The main window on a coded volume of the given extents (1 m cells, the first XY section),
// offscreen, with a profile file and a working folder of its own and a scripted Ui.

#include "MainWindow.h"
#include "QtProfile.h"
#include "platform/Services.h"
#include "support/OffscreenApp.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <QApplication>

#include <memory>

namespace testing_support {

struct ViewerFixture {
    ViewerFixture(int nx, int ny, int nz, QSize size)
        : profileEnv("KALDER_PROFILE", dir.File("profile.ini")), homeEnv("KALDER_HOME", dir.path)
    {
        OffscreenApplication<QApplication>();
        services = std::make_unique<platform::ScopedServices>(
            platform::Services{.profile = &profile, .ui = &ui});
        CData3DEx& v = theVolume();
        ResetToNew(v); // whatever earlier tests of the process left
        FillCoded(v, nx, ny, nz);
        v.StepX = v.StepY = v.StepZ = 1.0f; // 1 m cells: a dot at the map scale
        v.PlaneKind = PlaneZ;
        v.PlaneIndex = 0;
        window = std::make_unique<MainWindow>();
        window->resize(size);
        window->show();
        QApplication::processEvents();
    }
    ~ViewerFixture()
    {
        window.reset();
        ResetToNew(theVolume());
    }
    TempDir dir;
    ScopedEnv profileEnv;
    ScopedEnv homeEnv;
    QtProfile profile;
    platform::ScriptedUi ui;
    std::unique_ptr<platform::ScopedServices> services;
    std::unique_ptr<MainWindow> window;
};

} // namespace testing_support
