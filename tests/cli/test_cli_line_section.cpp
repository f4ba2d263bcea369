// kalder-cli line-section: the values it writes, as text and as a volume, equal SciPy's
// map_coordinates of the volume along the same random lines (points on the model's faces and
// corners among them); the picture is written; bad lines are refused with the point named.

#include "CliRunner.h"
#include "render/LineSectionScipy.h"
#include "support/TestServices.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using testing_support::RunCli;

std::string PointsArgument(const std::vector<double>& points)
{
    std::ostringstream text;
    text.precision(17);
    for (std::size_t k = 0; k < points.size(); ++k)
        text << (k ? "," : "") << points[k];
    return text.str();
}

// The values of the text output, column by column, depth fastest.
std::vector<double> TextValues(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // the header
    std::vector<double> values;
    double distance = 0, x = 0, y = 0, z = 0, value = 0;
    while (in >> distance >> x >> y >> z >> value)
        values.push_back(value);
    return values;
}

} // namespace

TEST(CliLineSection, ValuesEqualScipyMapCoordinatesAsTextAndAsVolume)
{
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    CData3DEx v;
    testing_support::FillRandom(v, 23, 31, 7, 38);
    v.StartX = -4.0f, v.StepX = 2.0f, v.StartY = 10.0f, v.StepY = 1.5f, v.StepZ = 1.0f;
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("model.vol")));
    std::mt19937 gen(38);
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::vector<double> points = testing_support::RandomLine(v, gen, trial % 2 == 0);
        const auto expected = testing_support::ScipySection(v, dir.path, false, points);
        ASSERT_FALSE(expected.empty()) << "Debian's python3 with SciPy is needed";
        for (const char* out : {"section.txt", "section.vol"}) {
            const auto run = RunCli(dir.path, {"line-section", "model.vol", "--points",
                                               PointsArgument(points), "-o", out});
            ASSERT_EQ(run.status, 0) << run.err;
            std::vector<double> got;
            if (std::string(out) == "section.txt") {
                got = TextValues(dir.File(out));
            } else {
                CData3DEx s;
                ASSERT_TRUE(testing_support::LoadVolumeFile(dir.File(out), s));
                ASSERT_EQ(s.NX, 1);
                ASSERT_EQ(s.NZ, v.NZ);
                for (int c = 0; c < s.NY; ++c)
                    for (int z = 0; z < s.NZ; ++z)
                        got.push_back(s.Values[z][c][0]);
            }
            ASSERT_EQ(got.size(), expected.size() * v.NZ) << out;
            for (std::size_t c = 0; c < expected.size(); ++c)
                for (int z = 0; z < v.NZ; ++z)
                    ASSERT_NEAR(got[c * v.NZ + z], expected[c][z], 2e-5 * std::fabs(expected[c][z]))
                        << out << " column " << c << " layer " << z;
        }
    }
    // The picture, and the refusals: a line of one point is a usage error, a point outside the
    // model fails naming it, and neither writes a file.
    const auto picture = RunCli(dir.path, {"line-section", "model.vol", "--points",
                                           "0,12,30,50,10,40", "-o", "section.png"});
    ASSERT_EQ(picture.status, 0) << picture.err;
    std::ifstream png(dir.File("section.png"), std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    const auto one = RunCli(dir.path, {"line-section", "model.vol", "--points", "0,12", "-o",
                                       "one.txt"});
    EXPECT_EQ(one.status, 2);
    const auto outside = RunCli(dir.path, {"line-section", "model.vol", "--points",
                                           "0,12,500,12", "-o", "outside.txt"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("Point 2"), std::string::npos) << outside.err;
    EXPECT_FALSE(std::ifstream(dir.File("one.txt")).good());
    EXPECT_FALSE(std::ifstream(dir.File("outside.txt")).good());
}
