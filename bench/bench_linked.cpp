// Stepping planes in the linked layout of a 512^3 volume, as the window does it: the layout of
// a 1600 x 1000 screen (three panes of about 800 x 500 pixels) gets a repaint request per step and
// every pane is painted at once. The stepped section (XY, XZ or YZ active) is drawn anew; the
// other two show their kept pictures under the new crossing lines. A second benchmark moves the
// cell diagonally, so that every section's plane moves and all three are drawn anew each time.
// Frames per second are the items per second.

#include "BenchVolumes.h"
#include "LinkedSectionsView.h"
#include "platform/Profile.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The window's answer to a repaint request, for the layout alone.
struct LinkedRepaint : platform::RepaintTarget {
    LinkedSectionsView* linked = nullptr;
    void RequestRepaint() override { linked->Refresh(); }
};
LinkedRepaint repaintTarget;

void PaintNow(LinkedSectionsView& linked)
{
    for (int kind : {PlaneZ, PlaneY, PlaneX})
        linked.Pane(kind)->repaint();
}

template <class Move> void RunLinked(benchmark::State& state, int activeKind, Move move)
{
    CData3DEx& v = theVolume();
    if (v.NX != 512) {
        FillWaves(v, 512, 512, 512);
        v.StepX = v.StepY = v.StepZ = 100.0f;
    }
    v.PlaneKind = activeKind;
    v.PlaneIndex = 0;
    CKalderDoc doc;
    CKalderView view(doc);
    LinkedSectionsView linked(view);
    repaintTarget.linked = &linked;
    linked.resize(1600, 1000);
    linked.show();
    for (int i = 0; i < 5; ++i) // until the window is on the (offscreen) screen
        QApplication::processEvents();
    linked.Sections().SetCell({256, 256, 256});
    PaintNow(linked); // the data range is scanned here, once
    const int drawnBefore = linked.PicturesDrawn();
    for (auto _ : state) {
        move(view, linked);
        PaintNow(linked);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pictures_per_frame"] =
        double(linked.PicturesDrawn() - drawnBefore) / double(state.iterations());
    repaintTarget.linked = nullptr;
}

// The argument is the active section's PlaneKind: 0 XY, 1 XZ, 2 YZ (the slowest to read: its
// cells lie a row apart in memory).
void BM_LinkedStep512Cubed(benchmark::State& state)
{
    RunLinked(state, static_cast<int>(state.range(0)), [](CKalderView& view, LinkedSectionsView&) {
        view.GoToPlane((theVolume().PlaneIndex + 1) % 512); // the active section steps
    });
}
BENCHMARK(BM_LinkedStep512Cubed)
    ->Arg(PlaneZ)
    ->Arg(PlaneY)
    ->Arg(PlaneX)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LinkedCellMovesEverywhere512Cubed(benchmark::State& state)
{
    RunLinked(state, PlaneZ, [](CKalderView&, LinkedSectionsView& linked) {
        const VolumeCell c = linked.Sections().Cell();
        linked.Sections().SetCell({(c.x + 1) % 512, (c.y + 1) % 512, (c.z + 1) % 512});
        linked.Refresh();
    });
}
BENCHMARK(BM_LinkedCellMovesEverywhere512Cubed)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The paint rewrites its dump files in the working folder; the profile stays in memory.
    const auto dir = std::filesystem::temp_directory_path() / "kalder-bench-linked";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    ::setenv("KALDER_HOME", dir.c_str(), 1);
    platform::MemoryProfile profile;
    platform::PresetUi ui;
    platform::ScopedServices services(
        platform::Services{.profile = &profile, .ui = &ui, .repaint = &repaintTarget});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
