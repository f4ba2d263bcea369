// Edit > Crop..., Edit > Resample... and File > Save section as data... in the window: the same
// Runs as kalder-cli, with Undo and Redo bringing back the grid (extents, cell sizes, starts) as
// well as the values.

#include "platform/BinaryFile.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/ShellTestSupport.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 8 x 6 x 5 cells of value 100 z + 10 y + x, X from 1000 by 100, Y from 0 by 200, Z from 0 by 50.
void FillGrid(CData3D& v)
{
    v.Allocate(8, 6, 5);
    v.NX = 8, v.NY = 6, v.NZ = 5;
    v.StepX = 100, v.StepY = 200, v.StepZ = 50;
    v.StartX = 1000, v.StartY = 0, v.StartZ = 0;
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                v.Values[z][y][x] = 100.0f * z + 10.0f * y + x;
}

void ExpectOriginal(const CData3D& v)
{
    EXPECT_EQ(v.NX, 8);
    EXPECT_EQ(v.NZ, 5);
    EXPECT_EQ(v.StartX, 1000.0f);
    EXPECT_EQ(v.StepY, 200.0f);
    EXPECT_EQ(v.Values[4][5][7], 457.0f);
}

} // namespace

TEST(DataJobCommands, CropAndResampleChangeTheGridAndUndoRedoBringItBack)
{
    shell_test::Session s;
    CData3DEx& v = theVolume();
    FillGrid(v);
    s.svc.ui.AnswerForm(
        {true,
         {{"X range (A:B, axis unit)", "1200:1500"}, {"Z range (A:B, axis unit)", "50:100"}}});
    s.view.OnCommand(ID_CROP);
    ASSERT_EQ(v.NX, 4);
    EXPECT_EQ(v.NY, 6);
    EXPECT_EQ(v.NZ, 2);
    EXPECT_EQ(v.StartX, 1200.0f);
    EXPECT_EQ(v.StartZ, 50.0f);
    EXPECT_EQ(v.Values[0][0][0], 102.0f); // cell (2, 0, 1) of the original
    EXPECT_EQ(v.Values[1][5][3], 255.0f); // cell (5, 5, 2)
    s.view.OnCommand(ID_EDIT_UNDO);
    ExpectOriginal(v);
    s.view.OnCommand(ID_EDIT_REDO);
    EXPECT_EQ(v.NX, 4);
    EXPECT_EQ(v.StartX, 1200.0f);
    // a command that stops puts the crop's history back as it was, the grid included (the path
    // of a cancelled median filter or perturbation)
    CKalderView::SetAside earlier = s.view.SetAsideUndoCopy();
    s.view.SaveUndoCopy();
    s.view.PutBackUndoCopy(std::move(earlier));
    s.view.OnCommand(ID_EDIT_UNDO);
    ExpectOriginal(v);

    // X every 50 m (linear: halfway cells are the mean), Y on 3 cells over the same span
    s.svc.ui.AnswerForm({true, {{"Step X", "50"}, {"Cells Y", "3"}}});
    s.view.OnCommand(ID_RESAMPLE);
    ASSERT_EQ(v.NX, 15);
    ASSERT_EQ(v.NY, 3);
    EXPECT_EQ(v.StepX, 50.0f);
    EXPECT_EQ(v.StepY, 500.0f);
    EXPECT_FLOAT_EQ(v.Values[2][1][3], 200.0f + 25.0f + 1.5f);
    EXPECT_FLOAT_EQ(v.Values[4][2][14], 457.0f);
    s.view.OnCommand(ID_EDIT_UNDO);
    ExpectOriginal(v);

    // a range with no cell refuses and changes nothing, the history included
    s.svc.ui.AnswerForm({true, {{"X range (A:B, axis unit)", "9000:9100"}}});
    s.view.OnCommand(ID_CROP);
    ExpectOriginal(v);
    EXPECT_TRUE(s.view.IsEnabled(ID_EDIT_REDO));
}

// The XZ plane on screen as a 2D .npy of shape (NZ, NX), the cells of the volume row by row.
TEST(DataJobCommands, SaveSectionAsDataWritesThePlaneOnScreen)
{
    shell_test::Session s;
    testing_support::TempDir dir;
    CData3DEx& v = theVolume();
    FillGrid(v);
    v.PlaneKind = PlaneY;
    v.PlaneIndex = 4;
    s.svc.ui.AnswerSave(dir.File("xz.npy"));
    s.view.OnCommand(ID_SAVE_SECTION_DATA);
    auto file = platform::OpenBinaryRead(dir.File("xz.npy"));
    ASSERT_TRUE(file);
    std::vector<char> bytes(static_cast<std::size_t>(file->Length()));
    file->Read(bytes.data(), bytes.size());
    const std::string header(bytes.data(), 128);
    EXPECT_NE(header.find("'shape': (5, 8)"), std::string::npos) << header;
    ASSERT_EQ(bytes.size(), 128u + 5 * 8 * 4);
    std::vector<float> cells(40);
    std::memcpy(cells.data(), bytes.data() + 128, 160);
    for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(cells[z * 8 + x], v.Values[z][4][x]) << z << " " << x;
}
