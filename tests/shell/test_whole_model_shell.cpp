// The shell's side of seeing the whole model: a cell's place in each of the three sections,
// the order of planes when playing through them, and profiles named by their axes.

#include "shell/LinkedSections.h"
#include "shell/PlayPlanes.h"
#include "shell/SliceProfile.h"
#include "support/VolumeBuilders.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WholeModelShell, EveryCellIsFoundAgainInEachSectionThroughIt)
{
    CData3D v;
    testing_support::FillCoded(v, 5, 4, 3);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x) {
                const VolumeCell cell{x, y, z};
                for (int kind : {PlaneZ, PlaneY, PlaneX}) {
                    const int index = PlaneIndexOf(cell, kind);
                    const SliceCell at = PlaneCellOf(v, kind, cell);
                    // The section's own reading of that cell is the cell's value.
                    EXPECT_EQ(v.GetPlaneValue(kind, index, at.column, at.row), v.Values[z][y][x]);
                    EXPECT_EQ(CellOfPlane(v, kind, index, at.column, at.row), cell);
                }
            }
}

TEST(WholeModelShell, PlayingLoopsOrBouncesThroughEveryPlane)
{
    for (int count = 0; count <= 7; ++count)
        for (bool bounce : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (bounce ? " bounce" : " loop"));
            // From every start, one turn shows every plane the expected number of times.
            for (int start = 0; start < std::max(count, 1); ++start) {
                int direction = 1, index = start;
                const int turn = count <= 1 ? 1 : bounce ? 2 * (count - 1) : count;
                std::vector<int> seen(std::max(count, 1), 0);
                for (int i = 0; i < turn; ++i) {
                    const int next = NextPlayPlane(index, count, bounce, direction);
                    ASSERT_GE(next, 0);
                    ASSERT_LT(next, std::max(count, 1));
                    if (count > 1)
                        EXPECT_EQ(std::abs(next - index) == 1 || (!bounce && next == 0), true);
                    ++seen[next];
                    index = next;
                }
                EXPECT_EQ(index, start); // a whole turn comes back
                for (int k = 0; k < count; ++k)
                    EXPECT_EQ(seen[k], bounce && count > 1 && k > 0 && k < count - 1 ? 2 : 1) << k;
            }
        }
}

TEST(WholeModelShell, ProfilesAreNamedByTheirAxes)
{
    CData3D v;
    testing_support::FillCoded(v, 4, 5, 6);
    v.TitleX = "Latitude", v.TitleY = "Longitude", v.TitleZ = "Depth";
    v.UnitX = "degrees_north", v.UnitY = "degrees_east", v.UnitZ = "km";
    struct Case {
        int kind;
        const char* vertical;
        const char* horizontal;
    };
    for (const Case& c : {Case{PlaneZ, "Along latitude", "Along longitude"},
                          Case{PlaneY, "Along depth", "Along latitude"},
                          Case{PlaneX, "Along depth", "Along longitude"}}) {
        const CellProfiles p = ProfilesAt(v, c.kind, 1, 1, 2);
        EXPECT_EQ(p.vertical.title, c.vertical);
        EXPECT_EQ(p.horizontal.title, c.horizontal);
    }
    v.TitleZ = "Z";
    EXPECT_EQ(ProfilesAt(v, PlaneY, 0, 0, 0).vertical.title, "Along Z");
}
