// Model > Perturb the current model…: the volume on screen perturbed in place, its FD model
// written, Undo and Redo exact, Cancel and refusals changing nothing.

#include "platform/Ui.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/ShellTestSupport.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

std::vector<float> Cells(const CData3D& v)
{
    std::vector<float> out;
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            out.insert(out.end(), v.Values[z][y], v.Values[z][y] + v.NX);
    return out;
}

} // namespace

TEST(PerturbCommand, PerturbsTheVolumeWritesTheModelAndUndoRedoAreExact)
{
    shell_test::Session s;
    testing_support::TempDir dir;
    CData3DEx& v = theVolume();
    v.NX = 30, v.NY = 20, v.NZ = 12;
    v.Allocate(30, 20, 12);
    v.StepX = v.StepY = v.StepZ = 100;
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                v.Values[z][y][x] = z < 6 ? 1000.0f : 3000.0f; // Vs, m/s
    const std::vector<float> before = Cells(v);
    ASSERT_TRUE(s.view.IsEnabled(ID_PERTURB_MODEL));

    // Cancel in the dialog: nothing changes, no file, no undo
    s.svc.ui.AnswerSave(dir.File("model.dat"));
    s.svc.ui.AnswerForm({false, {}});
    s.view.OnCommand(ID_PERTURB_MODEL);
    EXPECT_EQ(Cells(v), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("model.dat")));
    EXPECT_FALSE(s.view.IsEnabled(ID_EDIT_UNDO));

    // heterogeneity above 600 m only, 5 %, Vs factor 1
    s.svc.ui.AnswerSave(dir.File("model.dat"));
    s.svc.ui.AnswerForm({true,
                         {{"ax : correlation distance (m)", "300"},
                          {"ay : correlation distance (m)", "300"},
                          {"az : correlation distance (m)", "200"},
                          {"e : standard deviation (%)", "5"},
                          {"Heterogeneity from depth (m)", "0"},
                          {"to depth (m)", "600"}}});
    s.view.OnCommand(ID_PERTURB_MODEL);
    const std::vector<float> after = Cells(v);
    ASSERT_EQ(std::filesystem::file_size(dir.File("model.dat")), 28u + 5u * 4u * 30 * 20 * 12);
    EXPECT_TRUE(std::filesystem::exists(dir.File("model.dat.report.txt")));
    double sum2 = 0;
    for (std::size_t k = 0; k < after.size(); ++k) {
        const bool upper = k < after.size() / 2;
        if (!upper)
            ASSERT_EQ(after[k], before[k]) << k; // below the band: untouched
        else
            sum2 += std::pow(after[k] / before[k] - 1.0, 2);
    }
    EXPECT_NEAR(std::sqrt(sum2 / (after.size() / 2)), 0.05, 0.005);

    ASSERT_TRUE(s.view.IsEnabled(ID_EDIT_UNDO));
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Cells(v), before);
    s.view.OnCommand(ID_EDIT_REDO);
    EXPECT_EQ(Cells(v), after);

    // a refused value keeps the dialog open; Cancel then leaves the perturbed volume and its undo
    s.svc.ui.AnswerSave(dir.File("other.dat"));
    s.svc.ui.AnswerForm({true, {{"e : standard deviation (%)", "0"}}});
    s.svc.ui.AnswerForm({false, {}});
    s.view.OnCommand(ID_PERTURB_MODEL);
    EXPECT_EQ(Cells(v), after);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.dat")));
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Cells(v), before);
}

// Axes in "kilometres" are metric as they are for kalder-cli random; a report that cannot be
// written (a folder in its place) is said, while the model itself is kept.
TEST(PerturbCommand, TakesKilometreAxesAndSaysWhenTheReportCannotBeWritten)
{
    shell_test::Session s;
    testing_support::TempDir dir;
    CData3DEx& v = theVolume();
    v.NX = v.NY = v.NZ = 8;
    v.Allocate(8, 8, 8);
    v.StepX = v.StepY = v.StepZ = 0.1f;
    v.UnitX = v.UnitY = v.UnitZ = "kilometres";
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                v.Values[z][y][x] = 2000.0f;
    std::filesystem::create_directory(dir.File("model.dat.report.txt"));
    s.svc.ui.AnswerSave(dir.File("model.dat"));
    s.svc.ui.AnswerForm({true, {{"e : standard deviation (%)", "5"}}});
    s.view.OnCommand(ID_PERTURB_MODEL);
    ASSERT_TRUE(std::filesystem::exists(dir.File("model.dat")));
    EXPECT_EQ(std::filesystem::file_size(dir.File("model.dat")), 28u + 5u * 4u * 8 * 8 * 8);
    const std::vector<std::string> said = s.svc.ui.MessageTexts();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("Cannot write \"" + dir.File("model.dat.report.txt") + "\""),
              std::string::npos)
        << said.back();
}

// Perturb reads every cell in use, so extents above the allocation leave it disabled.
TEST(PerturbCommand, IsDisabledWhenTheExtentsExceedTheAllocation)
{
    shell_test::Session s;
    CData3DEx& v = theVolume();
    v.Allocate(4, 4, 4);
    v.NX = v.NY = v.NZ = 4;
    EXPECT_TRUE(s.view.IsEnabled(ID_PERTURB_MODEL));
    v.NX = 5;
    EXPECT_FALSE(s.view.IsEnabled(ID_PERTURB_MODEL));
}
