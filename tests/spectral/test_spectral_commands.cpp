/*
 * Exercises the spectral commands that run the forward and inverse 3D transforms and the
 * auto-correlation on a volume, each reached through a small wrapper that passes an empty second
 * argument and, unless a test gives one, an unwatched progress. The tests follow the Can
 * predicates as the spectrum flag changes, check outcome flags and values against hand-worked sums
 * or against Fft3DInverse run directly, and confirm that refused extents leave the volume as it
 * was. A ScriptedScope supplies the Ui, and each test that opens one ends by requiring that no
 * message, progress or Cancel poll reached it, since stages and polls go only to the progress
 * passed in.
 */
#include "spectral/SpectralCommands.h"

#include "SpectralTestSupport.h"
#include "spectral/Fft.h"

#include "support/VolumeBuilders.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace spectral_test;

namespace {

constexpr auto& MakeVolume = testing_support::FillConstant;

// A fixed seed makes every run see the same volume; values in [-2, 5) give a non-zero mean, so the
// origin bin is not trivially zero.
void FillRandom(CData3D& v, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-2.0f, 5.0f);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                v.Values[z][y][x] = u(rng);
}

// Takes the extents as arguments rather than from a volume, so it flattens raw f3tensor arrays and
// AuxValues alike, x fastest; EXPECT_EQ on two results then compares exact float values.
std::vector<float> Flat(float*** t, int nx, int ny, int nz)
{
    std::vector<float> out;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                out.push_back(t[z][y][x]);
    return out;
}

Outcome Forward(CData3D& v, platform::Progress& progress = platform::Unwatched())
{
    return RunForwardTransform(v, {}, progress);
}
Outcome Inverse(CData3D& v, platform::Progress& progress = platform::Unwatched())
{
    return RunInverseTransform(v, {}, progress);
}
Outcome AutoCorrelate(CData3D& v, platform::Progress& progress = platform::Unwatched())
{
    return RunAutoCorrelation(v, {}, progress);
}

} // namespace

TEST(ForwardTransformCommand, ConstantVolumeGivesSumAtOriginAndSetsSpectrum)
{
    ScriptedScope scope;
    CData3DEx v;
    MakeVolume(v, 8, 8, 8, 2.5f);
    EXPECT_TRUE(CanForwardTransform(v));
    EXPECT_TRUE(CanAutoCorrelation(v));
    EXPECT_FALSE(CanInverseTransform(v));
    const CommandResult o = Forward(v);
    EXPECT_EQ(o.Done, 1);
    EXPECT_TRUE(o.Changed);
    EXPECT_TRUE(o.Repaint);
    EXPECT_FALSE(o.Repick);
    EXPECT_EQ(v.IsSpectrum, 1);
    ASSERT_EQ(v.IsAllocated(0), 1);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Worked number: 8 * 8 * 8 = 512 cells of 2.5 sum to 1280 at the origin; a
                // constant has no other frequency, so every other bin is 0.
                const float want = (x | y | z) ? 0.0f : 512 * 2.5f;
                ASSERT_NEAR(v.Values[z][y][x], want, kFloatRoundingTolerance);
                ASSERT_NEAR(v.AuxValues[z][y][x], 0.0f, kFloatRoundingTolerance);
            }
    // from now on only the inverse is offered, also after it ran
    EXPECT_FALSE(CanForwardTransform(v));
    EXPECT_FALSE(CanAutoCorrelation(v));
    EXPECT_TRUE(CanInverseTransform(v));
    EXPECT_EQ(Inverse(v).Done, 1);
    EXPECT_FALSE(CanForwardTransform(v));
    EXPECT_TRUE(CanInverseTransform(v));
    // The inverse of that spectrum gives 2.5 back in every cell; one cell away from the origin is
    // checked.
    EXPECT_NEAR(v.Values[3][5][7], 2.5f, 1e-5f);
    EXPECT_TRUE(scope.ui.MessageTexts().empty());
}

TEST(ForwardTransformCommand, ForwardThenInverseRestoresValues)
{
    ScriptedScope scope;
    CData3DEx v;
    MakeVolume(v, 64, 32, 16, 0);
    FillRandom(v, 5);
    const auto before = Flat(v.Values, 64, 32, 16);
    ASSERT_EQ(Forward(v).Done, 1);
    ASSERT_EQ(Inverse(v).Done, 1);
    const auto after = Flat(v.Values, 64, 32, 16);
    // Widened to double because RelNormError compares double vectors.
    std::vector<double> a(after.begin(), after.end()), b(before.begin(), before.end());
    EXPECT_LT(RelNormError(a, b), kRelNormTolerance);
    // The input was real, so after the round trip the imaginary parts are only rounding noise.
    for (float im : Flat(v.AuxValues, 64, 32, 16))
        ASSERT_NEAR(im, 0.0f, 1e-5f);
}

TEST(ForwardTransformCommand, RefusedSizesChangeNothing)
{
    ScriptedScope scope;
    CData3DEx v;
    MakeVolume(v, 100, 100, 100, 1.0f);
    RecordingProgress progress;
    std::vector<std::string> messages;
    // All three commands run on the same 100-cube with one shared progress; none may announce a
    // stage or touch the data.
    for (int command = 0; command < 3; ++command) {
        const Outcome o = command == 0   ? Forward(v, progress)
                          : command == 1 ? Inverse(v, progress)
                                         : AutoCorrelate(v, progress);
        EXPECT_EQ(o.Done, 0);
        EXPECT_FALSE(o.Repaint);
        EXPECT_FALSE(o.Changed);
        EXPECT_EQ(o.Status, OutcomeStatus::Failed);
        messages.push_back(o.Message);
    }
    EXPECT_EQ(v.IsSpectrum, 0);
    EXPECT_EQ(v.IsAllocated(0), 0);
    EXPECT_EQ(v.Values[99][99][99], 1.0f);
    EXPECT_TRUE(progress.stages.empty());
    ASSERT_EQ(messages.size(), 3u);
    // Only the auto-correlation's text is pinned; it names NX because that is the first axis
    // checked.
    EXPECT_EQ(messages[2], "Error! Number of cells is not equal to power of 2. "
                           "NX = 100 is not a power of 2 from 8 to 65536.");
    EXPECT_TRUE(scope.ui.MessageTexts().empty()); // the caller shows the refusal
}

// A volume loaded after a transform leaves AuxValues of other extents behind; the inverse then
// takes zero imaginary parts instead of reading the stale array.
TEST(InverseTransformCommand, StaleAuxOfOtherExtentsCountsAsZero)
{
    ScriptedScope scope;
    CData3DEx v;
    MakeVolume(v, 8, 8, 8, 1.0f);
    ASSERT_EQ(Forward(v).Done, 1);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                v.AuxValues[z][y][x] = 1000.0f; // old spectrum, other extents

    MakeVolume(v, 32, 16, 16, 0); // "load" a new volume
    FillRandom(v, 9);
    // expected: inverse of (Values, 0)
    float*** re = f3tensor(0, 16, 0, 16, 0, 32);
    float*** im = f3tensor(0, 16, 0, 16, 0, 32);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                re[z][y][x] = v.Values[z][y][x], im[z][y][x] = 0.0f;
    ASSERT_EQ(Fft3DInverse(32, 16, 16, re, im), 1);

    ASSERT_EQ(Inverse(v).Done, 1);
    // The command reallocates AuxValues at the volume's current extents before writing the
    // imaginary result.
    EXPECT_EQ(v.AuxAllocatedNX(), 32);
    EXPECT_EQ(v.AuxAllocatedNY(), 16);
    EXPECT_EQ(v.AuxAllocatedNZ(), 16);
    EXPECT_EQ(Flat(v.Values, 32, 16, 16), Flat(re, 32, 16, 16));
    EXPECT_EQ(Flat(v.AuxValues, 32, 16, 16), Flat(im, 32, 16, 16));
    // Freed with the same index bounds used in the f3tensor calls above.
    FreeTensor3(re, 0, 16, 0, 16, 0, 32);
    FreeTensor3(im, 0, 16, 0, 16, 0, 32);
}

TEST(AutoCorrelationCommand, ImpulseAndSymmetryAndAuxUntouched)
{
    ScriptedScope scope;
    CData3DEx v;
    MakeVolume(v, 8, 8, 8, 0.0f);
    // A single unit cell correlates only with itself: 1 at zero lag and 0 elsewhere. Afterwards
    // the flag stays 0 and no AuxValues exist, so the result counts as spatial data.
    v.Values[0][0][0] = 1.0f;
    const CommandResult o = AutoCorrelate(v);
    EXPECT_EQ(o.Done, 1);
    EXPECT_TRUE(o.Changed);
    EXPECT_TRUE(o.Repaint);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_NEAR(v.Values[z][y][x], (x | y | z) ? 0.0f : 1.0f, 1e-6f);
    EXPECT_EQ(v.IsSpectrum, 0);
    EXPECT_EQ(v.IsAllocated(0), 0);

    // 64 x 32 x 16 runs; the result is symmetric (lag -k at n - k) and starts at mean |X|
    MakeVolume(v, 64, 32, 16, 0);
    FillRandom(v, 11);
    ASSERT_EQ(AutoCorrelate(v).Done, 1);
    // Worked case: lag (x=5, y=3, z=0) pairs with (64-5, 32-3, 0) = (59, 29, 0); z = 0 is its own
    // mirror. The 1e-3 tolerance allows for float rounding over 32768 cells.
    EXPECT_NEAR(v.Values[0][3][5], v.Values[0][32 - 3][64 - 5], 1e-3f);
    EXPECT_NEAR(v.Values[2][1][9], v.Values[16 - 2][32 - 1][64 - 9], 1e-3f);
    EXPECT_TRUE(scope.ui.MessageTexts().empty());
}

TEST(SpectralCommands, NoDataIsNeverOffered)
{
    CData3DEx v;
    EXPECT_FALSE(CanForwardTransform(v));
    EXPECT_FALSE(CanInverseTransform(v));
    EXPECT_FALSE(CanAutoCorrelation(v));
    // The spectrum flag alone does not offer the inverse while no data is allocated.
    v.IsSpectrum = 1;
    EXPECT_FALSE(CanInverseTransform(v));
}

// Each run announces exactly the stages it declared, polls only where stopping is safe (after the
// X and Y sweeps of each transform, and between the auto-correlation's two transforms), and says
// Cancelled when stopped at any poll; it never reaches the Ui.
TEST(SpectralCommands, RunsDeclareTheirStagesAndStopAtEveryPoll)
{
    ScriptedScope scope;
    scope.ui.cancelAtPoll = 1;
    using Run = Outcome (*)(CData3D&, platform::Progress&);
    // Expected poll counts: one for each transform, three for the auto-correlation.
    const std::pair<Run, int> runs[] = {
        {[](CData3D& v, platform::Progress& p) { return Forward(v, p); }, 1},
        {[](CData3D& v, platform::Progress& p) { return Inverse(v, p); }, 1},
        {[](CData3D& v, platform::Progress& p) { return AutoCorrelate(v, p); }, 3}};
    for (const auto& [run, polls] : runs) {
        CData3DEx v;
        MakeVolume(v, 16, 8, 32, 0);
        FillRandom(v, 3);
        RecordingProgress watched;
        // A full run first establishes that exactly one plan was declared and that its stage count
        // matches the stages announced.
        const Outcome done = run(v, watched);
        EXPECT_TRUE(done.Ok());
        ASSERT_EQ(watched.plans.size(), 1u);
        EXPECT_EQ(static_cast<std::size_t>(watched.plans[0]), watched.stages.size());
        EXPECT_EQ(watched.polls, polls);
        // Then the run is repeated, stopping at each poll in turn; the poll count proves it
        // stopped at the poll it was told to, and a Cancelled outcome must report no change.
        for (int poll = 1; poll <= polls; ++poll) {
            RecordingProgress stop;
            stop.cancelAtPoll = poll;
            const Outcome stopped = run(v, stop);
            EXPECT_TRUE(stopped.Cancelled()) << poll;
            EXPECT_FALSE(stopped.Changed) << poll;
            EXPECT_EQ(stop.polls, poll);
        }
    }
    EXPECT_TRUE(scope.ui.MessageTexts().empty());
    EXPECT_TRUE(scope.ui.progress.empty());
    EXPECT_EQ(scope.ui.cancelPolls, 0);
}
