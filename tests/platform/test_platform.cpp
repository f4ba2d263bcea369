/*
 * Tests for the platform layer: form fields that turn text into bound variables, a scripted UI
 * that replays queued answers, binary files, atomic replacement of files, text output and path
 * joining, a recording drawing surface, and the OS version query. Each test builds its own
 * objects. Tests that touch the disk work inside a TempDir, so their files stay apart from other
 * tests.
 */
#include "platform/BinaryFile.h"
#include "platform/Form.h"
#include "platform/RecordingSurface.h"
#include "platform/ScriptedUi.h"
#include "platform/System.h"
#include "platform/TextFile.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Reads the whole file in binary mode, so the comparisons below see the exact bytes written, with
// no newline translation.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Form, ConvertsFieldsAndRefusesUnparsableText)
{
    int n = 3;
    float f = 0.5f;
    double d = 2.0;
    int choice = 0;
    Form form("Data size");
    // Field indexes follow the order of the chained calls: 0 is n, 1 is f, 2 is d and 3 is choice.
    form.Int("NX =", n).Float("Scale", f).Double("Exact", d).Radio("Kind", choice, {"A", "B"});

    EXPECT_EQ(form.FieldText(0), "3");
    EXPECT_EQ(form.FieldText(1), "0.5");
    EXPECT_EQ(form.CheckFieldText(0, "abc"), "Enter an integer.");
    EXPECT_EQ(form.CheckFieldText(0, "12x"), "Enter an integer.");
    // All digits, but 99999999999 is beyond the int range, so it is refused like text.
    EXPECT_EQ(form.CheckFieldText(0, "99999999999"), "Enter an integer.");
    EXPECT_EQ(form.CheckFieldText(1, "abc"), "Enter a number.");
    EXPECT_EQ(form.CheckFieldText(1, "1e39"), "Enter a number."); // beyond single precision
    EXPECT_EQ(form.CheckFieldText(2, ""), "Enter a number.");
    // Two buttons allow 0 and 1, and -1 means none is selected; 2 and -2 fall outside that range.
    EXPECT_EQ(form.CheckFieldText(3, "2"), "Enter an integer.");
    EXPECT_EQ(form.CheckFieldText(3, "-2"), "Enter an integer.");
    EXPECT_FALSE(form.CheckFieldText(3, "-1")); // no button selected
    EXPECT_FALSE(form.CheckFieldText(0, " 42 "));

    form.SetFieldText(0, " 42 ");
    // 1.25e2 is 125, so exponent notation reaches the float field.
    form.SetFieldText(1, "1.25e2");
    form.SetFieldText(3, "1");
    EXPECT_EQ(n, 42);
    EXPECT_EQ(f, 125.0f);
    EXPECT_EQ(choice, 1);
}

TEST(Form, GridsCoverWholeRowsOfFieldsOnly)
{
    float v[4] = {};
    Form form("Set Z axis stretch");
    // Two row labels and two column labels call for a 2 by 2 grid, which the four Float fields
    // below fill exactly; GridAt(0) finds the grid because it starts at field 0.
    form.BeginGrid({"0", "1"}, {"Stretch", "Cells"});
    for (float& x : v)
        form.Float("", x);
    ASSERT_NE(form.GridAt(0), nullptr);
    EXPECT_EQ(form.GridAt(0)->Rows() * form.GridAt(0)->Columns(), 4u);
    EXPECT_EQ(form.GridAt(1), nullptr);
    // a grid announced for more fields than follow is not drawn as a table
    Form cut("Cut");
    cut.BeginGrid({"a", "b"}, {"x", "y"});
    cut.Float("", v[0]);
    EXPECT_EQ(cut.GridAt(0), nullptr);
}

TEST(ScriptedUi, RefusedFieldKeepsTheDialogOpenForTheNextAnswer)
{
    ScriptedUi ui;
    int nx = 1, ny = 2;
    Form form("Data size");
    form.Int("NX =", nx).Int("NY =", ny);

    // The first answer puts "abc" into NX, which is refused with a message, and the dialog takes
    // the second answer; "#1" names the second field by its index.
    ui.AnswerForm({true, {{"NX =", "abc"}}}).AnswerForm({true, {{"NX =", "7"}, {"#1", "8"}}});
    EXPECT_TRUE(ui.RunForm(form));
    EXPECT_EQ(nx, 7);
    EXPECT_EQ(ny, 8);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Enter an integer."});

    ui.CancelForm();
    EXPECT_FALSE(ui.RunForm(form));
    // formCaptions counts all three runs, including the cancelled one and the one with nothing
    // queued.
    EXPECT_FALSE(ui.RunForm(form)); // nothing queued: cancelled
    EXPECT_EQ(ui.formCaptions.size(), 3u);

    // With no message answer queued, the Yes/No box returns No.
    EXPECT_EQ(ui.MessageBox("Append data?", Buttons::YesNo), Answer::No);
    ui.AnswerMessage(Answer::Yes);
    EXPECT_EQ(ui.MessageBox("Append data?", Buttons::YesNo), Answer::Yes);
}

TEST(BinaryFiles, SeekBeyondFourGigabytesAndShortReads)
{
    testing_support::TempDir dir;
    std::string path = dir.File("sparse.bin");
    {
        auto f = CreateBinaryWrite(path);
        ASSERT_TRUE(f);
        // a sparse file: the position needs 64 bits
        ASSERT_TRUE(f->Seek(5'000'000'000LL));
        ASSERT_TRUE(f->WriteInt32(1234));
        EXPECT_TRUE(f->Close());
    }
    auto f = OpenBinaryRead(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Length(), 5'000'000'004LL);
    ASSERT_TRUE(f->Seek(5'000'000'000LL));
    std::int32_t v = 0;
    EXPECT_TRUE(f->ReadInt32(v));
    EXPECT_EQ(v, 1234);
    char buf[8];
    // At the end of the file a read returns 0 bytes.
    EXPECT_EQ(f->Read(buf, 8), 0u);

    std::string error;
    EXPECT_FALSE(OpenBinaryRead(dir.File("missing.bin"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenBinaryRead(dir.path, &error)); // a folder is not a file

    MemoryFile m;
    m.WriteInt32(7);
    m.WriteFloat(2.5f);
    m.Seek(0, SeekFrom::Begin);
    std::int32_t i = 0;
    float x = 0;
    EXPECT_TRUE(m.ReadInt32(i) && m.ReadFloat(x));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(x, 2.5f);
    EXPECT_FALSE(m.ReadInt32(i));
}

// A large regular file is read in two halves on two threads, each at a position of its own; a
// FIFO, which has no positions, by one reader. Either way the parts cover the values once and
// the file stands after the last part.
TEST(BinaryFiles, ReadInPartsSplitsOnlyRegularFiles)
{
    testing_support::TempDir dir;
    // 37 parts of ParallelReadBytes / 32 + 12 bytes each come to more than ParallelReadBytes.
    const std::int64_t parts = 37, partBytes = ParallelReadBytes / 32 + 12;
    std::vector<char> bytes(static_cast<std::size_t>(4 + parts * partBytes));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + (i >> 9));
    const std::string path = dir.File("values.bin"), fifo = dir.File("values.fifo");
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    auto readParts = [&](BinaryFile& f) {
        char header[4];
        // The header is consumed first, so the parts start 4 bytes in, at the file's current
        // position.
        EXPECT_EQ(f.Read(header, 4), 4u);
        std::vector<char> got(bytes.size() - 4);
        std::mutex mutex;
        std::set<int> slots;
        // The callback can run on several threads, hence the mutex around the set. Each call gets
        // a view and the part range [first, last), and reads (last - first) * partBytes bytes into
        // the matching place of got.
        ReadInParts(f, parts, partBytes,
                    [&](BinaryFile& view, std::int64_t first, std::int64_t last, int slot) {
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            slots.insert(slot);
                        }
                        const auto n = static_cast<std::size_t>((last - first) * partBytes);
                        EXPECT_EQ(view.Read(got.data() + first * partBytes, n), n);
                    });
        EXPECT_EQ(std::memcmp(got.data(), bytes.data() + 4, got.size()), 0);
        return slots.size();
    };
    auto file = OpenBinaryRead(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(readParts(*file), 2u);
    // After the last part the position is 4 + 37 * partBytes, the whole file.
    EXPECT_EQ(file->Tell(), static_cast<std::int64_t>(bytes.size()));

    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until both ends are open, so the writer runs on its own thread.
    std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    auto stream = OpenBinaryRead(fifo);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->ReadsAtAnyPosition());
    EXPECT_EQ(readParts(*stream), 1u);
    writer.join();
}

TEST(BinaryFiles, AtomicFileReplacesTargetOnlyOnCommit)
{
    testing_support::TempDir dir;
    std::string target = dir.File("volume.dat");
    std::ofstream(target) << "old";
    {
        auto f = AtomicFile::Create(target);
        ASSERT_TRUE(f);
        // The object leaves this scope without a Commit.
        f->Write("new!", 4);
        // dropped without commit: the old file stays and no temporary is left
    }
    EXPECT_EQ(Slurp(target), "old");
    // Only the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator{}),
              1);
    {
        auto f = AtomicFile::Create(target);
        ASSERT_TRUE(f);
        f->Write("new!", 4);
        std::string error;
        EXPECT_TRUE(f->Commit(&error)) << error;
    }
    EXPECT_EQ(Slurp(target), "new!");

    std::string error;
    EXPECT_FALSE(AtomicFile::Create(dir.File("no/such/folder/x.dat"), &error));
    EXPECT_FALSE(error.empty());

    // Written behind (to the disk while written, 100 MiB in pieces of 1 MiB, the header written
    // last after a seek back): every byte arrives, and a failing write still fails the commit.
    const std::string model = dir.File("model.fd");
    std::vector<char> piece(1 << 20);
    for (int pass = 0; pass < 2; ++pass) {
        auto f = AtomicFile::Create(model);
        ASSERT_TRUE(f);
        // Write-behind is turned on before any write, so every write in this pass goes through it.
        f->WriteBehind();
        if (pass == 1) // the disk fills up after 90 MiB
            SetAtomicWriteHook([](const std::string&, std::int64_t written, std::size_t) {
                return written < (std::int64_t{90} << 20);
            });
        ASSERT_TRUE(f->Write("head", 4));
        bool ok = true;
        for (int k = 0; k < 100 && ok; ++k) {
            std::fill(piece.begin(), piece.end(), static_cast<char>('a' + k % 26));
            ok = f->Write(piece.data(), piece.size());
        }
        // The hook is cleared before the seek back, so only the piece writes meet the full disk.
        SetAtomicWriteHook({});
        EXPECT_EQ(ok, pass == 0);
        ASSERT_TRUE(f->Seek(0, SeekFrom::Begin));
        f->Write("HEAD", 4);
        // In pass 1 the commit fails and model.fd keeps what pass 0 wrote, which the checks below
        // read.
        EXPECT_EQ(f->Commit(&error), pass == 0) << error;
    }
    const std::string back = Slurp(model);
    // 4 + 100 × 1,048,576 = 104,857,604 bytes.
    ASSERT_EQ(back.size(), 4u + 100u * piece.size());
    EXPECT_EQ(back.substr(0, 4), "HEAD");
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(back.find_first_not_of(static_cast<char>('a' + k % 26), 4 + k * piece.size()),
                  k == 99 ? std::string::npos : 4 + (k + 1) * piece.size())
            << k;
}

TEST(TextFiles, FormatsAndJoinsPaths)
{
    EXPECT_EQ(Format("%d %f", 3, 1.5), "3 1.500000");
    EXPECT_EQ(JoinPath("", "axis.txt"), "axis.txt"); // empty folder: current directory
    EXPECT_EQ(JoinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(JoinPath("/a/b/", "c.txt"), "/a/b/c.txt");

    testing_support::TempDir dir;
    TextFile t;
    ASSERT_TRUE(t.Create(dir.File("t.txt")));
    t.Printf("nPickedData=%d\n", 4);
    EXPECT_TRUE(t.Close());
    EXPECT_EQ(Slurp(dir.File("t.txt")), "nPickedData=4\n");
    // Creating a file in a missing folder returns false.
    EXPECT_FALSE(t.Create(dir.File("missing/t.txt")));
    t.Printf("ignored %d", 1); // writing to a file that did not open does nothing
}

TEST(RecordingSurface, LogsOperationsAndConvertsDeviceUnits)
{
    // The client rect is 2000 by -1500 logical units at 4 pixels per mm; logical y grows negative
    // going down.
    RecordingSurface s({0, 0, 2000, -1500}, 4.0);
    Pen old = s.SelectPen({2, MakeRgb(0, 0, 0)});
    s.MoveTo(10, -20);
    s.LineTo(30, -40);
    s.TextOut(10, -10, "title");
    s.SelectPen(old);
    // Five records: the two pen selections, the move, the line and the text.
    ASSERT_EQ(s.ops.size(), 5u);
    EXPECT_EQ(s.ops[1].args, (std::vector<int>{10, -20}));
    // The line record keeps the width-2 pen that was selected when the line was drawn.
    EXPECT_EQ(s.ops[2].pen.width, 2);
    ASSERT_NE(s.FindText("title"), nullptr);
    EXPECT_EQ(s.FindText("title")->args, (std::vector<int>{10, -10}));
    // 4 pixels per mm: 40 pixels right and down is 10 mm = 100 units
    EXPECT_EQ(s.DeviceToLogical({40, 40}), (Point{100, -100}));
    EXPECT_EQ(s.LogicalToDevice({100, -100}), (Point{40, 40}));

    // A 3 by 2 image with every pixel set to RGB (1, 2, 3), then one pixel set to red.
    PixelImage img(3, 2, MakeRgb(1, 2, 3));
    img.SetPixel(2, 1, MakeRgb(255, 0, 0));
    EXPECT_EQ(RgbRed(img.Pixel(2, 1)), 255);
    EXPECT_EQ(RgbBlue(img.Pixel(0, 0)), 3);
}

TEST(System, ReportsTheKernelVersionAsLinux)
{
    // On Linux the kernel release gives the major number, which is at least 2.
    OsVersionInfo v = PosixOsVersion().Query();
    EXPECT_EQ(v.system, "Linux");
    EXPECT_GE(v.major, 2);
}
