// The File menu's loads that ask first, through the scripted Ui: "Open binary file(no header)"
// and "Velocity model (binary file, with header)".
#include "volume/VolumeFileBuilders.h"

#include "platform/ScriptedUi.h"
#include "platform/Services.h"
#include "shell/commands/FileFormatCommands.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace volume_test;
using platform::FormAnswer;

namespace {

namespace fs = std::filesystem;

class VolumeFileTest : public ::testing::Test {
protected:
    std::string WriteFile(const std::string& name, const Bytes& b)
    {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data.data()),
                   static_cast<std::streamsize>(b.data.size()));
        return path;
    }
    // OK in a form without typing anything: the proposed values are taken.
    void Ok() { ui.AnswerForm(FormAnswer{}); }

    platform::ScriptedUi ui;
    platform::ScopedServices services{platform::Services{.ui = &ui}};
    testing_support::TempDir scratch;
    fs::path dir{scratch.path};
};

} // namespace

TEST_F(VolumeFileTest, OpenBinaryNoHeader_MessagesAndUntouchedOnCancel)
{
    CData3DEx v;
    FillCells(v, 2, 2, 2);
    const Snapshot before(v);
    ViewLoadMemory memory{4, 5, 6, 0};

    // Cancel of the file dialog after OK: the remembered extents change, the volume does not.
    ui.AnswerForm(FormAnswer{true, {{"NX =", "10"}, {"NY =", "10"}, {"NZ =", "10"}}});
    CommandResult r = OnOpenBinaryNoHeader(v, memory);
    EXPECT_FALSE(r.Repaint);
    EXPECT_TRUE(Snapshot(v) == before);
    EXPECT_EQ(memory.RememberedNX, 10);
    EXPECT_EQ(ui.openFilters, std::vector<std::string>{"3d binary data(*.*)"});

    // A 3996-byte file for 10 x 10 x 10 values.
    std::vector<float> all = Cells(10, 10, 10);
    Bytes b;
    b.Floats(std::vector<float>(all.begin(), all.end() - 1));
    std::string path = WriteFile("raw.bin", b);
    ui.ClearLog();
    Ok();
    ui.AnswerOpen({path});
    r = OnOpenBinaryNoHeader(v, memory);
    // Refused before anything is read: the message gives both sizes, the volume is as it was.
    EXPECT_FALSE(r.Changed);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0].rfind("Data size was not correct ! Ideal=4000 Real=3996: ", 0),
              0u);
    EXPECT_TRUE(Snapshot(v) == before);

    // The exact size.
    b.Float(all.back());
    WriteFile("raw.bin", b);
    ui.ClearLog();
    Ok();
    ui.AnswerOpen({path});
    r = OnOpenBinaryNoHeader(v, memory);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"4000 bytes have been read"});
    EXPECT_EQ(v.Values[9][9][9], all[999]);

    // Negative extents and an absent file are refused before the volume changes; the extents
    // at the "Data size" dialog itself, before any file is asked for.
    const Snapshot loaded(v);
    ui.ClearLog();
    ui.AnswerForm(FormAnswer{true, {{"NY =", "-1"}}});
    r = OnOpenBinaryNoHeader(v, memory);
    EXPECT_TRUE(ui.openFilters.empty());
    ui.AnswerForm(FormAnswer{true, {{"NY =", "10"}}});
    ui.AnswerOpen({(dir / "absent").string()});
    r = OnOpenBinaryNoHeader(v, memory);
    EXPECT_FALSE(r.Changed);
    EXPECT_TRUE(Snapshot(v) == loaded);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "\"NY =\" must be at least 1 cell (got -1).");
    EXPECT_NE(ui.messages[1].text.find("No such file"), std::string::npos);
}

TEST_F(VolumeFileTest, VelocityModelCommand_DialogsAndRepaint)
{
    std::string path = WriteFile("m.fd", FDModel(2, 2, 2, 1, nullptr));
    CData3DEx v;
    v.bReadStretchInfo = 0;
    ViewLoadMemory memory;
    CommandResult r = OnVelocityModelWithHeader(v, memory);
    EXPECT_FALSE(r.Repaint);
    EXPECT_EQ(ui.openFilters, std::vector<std::string>{"FD 3D velocity model(*.*)"});

    ui.AnswerOpen({path});
    ui.AnswerForm(FormAnswer{});
    ui.AnswerForm(FormAnswer{});
    r = OnVelocityModelWithHeader(v, memory);
    EXPECT_TRUE(r.Repaint);
    EXPECT_TRUE(r.Changed);
    EXPECT_EQ(r.Bytes, 32);
    EXPECT_EQ(v.NX, 2);
}
