// Sections along a polyline: the values equal SciPy's map_coordinates of the volume along the
// same line (metric and geographic axes, points on the model's faces and corners), the section's
// axes, the refusals, and the text export.
#include "platform/Progress.h"
#include "render/LineSection.h"
#include "render/LineSectionScipy.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using testing_support::FillRandom;
using testing_support::RandomLine;
using testing_support::ScipySection;

// Runs six random lines through the volume, alternating the flag RandomLine gets, and compares
// each column c and layer z of the section with SciPy's value at expected[c][z]. The tolerance is
// relative, so an expected value of 0 must match exactly.
void ExpectSectionEqualsScipy(CData3D& v, bool geographic, unsigned seed)
{
    testing_support::TempDir dir;
    std::mt19937 gen(seed);
    for (int trial = 0; trial < 6; ++trial) {
        const std::vector<double> points = RandomLine(v, gen, trial % 2 == 0);
        LineSectionOptions options;
        options.Points = points;
        LineSection section;
        // The section stores one column per point along the line in NY, keeps all NZ layers and
        // has a single X cell, read as index 0 below.
        const Outcome outcome = RunLineSection(v, options, platform::Unwatched(), section);
        ASSERT_TRUE(outcome.Ok()) << outcome.Message;
        const auto expected = ScipySection(v, dir.path, geographic, points);
        // An empty result is taken to mean SciPy could not be run, not that the line was empty.
        ASSERT_FALSE(expected.empty()) << "Debian's python3 with SciPy is needed";
        const CData3D& s = section.Volume;
        ASSERT_EQ(s.NY, static_cast<int>(expected.size())) << "trial " << trial;
        ASSERT_EQ(s.NZ, v.NZ);
        for (int c = 0; c < s.NY; ++c)
            for (int z = 0; z < s.NZ; ++z)
                ASSERT_NEAR(s.Values[z][c][0], expected[c][z], 2e-5 * std::fabs(expected[c][z]))
                    << "trial " << trial << " column " << c << " layer " << z;
    }
}

} // namespace

TEST(LineSection, ValuesEqualScipyMapCoordinatesAlongTheLine)
{
    CData3DEx v;
    FillRandom(v, 23, 31, 7, 11);
    // Non-zero starts and non-unit steps make coordinates differ from cell indices.
    v.StartX = -4.0f, v.StepX = 2.0f, v.StartY = 10.0f, v.StepY = 1.5f;
    v.UnitX = v.UnitY = v.UnitZ = "km";
    ExpectSectionEqualsScipy(v, false, 5);
}

TEST(LineSection, GeographicDistanceIsKilometresOnTheGround)
{
    CData3DEx v;
    FillRandom(v, 17, 25, 5, 12);
    v.StartX = 30.0f, v.StepX = 0.5f, v.StartY = 130.0f, v.StepY = 0.25f;
    v.UnitX = "degrees_north", v.UnitY = "degrees_east", v.UnitZ = "km";
    ExpectSectionEqualsScipy(v, true, 6);
    LineSectionOptions along;
    // Points are (X, Y) pairs; X is latitude here, so this line holds 30 N from 130 E to 134 E.
    along.Points = {30.0, 130.0, 30.0, 134.0}; // along the 30th parallel
    LineSection s;
    ASSERT_TRUE(RunLineSection(v, along, platform::Unwatched(), s).Ok());
    EXPECT_EQ(s.DistanceUnit, "km");
    EXPECT_EQ(s.Volume.UnitY, "km");
    // 4 degrees of longitude at 30 N are 4 cos 30 degrees of arc on the ground, at steps of 0.25
    // degrees of arc, 6371 pi / 180 km each.
    EXPECT_EQ(s.Volume.NY, static_cast<int>(4 * std::cos(M_PI / 6) / 0.25) + 1);
    // That gives 14 columns, trunc(3.464 / 0.25) + 1, and a step of about 27.80 km.
    EXPECT_NEAR(s.Volume.StepY, 0.25 * 6371 * M_PI / 180, 1e-3);
    // Each column advances 0.25 / cos 30 = 0.2887 degrees of longitude, so the last of 14 sits at
    // about 133.753, short of 134.
    EXPECT_DOUBLE_EQ(s.Y.back(), 130.0 + (s.Volume.NY - 1) * 0.25 / std::cos(M_PI / 6));
}

TEST(LineSection, SectionKeepsTheDepthAxisAndRefusesBadLines)
{
    CData3DEx v;
    testing_support::FillCoded(v, 6, 5, 4);
    v.StartZ = 2.0f, v.StepZ = 3.0f, v.UnitZ = "km", v.TitleZ = "Depth", v.UnitX = "km";
    LineSection s;
    LineSectionOptions options;
    // A line of length 5 gives 6 columns, one per cell, so column x of the section equals cell x
    // of row 0.
    options.Points = {0, 0, 5, 0}; // down the X axis of row y = 0: the cells themselves
    ASSERT_TRUE(RunLineSection(v, options, platform::Unwatched(), s).Ok());
    EXPECT_EQ(s.Volume.NY, 6);
    EXPECT_EQ(s.Volume.StepZ, 3.0f);
    EXPECT_EQ(s.Volume.TitleZ, "Depth");
    EXPECT_EQ(s.Volume.UnitY, "km");
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 6; ++x)
            EXPECT_FLOAT_EQ(s.Volume.Values[z][x][0], v.Values[z][0][x]);

    // Refused: a single point, an odd count, a repeated point, an end just past the last cell, a
    // start before the first, and a NaN coordinate.
    for (const std::vector<double>& bad : std::vector<std::vector<double>>{
             {1, 1}, {1, 1, 2}, {1, 1, 1, 1}, {0, 0, 5.001, 0}, {-0.01, 0, 3, 3}, {0, 0, NAN, 1}}) {
        options.Points = bad;
        const Outcome refused = RunLineSection(v, options, platform::Unwatched(), s);
        EXPECT_EQ(refused.Status, OutcomeStatus::Failed) << bad.size();
        EXPECT_FALSE(refused.Message.empty());
    }
    // A volume with no cells is reported as NothingToDo rather than Failed.
    CData3DEx empty;
    options.Points = {0, 0, 1, 1};
    EXPECT_EQ(RunLineSection(empty, options, platform::Unwatched(), s).Status,
              OutcomeStatus::NothingToDo);
}

TEST(LineSection, TextExportListsEveryCell)
{
    testing_support::TempDir dir;
    CData3DEx v;
    testing_support::FillCoded(v, 4, 4, 3);
    v.UnitX = "m";
    LineSectionOptions options;
    options.Points = {0, 0, 3, 3};
    LineSection s;
    ASSERT_TRUE(RunLineSection(v, options, platform::Unwatched(), s).Ok());
    const std::string path = dir.path + "/section.txt";
    ASSERT_TRUE(SaveLineSectionText(s, path).Ok());
    std::istringstream text(testing_support::ReadWholeFile(path));
    std::string header;
    std::getline(text, header);
    // The distance column is named after UnitX.
    EXPECT_EQ(header, "distance_m x y z value");
    int rows = 0;
    double d, x, y, z, value;
    while (text >> d >> x >> y >> z >> value) {
        // Rows list every layer of a column before the next column, so with 3 layers row r holds
        // layer r % 3 of column r / 3.
        EXPECT_FLOAT_EQ(value, s.Volume.Values[rows % 3][rows / 3][0]);
        ++rows;
    }
    EXPECT_EQ(rows, s.Volume.NY * 3);
}
