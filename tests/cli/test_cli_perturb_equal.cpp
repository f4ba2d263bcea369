// "Perturb the current model..." in the window and kalder-cli random --background make the
// same model: with equal options the two write the FD 3D model byte for byte, and reports that
// differ only in the background's name ("the current model" there, the file here).
#include "CliRunner.h"

#include "shell/commands/RandomCommands.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::ReadWholeFile;
using testing_support::RunCli;

namespace {

// One set of options, as the dialog's answers and as the command line's flags.
struct Case {
    std::vector<std::pair<std::string, std::string>> answers;
    std::vector<std::string> flags;
};

// A layered model on a metric grid, Vs (or Vp) rising with depth; the band's edges fall on
// planes and between them.
void Layered(CData3D& v, float first, float step)
{
    v.NX = 23, v.NY = 17, v.NZ = 12;
    v.Allocate(v.NX, v.NY, v.NZ);
    v.StepX = 100, v.StepY = 120, v.StepZ = 50;
    v.StartZ = 100;
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                v.Values[z][y][x] = first + step * z + 0.5f * x;
}

std::string Replaced(std::string text, const std::string& what, const std::string& by)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), by), at += by.size();
    return text;
}

} // namespace

TEST(CliPerturbEqual, WindowAndCommandLineWriteTheSameModelForEqualOptions)
{
    const std::vector<Case> cases = {
        // S-wave velocities, Von Karman, counter noise, a band from the top
        {{{"ax : correlation distance (m)", "300"},
          {"ay : correlation distance (m)", "400"},
          {"az : correlation distance (m)", "150"},
          {"e : standard deviation (%)", "5"},
          {"Heterogeneity from depth (m)", "0"},
          {"to depth (m)", "400"},
          {"Random seed", "7"}},
         {"--background-holds", "vs", "--zone", "0:400:vonkarman:300:400:150:5:0.3:0", "--noise",
          "counter", "--seed", "7"}},
        // P-wave velocities, exponential, rotated, the congruential generator, other factors,
        // a band below the top that starts between planes
        {{{"The volume holds", "1"},
          {"Auto correlation function", "1"},
          {"ax : correlation distance (m)", "500"},
          {"az : correlation distance (m)", "250"},
          {"e : standard deviation (%)", "4"},
          {"Angle between X and Z (degree)", "20"},
          {"Heterogeneity from depth (m)", "275"},
          {"to depth (m)", "1e6"},
          {"Vp factor", "0.9"},
          {"Density factor", "0.5"},
          {"Random seed", "12345"},
          {"Counter-based noise (no period)", "0"}},
         {"--background-holds", "vp", "--zone", "275:1e6:exponential:500:1000:250:4:0.3:20",
          "--noise", "congruential", "--seed", "12345", "--vp-factor", "0.9", "--density-factor",
          "0.5"}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        testing_support::TempDir dir;
        testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
        testing_support::HeadlessServices services;
        CData3D v;
        Layered(v, k == 0 ? 800 : 2000, k == 0 ? 60 : 90);
        ASSERT_TRUE(SaveVolumeFile(v, dir.File("bg.vol")));

        services.ui.AnswerSave(dir.File("window.dat"));
        services.ui.AnswerForm({true, cases[k].answers});
        const Outcome window = PerturbInWindow(v, services.ui, platform::Unwatched());
        ASSERT_TRUE(window.Ok()) << window.Message;

        std::vector<std::string> args = {"random", "--background", "bg.vol", "-o", "cli.dat"};
        args.insert(args.end(), cases[k].flags.begin(), cases[k].flags.end());
        const testing_support::CliRun run = RunCli(dir.path, args);
        ASSERT_EQ(run.status, 0) << run.err;

        const std::string model = ReadWholeFile(dir.File("window.dat"));
        ASSERT_EQ(model.size(), 28u + 20u * 23 * 17 * 12);
        EXPECT_TRUE(model == ReadWholeFile(dir.File("cli.dat")));
        const std::string report = ReadWholeFile(dir.File("window.dat.report.txt"));
        ASSERT_NE(report.find("\"the current model\""), std::string::npos) << report;
        EXPECT_EQ(Replaced(report, "\"the current model\"", "\"bg.vol\""),
                  ReadWholeFile(dir.File("cli.dat.report.txt")));
    }
}
