/*
 * Runs one perturbation job from start to finish. BuildPerturbation fills made.xi and the zone
 * facts, then the cells are counted and the report text is composed. Only after that, and only
 * when a model path is given, is the model written through an atomic file, with the report beside
 * it. A synthesis that fails or is cancelled ends the run before anything is counted or written. A
 * report that cannot be written is only a note.
 */
#include "random_media/PerturbationRun.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "random_media/ModelCells.h"
#include "random_media/ModelReportFile.h"
#include "random_media/Transforms.h"

#include <new>

namespace {

// xi and its facts; a failure's reason, "" when made.
std::string Synthesise(const PerturbationJob& job, PerturbationMade& made,
                       platform::Progress& progress)
{
    // If memory runs out anywhere in the synthesis, it becomes an ordinary failure reason that
    // RunPerturbation reports, instead of an exception leaving the run.
    try {
        return BuildPerturbation(job.grid, job.depthStart, job.settings, made.xi, progress,
                                 &made.facts);
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    }
}

// The model file, written beside its target and put in its place only when complete.
Outcome WriteModel(const PerturbationJob& job, PerturbationMade& made, platform::Progress& progress)
{
    progress.Stage("writing " + job.model);
    std::string error;
    // The data goes to a file beside job.model, and Commit puts it in place. If writing or
    // committing fails, reset abandons it uncommitted, so the target keeps its old contents.
    auto file = platform::AtomicFile::Create(job.model, &error);
    if (file) {
        file->WriteBehind();
        if (!WritePerturbedModel(*file, job.grid, job.place, *job.background, job.settings,
                                 made.xi) ||
            !file->Commit(&error))
            file.reset();
    }
    // An error that is empty means a plain write returned false without a reason, so a generic
    // cause is named instead.
    if (!file)
        return Outcome::Fail(platform::Format(
            "Cannot write \"%s\": %s. The file was not changed.", job.model.c_str(),
            error.empty() ? "a write failed (disk full?)" : error.c_str()));
    // Reaching here means the model file is in place. The clip count and a failed report below
    // only add notes to a successful outcome.
    Outcome done;
    if (made.counts.nonPositive > 0)
        done.Note(NonPositiveClipNote(made.counts.nonPositive, made.counts.cells));
    const std::string reportPath = ModelReportPath(job.model);
    // The model stands even when its report fails. The reason is kept in made.reportError so that
    // a batch caller can decide to fail on it.
    if (const std::string why = WriteReportFile(reportPath, made.report); !why.empty()) {
        made.reportError = "Cannot write \"" + reportPath + "\": " + why + ".";
        done.Note(made.reportError);
    }
    return done;
}

} // namespace

int PerturbationStages(const PerturbationJob& job)
{
    // Writing the model is one stage, or none when no model is written. Each zone that is present
    // and has at least one plane of nonzero weight adds one stage for itself plus three times
    // TransformStages.
    int stages = job.model.empty() ? 0 : 1;
    for (std::size_t i = 0; i < job.settings.zones.size(); ++i)
        if (job.settings.zones[i].statistics.Present() &&
            !PlanesOfZone(job.grid, job.depthStart, job.settings, i).Empty())
            stages += 1 + 3 * TransformStages;
    return stages;
}

Outcome RunPerturbation(const PerturbationJob& job, PerturbationMade& made,
                        platform::Progress& progress)
{
    progress.Plan(PerturbationStages(job));
    // A failure that arrives while a cancel is pending is taken as the cancel, so the caller sees
    // Stopped rather than an error message.
    if (std::string why = Synthesise(job, made, progress); !why.empty())
        return progress.CancelRequested() ? Outcome::Stopped()
                                          : Outcome::Fail("Cannot perturb the model: " + why + ".");
    made.counts = CountPerturbed(job.grid, job.settings, made.xi);
    // The bounds count runs over all nz planes from plane 0, so xi.data() is passed as the start
    // of plane 0.
    CountBoundedVelocities(job.grid, job.place, *job.background, job.settings, made.xi.data(), 0,
                           job.grid.nz, made.counts);
    made.report = PerturbationReport(job.grid, job.depthStart, *job.background, job.settings,
                                     made.facts, made.xi, made.counts);
    // With no model path the run ends here, with xi, counts and report made. The refusal of
    // non-positive cells below therefore applies only when a file would be written.
    if (job.model.empty())
        return {};
    if (made.counts.nonPositive > 0 && job.settings.nonPositive == NonPositiveCells::Refuse)
        return Outcome::Fail(
            NonPositiveRefusal(made.counts.nonPositive, made.counts.cells, job.refusalPercent));
    return WriteModel(job, made, progress);
}

std::string WriteReportBeside(const std::string& target, const std::string& report)
{
    return WriteReportFile(ModelReportPath(target), report);
}
