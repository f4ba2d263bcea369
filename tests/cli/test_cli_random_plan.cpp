// kalder-cli random's plan: --grid always means the padded synthesis, --margin states the wrap it
// leaves, and a dry run computes nothing and fails when the model fits neither in memory nor on
// the disk.
#include "CliRunner.h"

#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::CliRun;
using testing_support::RunCli;

TEST(CliRandomPlan, DryRunsMarginsAndTheGridAlwaysPadded)
{
    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "random");
        return RunCli(dir.path, args);
    };
    const std::vector<std::string> wrap = {
        "--grid", "236,64,40", "--steps", "25,25,25", "--type", "exponential", "--ax",     "500",
        "--ay",   "100",       "--az",    "100",      "--e",    "5",           "--dry-run"};

    // the margin from the function: 276 cells (more than 4.6 x 20) along X, on 512
    std::vector<std::string> args = wrap;
    args.insert(args.end(), {"-o", "m.dat"});
    CliRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* words :
         {"FFT grid 512 x 128 x 64; margin 276, 64, 24 cells (6900, 1600, 600) from the "
          "correlation function",
          "dry run: the model fits in memory and on the disk; nothing was computed or written"})
        EXPECT_NE(r.out.find(words), std::string::npos) << words << "\n" << r.out;

    // one correlation distance asked for: the faces correlate at exp(-21/20) across the wrap
    args.insert(args.end(), {"--margin", "500"});
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("margin 20, 64, 24 cells (500, 1600, 600) as asked, correlation across "
                         "the wrap 0.35,"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.dat")));

    // a grid of the dialog's cube size is padded all the same; --size alone is the periodic cube
    r = run({"--grid", "128,128,128", "--dry-run", "-o", "c.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("padded power-of-two grid"), std::string::npos) << r.out;
    r = run({"--size", "128", "--dry-run", "-o", "c.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("synthesised periodically on the cube itself"), std::string::npos)
        << r.out;

    // 4e11 cells: terabytes of memory and of file
    r = run({"--grid", "10000,10000,4000", "--dry-run", "-o", "huge.dat"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("dry run: the model fits neither in memory nor on the disk"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.File("huge.dat")));
}
