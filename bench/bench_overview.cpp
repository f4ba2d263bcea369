// Orbiting the 3D overview: frames per second of the overview widget at 1600 x 1000 turning
// about the model, each frame painted and put on the screen (the buffers swapped), with the three
// planes of a 512 x 512 x NZ volume on the card (uploaded once; the count is printed to show it).
// Run under Xvfb to measure Mesa's software renderer, as the overview's users without a GPU see it:
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_overview [NZ] [frames]
#include "BenchVolumes.h"
#include "OverviewWidget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    const int nz = argc > 1 ? std::atoi(argv[1]) : 256;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 240;
    CData3DEx volume;
    FillWaves(volume, 512, 512, nz);
    volume.UnitX = volume.UnitY = volume.UnitZ = "km";
    OverviewInput input;
    input.volume = &volume;
    input.drawn.ContourMin = 0;
    input.drawn.ContourMax = 1000;
    input.drawn.ContourCount = 24;
    input.indices = {nz / 2, 256, 256};
    OverviewWidget widget;
    widget.resize(1600, 1000);
    widget.show();
    widget.ShowScene(input);
    for (int i = 0; i < 10; ++i)
        app.processEvents();
    if (!widget.PaintNow()) { // the planes go to the card here, outside the timing
        std::fprintf(stderr, "bench_overview: the view is not on the screen\n");
        return 1;
    }
    int swapped = 0;
    QObject::connect(&widget.View(), &QOpenGLWindow::frameSwapped, [&swapped]() { ++swapped; });
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < frames; ++k) {
        widget.SetCamera(-35.0f + 1.5f * k, 30.0f + 10.0f * std::sin(k * 0.05f), 2.6f);
        widget.PaintNow();
    }
    const double seconds = clock.nsecsElapsed() * 1e-9;
    std::printf("overview orbit 1600x1000, 512x512x%d: %d frames in %.3f s = %.1f frames/s "
                "(frames put on the screen %d, plane uploads %d)\n",
                nz, frames, seconds, frames / seconds, swapped, widget.Uploads());
    return 0;
}
