// kalder-cli render draws the colour scale's title from the file's name and unit of the values,
// or the one given, and the perturbation view with its own title.

#include "CliRunner.h"

#include "support/NetcdfBuilders.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <fstream>

using testing_support::CliRun;
using testing_support::RunCli;

// Each case renders index 1 of the same model.nc to a.svg, then checks that one title appears and
// the other does not, so a case passes only when its flags replace the default title rather than
// adding a second one.
TEST(CliRenderTitles, TitleFromTheFileGivenOrThePerturbations)
{
    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    testing_support::WriteTimeDepthModel(dir.File("model.nc"));
    struct Case {
        std::vector<std::string> flags;
        std::string shown, absent;
    };
    const Case cases[] = {{{}, "vs (km/s)", "dV/V (%)"},
                          {{"--value-title", "S velocity"}, "S velocity", "vs (km/s)"},
                          {{"--perturbation", "--round-ticks"}, "dV/V (%)", "vs (km/s)"},
                          {{"--reference", "ref.txt"}, "dV/V (%)", "vs (km/s)"}};
    // The reference profile must exist before the fourth case runs; naming it alone switches the
    // scale to the perturbation title "dV/V (%)", as --perturbation does.
    std::ofstream(dir.File("ref.txt")) << "0 3.5\n100 4.0\n";
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "model.nc", "-o", "a.svg", "--index", "1"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const CliRun run = RunCli(dir.path, args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Every case rewrites a.svg, so each check reads only that case's render.
        const std::string svg = testing_support::ReadWholeFile(dir.File("a.svg"));
        EXPECT_NE(svg.find(c.shown), std::string::npos) << c.shown;
        EXPECT_EQ(svg.find(c.absent), std::string::npos) << c.absent;
    }
}
