/*
 * Drives one document and its view as the window would, through OnOpenDocument, OnSaveDocument,
 * OnCommand, OnDraw, DescribePoint and IsEnabled. The scripted UI answers each dialog and
 * open-file prompt in the order the answers were queued, so answers must be queued before the
 * command that shows them. Every check then looks at the shared volume from theVolume(), the plot
 * settings, the logged messages and captions, the repaint count or the profile. The fixture
 * structs OpenedOnce, SettingsSession, ReadoutSession and DatetimeSession each build a Session and
 * prepare that volume before the test body runs.
 */
#include "platform/BinaryFile.h"
#include "platform/RecordingSurface.h"
#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/ShellTestSupport.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using platform::FormAnswer;
using testing_support::FillCoded;
using testing_support::HeadlessServices;
using testing_support::ScopedCwd;
using testing_support::ScopedEnv;
using testing_support::TempDir;

using shell_test::ResetVolume;
using shell_test::Session;

namespace {

// Reads the whole file into a string, so saved text can be compared byte for byte.
std::string Slurp(const std::string& path)
{
    return testing_support::ReadWholeFile(path);
}

} // namespace

// A session that has opened one 3 x 2 x 2 phase-velocity volume file as its first document.
struct OpenedOnce {
    OpenedOnce()
    {
        // The file is written from a local volume, not theVolume(), so the session starts with
        // nothing loaded when it opens the file.
        CData3DEx source;
        FillCoded(source, 3, 2, 2);
        source.StepX = 25;
        path = dir.File("img.pvis");
        EXPECT_TRUE(SaveVolumeFile(source, path));
        // Queued before opening, because the first load shows the "Data size" form. The result is
        // kept in opened so each test can assert on it.
        s.svc.ui.AnswerForm({true, {}});
        opened = s.doc.OnOpenDocument(path);
    }
    Session s;
    TempDir dir;
    std::string path;
    bool opened = false;
};

TEST(ViewOpen, FirstLoadAsksOnlyTheDataSizeAndNamesThePhaseVelocityAxes)
{
    OpenedOnce o;
    Session& s = o.s;
    const TempDir& dir = o.dir;
    // nothing loaded yet, so no "Append data?"; the "Data size" answer is OK
    ASSERT_TRUE(o.opened);
    CData3DEx& v = theVolume();
    EXPECT_EQ(std::tie(v.NX, v.NY, v.NZ), std::make_tuple(3, 2, 2));
    EXPECT_EQ(v.StepX, 25.0f);
    // The working folder becomes the folder of the opened file.
    EXPECT_EQ(s.doc.WorkingFolder, dir.path);
    EXPECT_EQ(s.doc.WindowTitle(), "img.pvis - Kalder");
    // the "pvis" name rule set the phase-velocity titles before reading
    EXPECT_EQ(v.TitleX, "Distance");
    EXPECT_EQ(v.TitleZ, "Phase velocity");
    EXPECT_EQ(s.svc.ui.formCaptions, (std::vector<std::string>{"Data size"}));
}

TEST(ViewOpen, AppendPutsTheLoadedColumnsBeforeTheNewOnes)
{
    OpenedOnce o;
    ASSERT_TRUE(o.opened);
    // AnswerForm returns the UI, so the answers chain. The first answers "Append data?" with yes
    // and the second accepts "Data size" for the second read of the same file.
    o.s.svc.ui.AnswerForm({true, {{"Append data?", "1"}}}).AnswerForm({true, {}});
    ASSERT_TRUE(o.s.doc.OnOpenDocument(o.path));
    const CData3DEx& v = theVolume();
    // The three loaded columns come first, then the file's three again. x = 2 and x = 5 are the
    // same cell of the two copies.
    EXPECT_EQ(v.NX, 6);
    EXPECT_EQ(v.GetValue(2, 1, 1), 112.0f);
    EXPECT_EQ(v.GetValue(5, 1, 1), 112.0f);
    // Column 3 is column 0 of the appended copy.
    EXPECT_EQ(v.GetValue(3, 0, 0), 0.0f);
}

TEST(ViewOpen, CancelAtAppendReadsNothingAndReportsNothingOpened)
{
    OpenedOnce o;
    ASSERT_TRUE(o.opened);
    // Cancels the "Append data?" form, so the file is never read.
    o.s.svc.ui.CancelForm();
    EXPECT_FALSE(o.s.doc.OnOpenDocument(o.path));
    EXPECT_EQ(theVolume().NX, 3);
}

TEST(ViewOpen, AMissingFileIsRefusedWithItsNameAndTheVolumeStays)
{
    OpenedOnce o;
    ASSERT_TRUE(o.opened);
    Session& s = o.s;
    s.svc.ui.ClearLog();
    // A file that does not exist gives exactly one message, which names it.
    EXPECT_FALSE(s.doc.OnOpenDocument(o.dir.File("missing.dat")));
    ASSERT_EQ(s.svc.ui.messages.size(), 1u);
    EXPECT_NE(s.svc.ui.messages[0].text.find("missing.dat"), std::string::npos);
    EXPECT_EQ(theVolume().NX, 3);
}

TEST(ViewNavigation, StepsStopAtTheFirstAndLastPlane)
{
    Session s;
    CData3DEx& v = theVolume();
    // 100 x 20 x 5: as a Z plane the valid indices are 0..4, and as a Y plane they are 0..19.
    FillCoded(v, 100, 20, 5);
    v.PlaneKind = PlaneZ;
    v.PlaneIndex = 3;
    s.view.OnCommand(ID_NEXT);
    EXPECT_EQ(v.PlaneIndex, 4);
    s.view.OnCommand(ID_NEXT);
    // At the last Z plane, 4, NEXT stays put, but it still repaints (see the count below).
    EXPECT_EQ(v.PlaneIndex, 4);
    v.PlaneIndex = 0;
    s.view.OnCommand(ID_FAST_FORWARD);
    EXPECT_EQ(v.PlaneIndex, 4);
    v.PlaneIndex = 0;
    s.view.OnCommand(ID_PREVIOUS);
    EXPECT_EQ(v.PlaneIndex, 0);

    s.view.OnCommand(ID_PLANE_Y);
    EXPECT_EQ(v.PlaneKind, PlaneY);
    v.PlaneIndex = 7;
    s.view.OnCommand(ID_FAST_BACK);
    EXPECT_EQ(v.PlaneIndex, 0);
    // From 0, two fast-forwards end clamped at the last Y plane, NY - 1 = 19.
    s.view.OnCommand(ID_FAST_FORWARD);
    s.view.OnCommand(ID_FAST_FORWARD);
    EXPECT_EQ(v.PlaneIndex, 19);
    // Eight commands ran: NEXT twice, FAST_FORWARD, PREVIOUS, PLANE_Y, FAST_BACK and FAST_FORWARD
    // twice.
    EXPECT_EQ(s.svc.repaints.count, 8); // every step repaints, a clamped one too
}

TEST(ViewNavigation, SwitchingThePlaneKindClampsTheIndex)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 100, 20, 5);
    v.PlaneKind = PlaneZ;
    // 150 is past every axis. Switching to X clamps it to NX - 1 = 99, and back to Z clamps it to
    // NZ - 1 = 4.
    v.PlaneIndex = 150;
    s.view.OnCommand(ID_PLANE_X);
    EXPECT_EQ(v.PlaneIndex, 99);
    EXPECT_TRUE(s.view.IsChecked(ID_PLANE_X));
    EXPECT_FALSE(s.view.IsChecked(ID_PLANE_Z));
    s.view.OnCommand(ID_PLANE_Z);
    EXPECT_EQ(v.PlaneIndex, 4);
    EXPECT_EQ(s.svc.repaints.count, 2);
}

TEST(ViewNavigation, ZoomInThenOutRestoresTheScaleAndRepaintsEachTime)
{
    Session s;
    FillCoded(theVolume(), 100, 20, 5);
    float scale = s.doc.PlotSettings->ScaleDenominator;
    s.view.OnCommand(ID_UP);
    // The value after ID_UP is checked directly. The tolerance on the way back allows for float
    // rounding in the inverse step.
    EXPECT_NEAR(s.doc.PlotSettings->ScaleDenominator, 666666.7f, 0.1f);
    s.view.OnCommand(ID_DOWN);
    EXPECT_NEAR(s.doc.PlotSettings->ScaleDenominator, scale, 0.2f);
    EXPECT_EQ(s.svc.repaints.count, 2);
}

TEST(ViewNavigation, AnEmptyVolumeKeepsPlaneIndexZero)
{
    Session s;
    CData3DEx& v = theVolume();
    // With no planes on any axis, each of these commands leaves the index at 0 rather than moving
    // it below.
    s.view.OnCommand(ID_NEXT);
    EXPECT_EQ(v.PlaneIndex, 0);
    s.view.OnCommand(ID_PLANE_X);
    EXPECT_EQ(v.PlaneIndex, 0);
    s.view.OnCommand(ID_FAST_FORWARD);
    EXPECT_EQ(v.PlaneIndex, 0);
}

TEST(ViewPaint, PaintClampsAPlaneIndexLeftFromALargerVolume)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 4, 3, 2);
    v.PlaneKind = PlaneY;
    // Index 40 is left over from a larger volume. Painting clamps it to NY - 1 = 2 before drawing.
    v.PlaneIndex = 40;
    platform::RecordingSurface surface;
    s.view.OnDraw(surface);
    EXPECT_EQ(v.PlaneIndex, 2);
    EXPECT_FALSE(surface.OpsOf(platform::OpKind::Image).empty());
    // For a Y section the text counts the 4 X cells, the NZ = 2 rows as "Y cells", and the NY = 3
    // planes.
    ASSERT_NE(surface.FindText("X cells = 4 Y cells = 2 # of planes = 3"), nullptr)
        << surface.Describe();

    // With drawing off, OnDraw records no operation at all.
    s.view.DrawEnabled = 0;
    platform::RecordingSurface none;
    s.view.OnDraw(none);
    EXPECT_TRUE(none.ops.empty());
}

// A session holding a 100 x 50 x 20 volume of 10 m cells, for the display settings commands.
struct SettingsSession : Session {
    SettingsSession()
    {
        FillCoded(theVolume(), 100, 50, 20);
        // 10 m steps give extents of 1000, 500 and 200 m, which the axis test below expects as the
        // proposed maxima.
        theVolume().StepX = theVolume().StepY = theVolume().StepZ = 10;
    }
};

TEST(ViewSettings, ScaleSetupSetsScaleAndRatio)
{
    SettingsSession s;
    CPlotSettings& ps = *s.doc.PlotSettings;

    s.svc.ui.AnswerForm({true, {{"Scale = 1/", "500000"}, {"V/H ratio", "2"}}});
    s.view.OnCommand(ID_SCALE);
    EXPECT_EQ(ps.ScaleDenominator, 500000.0f);
    EXPECT_EQ(ps.VHRatio, 2.0f);
    EXPECT_EQ(s.svc.ui.formCaptions.back(), "Scale setup");
}

TEST(ViewSettings, ContourSetupCountsLevelsAndRefusesAZeroInterval)
{
    SettingsSession s;
    CPlotSettings& ps = *s.doc.PlotSettings;
    // (6000 - 1000) / 400 = 12.5 bands, counted as 13 levels.
    s.svc.ui.AnswerForm({true, {{"Minimum", "1000"}, {"Maximum", "6000"}, {"Interval", "400"}}});
    s.view.OnCommand(ID_CONTOUR_SETUP);
    EXPECT_EQ(ps.ManualContour, 1);
    EXPECT_EQ(ps.ContourCount, 13);
    // an interval of 0 is refused and the levels stay
    s.svc.ui.AnswerForm({true, {{"Interval", "0"}}});
    s.view.OnCommand(ID_CONTOUR_SETUP);
    EXPECT_EQ(ps.ContourCount, 13);
    EXPECT_EQ(ps.ContourInterval, 400.0f);
    EXPECT_EQ(s.svc.ui.messages.back().text,
              "\"Interval\" must be a finite number greater than 0 (got 0).");
}

TEST(ViewSettings, AxisSetupProposesTheExtentAndATenthAndKeepsTitlesOnCancel)
{
    SettingsSession s;
    CData3DEx& v = theVolume();
    CPlotSettings& ps = *s.doc.PlotSettings;
    // With minima of 0, each proposed maximum equals the axis extent N x step.
    ps.AxisX.Min = ps.AxisY.Min = ps.AxisZ.Min = 0;
    platform::ScriptedUi& ui = s.svc.ui;
    // Cancel leaves ManualAxis at 0.
    ui.CancelForm();
    s.view.OnCommand(ID_AXIS_SETUP);
    EXPECT_EQ(ui.formCaptions.back(), "Axis setup");
    EXPECT_EQ(ps.ManualAxis, 0);
    EXPECT_EQ(ps.AxisX.Title, "X"); // copied before the dialog, kept on Cancel
    // Only the Z title and shift are typed. The proposed maxima and tenth intervals are taken as
    // they stand, e.g. X: 100 x 10 = 1000 m with an interval of 100. The title and shift are
    // written to the volume.
    ui.AnswerForm({true, {{"Z-axis Title", "Depth"}, {"Z-axis Shift", "-5"}}});
    s.view.OnCommand(ID_AXIS_SETUP);
    EXPECT_EQ(ps.ManualAxis, 1);
    EXPECT_EQ(ps.AxisX.Max, 1000.0f);
    EXPECT_EQ(ps.AxisX.Interval, 100.0f);
    EXPECT_EQ(ps.AxisY.Max, 500.0f);
    EXPECT_EQ(ps.AxisY.Interval, 50.0f);
    EXPECT_EQ(ps.AxisZ.Max, 200.0f);
    EXPECT_EQ(ps.AxisZ.Interval, 20.0f);
    EXPECT_EQ(v.TitleZ, "Depth");
    EXPECT_EQ(v.ShiftZ, -5.0f);
}

TEST(ViewSettings, MonochromeAndKilometreToggleBack)
{
    SettingsSession s;
    EXPECT_FALSE(s.view.IsChecked(ID_MONOCHROME));
    s.view.OnCommand(ID_MONOCHROME);
    EXPECT_TRUE(s.view.IsChecked(ID_MONOCHROME));
    s.view.OnCommand(ID_MONOCHROME);
    EXPECT_EQ(s.view.ColourMode, 1);
    EXPECT_TRUE(s.view.IsChecked(ID_KILOMETER));
    // Kilometres start checked and one toggle clears the check.
    s.view.OnCommand(ID_KILOMETER);
    EXPECT_FALSE(s.view.IsChecked(ID_KILOMETER));
}

TEST(ViewSettings, PropertyWritesStartsUnitsAndTheDataTypeAlone)
{
    SettingsSession s;
    CData3DEx& v = theVolume();
    platform::ScriptedUi& ui = s.svc.ui;
    // Only three fields are typed. The test checks that FixedScale and TitleX keep their values
    // while the typed ones are written.
    ui.AnswerForm({true, {{"X Start", "123456.789"}, {"Y Unit", "km"}, {"Data type", "2"}}});
    s.view.OnCommand(ID_PROPERTY);
    EXPECT_EQ(v.StartX, 123456.789f);
    EXPECT_EQ(v.UnitY, "km");
    EXPECT_EQ(v.DataType, 2);
    EXPECT_EQ(v.FixedScale, 1);
    EXPECT_EQ(v.TitleX, "X");
}

TEST(ViewSettings, GetDataReadsZYXAndRefusesCellsOutsideTheVolume)
{
    SettingsSession s;
    platform::ScriptedUi& ui = s.svc.ui;
    // Z=3, Y=2, X=1 reads 321, the coded value 100 z + 10 y + x the tests expect throughout.
    ui.AnswerForm({true, {{"X=", "1"}, {"Y=", "2"}, {"Z=", "3"}}});
    s.view.OnCommand(ID_GET_DATA);
    EXPECT_EQ(ui.messages.back().text, "X=1 Y=2 Z=3 Data=321.000000");
    // X = 100 is one past the last column, 99. The typed cell is still remembered in GetDataCell,
    // though the read is refused.
    ui.AnswerForm({true, {{"X=", "100"}}});
    s.view.OnCommand(ID_GET_DATA);
    EXPECT_NE(ui.messages.back().text.find("outside the volume"), std::string::npos);
    EXPECT_EQ(s.view.GetDataCell[0], 100);
}

// A phase-velocity section to pick on: 3 columns (x), 2 planes (y), 4 rows (z) with row step
// 100, plane 1 shown, with the candidate values set so each column tests one picking rule.
static void FillPickSection(CData3DEx& v)
{
    // Values index as [row z][plane y][column x]. Row r lies at y = (3 - r) x 100, so rows 2 and 3
    // (y = 100 and 0) fall below the limit of 120 and only rows 0 and 1 are candidates.
    FillCoded(v, 3, 2, 4);
    v.StepX = 10;
    v.StepZ = 100;
    // StepY 0.5 with StartY 0 puts plane 1 at 0.5, the third number of each saved pick line.
    v.StepY = 0.5f;
    v.StartY = 0;
    v.PlaneKind = PlaneY;
    v.PlaneIndex = 1;
    // column 0: candidates rows 1 and 0 (y = 200, 300) equal -> the smaller y wins
    v.Values[0][1][0] = 5;
    v.Values[1][1][0] = 5;
    // column 1: candidates all negative -> y = 0
    v.Values[0][1][1] = -1;
    v.Values[1][1][1] = -2;
    // column 2: row 3 is larger but below the limit of 120
    v.Values[3][1][2] = 1000;
    v.Values[0][1][2] = 7;
    v.Values[1][1][2] = 3;
}

TEST(ViewPicks, HorizontalPickFollowsTheTieNegativeAndLimitRules)
{
    Session s;
    FillPickSection(theVolume());
    EXPECT_FALSE(s.view.IsEnabled(ID_SAVE_PICKS));
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    EXPECT_EQ(s.view.PickMode, 1);
    EXPECT_TRUE(s.view.IsChecked(ID_PICK_HORIZONTAL));
    ASSERT_EQ(s.view.PickedCount, 3);
    EXPECT_EQ(s.view.PickedPoints[0].x, 0.0f);
    EXPECT_EQ(s.view.PickedPoints[0].y, 200.0f);
    EXPECT_EQ(s.view.PickedPoints[1].x, 10.0f);
    EXPECT_EQ(s.view.PickedPoints[1].y, 0.0f);
    EXPECT_EQ(s.view.PickedPoints[2].y, 300.0f);
}

TEST(ViewPicks, SavedPicksNameThePlaneAndCarryVelocityOverPeriod)
{
    Session s;
    FillPickSection(theVolume());
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    s.svc.ui.ClearLog();
    s.view.OnCommand(ID_SAVE_PICKS);
    // The file name carries the shown plane index, 1.
    std::string path = s.doc.WorkingFolder + "/PickDataHorizontal_1.txt";
    EXPECT_EQ(Slurp(path), "0.000000 200.000000 0.500000 133.333328\n"
                           "10.000000 0.000000 0.500000 0.000000\n"
                           "20.000000 300.000000 0.500000 200.000000\n");
    EXPECT_EQ(s.svc.ui.messages.back().text, "Picked 3 data and saved as " + path);
}

TEST(ViewPicks, RaisingTheLimitRepicksAndIsRemembered)
{
    Session s;
    FillPickSection(theVolume());
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    // Raising the limit to 250 leaves only row 0 (y = 300) as a candidate, so column 0 moves from
    // 200 to 300. The limit is stored in the profile as "%f" text.
    s.svc.ui.AnswerForm({true, {{"Value", "250"}}});
    s.view.OnCommand(ID_SET_MIN_PICK);
    EXPECT_EQ(s.svc.ui.formCaptions.back(), "Float data");
    EXPECT_EQ(s.view.PickedPoints[0].y, 300.0f);
    EXPECT_EQ(s.svc.profile.GetString("General", "yMinPick", ""), "250.000000");
}

TEST(ViewPicks, NavigationRepicksAndTurningTheModeOffKeepsThePicks)
{
    Session s;
    CData3DEx& v = theVolume();
    FillPickSection(v);
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    s.svc.ui.AnswerForm({true, {{"Value", "250"}}});
    s.view.OnCommand(ID_SET_MIN_PICK);
    // Stepping to plane 0 repicks at once under the remembered limit of 250.
    s.view.OnCommand(ID_PREVIOUS);
    EXPECT_EQ(v.PlaneIndex, 0);
    // plane 0 holds 100 z + x: at y = 300 (row 0) column 0 is 0, never picked; column 2 is 2
    EXPECT_EQ(s.view.PickedPoints[0].y, 0.0f);
    EXPECT_EQ(s.view.PickedPoints[2].y, 300.0f);
    // A second PICK_HORIZONTAL turns the mode off, and saving is disabled while it is off.
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    EXPECT_EQ(s.view.PickMode, 0);
    EXPECT_FALSE(s.view.IsEnabled(ID_SAVE_PICKS));
    EXPECT_EQ(s.view.PickedCount, 3); // the picks are kept while the mode is off
}

TEST(ViewPicks, AnEmptyWorkingFolderSavesToTheCurrentDirectoryNeverToRoot)
{
    Session s;
    FillPickSection(theVolume());
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    // Moves to plane 0, so the file written below is named _0.
    s.view.OnCommand(ID_PREVIOUS);
    TempDir cwd;
    {
        ScopedCwd inCwd(cwd.path);
        s.doc.WorkingFolder.clear();
        // Called inside the ScopedCwd block, so the relative path lands in the temporary directory
        // and not in whatever directory the test started in.
        s.view.SavePicks();
    }
    EXPECT_TRUE(std::filesystem::exists(cwd.File("PickDataHorizontal_0.txt")));
}

TEST(ViewUndo, UndoAndRedoSwapTheValuesAndTheirEnableStates)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 10, 10, 10);
    EXPECT_FALSE(s.view.IsEnabled(ID_EDIT_UNDO));
    // With no undo copy, undo changes nothing and does not repaint.
    int repaints = s.svc.repaints.count;
    s.view.OnCommand(ID_EDIT_UNDO); // nothing to undo: no change, no repaint
    EXPECT_EQ(s.svc.repaints.count, repaints);

    // a destructive step stand-in
    s.view.SaveUndoCopy();
    v.Values[1][2][3] = -7;
    EXPECT_TRUE(s.view.IsEnabled(ID_EDIT_UNDO));
    EXPECT_FALSE(s.view.IsEnabled(ID_EDIT_REDO));
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(v.Values[1][2][3], 123.0f);
    EXPECT_FALSE(s.view.IsEnabled(ID_EDIT_UNDO));
    EXPECT_TRUE(s.view.IsEnabled(ID_EDIT_REDO));
    s.view.OnCommand(ID_EDIT_REDO);
    EXPECT_EQ(v.Values[1][2][3], -7.0f);
    // Undo and redo swap the one saved copy, so undo works again after redo.
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(v.Values[1][2][3], 123.0f);
}

TEST(ViewUndo, TheMedianFilterRemovesASpikeAndCanBeUndone)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 10, 10, 10);
    v.Values[5][5][5] = 1.0e6f;
    // The filter takes its own undo copy; no SaveUndoCopy is called here.
    s.view.OnCommand(ID_MEDIAN_FILTER);
    EXPECT_LT(v.Values[5][5][5], 1000.0f);
    EXPECT_TRUE(s.view.IsEnabled(ID_EDIT_UNDO));
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(v.Values[5][5][5], 1.0e6f);
    s.view.OnCommand(ID_EDIT_REDO);
    EXPECT_LT(v.Values[5][5][5], 1000.0f);
}

TEST(ViewUndo, UndoAfterLoadingALargerVolumeRestoresValuesButNotSteps)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 10, 10, 10);
    // The copy is of the 10 x 10 x 10 volume. Undo restores that size and those values, but StepX
    // keeps the 7 set after the copy.
    s.view.SaveUndoCopy();
    FillCoded(v, 20, 20, 20);
    v.StepX = 7;
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(v.NX, 10);
    EXPECT_EQ(v.StepX, 7.0f);
    EXPECT_EQ(v.Values[1][2][3], 123.0f);
}

// The commands that need a volume, those that need none, and those with rules of their own.
struct EnableRules {
    // Commands enabled only when a volume is loaded.
    const std::set<int> needData = {ID_AUTO_CORRELATION, ID_FORWARD_TRANSFORM,
                                    ID_CALCULATING_AVS,  ID_MEDIAN_FILTER,
                                    ID_PROPERTY,         ID_OPEN_VELOCITY_MODEL_FILE,
                                    ID_PICK_HORIZONTAL,  ID_FILE_EXPORT,
                                    ID_EXPORT_PICTURE,   ID_CLEAR_VOLUME,
                                    ID_PERTURB_MODEL,    ID_FILE_SAVE,
                                    ID_FILE_SAVE_AS,     ID_CROP,
                                    ID_RESAMPLE,         ID_SAVE_SECTION_DATA};
    // Commands enabled only when no volume is loaded.
    const std::set<int> needEmpty = {ID_RANDOM_MODEL, ID_IMPULSE_MODEL,
                                     ID_VONKARMAN_AUTOCORRELATION, ID_VONKARMAN_RANDOM,
                                     ID_VONKARMAN_RANDOM_FD3D};
    // Playing needs two planes or more; the 3D overview's reset and export and the section along
    // a line need the window.
    const std::set<int> other = {ID_INVERSE_TRANSFORM, ID_SAVE_PICKS,     ID_SET_MIN_PICK,
                                 ID_OPEN_JAPAN_MAP,    ID_EDIT_UNDO,      ID_EDIT_REDO,
                                 ID_PLAY_PLANES,       ID_OVERVIEW_RESET, ID_OVERVIEW_EXPORT,
                                 ID_LINE_SECTION};
    // Checks each menu id: needData ids follow data, needEmpty ids follow its opposite, and ids in
    // none of the sets must always be enabled. Four of the other ids must be disabled in both
    // states.
    void Check(CKalderView& view, bool data) const
    {
        for (int id : MenuCommandIds()) {
            if (needData.count(id)) {
                EXPECT_EQ(view.IsEnabled(id), data) << id;
            } else if (needEmpty.count(id)) {
                EXPECT_EQ(view.IsEnabled(id), !data) << id;
            } else if (!other.count(id)) {
                EXPECT_TRUE(view.IsEnabled(id)) << id;
            }
        }
        EXPECT_FALSE(view.IsEnabled(ID_INVERSE_TRANSFORM));
        EXPECT_FALSE(view.IsEnabled(ID_OPEN_JAPAN_MAP));
        EXPECT_FALSE(view.IsEnabled(ID_SAVE_PICKS));
        EXPECT_FALSE(view.IsEnabled(ID_SET_MIN_PICK));
    }
};

TEST(ViewUpdateRules, EmptyAndLoadedVolumesEnableTheirCommands)
{
    Session s;
    EnableRules rules;
    rules.Check(s.view, false);
    // The impulse model builds a volume without a dialog, turning the empty rules into the loaded
    // ones.
    s.view.OnCommand(ID_IMPULSE_MODEL);
    EXPECT_EQ(theVolume().NX, 128);
    rules.Check(s.view, true);
}

TEST(ViewUpdateRules, ASpectrumSwapsTheTransformsAndANegativeExtentIsNeither)
{
    Session s;
    CKalderView& view = s.view;
    view.OnCommand(ID_IMPULSE_MODEL);
    // A spectrum enables only the inverse transform; the forward transform and the autocorrelation
    // are disabled.
    theVolume().IsSpectrum = 1;
    EXPECT_TRUE(view.IsEnabled(ID_INVERSE_TRANSFORM));
    EXPECT_FALSE(view.IsEnabled(ID_FORWARD_TRANSFORM));
    EXPECT_FALSE(view.IsEnabled(ID_AUTO_CORRELATION));
    // A negative size counts as neither loaded nor empty, so commands of both kinds are disabled.
    // The size is set back to 128 afterwards.
    theVolume().NX = -1;
    EXPECT_FALSE(view.IsEnabled(ID_PROPERTY));
    EXPECT_FALSE(view.IsEnabled(ID_RANDOM_MODEL));
    theVolume().NX = 128;
}

TEST(ViewUpdateRules, StretchCheckMarksFollowTheVolume)
{
    Session s;
    CKalderView& view = s.view;
    view.OnCommand(ID_IMPULSE_MODEL);
    // Stretch starts unchecked and toggles on. Reading stretch info starts checked and toggles
    // off, and the Z plane is checked by default.
    EXPECT_FALSE(view.IsChecked(ID_STRETCH_Z));
    view.OnCommand(ID_STRETCH_Z);
    EXPECT_TRUE(view.IsChecked(ID_STRETCH_Z));
    EXPECT_TRUE(view.IsChecked(ID_READ_STRETCH_INFO));
    view.OnCommand(ID_READ_STRETCH_INFO);
    EXPECT_FALSE(view.IsChecked(ID_READ_STRETCH_INFO));
    EXPECT_TRUE(view.IsChecked(ID_PLANE_Z));
}

TEST(ViewUpdateRules, TestDataClampsThePlaneIndex)
{
    Session s;
    s.view.OnCommand(ID_IMPULSE_MODEL);
    theVolume().PlaneIndex = 120;
    // The answer goes to the question about keeping the impulse volume.
    s.svc.ui.AnswerMessage(platform::Answer::No); // the impulse volume is not kept
    s.view.OnCommand(ID_TEST_DATA);
    // The test data leaves the plane index, 120, clamped to 99.
    EXPECT_EQ(theVolume().PlaneIndex, 99);
}

TEST(ViewProfile, ShutDownWritesWhatTheNextStartReads)
{
    // The services outlive the first doc and view, so the profile written at shutdown is still
    // there for the second start.
    HeadlessServices svc;
    TempDir home;
    ScopedEnv env("KALDER_HOME", home.path);
    ResetVolume();
    {
        CKalderDoc doc;
        CKalderView view(doc);
        // first start with an empty profile
        EXPECT_EQ(std::tie(view.RememberedNX, view.RememberedNY, view.RememberedNZ),
                  std::make_tuple(0, 0, 0));
        EXPECT_EQ(view.bKiloMeter, 1);
        EXPECT_EQ(view.yMinPick, 120.0f);
        EXPECT_EQ(doc.DrawingParameter->LeftMargin, 250);
        EXPECT_EQ(doc.DrawingParameter->TopMargin, 200);
        EXPECT_EQ(doc.DrawingParameter->BottomMargin, 150);
        EXPECT_EQ(doc.DrawingParameter->RightMargin, 100);
        // With an empty profile the working folder is derived from KALDER_HOME.
        EXPECT_EQ(doc.WorkingFolder, home.path + "/Norvane/Pelorix/Quillet");

        FillCoded(theVolume(), 64, 32, 16);
        view.OnCommand(ID_KILOMETER);
        theVolume().Stretch->NArea = 2;
        theVolume().Stretch->Stretch[1] = 3.0f;
        // Shutdown writes the profile and releases the plot settings.
        view.OnDestroy();
        EXPECT_EQ(doc.PlotSettings, nullptr);
        view.OnDestroy(); // a second call writes nothing new and does not crash
    }
    // Unparsable text put under yMinPick before the second start.
    svc.profile.WriteString("General", "yMinPick", "oops");
    CKalderDoc doc;
    CKalderView view(doc);
    EXPECT_EQ(std::tie(view.RememberedNX, view.RememberedNY, view.RememberedNZ),
              std::make_tuple(64, 32, 16));
    EXPECT_EQ(view.bKiloMeter, 0);
    EXPECT_EQ(view.yMinPick, 120.0f); // unparsable text keeps the built-in default
    // A separate StretchInfo reads the stretch saved at shutdown: 2 areas, with factor 3 in area
    // 1.
    StretchInfo stretch;
    stretch.LoadStretchSettings();
    EXPECT_EQ(stretch.NArea, 2);
    EXPECT_EQ(stretch.Stretch[1], 3.0f);
    // Leaves the shared volume empty for the tests that follow.
    ResetVolume();
}

TEST(CommandTable, MenusToolbarAndAccelerators)
{
    const auto& menu = MainMenu();
    std::vector<std::string> titles;
    for (const auto& m : menu)
        titles.push_back(m.text);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"&File", "&Edit", "&View", "Processing", "Model",
                                        "Finite-difference model", "Fourier analysis", "&Help"}));
    // The last menu sits on the right.
    EXPECT_TRUE(menu.back().rightAligned);
    // A menu text carries its accelerator after a tab.
    EXPECT_EQ(CommandText(ID_EDIT_UNDO), "&Undo\tCtrl+Z");
    EXPECT_EQ(CommandText(ID_IMPULSE_MODEL), "Impluse velocity model");
    // A toolbar-only command has no menu text.
    EXPECT_EQ(CommandText(ID_NEXT), ""); // toolbar only

    // every id appears once; the four initially checked items
    std::vector<int> ids = MenuCommandIds();
    // The set is as large as the list, so no id appears twice.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    // 49 described, plus Import and Export, plus the viewer's 16 (7 colour maps among them),
    // plus Perturb the current model, plus Crop, Resample and Save section as data, plus Linked
    // sections, Play through planes and Reversed, plus the 3D overview's three and the section
    // along a line, plus Value title, Perturbation from depth mean, its reference and Round ticks
    EXPECT_EQ(ids.size(), 82u);

    // Fifteen buttons, the last three choosing the Z, Y and X planes.
    EXPECT_EQ(ToolbarCommands().size(), 15u);
    EXPECT_EQ(ToolbarCommands()[12], ID_PLANE_Z);
    EXPECT_EQ(ToolbarCommands()[13], ID_PLANE_Y);
    EXPECT_EQ(ToolbarCommands()[14], ID_PLANE_X);
    int ctrlA = 0;
    // If several accelerators used Ctrl+A, the last one would be kept; it must be axis setup.
    for (const auto& a : Accelerators())
        if (a.keys == "Ctrl+A")
            ctrlA = a.id;
    EXPECT_EQ(ctrlA, ID_AXIS_SETUP);
}

TEST(ViewOpen, HeaderlessValuesAskTheSizeAndRescanTheRange)
{
    Session s;
    TempDir dir;
    CData3DEx& v = theVolume();
    // 4 x 3 x 2 headerless floats
    std::string raw = dir.File("values.bin");
    {
        auto f = platform::CreateBinaryWrite(raw);
        for (int i = 0; i < 24; ++i)
            f->WriteFloat(static_cast<float>(i));
    }
    // Set first so the check below proves the read cleared it.
    s.doc.PlotSettings->DataRangeValid = 1;
    // The size form comes before the file prompt, so both answers are queued before the command
    // runs.
    s.svc.ui.AnswerForm({true, {{"NX =", "4"}, {"NY =", "3"}, {"NZ =", "2"}}});
    s.svc.ui.AnswerOpen({raw});
    s.view.OnCommand(ID_OPEN_BINARY_NO_HEADER);
    EXPECT_EQ(std::tie(v.NX, v.NY, v.NZ), std::make_tuple(4, 3, 2));
    // The floats are read with x fastest, then y, then z: cell (3, 2, 1) is float 3 + 4 x 2 + 12 x
    // 1 = 23.
    EXPECT_EQ(v.GetValue(3, 2, 1), 23.0f);
    EXPECT_EQ(s.svc.ui.messages.back().text, "96 bytes have been read");
    EXPECT_EQ(s.svc.ui.openFilters.back(), "3d binary data(*.*)");
    EXPECT_EQ(s.doc.PlotSettings->DataRangeValid, 0);
    EXPECT_EQ(std::tie(s.view.RememberedNX, s.view.RememberedNY, s.view.RememberedNZ),
              std::make_tuple(4, 3, 2));
}

TEST(ViewOpen, HeaderlessValuesShorterThanTheSizeAreRefusedBeforeAnythingIsAllocated)
{
    // nx, ny, nz, bytes in the file, through a pipe (its length known only at its end): short
    // by a float, inside the last float, empty, far too short; then complete and longer.
    const std::tuple<int, int, int, int, bool> cases[] = {
        {10, 10, 10, 3996, false},  {10, 10, 10, 3999, false}, {4, 3, 2, 0, false},
        {100, 100, 100, 96, false}, {10, 10, 1, 396, true},    {4, 3, 2, 96, true},
        {4, 3, 2, 96, false},       {4, 3, 2, 100, false}};
    for (const auto& [nx, ny, nz, size, pipe] : cases) {
        SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz << ", " << size << " bytes"
                                        << (pipe ? " through a pipe" : ""));
        Session s;
        TempDir dir;
        CData3DEx& v = theVolume();
        FillCoded(v, 5, 6, 7);
        // The allocation pointer is kept, to prove that a refusal does not even reallocate.
        float*** const before = v.Values;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        for (std::size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 0x3f; // 0.5 in every whole float
        const std::string path = dir.File("values.bin");
        // A FIFO blocks the writer until the command opens it for reading. So the writer is joined
        // after the command for a pipe, and before it for a plain file, so the file is complete
        // first.
        if (pipe)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
        if (!pipe)
            writer.join();
        s.svc.ui.AnswerForm({true,
                             {{"NX =", std::to_string(nx)},
                              {"NY =", std::to_string(ny)},
                              {"NZ =", std::to_string(nz)}}});
        s.svc.ui.AnswerOpen({path});
        s.view.OnCommand(ID_OPEN_BINARY_NO_HEADER);
        if (pipe)
            writer.join();
        const std::string said = s.svc.ui.MessageTexts().back();
        const std::string expected = std::to_string(4 * nx * ny * nz);
        // At least the needed bytes are accepted; the message counts only the needed ones, so the
        // extra 4 of the 100-byte case are ignored.
        if (size >= 4 * nx * ny * nz) {
            EXPECT_EQ(said, expected + " bytes have been read");
            ASSERT_EQ(std::tie(v.NX, v.NY, v.NZ), std::tie(nx, ny, nz));
            EXPECT_EQ(v.GetValue(nx - 1, ny - 1, nz - 1), 0.5f);
            continue;
        }
        // The file's own length is the "Real" of the message; nothing of the volume changed, not
        // even its allocation.
        EXPECT_EQ(said.rfind("Data size was not correct ! Ideal=" + expected +
                                 " Real=" + std::to_string(size) + ": ",
                             0),
                  0u)
            << said;
        ASSERT_EQ(std::tie(v.NX, v.NY, v.NZ), std::make_tuple(5, 6, 7));
        EXPECT_EQ(v.Values, before);
        // A cell of the old 5 x 6 x 7 volume still holds its coded value.
        EXPECT_EQ(v.GetValue(4, 5, 6), testing_support::Cell(4, 5, 6, 0));
        // A refused read leaves the document unmodified.
        EXPECT_FALSE(s.doc.IsModified());
    }
}

TEST(ViewOpen, ARaytracingModelIsAVolumeFileWithoutItsTrailer)
{
    Session s;
    TempDir dir;
    CData3DEx& v = theVolume();
    CData3DEx model;
    FillCoded(model, 5, 2, 3);
    std::string path = dir.File("ray.mod");
    ASSERT_TRUE(SaveVolumeFile(model, path));
    s.doc.PlotSettings->DataRangeValid = 1;
    // The file prompt and then the size form are answered for the first open.
    s.svc.ui.AnswerOpen({path}).AnswerForm({true, {}});
    int repaints = s.svc.repaints.count;
    s.view.OnCommand(ID_OPEN_RAYTRACING_MODEL);
    EXPECT_EQ(s.svc.ui.openFilters.back(), "Raytracing model file(*.*)");
    EXPECT_EQ(v.NX, 5);
    EXPECT_EQ(v.GetValue(4, 1, 2), 214.0f);
    EXPECT_EQ(s.doc.PlotSettings->DataRangeValid, 0);
    EXPECT_TRUE(s.doc.IsModified());
    s.doc.PlotSettings->DataRangeValid = 1;
    EXPECT_EQ(s.svc.repaints.count, repaints + 1);
    // Nothing is queued for the file prompt, so the command is cancelled.
    s.view.OnCommand(ID_OPEN_RAYTRACING_MODEL); // cancelled: nothing, no repaint
    EXPECT_EQ(s.svc.repaints.count, repaints + 1);
}

// A session showing plane y = 1 of a 5 x 2 x 3 volume of 1000 m cells, painted once.
struct ReadoutSession : Session {
    ReadoutSession()
    {
        CData3DEx& v = theVolume();
        FillCoded(v, 5, 2, 3);
        v.StepX = v.StepY = v.StepZ = 1000;
        v.PlaneKind = PlaneY;
        v.PlaneIndex = 1;
        // At map scale 1/1000000 each 1000 m cell is 10 units, which the readout tests below count
        // in.
        doc.PlotSettings->Display.FitToWindow = 0; // the readout is checked at map scale
        // The paint records where the picture is, and DescribePoint looks points up in it.
        view.OnDraw(surface);
    }
    platform::RecordingSurface surface;
};

TEST(ViewReadout, NamesCellCoordinatesAndValueAndNothingOutsideThePicture)
{
    // at map scale 1/1000000 a 1000 m cell is 10 units wide
    ReadoutSession s;
    const CPlotSettings ps = s.view.CurrentPicture().drawn; // where the picture is
    // 45 units right is column 4, and 25 units up is row 2 (rows are 10 units each, counted up
    // from the origin). Cell (4, 1, 2) holds 214.
    EXPECT_EQ(s.view.DescribePoint(ps.OriginX + 45, ps.OriginY - 25),
              "Cell X 4, Y 1, Z 2   X = 4 km, Z = 2 km   Value = 214");
    EXPECT_EQ(s.view.DescribePoint(ps.OriginX - 1, ps.OriginY - 5), "");
    // Three rows end 30 units up, so 31 lies outside.
    EXPECT_EQ(s.view.DescribePoint(ps.OriginX + 5, ps.OriginY - 31), ""); // below the last row
}

TEST(ViewReadout, StretchedRowsAreFoundAtTheirDrawnHeight)
{
    // area 0 has 1 row of 1x, area 1 has 2 rows drawn 3x as tall
    ReadoutSession s;
    CData3DEx& v = theVolume();
    const CPlotSettings ps = s.view.CurrentPicture().drawn; // where the picture is
    // No repaint is needed: the readout applies the stretch itself. Row 0 covers 0..10 units, and
    // rows 1 and 2 are 30 units each, covering 10..40 and 40..70, so 41 units up is row 2.
    v.Stretch->StretchOn = 1;
    v.Stretch->NArea = 2;
    v.Stretch->Boundary[0] = 1;
    v.Stretch->Stretch[0] = 1;
    v.Stretch->Boundary[1] = 2;
    v.Stretch->Stretch[1] = 3;
    EXPECT_EQ(s.view.DescribePoint(ps.OriginX + 5, ps.OriginY - 41).substr(0, 19),
              "Cell X 0, Y 1, Z 2 ");
}

TEST(ViewReadout, AnXYPlaneHasTheLargestXInRowZero)
{
    ReadoutSession s;
    CData3DEx& v = theVolume();
    const CPlotSettings ps = s.view.CurrentPicture().drawn; // where the picture is
    v.PlaneKind = PlaneZ;
    v.PlaneIndex = 2;
    // Repainted as a Z section. Column 1 reads as Y = 1, and the bottom row 0 holds the largest X,
    // 4.
    s.view.OnDraw(s.surface);
    EXPECT_EQ(s.view.DescribePoint(ps.OriginX + 15, ps.OriginY - 5),
              "Cell X 4, Y 1, Z 2   Y = 1 km, X = 4 km   Value = 214");
}

// A session that opened a 2 x 2 x 2 date-time volume saved under a plain name.
struct DatetimeSession : Session {
    DatetimeSession()
    {
        CData3DEx model;
        FillCoded(model, 2, 2, 2);
        // Data type 2 is saved in the file and makes the open apply the day axes checked below.
        model.DataType = 2;
        path = dir.File("dispersion.dat");
        svc.ui.AnswerForm({true, {}});
        EXPECT_TRUE(SaveVolumeFile(model, path));
        opened = doc.OnOpenDocument(path);
    }
    TempDir dir;
    std::string path;
    bool opened = false;
};

TEST(ViewDocument, ADatetimeVolumeGetsDayAxesAndTheFittedScale)
{
    DatetimeSession s;
    ASSERT_TRUE(s.opened);
    const CData3DEx& v = theVolume();
    EXPECT_EQ(v.DataType, 2);
    EXPECT_EQ(v.TitleX, "Datetime");
    EXPECT_EQ(v.UnitX, "Day");
    EXPECT_EQ(v.FixedScale, 0);
}

TEST(ViewDocument, SavingWritesTheDocumentAndTakesItsName)
{
    DatetimeSession s;
    ASSERT_TRUE(s.opened);
    std::string copy = s.dir.File("copy.vol");
    ASSERT_TRUE(s.doc.OnSaveDocument(copy));
    EXPECT_EQ(s.doc.PathName, copy);
    EXPECT_EQ(s.doc.Title(), "copy.vol");
    // Saving the unchanged document writes a file of the same size as the one it came from.
    EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(s.path));
}

TEST(ViewDocument, AFailedSaveIsReportedAndKeepsTheDocumentName)
{
    DatetimeSession s;
    ASSERT_TRUE(s.opened);
    s.svc.ui.ClearLog();
    // A save into a folder that does not exist gives one message, keeps the old path name and
    // creates no folders.
    EXPECT_FALSE(s.doc.OnSaveDocument(s.dir.File("no/such/folder/x.vol")));
    EXPECT_EQ(s.svc.ui.messages.size(), 1u);
    EXPECT_EQ(s.doc.PathName, s.path);
    EXPECT_FALSE(std::filesystem::exists(s.dir.File("no")));
}

TEST(ViewDocument, FileNewKeepsTheVolume)
{
    DatetimeSession s;
    ASSERT_TRUE(s.opened);
    const CData3DEx& v = theVolume();
    s.doc.OnNewDocument();
    EXPECT_EQ(s.doc.WindowTitle(), "Kalder - Kalder");
    // File New renames the window but leaves the volume loaded.
    EXPECT_EQ(v.NX, 2); // File New keeps the volume
}

TEST(ViewFourier, TheForwardTransformReportsItsSizesAndGivesTheSumAsDC)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 8, 8, 8);
    s.doc.PlotSettings->DataRangeValid = 1;
    s.view.OnCommand(ID_FORWARD_TRANSFORM);
    EXPECT_EQ(v.IsSpectrum, 1);
    EXPECT_EQ(s.doc.PlotSettings->DataRangeValid, 0);
    EXPECT_FALSE(s.view.IsEnabled(ID_FORWARD_TRANSFORM));
    EXPECT_TRUE(s.view.IsEnabled(ID_INVERSE_TRANSFORM));
    ASSERT_FALSE(s.svc.ui.progress.empty());
    // The first progress line names the FFT size on each axis, all 8 here.
    EXPECT_EQ(s.svc.ui.progress.front(), "nfftx=8 : nffty=8 : nfftz=8 ");
    // the DC term is the sum of all values
    double sum = 0;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                sum += testing_support::Cell(x, y, z);
    // The relative tolerance of 1e-3 allows for float rounding in the transform.
    EXPECT_NEAR(v.Values[0][0][0], sum, 1e-3 * sum);
}

TEST(ViewFourier, TheInverseTransformReturnsTheValuesAndRescansTheRange)
{
    Session s;
    CData3DEx& v = theVolume();
    FillCoded(v, 8, 8, 8);
    s.view.OnCommand(ID_FORWARD_TRANSFORM);
    s.doc.PlotSettings->DataRangeValid = 1;
    s.view.OnCommand(ID_INVERSE_TRANSFORM);
    EXPECT_EQ(s.doc.PlotSettings->DataRangeValid, 0);
    // The round trip returns the coded value at z=1, y=2, x=7 (137), and 0 at the origin.
    EXPECT_NEAR(v.Values[1][3][7], 137.0f, 1e-3f);
    EXPECT_NEAR(v.Values[0][0][0], 0.0f, 1e-3f);
}

TEST(ViewFourier, ASideThatIsNoPowerOfTwoIsRefusedNamingTheAxis)
{
    Session s;
    CData3DEx& v = theVolume();
    // Only NX = 6 fails; the message names that axis and the accepted range.
    FillCoded(v, 6, 8, 8);
    s.view.OnCommand(ID_FORWARD_TRANSFORM);
    EXPECT_EQ(s.svc.ui.messages.back().text, "Error! Number of cells is not equal to power of 2. "
                                             "NX = 6 is not a power of 2 from 8 to 65536.");
    EXPECT_EQ(v.IsSpectrum, 0);
}

TEST(ViewCommands, EveryProgramCommandHasAHandlerAndSurvivesCancel)
{
    Session s;
    TempDir cwd;
    ScopedCwd inCwd(cwd.path); // diagnostic files go to the current directory
    // Each command runs once without a volume and once with an 8 x 8 x 8 one. Nothing is queued,
    // so every dialog it shows is cancelled.
    for (bool data : {false, true}) {
        if (data)
            FillCoded(theVolume(), 8, 8, 8);
        for (int id : MenuCommandIds()) {
            if (id >= ID_FILE_NEW || !s.view.IsEnabled(id))
                continue; // framework commands belong to the window
            if (id == ID_RANDOM_MODEL || id == ID_IMPULSE_MODEL || id == ID_TEST_DATA)
                continue; // these build a volume without asking; tested elsewhere
            if (id == ID_HISTOGRAM || id == ID_EXPORT_PICTURE)
                continue; // the window's own: a dock window and a picture file
            s.svc.ui.ClearLog();
            // OnCommand must report the id as handled, and no message may say the command is
            // missing.
            EXPECT_TRUE(s.view.OnCommand(id)) << id;
            for (const auto& m : s.svc.ui.messages)
                EXPECT_EQ(m.text.find("not available"), std::string::npos) << id;
        }
    }
}

TEST(ViewModel, RandomVelocityModelIsFixedNoiseAndClosesTheModelBuilders)
{
    Session s;
    TempDir cwd;
    ScopedCwd inCwd(cwd.path);
    s.doc.PlotSettings->DataRangeValid = 1;
    ASSERT_TRUE(s.view.IsEnabled(ID_RANDOM_MODEL));
    s.view.OnCommand(ID_RANDOM_MODEL);
    CData3DEx& v = theVolume();
    // The random model always builds a 256 x 256 x 256 volume with values in [-0.5, 0.5).
    EXPECT_EQ(std::tie(v.NX, v.NY, v.NZ), std::make_tuple(256, 256, 256));
    float mn = 0, mx = 0;
    v.GetMinMax(mn, mx);
    EXPECT_GE(mn, -0.5f);
    EXPECT_LT(mx, 0.5f);
    EXPECT_EQ(s.doc.PlotSettings->DataRangeValid, 0); // the new values' range is scanned
    EXPECT_EQ(s.doc.WindowTitle(), "Kalder* - Kalder");
    // Once a volume exists, every model builder is disabled.
    for (int id : {ID_RANDOM_MODEL, ID_IMPULSE_MODEL, ID_VONKARMAN_AUTOCORRELATION,
                   ID_VONKARMAN_RANDOM, ID_VONKARMAN_RANDOM_FD3D})
        EXPECT_FALSE(s.view.IsEnabled(id)) << id;
    float first = v.Values[0][0][0];
    ResetVolume();
    // The answer goes to the question about keeping the first model.
    s.svc.ui.AnswerMessage(platform::Answer::No); // the first model is not kept
    s.view.OnCommand(ID_RANDOM_MODEL);
    // Built again, the noise starts with the same first value.
    EXPECT_EQ(theVolume().Values[0][0][0], first); // always the same noise
}
