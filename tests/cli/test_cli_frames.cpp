// kalder-cli render --planes: one picture per plane from a single read, each the same picture a
// render of that one plane draws, so every frame has the whole volume's colour range.

#include "CliRunner.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/VolumeFile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::CliRun;

TEST(CliFrames, EveryFrameIsThePictureOfItsPlaneInTheWholeVolumesRange)
{
    testing_support::TempDir dir;
    // Planes of very different ranges: a plane's own range would colour each frame alike.
    CData3D v;
    testing_support::FillCoded(v, 6, 5, 7);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                v.Values[z][y][x] = static_cast<float>(x + 3 * y * y + 40 * z);
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("m.vol")));
    auto run = [&](std::vector<std::string> args) {
        return testing_support::RunCli(dir.path, args);
    };
    struct Case {
        const char* plane;
        const char* planes;
        std::vector<int> indices;
    };
    for (const Case& c : {Case{"y", "all", {0, 1, 2, 3, 4}}, Case{"z", "1:6:2", {1, 3, 5}},
                          Case{"x", "0:5:5", {0, 5}}, Case{"z", "6:6:1", {6}}}) {
        SCOPED_TRACE(std::string(c.plane) + " " + c.planes);
        std::filesystem::remove_all(dir.File("frames"));
        std::filesystem::create_directory(dir.File("frames"));
        const CliRun frames = run({"render", "m.vol", "--plane", c.plane, "--planes", c.planes,
                                   "-o", "frames/f_%03d.png", "--size", "400x300"});
        ASSERT_EQ(frames.status, 0) << frames.err;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("frames")),
                                std::filesystem::directory_iterator()),
                  static_cast<long>(c.indices.size()));
        for (std::size_t n = 0; n < c.indices.size(); ++n) {
            const CliRun one =
                run({"render", "m.vol", "--plane", c.plane, "--index", std::to_string(c.indices[n]),
                     "-o", "one.png", "--size", "400x300"});
            ASSERT_EQ(one.status, 0) << one.err;
            char name[32];
            std::snprintf(name, sizeof name, "frames/f_%03d.png", static_cast<int>(n));
            const QImage frame(QString::fromStdString(dir.File(name)));
            const QImage single(QString::fromStdString(dir.File("one.png")));
            ASSERT_FALSE(frame.isNull()) << name;
            EXPECT_TRUE(frame == single) << name << " is not plane " << c.indices[n];
        }
    }
    // Refused before anything is read or written: a name without its one %d, planes beyond the
    // volume, a step of 0, one plane and many.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--planes", "all", "-o", "f.png"},
                                         {"--planes", "all", "-o", "f_%d_%d.png"},
                                         {"--planes", "0:7:1", "-o", "f_%d.png"},
                                         {"--planes", "0:3:0", "-o", "f_%d.png"},
                                         {"--planes", "3:1:1", "-o", "f_%d.png"},
                                         {"--planes", "every", "-o", "f_%d.png"},
                                         {"--planes", "all", "--index", "2", "-o", "f_%d.png"}}) {
        bad.insert(bad.begin(), {"render", "m.vol"});
        const CliRun refused = run(bad);
        EXPECT_EQ(refused.status, 2) << bad[3] << " " << bad.back();
        EXPECT_NE(refused.err.find("--planes"), std::string::npos) << refused.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("f_0.png")));
}

// Frames are written in order while the next is painted: the first that cannot be written ends
// the job with its one line, after the frames before it and before any after it.
TEST(CliFrames, AFrameThatCannotBeWrittenEndsTheJobInOrder)
{
    testing_support::TempDir dir;
    CData3D v;
    testing_support::FillCoded(v, 6, 5, 7);
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("m.vol")));
    for (int blocked : {0, 2, 6}) {
        SCOPED_TRACE(blocked);
        std::filesystem::remove_all(dir.File("frames"));
        std::filesystem::create_directory(dir.File("frames"));
        char name[32];
        std::snprintf(name, sizeof name, "frames/f_%03d.png", blocked);
        std::filesystem::create_directory(dir.File(name)); // no file can replace a folder
        const CliRun run = testing_support::RunCli(
            dir.path, {"-q", "render", "m.vol", "--plane", "z", "--planes", "all", "-o",
                       "frames/f_%03d.png", "--size", "200x150"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(std::string(name + 7) + ": cannot write the file: "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (int n = 0; n < 7; ++n) {
            std::snprintf(name, sizeof name, "frames/f_%03d.png", n);
            EXPECT_EQ(std::filesystem::is_regular_file(dir.File(name)), n < blocked) << name;
        }
    }
}
