// Window and kalder-cli runs of one command with equal Options write the same file, byte for
// byte: the window opens the file, runs the command by id and saves through the document; the
// command line reads, runs and writes the same file.

#include "CliRunner.h"

#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/commands/Command.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using testing_support::ReadWholeFile;

namespace {

// A volume with edges of every kind (an axis of one cell, odd extents), a spike, a NaN cell, a
// value at the median's floor, and a geometry of its own.
void MakeInput(CData3D& v, int nx, int ny, int nz, unsigned seed)
{
    testing_support::FillCoded(v, nx, ny, nz, static_cast<float>(seed));
    v.Values[nz / 2][ny / 2][nx / 2] = 1e6f;
    v.Values[nz - 1][0][nx - 1] = std::numeric_limits<float>::quiet_NaN();
    v.Values[0][ny - 1][0] = -200000.0f;
    v.StepX = 25, v.StepY = 50, v.StepZ = 12.5f;
    v.StartX = -100, v.StartY = 300, v.StartZ = 7;
    v.TitleZ = "Depth", v.UnitZ = "km";
}

} // namespace

TEST(WindowAndCliEqual, MedianFilterWritesTheSameBytes)
{
    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    testing_support::ScopedCwd cwd{dir.path}; // the filter's "utility.txt"
    testing_support::HeadlessServices services;
    const int shapes[][3] = {{9, 7, 5}, {1, 6, 4}, {8, 1, 1}, {16, 12, 10}};
    unsigned seed = 0;
    for (const auto& shape : shapes) {
        const std::string name = "in" + std::to_string(++seed) + ".vol";
        {
            CData3D v;
            MakeInput(v, shape[0], shape[1], shape[2], seed);
            ASSERT_TRUE(SaveVolumeFile(v, dir.File(name)));
        }
        testing_support::ResetToNew(theVolume());
        {
            CKalderDoc doc;
            CKalderView view(doc);
            ASSERT_TRUE(doc.OnOpenDocument(dir.File(name)));
            ASSERT_TRUE(view.OnCommand(ID_MEDIAN_FILTER));
            ASSERT_TRUE(doc.OnSaveDocument(dir.File("window.vol")));
        }
        testing_support::ResetToNew(theVolume());
        const testing_support::CliRun cli =
            testing_support::RunCli(dir.path, {"median", name, "-o", "cli.vol"});
        ASSERT_EQ(cli.status, 0) << cli.err;
        const std::string window = ReadWholeFile(dir.File("window.vol"));
        ASSERT_FALSE(window.empty());
        EXPECT_TRUE(window == ReadWholeFile(dir.File("cli.vol")))
            << shape[0] << " x " << shape[1] << " x " << shape[2];
        EXPECT_FALSE(window == ReadWholeFile(dir.File(name))); // the filter did change it
    }
    EXPECT_TRUE(services.ui.MessageTexts().empty());
}

// The Fourier commands are records carrying the menu's text and the status bar's help.
TEST(CommandRecords, FourierCommandsCarryTheMenuTextAndHelp)
{
    for (int id : {ID_FORWARD_TRANSFORM, ID_INVERSE_TRANSFORM, ID_AUTO_CORRELATION}) {
        const CommandRecord* record = FindCommandRecord(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record->Text, CommandText(id));
        EXPECT_FALSE(record->Help.empty());
        EXPECT_EQ(CommandHelp(id), record->Help);
        EXPECT_TRUE(record->Enabled && record->Run);
    }
}
