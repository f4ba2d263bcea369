// The runs of the random-medium commands take their progress from the caller: they announce as
// many stages as they plan, and a stop asked through that progress (not through any global Ui)
// ends them cancelled with nothing written.
#include "RandomMediaTestSupport.h"

#include "random_media/Correlation.h"
#include "random_media/PerturbationRun.h"
#include "random_media/RandomModelCommands.h"
#include "support/RecordingProgress.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Records the stages, and asks the run to stop from its stopAt-th poll on (never while 0).
class StopAt : public testing_support::RecordingProgress {
public:
    explicit StopAt(int stopAt) : stopAt(stopAt) {}
    bool CancelRequested() override { return stopAt > 0 && ++polls >= stopAt; }
    int polls = 0;

private:
    int stopAt;
};

// Two zones over a constant background on a small metric grid.
PerturbationJob TwoZones(const BackgroundModel& background, const std::string& model)
{
    PerturbationJob job;
    job.grid = {20, 16, 12, 50, 50, 40};
    job.place = {20, 16, 12, 0, 0, 0, 50, 50, 40};
    job.background = &background;
    job.model = model;
    DepthZone upper, lower;
    upper.top = 0, upper.bottom = 200, lower.top = 200, lower.bottom = 1e9;
    upper.statistics.ax = upper.statistics.ay = upper.statistics.az = 150;
    lower.statistics.type = CorrelationExponential;
    lower.statistics.ax = lower.statistics.ay = lower.statistics.az = 300;
    job.settings.zones = {upper, lower};
    job.settings.noise.kind = NoiseKind::Counter;
    return job;
}

} // namespace

TEST(RandomRuns, AnnounceThePlannedStagesAndStopAtThePassedProgress)
{
    rm_test::ScratchCwd cwd;
    testing_support::HeadlessServices services; // its Ui is never asked to stop
    const auto background = ConstantBackground(2000, 1000, 2000);
    const std::string model = cwd.File("m.dat");
    const PerturbationJob job = TwoZones(*background, model);

    StopAt never(0);
    PerturbationMade made;
    ASSERT_TRUE(RunPerturbation(job, made, never).Ok());
    EXPECT_EQ(never.planned, PerturbationStages(job));
    EXPECT_EQ(never.planned, static_cast<int>(never.Texts().size()));
    EXPECT_EQ(never.planned, 2 * 13 + 1);
    ASSERT_TRUE(std::filesystem::exists(model));
    std::filesystem::remove(model);

    // stopped at each poll in turn: cancelled, no model; past the last poll: done
    int polls = 0;
    for (int stop = 1;; ++stop) {
        StopAt progress(stop);
        PerturbationMade part;
        const Outcome outcome = RunPerturbation(job, part, progress);
        if (outcome.Ok()) {
            polls = stop - 1;
            break;
        }
        ASSERT_TRUE(outcome.Cancelled()) << stop << ": " << outcome.Message;
        EXPECT_FALSE(std::filesystem::exists(model)) << stop;
    }
    EXPECT_GE(polls, 6); // between the stages of both zones' synthesis

    // the unit field of the dialog's smallest cube: three transforms of four stages each
    RandomModelOptions options;
    options.settings.modelSize = 0;
    options.settings.correlationType = CorrelationVonKarman;
    CData3D v;
    StopAt counted(0);
    ASSERT_TRUE(RunRandomModel(RandomModelKind::Random, v, options, counted).Ok());
    EXPECT_EQ(counted.planned, RandomModelStages(RandomModelKind::Random));
    EXPECT_EQ(counted.planned, static_cast<int>(counted.Texts().size()));
    StopAt first(1);
    CData3D w;
    EXPECT_TRUE(RunRandomModel(RandomModelKind::Random, w, options, first).Cancelled());
}
