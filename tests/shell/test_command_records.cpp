// The command records against the menu, toolbar and keys: one record per command, each with its
// work, and the texts, keys, tips and icons the window shows taken from it.
#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/KalderView.h"
#include "shell/commands/Command.h"
#include "shell/commands/ViewCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// Commands the window offers that do nothing: the clipboard keys (nothing is ever put on the
// clipboard), the place of the recent files in the File menu, and the map that is not available.
const std::set<int> Inert = {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_FILE_MRU_FILE1,
                             ID_OPEN_JAPAN_MAP};

// Commands whose records their modules have not brought yet (none: every module is in).
const std::set<int> Pending = {};

std::set<int> OfferedIds()
{
    std::set<int> ids;
    for (int id : MenuCommandIds())
        ids.insert(id);
    ids.insert(ToolbarCommands().begin(), ToolbarCommands().end());
    for (const Accelerator& a : Accelerators())
        ids.insert(a.id);
    return ids;
}

std::string KeyHint(const std::string& text)
{
    const auto tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

} // namespace

TEST(CommandRecords, EveryOfferedCommandHasOneRecordThatRunsIt)
{
    const std::set<int> offered = OfferedIds();
    EXPECT_GE(offered.size(), 80u);
    for (int id : offered) {
        SCOPED_TRACE(std::to_string(id) + " " + CommandText(id));
        const auto count = std::count_if(AllCommands().begin(), AllCommands().end(),
                                         [id](const CommandRecord& r) { return r.Id == id; });
        ASSERT_EQ(count, 1);
        const CommandRecord& record = *FindCommandRecord(id);
        EXPECT_EQ(record.Run == nullptr, Inert.count(id) + Pending.count(id) > 0);
        // What the window shows of it is the record's.
        EXPECT_EQ(CommandText(id), record.Text);
        EXPECT_EQ(CommandHelp(id), record.Help);
        // A check mark is the record's, or a pending command's still set by the view.
        if (!Pending.count(id))
            EXPECT_EQ(CKalderView::IsCheckable(id), record.Checked != nullptr);
    }
    // No record stands for a command nobody can reach.
    for (const CommandRecord& r : AllCommands())
        EXPECT_TRUE(offered.count(r.Id)) << r.Id;
}

TEST(CommandRecords, KeysTipsAndIconsComeFromTheRecords)
{
    // Every key of a record is its menu hint or in the accelerator table, and the table holds
    // no key a record does not have.
    std::set<std::pair<std::string, int>> table;
    for (const Accelerator& a : Accelerators())
        table.insert({a.keys, a.id});
    std::set<std::pair<std::string, int>> fromRecords;
    for (const CommandRecord& r : AllCommands())
        for (const std::string& key : r.Keys) {
            EXPECT_TRUE(table.count({key, r.Id}) || KeyHint(r.Text) == key) << r.Id << " " << key;
            fromRecords.insert({key, r.Id});
        }
    for (const auto& entry : table)
        EXPECT_TRUE(fromRecords.count(entry)) << entry.first;
    // A menu hint is one of the command's keys, so the key does what the menu says.
    for (int id : MenuCommandIds())
        if (const std::string hint = KeyHint(CommandText(id)); !hint.empty()) {
            const std::vector<std::string>& keys = FindCommandRecord(id)->Keys;
            EXPECT_NE(std::find(keys.begin(), keys.end(), hint), keys.end()) << id;
        }
    // Every toolbar button has its tip and its picture.
    for (int id : ToolbarCommands()) {
        EXPECT_FALSE(FindCommandRecord(id)->Tip.empty()) << id;
        EXPECT_FALSE(FindCommandRecord(id)->Icon.empty()) << id;
    }
}

// The settings dialogs' Runs refuse what cannot be drawn and then change nothing; what they
// accept is what the next paint uses.
TEST(CommandRecords, SettingsRunsRefuseUnusableValuesAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CPlotSettings s;
    s.ScaleDenominator = 5000;
    s.VHRatio = 2;
    for (CDlgScale bad : {CDlgScale{0, 1}, CDlgScale{1000, 0}, CDlgScale{nan, 1}, CDlgScale{-5, 1},
                          CDlgScale{1000, INFINITY}}) {
        const Outcome o = RunScale(s, bad);
        EXPECT_EQ(o.Status, OutcomeStatus::Failed);
        EXPECT_EQ(o.Message, "The scale 1/S and the V/H ratio must be numbers greater than 0; "
                             "nothing was changed.");
        EXPECT_EQ(s.ScaleDenominator, 5000);
        EXPECT_EQ(s.VHRatio, 2);
    }
    EXPECT_TRUE(RunScale(s, {250, 0.5f}).Repaint);
    EXPECT_EQ(s.ScaleDenominator, 250);
    EXPECT_EQ(s.VHRatio, 0.5f);
    // Percentiles on the edges: 0 and 100 are accepted, an empty or reversed interval is not.
    for (auto [lower, upper, ok] : {std::tuple{0.f, 100.f, true},
                                    {50.f, 50.f, false},
                                    {60.f, 40.f, false},
                                    {-0.001f, 10.f, false},
                                    {1.f, 100.001f, false}}) {
        CDlgClipPercentiles clip = ClipDefaults(s);
        clip.Lower = lower, clip.Upper = upper;
        const float before = s.Display.ClipLowPercent;
        EXPECT_EQ(RunClipPercentiles(s, clip).Ok(), ok) << lower << " " << upper;
        EXPECT_EQ(s.Display.ClipLowPercent, ok ? lower : before);
    }
    EXPECT_FALSE(RunContour(s, {0, 10, 0}).Ok());
    // Get data: the cells on the faces are inside, one past them is not.
    CData3DEx v;
    v.Allocate(3, 4, 5);
    v.NX = 3, v.NY = 4, v.NZ = 5;
    EXPECT_TRUE(RunGetData(v, {2, 3, 4}).Ok());
    EXPECT_TRUE(RunGetData(v, {0, 0, 0}).Ok());
    for (CDlgCellNumber outside : {CDlgCellNumber{3, 0, 0}, CDlgCellNumber{0, 4, 0},
                                   CDlgCellNumber{0, 0, 5}, CDlgCellNumber{-1, 0, 0}})
        EXPECT_EQ(RunGetData(v, outside).Status, OutcomeStatus::Failed);
}
