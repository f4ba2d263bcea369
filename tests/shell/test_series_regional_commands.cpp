// The FD-series, stretch, tomography and regional commands as records: what the menu says of
// them, that their subsystems ask and show nothing themselves, and that their runs declare the
// stages they announce and stop where they may.

#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/commands/Command.h"

#include "readers/TomographyFile.h"
#include "regional/AverageVelocity.h"
#include "regional/StationModel.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/SnapshotSeries.h"
#include "volume/VolumeFileBuilders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Counts what a run announces and asks to stop from the poll cancelAt on (never when 0).
struct CountingProgress : platform::Progress {
    // Keeps the last count given, so `planned` can compare it with the stages actually announced;
    // it stays -1 when a run never plans.
    void Plan(int n) override { planned = n; }
    void Stage(const std::string&) override { ++stages; }
    // Polls are counted only when a cancel is wanted; with cancelAt 2 the first poll gives false
    // (polls 1) and the second and every later one give true.
    bool CancelRequested() override { return cancelAt > 0 && ++polls >= cancelAt; }
    int planned = -1, stages = 0, polls = 0, cancelAt = 0;
};

void WriteFile(const std::string& path, const volume_test::Bytes& b)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // whole before any run reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data.data()),
               static_cast<std::streamsize>(b.data.size()));
}

// An FD model strip with the thickness flag word 0 and five components.
volume_test::Bytes Strip(int nx, int ny, int nz)
{
    volume_test::Bytes b;
    // Header of 3 ints and 3 floats plus the flag int, 28 bytes in all, before the component
    // values.
    b.Int(nx).Int(ny).Int(nz).Float(50).Float(50).Float(50).Int(0);
    // Component c is filled from 1000 * c, so the five components start at 0, 1000, 2000, 3000 and
    // 4000.
    for (int c = 0; c < 5; ++c)
        b.Floats(volume_test::Cells(nx, ny, nz, 1000.0f * static_cast<float>(c)));
    return b;
}

} // namespace

TEST(SeriesRegionalCommands, RecordsSayWhatTheMenuAndStatusBarSay)
{
    // For each command the record must exist, match the menu text and status-bar help, and have
    // non-empty help; only ID_OPEN_JAPAN_MAP may lack a Run.
    for (int id : {ID_OPEN_AFT, ID_FD_APPEND_ALL, ID_EXTRACT_2D_SLICE, ID_READ_STRETCH_INFO,
                   ID_STRETCH_Z, ID_SETUP_STRETCH, ID_OPEN_VELOCITY_MODEL_FILE, ID_EXTRACT_1D_MODEL,
                   ID_CALCULATING_AVS, ID_OPEN_JAPAN_MAP}) {
        const CommandRecord* record = FindCommandRecord(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record->Text, CommandText(id)) << id;
        EXPECT_FALSE(record->Help.empty()) << id;
        EXPECT_EQ(record->Help, CommandHelp(id)) << id;
        EXPECT_EQ(record->Run == nullptr, id == ID_OPEN_JAPAN_MAP) << id;
    }
}

TEST(SeriesRegionalCommands, TheirSubsystemsNeitherAskNorShow)
{
    // The sources are found beside the test source folder named by KALDER_TEST_SOURCE_DIR.
    const std::filesystem::path src = std::filesystem::path(KALDER_TEST_SOURCE_DIR) / ".." / "src";
    std::vector<std::filesystem::path> files = {src / "volume/SnapshotSeries.cpp",
                                                src / "volume/StretchInfo.cpp",
                                                src / "volume/SeriesNames.cpp"};
    for (const char* folder : {"readers", "regional"})
        for (const auto& entry : std::filesystem::directory_iterator(src / folder))
            files.push_back(entry.path());
    const std::regex banned(R"(GetUi\(\)|RunDialog|MessageBox|OpenFiles)");
    for (const std::filesystem::path& file : files) {
        const std::string text = testing_support::ReadWholeFile(file.string());
        // An empty read fails here, so a file that could not be read cannot pass the search below
        // unnoticed.
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_FALSE(std::regex_search(text, banned)) << file;
    }
}

TEST(SeriesRegionalCommands, RunsAnnounceThePlannedStagesAndStopWhereAsked)
{
    testing_support::HeadlessServices services;
    testing_support::TempDir dir;
    for (int n = 1; n <= 3; ++n)
        WriteFile(dir.File("snap" + std::to_string(n) + ".dat"), Strip(4, 2, 2));
    const std::vector<std::string> series = {dir.File("snap2.dat"), dir.File("snap1.dat"),
                                             dir.File("snap3.dat")};
    // A run counts as planned only if it succeeded, announced at least one stage and announced
    // exactly as many as it planned; an unset plan of -1 can never match.
    auto planned = [](CountingProgress& p, const Outcome& o) {
        return o.Ok() && p.planned == p.stages && p.stages > 0;
    };

    CData3DEx v;
    CountingProgress append;
    // An empty answer accepts the proposed data size.
    services.ui.AnswerForm({}); // "Data size" as proposed
    // The series is given out of name order; its three strips of NX 4 give the appended volume NX
    // 12.
    EXPECT_TRUE(planned(append, RunAppendSeries(v, {series, 1, 2}, append)));
    EXPECT_EQ(append.stages, 3);
    ASSERT_EQ(v.NX, 12);

    CountingProgress slice;
    Slice2DOptions cut{series, 9, dir.File("cut.fd2")};
    EXPECT_TRUE(planned(slice, RunExtract2DSlice(cut, slice)));

    CountingProgress avs;
    EXPECT_TRUE(planned(avs, RunCalculatingAVS(v, {dir.path}, avs)));
    const std::string map = testing_support::ReadWholeFile(dir.File("avs.dat"));
    CountingProgress stopAvs;
    stopAvs.cancelAt = 2; // after the first row
    // The volume is replaced before the cancelled run, so an unchanged avs.dat shows that the
    // cancelled run wrote nothing.
    testing_support::FillConstant(v, 3, 3, 3, 2.0f);
    EXPECT_TRUE(RunCalculatingAVS(v, {dir.path}, stopAvs).Cancelled());
    EXPECT_EQ(testing_support::ReadWholeFile(dir.File("avs.dat")), map); // the earlier map stays

    // Stations: a cancel before the first station leaves no summary.
    std::ofstream(dir.File("stations.txt")) << "1 A 0 0\n2 B 10 10\n";
    CountingProgress stations;
    // Cancelling at the very first poll stops the run before any station is handled.
    stations.cancelAt = 1;
    EXPECT_TRUE(RunExtract1DModel({dir.File("stations.txt"), dir.path}, stations).Cancelled());
    EXPECT_FALSE(std::filesystem::exists(dir.File("FindStation.txt")));
    CountingProgress whole;
    const Outcome done = RunExtract1DModel({dir.File("stations.txt"), dir.path}, whole);
    EXPECT_TRUE(planned(whole, done));
    EXPECT_EQ(done.Message, "Station search has been completed !");
    EXPECT_TRUE(std::filesystem::exists(dir.File("FindStation.txt")));

    // Aft: a cancel once the records are read leaves the volume as it was.
    volume_test::Bytes record;
    // One record: three ints of 1 followed by the value 7.
    record.Int(1).Int(1).Int(1).Float(7.0f);
    WriteFile(dir.File("aft.dat"), record);
    // Taken before the cancelled run so the volume can be compared with it afterwards.
    const volume_test::Snapshot before(v);
    CountingProgress stopAft;
    stopAft.cancelAt = 1;
    EXPECT_TRUE(RunOpenAftFile(v, {dir.File("aft.dat"), {1, 1, 1}}, stopAft).Cancelled());
    EXPECT_TRUE(volume_test::Snapshot(v) == before);
    CountingProgress aft;
    // Without a cancel the same call succeeds and loads 7 into the single cell.
    EXPECT_TRUE(planned(aft, RunOpenAftFile(v, {dir.File("aft.dat"), {1, 1, 1}}, aft)));
    EXPECT_EQ(v.Values[0][0][0], 7.0f);
}
