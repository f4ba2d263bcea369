// The 3D overview's scene without OpenGL: the box in true proportions (degrees measured on the
// ground, V/H and the Z stretch on the rows), the planes' corners, and coastlines on the top face
// where the grid puts their longitudes and latitudes.
#include "render/OverviewScene.h"
#include "support/VolumeBuilders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Tolerance = 1e-9;

// A model of 1 degree cells from 30 N, 130 E, 10 km layers.
void Geographic(CData3D& v)
{
    testing_support::FillCoded(v, 11, 21, 5);
    v.StartX = 30, v.StepX = 1, v.UnitX = "degrees_north";
    v.StartY = 130, v.StepY = 1, v.UnitY = "degrees_east";
    v.StepZ = 10, v.UnitZ = "km";
}

} // namespace

TEST(OverviewScene, BoxHasTheModelsShapeOnTheGroundWithVHAndStretch)
{
    CData3DEx v;
    Geographic(v);
    const double degree = 6371.0 * M_PI / 180.0; // km
    const double east = 21 * degree * std::cos(35.0 * M_PI / 180.0), north = 11 * degree;
    for (float vh : {1.0f, 30.0f}) {
        const OverviewBox box = MakeOverviewBox(v, vh, false);
        ASSERT_FALSE(box.Empty());
        const double longest = std::max({east, north, 50.0 * vh});
        EXPECT_NEAR(box.east1 - box.east0, east / longest, 1e-6) << vh;
        EXPECT_NEAR(box.north1 - box.north0, north / longest, 1e-6) << vh;
        EXPECT_NEAR(box.top - box.bottom, 50.0 * vh / longest, 1e-6) << vh;
        // Centred, Z index 0 at the top.
        EXPECT_NEAR(box.east0 + box.east1, 0, Tolerance);
        EXPECT_NEAR(box.top + box.bottom, 0, Tolerance);
        EXPECT_GT(box.upEdges[0], box.upEdges[1]);
    }
    // The first two rows three times as high (factors count in StepX, a degree here, so they
    // count in rows): the box is 3 + 3 + 1 + 1 + 1 rows deep.
    v.UnitX = v.UnitY = v.UnitZ = "km", v.StepX = v.StepY = v.StepZ = 1;
    v.Stretch->NArea = 1, v.Stretch->Boundary[0] = 2, v.Stretch->Stretch[0] = 3;
    const OverviewBox stretched = MakeOverviewBox(v, 1, true);
    const double row = stretched.upEdges[3] - stretched.upEdges[4];
    EXPECT_NEAR(stretched.upEdges[0] - stretched.upEdges[1], 3 * row, 1e-9);
    EXPECT_NEAR(stretched.top - stretched.bottom, 9 * row, 1e-9);
}

TEST(OverviewScene, PlanesLieOnTheirCellsAndCoastlinesOnTheTopFace)
{
    CData3DEx v;
    Geographic(v);
    const OverviewBox box = MakeOverviewBox(v, 1, false);
    // An XY plane: its first corner is the image's top-left, the largest X (north) at the top.
    const std::vector<double> xy = PlaneStrip(box, PlaneZ, 2);
    ASSERT_EQ(xy.size(), 12u);
    EXPECT_DOUBLE_EQ(xy[0], box.east0);
    EXPECT_DOUBLE_EQ(xy[1], box.north1);
    EXPECT_DOUBLE_EQ(xy[2], box.UpOfIndex(2));
    // A YZ plane at X index 4: one pair of points per row edge, at the cell's centre.
    const std::vector<double> yz = PlaneStrip(box, PlaneX, 4);
    ASSERT_EQ(yz.size(), 6u * (5 + 1));
    for (std::size_t k = 1; k < yz.size(); k += 3)
        EXPECT_DOUBLE_EQ(yz[k], box.NorthOfIndex(4));

    // A line from the cell centre (32 N, 133 E) to (35 N, 140 E) given in 0..360 and -180..180
    // turns; a segment that leaves the model is dropped.
    GeoLines lines(2);
    lines[0].lat = {32, 35, 60};
    lines[0].lon = {133, 140, 140};
    lines[1].lat = {32, 35};
    lines[1].lon = {133 - 360, 140 - 360};
    const std::vector<double> flat = TopFaceLines(box, v, lines);
    ASSERT_EQ(flat.size(), 8u);
    for (int k : {0, 4}) {
        EXPECT_NEAR(flat[k], box.EastOfIndex(3), Tolerance);
        EXPECT_NEAR(flat[k + 1], box.NorthOfIndex(2), Tolerance);
        EXPECT_NEAR(flat[k + 2], box.EastOfIndex(10), Tolerance);
        EXPECT_NEAR(flat[k + 3], box.NorthOfIndex(5), Tolerance);
    }
    // Not a geographic model: no coastlines.
    v.UnitX = v.UnitY = "km";
    EXPECT_TRUE(TopFaceLines(MakeOverviewBox(v, 1, false), v, lines).empty());
}

TEST(OverviewScene, PlanesLargerThanATextureKeepEveryKthCell)
{
    PlaneImage image;
    image.width = 10, image.height = 7;
    for (int k = 0; k < 70; ++k)
        image.pixels.push_back(static_cast<platform::Rgb>(k));
    EXPECT_EQ(ReducedPlaneImage(image, 10).pixels, image.pixels);
    const PlaneImage reduced = ReducedPlaneImage(image, 4); // every third column, second row
    ASSERT_EQ(reduced.width, 4);
    ASSERT_EQ(reduced.height, 4);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(reduced.pixels[row * 4 + column],
                      static_cast<platform::Rgb>(2 * row * 10 + 3 * column));
}
