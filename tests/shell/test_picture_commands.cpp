// View > Value title, Perturbation from depth mean and Round ticks through the commands: the
// title is remembered per kind of file and shown on the picture, the toggles are remembered,
// and the readout names the value and its perturbation.
#include "ShellTestSupport.h"
#include "platform/RecordingSurface.h"
#include "platform/TextFile.h"
#include "render/Perturbation.h"
#include "shell/CommandIds.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <fstream>

using testing_support::FillCoded;

namespace {

std::string SavedModel(const testing_support::TempDir& dir, const std::string& name)
{
    CData3DEx model;
    FillCoded(model, 6, 5, 4, 1000);
    const std::string path = dir.File(name);
    EXPECT_TRUE(SaveVolumeFile(model, path));
    return path;
}

bool PictureHasText(shell_test::Session& s, const std::string& text)
{
    platform::RecordingSurface surface{platform::Rect{0, 0, 3000, -2000}};
    s.view.OnDraw(surface);
    return surface.FindText(text) != nullptr;
}

} // namespace

TEST(PictureCommands, ValueTitleIsRememberedPerKindOfFile)
{
    shell_test::Session s;
    testing_support::TempDir dir;
    const std::string first = SavedModel(dir, "a.dat"), other = SavedModel(dir, "b.vel");
    ASSERT_TRUE(s.doc.OnOpenDocument(first));
    EXPECT_EQ(s.doc.FileKind, "dat");
    s.svc.ui.AnswerForm({true, {{"Title", "Vs (km/s)"}}});
    ASSERT_TRUE(s.view.OnCommand(ID_VALUE_TITLE));
    EXPECT_EQ(s.view.ValueTitle(), "Vs (km/s)");
    EXPECT_TRUE(PictureHasText(s, "Vs (km/s)"));

    s.svc.ui.AnswerForm({true, {}});          // "Append data?" no
    ASSERT_TRUE(s.doc.OnOpenDocument(other)); // another kind: no title of its own yet
    EXPECT_EQ(s.view.ValueTitle(), "");
    EXPECT_FALSE(PictureHasText(s, "Vs (km/s)"));
    s.svc.ui.AnswerForm({true, {}});
    ASSERT_TRUE(s.doc.OnOpenDocument(SavedModel(dir, "c.DAT")));
    EXPECT_TRUE(PictureHasText(s, "Vs (km/s)"));
    // Cancel keeps it; an empty title gives the file's own back.
    s.svc.ui.CancelForm();
    s.view.OnCommand(ID_VALUE_TITLE);
    EXPECT_EQ(s.view.ValueTitle(), "Vs (km/s)");
    s.svc.ui.AnswerForm({true, {{"Title", ""}}});
    s.view.OnCommand(ID_VALUE_TITLE);
    EXPECT_FALSE(PictureHasText(s, "Vs (km/s)"));
}

TEST(PictureCommands, TogglesAreRememberedAndTheReadoutNamesThePerturbation)
{
    shell_test::Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 6, 5, 4, 1000);
    s.doc.VolumeReplaced(VolumeOrigin::Built);
    for (int id : {ID_PERTURBATION_VIEW, ID_ROUND_TICKS}) {
        EXPECT_FALSE(s.view.IsChecked(id));
        ASSERT_TRUE(s.view.OnCommand(id));
        EXPECT_TRUE(s.view.IsChecked(id));
    }
    EXPECT_EQ(s.svc.profile.GetInt("General", "bPerturbationView", 0), 1);
    EXPECT_EQ(s.svc.profile.GetInt("General", "bRoundTicks", 0), 1);
    EXPECT_TRUE(PictureHasText(s, "dV/V (%)"));

    // Cell (2, 3, 1): 1000 + 100 + 30 + 2 against the mean of plane 1, 1000 + 100 + 20 + 2.5.
    const std::string readout = s.view.DescribeCell(PlaneZ, 1, 3, v.NX - 1 - 2);
    EXPECT_NE(readout.find("Cell X 2, Y 3, Z 1"), std::string::npos) << readout;
    EXPECT_NE(readout.find("Value = 1132"), std::string::npos) << readout;
    const double expected = 100.0 * (1132.0 - 1122.5) / 1122.5;
    EXPECT_NE(readout.find(platform::Format("dV/V = %.2f %%", expected)), std::string::npos)
        << readout;
    EXPECT_EQ(v.Values[1][3][2], 1132.0f); // a view: the value stays
    // The range follows new values.
    const float before = s.view.CurrentPicture().drawn.ContourMax;
    v.Values[1][3][2] = 3000.0f;
    s.view.ValuesChanged();
    EXPECT_FLOAT_EQ(s.view.CurrentPicture().drawn.ContourMax,
                    LargestPerturbation(v, DepthMeans(v)));
    EXPECT_GT(s.view.CurrentPicture().drawn.ContourMax, before);
    s.view.OnCommand(ID_PERTURBATION_VIEW);
    EXPECT_EQ(s.view.DescribeCell(PlaneZ, 1, 3, v.NX - 1 - 2).find("dV/V"), std::string::npos);
}

TEST(PictureCommands, PerturbationReferenceTableOrDepthMeans)
{
    shell_test::Session s;
    testing_support::TempDir dir;
    CData3DEx& v = theVolume();
    FillCoded(v, 6, 5, 4, 1000);
    v.StartZ = 0, v.StepZ = 10;
    s.doc.VolumeReplaced(VolumeOrigin::Built);
    const std::string table = dir.File("ref.txt"), bad = dir.File("bad.txt");
    std::ofstream(table) << "0 1000\n40 1400\n";
    std::ofstream(bad) << "0 1000\n0 1400\n";

    s.svc.ui.AnswerForm({true, {{"Compare with", "1"}}}).AnswerOpen({table});
    ASSERT_TRUE(s.view.OnCommand(ID_PERTURBATION_REFERENCE));
    EXPECT_EQ(s.view.ReferenceTablePath(), table);
    EXPECT_TRUE(s.view.IsChecked(ID_PERTURBATION_VIEW)); // switched on to be seen
    // Cell (2, 3, 1) = 1132 against the table's 1100 at Z = 10.
    const std::string readout = s.view.DescribeCell(PlaneZ, 1, 3, v.NX - 1 - 2);
    EXPECT_NE(readout.find(platform::Format("dV/V = %.2f %%", 100.0 * 32 / 1100)),
              std::string::npos)
        << readout;

    // A table that cannot be used is refused with the line, and the one in use stays.
    s.svc.ui.AnswerForm({true, {{"Compare with", "1"}}}).AnswerOpen({bad});
    s.view.OnCommand(ID_PERTURBATION_REFERENCE);
    EXPECT_EQ(s.view.ReferenceTablePath(), table);
    ASSERT_FALSE(s.svc.ui.MessageTexts().empty());
    EXPECT_NE(s.svc.ui.MessageTexts().back().find("line 2"), std::string::npos);

    s.svc.ui.AnswerForm({true, {{"Compare with", "0"}}});
    s.view.OnCommand(ID_PERTURBATION_REFERENCE);
    EXPECT_EQ(s.view.ReferenceTablePath(), "");
    const std::string means = s.view.DescribeCell(PlaneZ, 1, 3, v.NX - 1 - 2);
    EXPECT_NE(means.find(platform::Format("dV/V = %.2f %%", 100.0 * 9.5 / 1122.5)),
              std::string::npos)
        << means;
}
