// The single-machine random FD model with kalder-random-mpi's options, for the tests and the
// benchmark that compare the two programs: on the window's cubes its synthesis and export,
// called directly, writing the model file and "VonKarmanModel3D.txt"; on any other run
// BuildPerturbation and WritePerturbedModel, writing the model and "MODEL.report.txt". Prints
// its time and peak RSS:
//   kalder-random-reference [kalder-random-mpi options] -o MODEL

#include "distributed/ModelReport.h"
#include "distributed/PaddedModel.h"
#include "distributed/RandomMpiOptions.h"
#include "platform/BinaryFile.h"
#include "platform/Progress.h"
#include "platform/TextFile.h"
#include "random_media/ModelCells.h"
#include "random_media/Noise.h"
#include "random_media/RandomFDModel.h"
#include "random_media/RandomField.h"
#include "random_media/Utility.h"
#include "volume/Data3D.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

// Prints the synthesis time the caller measured, the whole run's time from the same start, and the
// process's peak resident set; ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
void PrintCost(std::chrono::steady_clock::time_point start, double synthesised)
{
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Zero-initialised, so a failed getrusage prints 0 MiB.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("synthesis %.2f s, total %.2f s, peak RSS %.1f MiB\n", synthesised, total,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// The perturbed model of a run on padded grids, as kalder-cli random makes it.
int MakePadded(const RandomMpiOptions& o)
{
    // The clock starts before MakePaddedModel, so the synthesis time includes building the padded
    // model as well as the perturbation.
    const auto start = std::chrono::steady_clock::now();
    PaddedModel m;
    // Options MakePaddedModel rejects return 2, the code main uses for bad options; failures after
    // this point return 1.
    if (std::string error = MakePaddedModel(o, o.seed, m); !error.empty()) {
        std::fprintf(stderr, "kalder-random-reference: %s\n", error.c_str());
        return 2;
    }
    std::vector<float> xi;
    std::vector<ZoneFacts> facts;
    // facts is filled with each zone's figures for the report written at the end.
    if (std::string error =
            BuildPerturbation(m.grid, m.depthStart, m.settings, xi, platform::Unwatched(), &facts);
        !error.empty()) {
        std::fprintf(stderr, "kalder-random-reference: %s\n", error.c_str());
        return 1;
    }
    const double synthesised =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CountPerturbed starts the counts and CountBoundedVelocities adds to them over all planes, 0
    // to nz; both the refusal below and the report read them.
    PerturbedCounts counts = CountPerturbed(m.grid, m.settings, xi);
    CountBoundedVelocities(m.grid, m.placement, *m.background, m.settings, xi.data(), 0, m.grid.nz,
                           counts);
    // Under Refuse, any non-positive cell stops the run before the output file is created, so
    // neither model nor report is written.
    if (counts.nonPositive > 0 && m.settings.nonPositive == NonPositiveCells::Refuse) {
        std::fprintf(
            stderr, "kalder-random-reference: %s\n",
            NonPositiveRefusal(counts.nonPositive, counts.cells, m.LargestEPercent()).c_str());
        return 1;
    }
    std::string error;
    auto file = platform::AtomicFile::Create(o.output, &error);
    // The model appears at o.output only when Commit succeeds; if the file cannot be created or
    // written, Commit is never reached.
    if (!file || !WritePerturbedModel(*file, m.grid, m.placement, *m.background, m.settings, xi) ||
        !file->Commit(&error)) {
        std::fprintf(stderr, "kalder-random-reference: the model was not made %s\n", error.c_str());
        return 1;
    }
    // The report is written beside the model under the name ModelReportPath derives from o.output,
    // after the model is committed.
    WriteReportFile(
        ModelReportPath(o.output),
        PerturbationReport(m.grid, m.depthStart, *m.background, m.settings, facts, xi, counts));
    PrintCost(start, synthesised);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RandomMpiOptions o;
    std::string bad = ParseRandomMpiOptions({argv + 1, argv + argc}, o);
    // Options are checked as for a single rank.
    if (bad.empty())
        bad = CheckRandomMpiOptions(o, 1);
    // A clock's seed differs from run to run, so the reference could not reproduce the distributed
    // program's field.
    if (bad.empty() && o.clock)
        bad = "give the seed: a clock's seed cannot be compared";
    if (bad.empty() && UsesPeriodicCube(o) && o.seed != FixedNoiseSeed)
        bad = "the window's synthesis draws its noise from seed 10 only";
    if (!bad.empty()) {
        std::fprintf(stderr, "kalder-random-reference: %s\n", bad.c_str());
        return 2;
    }
    // Padded grids take MakePadded; only runs on the window's cubes reach the code below.
    if (!UsesPeriodicCube(o))
        return MakePadded(o);
    const auto start = std::chrono::steady_clock::now();

    platform::TextFile report;
    // The report takes a fixed name in the current folder, not one derived from o.output.
    report.Create("VonKarmanModel3D.txt");
    CUtility utility;
    std::string error;
    auto file = platform::AtomicFile::Create(o.output, &error);
    if (!file) {
        std::fprintf(stderr, "kalder-random-reference: %s\n", error.c_str());
        return 1;
    }
    CData3D volume;
    // The sizes are set before Allocate and the steps after; ExportRandomFDModel reads all of
    // them.
    volume.NX = o.nx, volume.NY = o.ny, volume.NZ = o.nz;
    volume.Allocate(o.nx, o.ny, o.nz);
    volume.StepX = o.stepX, volume.StepY = o.stepY, volume.StepZ = o.stepZ;
    // The field is written into volume.Values; a zero result means no field was made, and the run
    // fails below before anything is committed.
    const int made =
        VonKarmanNoise3D(o.model.correlationType, o.nx, o.ny, o.nz, volume.Values, o.stepX, o.stepY,
                         o.stepZ, o.model.ax, o.model.ay, o.model.az, o.model.e, o.model.h,
                         o.model.angle, o.model.randomNoise, platform::Unwatched());
    const double synthesised =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Short-circuit order: export only after a successful synthesis, commit only after a
    // successful export.
    if (!made || !ExportRandomFDModel(volume, o.model, *file, report, utility) ||
        !file->Commit(&error)) {
        std::fprintf(stderr, "kalder-random-reference: the model was not made %s\n", error.c_str());
        return 1;
    }
    PrintCost(start, synthesised);
    return 0;
}
