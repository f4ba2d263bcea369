// The regional layered model as the background of a random medium.

#include "random_media/Background.h"
#include "regional/IntermediateModel.h"
#include "shell/RegionalBackground.h"

#include <gtest/gtest.h>

// A 2 x 2 grid of columns whose layer tops deepen to the east: each cell takes the layer its
// depth falls in at its column; Vp and density the columns lack follow Brocher (2005).
TEST(RegionalBackground, CellsTakeTheLayerOfTheirDepthAtTheirColumn)
{
    CIntermediateModel model;
    model.InitGrid(2, 2, "");
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            CIntermediateData& r = model.Record(i, j);
            r.X = 10000.0f * i, r.Y = 10000.0f * j, r.LayerCount = 3;
            r.top[0] = 0, r.top[1] = -1000.0f - 1000.0f * j, r.top[2] = -5000.0f;
            r.Vs[0] = 1.0f, r.Vs[1] = 3.0f, r.Vs[2] = 3.5f;
            r.Vp[1] = 5.5f;
            r.density[2] = 2.9f;
        }
    ModelPlacement g;
    g.nx = 2, g.ny = 2, g.nz = 4, g.stepX = 10000, g.stepY = 10000, g.stepZ = 1500;
    auto b = RegionalBackground(model, 0, 0, g, "test");
    float v[5][2];
    const BackgroundRow row{v[0], v[1], v[2], v[3], v[4]};
    b->Row(g, 0, 1, row); // 1500 m at the western columns: layer 1
    EXPECT_FLOAT_EQ(v[1][0], 3000);
    EXPECT_FLOAT_EQ(v[0][0], 5500);
    EXPECT_NEAR(v[2][0], BrocherDensityFromVp(5.5) * 1000, 0.1);
    b->Row(g, 1, 1, row); // 1500 m at the eastern columns, whose layer 1 starts at 2000 m
    EXPECT_FLOAT_EQ(v[1][1], 1000);
    EXPECT_NEAR(v[0][1], BrocherVpFromVs(1.0) * 1000, 0.1);
    b->Row(g, 1, 3, row); // 4500 m: still layer 1; 6000 m would be layer 2
    EXPECT_FLOAT_EQ(v[1][0], 3000);
    g.startZ = 1500;
    b->Row(g, 0, 3, row);
    EXPECT_FLOAT_EQ(v[1][1], 3500);
    EXPECT_FLOAT_EQ(v[2][1], 2900);
    EXPECT_FLOAT_EQ(v[4][1], DefaultQuality);
}
