// Stepping planes in the linked layout of a 512^3 volume: every step redraws all three sections
// (XY at the new plane, XZ and YZ crossing it), each fitted into a pane of 800 x 480 pixels, as
// the window's panes of a 1600 x 1000 screen are. Frames per second are the items per second.

#include "BenchVolumes.h"
#include "platform/Profile.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/qt/QtSurface.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/LinkedSections.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

void BM_LinkedStep512Cubed(benchmark::State& state)
{
    CData3DEx& v = theVolume();
    FillWaves(v, 512, 512, 512);
    v.StepX = v.StepY = v.StepZ = 100.0f;
    v.PlaneKind = PlaneZ;
    v.PlaneIndex = 0;
    CKalderDoc doc;
    CKalderView view(doc);
    CLinkedSections sections;
    sections.SetCell({256, 256, 0});
    QImage panes[3] = {QImage(800, 480, QImage::Format_RGB32),
                       QImage(800, 480, QImage::Format_RGB32),
                       QImage(800, 480, QImage::Format_RGB32)};
    const double dotsPerMm = 96.0 / 25.4;
    for (auto _ : state) {
        view.GoToPlane((v.PlaneIndex + 1) % 512); // the active XY section steps
        for (int kind : {PlaneZ, PlaneY, PlaneX}) {
            QPainter painter(&panes[kind]);
            painter.fillRect(panes[kind].rect(), Qt::white);
            platform::QtSurface surface(painter, dotsPerMm, dotsPerMm, QRectF(panes[kind].rect()));
            sections.Draw(view, surface, kind);
        }
        benchmark::DoNotOptimize(panes[2].constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinkedStep512Cubed)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // The paint rewrites its dump files in the working folder; the profile stays in memory.
    const auto dir = std::filesystem::temp_directory_path() / "kalder-bench-linked";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    ::setenv("KALDER_HOME", dir.c_str(), 1);
    platform::MemoryProfile profile;
    platform::PresetUi ui;
    platform::ScopedServices services(platform::Services{.profile = &profile, .ui = &ui});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
