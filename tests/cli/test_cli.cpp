// kalder-cli run as a program on temporary files; every result is compared with the window's own
// command run in this process, or with an independent computation.

#include "CliRunner.h"

#include "exchange/SegyFile.h"
#include "platform/BinaryFile.h"
#include "platform/Surface.h"
#include "platform/TextFile.h"
#include "random_media/MedianFilterCommand.h"
#include "regional/AverageVelocity.h"
#include "regional/StationModel.h"
#include "render/ColorPalette.h"
#include "shell/commands/RandomCommands.h"
#include "shell/commands/RegionalCommands.h"
#include "spectral/SpectralCommands.h"
#include "support/TestServices.h"
#include "support/Tolerances.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/SnapshotSeries.h"
#include "volume/VolumeFile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using testing_support::CliRun;
using testing_support::ReadWholeFile;
using testing_support::RunCli;

namespace {

// Fixture for running the CLI in a fresh temporary folder. Members initialise in declaration
// order, so dir must stay first: the environment variable, the home folder and every helper below
// read dir.path, and the spawned CLI inherits KALDER_HOME through the environment StartCli passes
// on.
class CliTest : public ::testing::Test {
protected:
    // Writes a volume file of Cell(x, y, z) values in the test folder.
    std::string SaveCoded(const std::string& name, int nx, int ny, int nz, float offset = 0)
    {
        CData3D v;
        testing_support::FillCoded(v, nx, ny, nz, offset);
        // These steps and starts are what the info test reads back as "steps: 2 3 4" and "starts:
        // 10 20 30". They also set the axis bounds the usage errors quote: for four cells the z
        // axis runs from 30 - 4/2 = 28 to 28 + 4·4 = 44, and the x axis from 10 - 1 = 9 to 17.
        v.StepX = 2, v.StepY = 3, v.StepZ = 4;
        v.StartX = 10, v.StartY = 20, v.StartZ = 30;
        const std::string path = dir.File(name);
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function and only
        // compile in a void function, and this one returns the path.
        EXPECT_TRUE(SaveVolumeFile(v, path));
        return path;
    }
    // False both when the file cannot be opened and when the volume reader refuses its contents,
    // so a test cannot tell those two cases apart from the result.
    static bool Load(const std::string& path, CData3D& v)
    {
        return testing_support::LoadVolumeFile(path, v);
    }
    // The run's current directory is the test folder, so relative names such as "a.vol" in args
    // resolve there, as do Exists and FileCount.
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }
    // Nothing but what the test made: no partial output, no temporary file left behind.
    std::size_t FileCount() const
    {
        std::size_t n = 0;
        // Only the folder's top level is listed, so files written inside home or another subfolder
        // are not counted.
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            n += e.path().filename().string().rfind(".cli-", 0) != 0;
        return n;
    }

    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
    // the documents' working folder exists from the start: only what a run writes is counted
    bool homeMade = std::filesystem::create_directories(dir.path + "/home");
    // Its ui part takes the queued answers (AnswerSave, AnswerForm, AnswerOpen) that the window's
    // commands read in place of dialogs.
    testing_support::HeadlessServices services;
};

// An FD 3D model file: header, the thickness flag 0, five components; component c holds
// Cell(x, y, z, 1000 c + offset).
void WriteFDModel(const std::string& path, int nx, int ny, int nz, float offset = 0)
{
    // The layout is a 28-byte header (three int32 extents, three float steps, one int32 flag)
    // followed by five components of nx·ny·nz floats in native byte order. For 3×2×2 that is 28 +
    // 5·12·4 = 268 bytes. The 28 recurs in the truncation and size checks below.
    std::ofstream f(path, std::ios::binary);
    const std::int32_t ints[3] = {nx, ny, nz};
    const float steps[3] = {100, 100, 50};
    const std::int32_t flag = 0;
    f.write(reinterpret_cast<const char*>(ints), 12);
    f.write(reinterpret_cast<const char*>(steps), 12);
    f.write(reinterpret_cast<const char*>(&flag), 4);
    // Component is the outermost loop and x the innermost, so cell (x, y, z) of component c sits
    // at float index c·nz·ny·nx + (z·ny + y)·nx + x after the header.
    for (int c = 0; c < 5; ++c)
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    const float v = testing_support::Cell(x, y, z, offset + 1000.0f * c);
                    f.write(reinterpret_cast<const char*>(&v), 4);
                }
}

// Only the extents and the flattened values are compared. Steps, starts, titles and units may
// differ and still count as the same.
bool SameValues(const CData3D& a, const CData3D& b)
{
    return a.NX == b.NX && a.NY == b.NY && a.NZ == b.NZ &&
           testing_support::Flatten(a) == testing_support::Flatten(b);
}

TEST_F(CliTest, Info_ReportsTheHeaderRangeAndSize_AsTextAndJson)
{
    const std::string path = SaveCoded("a.vol", 4, 3, 2);
    // Plain-text output uses fixed-width labels. The searches therefore include the exact run of
    // spaces after each label, and changing the padding breaks them.
    CliRun text = Run({"info", "a.vol"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("extents:        4 x 3 x 2 cells"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("steps:          2 3 4"), std::string::npos);
    EXPECT_NE(text.out.find("starts:         10 20 30"), std::string::npos);
    EXPECT_NE(text.out.find("header version: 3"), std::string::npos);
    EXPECT_NE(text.out.find("max:            123"), std::string::npos); // Cell(3, 2, 1)

    // Offset -5 shifts every code, so the 2×2×2 volume reports -5 as its minimum and 111 - 5 = 106
    // as its maximum, in the same way that Cell(3, 2, 1) gives the 123 checked above.
    SaveCoded("b.vol", 2, 2, 2, -5);
    CliRun json = Run({"info", "--json", "a.vol", "b.vol"});
    ASSERT_EQ(json.status, 0) << json.err;
    // The expected byte count comes from the file actually written, so the test does not depend on
    // the size of the volume format's header or trailer.
    const std::string size = std::to_string(std::filesystem::file_size(path));
    // With two files the JSON output is an array, so its first character must be '['.
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_NE(json.out.find("\"bytes\": " + size), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"extents\": [4, 3, 2]"), std::string::npos);
    EXPECT_NE(json.out.find("\"min\": -5, \"max\": 106"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"stretch\": {\"on\": 0"), std::string::npos);
}

// The range is that of the finite values; NaN, +inf and -inf cells are counted beside it, and a
// volume without a finite value says it has no range instead of showing bounds no cell holds.
TEST_F(CliTest, Info_RangeOfTheFiniteValuesAndCountsOfTheOthers)
{
    const float inf = std::numeric_limits<float>::infinity();
    CData3D v;
    testing_support::FillCoded(v, 4, 3, 2);
    // Replacing the two extreme codes (0 and 123) and also 122 and 110 leaves 1 as the smallest
    // finite value and 121 as the largest, which is the range the text output must show.
    v.Values[0][0][0] = std::nanf(""); // 0, the smallest value
    v.Values[1][2][3] = inf;           // 123, the largest
    v.Values[1][2][2] = -inf;
    v.Values[1][1][0] = std::nanf("");
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("mixed.vol")));
    // v is reused and refilled as 2×2×2 all NaN, so nan.vol has 8 NaN cells. odd.vol then turns
    // two of those cells into ±inf, leaving 6 NaN.
    testing_support::FillConstant(v, 2, 2, 2, std::nanf(""));
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("nan.vol")));
    v.Values[0][0][0] = inf, v.Values[1][1][1] = -inf;
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("odd.vol")));

    CliRun text = Run({"info", "mixed.vol", "nan.vol", "odd.vol"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("min:            1\nmax:            121\nNaN cells:      2\n"
                            "+inf cells:     1\n-inf cells:     1\n"),
              std::string::npos)
        << text.out;
    const std::string none = "min:            no range (no finite values)\n"
                             "max:            no range (no finite values)\n";
    EXPECT_NE(text.out.find(none + "NaN cells:      8\n+inf cells:     0\n-inf cells:     0\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(none + "NaN cells:      6\n+inf cells:     1\n-inf cells:     1\n"),
              std::string::npos)
        << text.out;
    // The text must not contain any number printed with an e+08 exponent.
    EXPECT_EQ(text.out.find("e+08"), std::string::npos) << text.out;

    // The JSON form writes null for a missing bound and uses separate keys for the three
    // non-finite counts.
    CliRun json = Run({"info", "--json", "mixed.vol", "nan.vol"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"min\": 1, \"max\": 121, \"nanCells\": 2, \"plusInfCells\": 1, "
                            "\"minusInfCells\": 1}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"min\": null, \"max\": null, \"nanCells\": 8, "
                            "\"plusInfCells\": 0, \"minusInfCells\": 0}"),
              std::string::npos)
        << json.out;
}

TEST_F(CliTest, Convert_RoundTripsVolumeRawNumpyAndReadsOneFDComponent)
{
    SaveCoded("a.vol", 5, 4, 3);
    CData3D original;
    ASSERT_TRUE(Load(dir.File("a.vol"), original));

    // Raw output has no header, so 5·4·3 cells of 4 bytes give exactly 240 bytes. Reading that
    // file back therefore needs the extents and steps passed through --dims and --steps.
    ASSERT_EQ(Run({"convert", "a.vol", "a.raw", "--to", "raw"}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(dir.File("a.raw")), 5u * 4 * 3 * 4);
    CliRun back = Run({"convert", "a.raw", "b.vol", "--dims", "5,4,3", "--steps", "2,3,4"});
    ASSERT_EQ(back.status, 0) << back.err;
    CData3D raw;
    ASSERT_TRUE(Load(dir.File("b.vol"), raw));
    EXPECT_TRUE(SameValues(original, raw));
    EXPECT_EQ(raw.StepY, 3.0f);

    ASSERT_EQ(Run({"convert", "a.vol", "a.npy"}).status, 0);
    // A NumPy file starts with one byte followed by the letters NUMPY, so characters 1 to 5 are
    // checked.
    EXPECT_EQ(ReadWholeFile(dir.File("a.npy")).substr(1, 5), "NUMPY");
    ASSERT_EQ(Run({"convert", "a.npy", "c.vol"}).status, 0);
    CData3D npy;
    ASSERT_TRUE(Load(dir.File("c.vol"), npy));
    EXPECT_TRUE(SameValues(original, npy));

    WriteFDModel(dir.File("m.dat"), 3, 2, 2);
    CliRun fd = Run({"convert", "m.dat", "s.vol", "--component", "1"});
    ASSERT_EQ(fd.status, 0) << fd.err;
    CData3D s;
    ASSERT_TRUE(Load(dir.File("s.vol"), s));
    ASSERT_EQ(s.NX, 3);
    // Values is indexed [z][y][x], so [1][1][2] is cell x 2, y 1, z 1 of component 1. StepZ comes
    // from the third header step that WriteFDModel writes, 50.
    EXPECT_EQ(s.Values[1][1][2], testing_support::Cell(2, 1, 1, 1000.0f));
    EXPECT_EQ(s.StepZ, 50.0f);
}

TEST_F(CliTest, Random_Seed10GivesTheModelCommandsBytes_ReportInTheWorkdir)
{
    std::filesystem::create_directory(dir.File("work"));
    // The same seed and options are given to the window's command below, and the two outputs must
    // match byte for byte. --workdir sends the text report into "work" and not into the current
    // folder.
    CliRun run = Run({"random", "-o", "cli.dat", "--size", "128", "--type", "exponential", "--ax",
                      "8", "--e", "5", "--vs", "500", "--seed", "10", "--workdir", "work"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("work/VonKarmanModel3D.txt"));
    EXPECT_FALSE(Exists("VonKarmanModel3D.txt"));

    // The window's command with the same answers, in a folder of its own.
    testing_support::TempDir windowDir;
    // The window's command runs with its own folder as the working directory, so whatever it
    // writes relative to that folder cannot reach the CLI's test folder or satisfy the Exists
    // checks above.
    testing_support::ScopedCwd cwd(windowDir.path);
    services.ui.AnswerSave(windowDir.File("window.dat"));
    // The form answers stand in for the CLI options of the first run. Each answer is keyed by the
    // exact label the form asks with.
    services.ui.AnswerForm({true,
                            {{"Auto correlation function", "4"},
                             {"ax : correlation distance (m)", "8"},
                             {"e : standard deviation (%)", "5"},
                             {"Model size", "0"},
                             {"VS(m/sec)", "500"}}});
    CData3D volume;
    ASSERT_EQ(
        RandomModelInWindow(RandomModelKind::FD3D, volume, services.ui, platform::Unwatched()).Done,
        1);
    const std::string cli = ReadWholeFile(dir.File("cli.dat"));
    // 41943068 = 28 + 20·128³: the 28-byte FD header plus five float components of 2097152 cells
    // each.
    EXPECT_EQ(cli.size(), 41943068u);
    // The whole file contents are compared with ==, not only the sizes.
    EXPECT_TRUE(cli == ReadWholeFile(windowDir.File("window.dat")));

    // another seed: the unit field of the window's command seeded the same way
    run = Run({"random", "--field", "f.vol", "--size", "128", "--type", "vonkarman", "--seed", "11",
               "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    // With --quiet, even a successful random run must leave standard error empty.
    EXPECT_EQ(run.err, "");
    // (the window's profile remembers the answers before: ax and e are given again)
    services.ui.AnswerForm({true,
                            {{"Auto correlation function", "3"},
                             {"ax : correlation distance (m)", "5"},
                             {"e : standard deviation (%)", "10"},
                             {"Model size", "0"}}});
    CData3D field;
    RandomModelSettings window;
    // The settings are read from the profile, which still holds the earlier answers. Only the seed
    // is set by hand, to 11, matching the CLI's --seed, before the queued form answers are
    // applied.
    ReadRandomModelSettings(window);
    window.seed = 11;
    const std::optional<RandomModelSettings> asked = AskRandomModel(services.ui, window);
    ASSERT_TRUE(asked);
    ASSERT_EQ(
        RunRandomModel(RandomModelKind::Random, field, {*asked, ""}, platform::Unwatched()).Done,
        1);
    CData3D cliField;
    ASSERT_TRUE(Load(dir.File("f.vol"), cliField));
    EXPECT_TRUE(SameValues(cliField, field));
}

// Mean column of the pixels of one colour; -1 when there are fewer than minimum of them.
double MeanColumnOf(const QImage& image, platform::Rgb colour, int minimum)
{
    // Only the low 24 bits (red, green, blue) are compared, so the alpha channel of the loaded PNG
    // cannot cause a mismatch.
    const QRgb want =
        qRgb(platform::RgbRed(colour), platform::RgbGreen(colour), platform::RgbBlue(colour));
    long long sum = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                sum += x, ++count;
    // Below the minimum count the result is -1. With 20000 in an 800×600 image, a colour must fill
    // about 4 % of the pixels before its position counts.
    return count < minimum ? -1 : static_cast<double>(sum) / count;
}

TEST_F(CliTest, Render_WritesPngOfTheAskedSizeWithTheLevelColours_AndValidPdfAndSvg)
{
    // An XY plane whose left half (small Y, the columns) is 0 and right half is 1. Three
    // intervals over -1..2 put 0 in interval 1 and 1 in interval 2: levels 12 and 24.
    CData3D v;
    // Rows y 8 to 15 are set to 1 and the rest stay 0. The render draws Y across the image, so
    // value 0 should lie left of value 1.
    testing_support::FillConstant(v, 16, 16, 4, 0.0f);
    for (int z = 0; z < 4; ++z)
        for (int y = 8; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                v.Values[z][y][x] = 1.0f;
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("h.vol")));

    for (const bool grey : {false, true}) {
        std::vector<std::string> args = {"render",  "h.vol",   "-o",   "h.png",      "--size",
                                         "800x600", "--range", "-1,2", "--contours", "3"};
        if (grey)
            args.push_back("--grey");
        CliRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        QImage image(QString::fromStdString(dir.File("h.png")));
        ASSERT_EQ(image.width(), 800);
        ASSERT_EQ(image.height(), 600);
        // LevelColor's second argument selects the palette: 0 when --grey is given, 1 otherwise.
        // Both palettes must place level 12 left of level 24.
        const int mode = grey ? 0 : 1;
        const double low = MeanColumnOf(image, LevelColor(12, mode), 20000);
        const double high = MeanColumnOf(image, LevelColor(24, mode), 20000);
        ASSERT_GE(low, 0) << "grey " << grey;
        ASSERT_GE(high, 0) << "grey " << grey;
        EXPECT_LT(low, high) << "grey " << grey;
    }

    // A colour map paints the same levels in its own colours.
    {
        CliRun run = Run({"render", "h.vol", "-o", "h.png", "--size", "800x600", "--range", "-1,2",
                          "--contours", "3", "--colormap", "VIRIDIS"});
        ASSERT_EQ(run.status, 0) << run.err;
        QImage image(QString::fromStdString(dir.File("h.png")));
        // The CLI accepts "VIRIDIS" in upper case, while the lookup here uses lower case, so name
        // matching must ignore case for both to agree.
        const ColourMapTable& viridis = GetColourMap(ColourMapFromName("viridis"));
        const double low = MeanColumnOf(image, viridis.level[12], 20000);
        const double high = MeanColumnOf(image, viridis.level[24], 20000);
        ASSERT_GE(low, 0);
        ASSERT_GE(high, 0);
        EXPECT_LT(low, high);
        // A negative result means fewer than 20000 pixels carry the Classic colour of level 12, so
        // the colour map replaced the default colours rather than adding to them.
        EXPECT_LT(MeanColumnOf(image, LevelColor(12, 1), 20000), 0); // no Classic colour left
    }

    const CliRun pdf = Run({"render", "h.vol", "-o", "h.pdf", "--plane", "y", "--labels", "m"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    // A PDF starts with "%PDF-", and an SVG must contain both its opening and closing tag. Nothing
    // else of those outputs is checked.
    EXPECT_EQ(ReadWholeFile(dir.File("h.pdf")).substr(0, 5), "%PDF-");
    ASSERT_EQ(
        Run({"render", "h.vol", "-o", "h.svg", "--plane", "x", "--index", "3", "--contours", "4"})
            .status,
        0);
    const std::string svg = ReadWholeFile(dir.File("h.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(CliTest, FftThenIfft_ReturnsTheInput_AndEqualsTheWindowsTransform)
{
    CData3D v;
    testing_support::FillCoded(v, 16, 8, 8);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                v.Values[z][y][x] = std::sin(0.7f * x + 1.3f * y * y - 0.4f * z) + 0.01f * x * z;
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("in.vol")));

    // The imaginary part goes to a second file given by --imag, and ifft needs both files to
    // rebuild the input.
    CliRun fwd = Run({"fft", "in.vol", "-o", "re.vol", "--imag", "im.vol"});
    ASSERT_EQ(fwd.status, 0) << fwd.err;
    CliRun inv = Run({"ifft", "re.vol", "--imag", "im.vol", "-o", "back.vol"});
    ASSERT_EQ(inv.status, 0) << inv.err;
    CData3D back;
    ASSERT_TRUE(Load(dir.File("back.vol"), back));
    double maxError = 0, maxValue = 0;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                maxError =
                    std::max(maxError, std::fabs(double(back.Values[z][y][x]) - v.Values[z][y][x]));
                maxValue = std::max(maxValue, std::fabs(double(v.Values[z][y][x])));
            }
    // The round trip must agree to within 1e-6 of the largest input magnitude. The inputs are
    // sin(...) + 0.01·x·z, so that magnitude is at most about 2.05.
    EXPECT_LT(maxError, 1e-6 * maxValue) << maxError;

    // The window's transform works in place: afterwards v holds the real part in Values and the
    // imaginary part in AuxValues, and the CLI's two files must equal them exactly.
    ASSERT_EQ(RunForwardTransform(v, {}, platform::Unwatched()).Done, 1);
    CData3D re, im;
    ASSERT_TRUE(Load(dir.File("re.vol"), re));
    ASSERT_TRUE(Load(dir.File("im.vol"), im));
    EXPECT_TRUE(SameValues(v, re));
    bool sameImag = true;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            sameImag = sameImag && std::memcmp(im.Values[z][y], v.AuxValues[z][y], 64) == 0;
    EXPECT_TRUE(sameImag);
}

TEST_F(CliTest, MedianAutocorrelationAndAvs_EqualTheWindowsCommands)
{
    CData3D v;
    testing_support::FillCoded(v, 8, 8, 8);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                v.Values[z][y][x] = 1000.0f + static_cast<float>((x * 7 + y * 13 + z * 5) % 11);
    v.StepZ = 2000;
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("v.vol")));

    ASSERT_EQ(Run({"median", "v.vol", "-o", "m.vol", "--workdir", "."}).status, 0);
    CData3D cliMedian, median;
    ASSERT_TRUE(Load(dir.File("m.vol"), cliMedian));
    ASSERT_TRUE(Load(dir.File("v.vol"), median));
    {
        // The window's median filter runs inside a scratch working folder, so any files it writes
        // there stay out of the test folder.
        testing_support::ScratchWorkingDir scratch;
        ASSERT_EQ(RunMedianFilter(median, {}, platform::Unwatched()).Done, 1);
    }
    EXPECT_TRUE(SameValues(cliMedian, median));

    ASSERT_EQ(Run({"autocorrelation", "v.vol", "-o", "a.vol"}).status, 0);
    CData3D cliAuto, autoc;
    ASSERT_TRUE(Load(dir.File("a.vol"), cliAuto));
    ASSERT_TRUE(Load(dir.File("v.vol"), autoc));
    ASSERT_EQ(RunAutoCorrelation(autoc, {}, platform::Unwatched()).Done, 1);
    EXPECT_TRUE(SameValues(cliAuto, autoc));

    ASSERT_EQ(Run({"avs", "v.vol", "-o", "map.dat"}).status, 0);
    const std::string map = ReadWholeFile(dir.File("map.dat"));
    const std::vector<float> expected = ComputeAverageVelocity(v);
    // The map file holds 24 bytes before the floats, and its floats must match
    // ComputeAverageVelocity byte for byte.
    ASSERT_EQ(map.size(), 24 + expected.size() * 4);
    EXPECT_EQ(std::memcmp(map.data() + 24, expected.data(), expected.size() * 4), 0);
}

TEST_F(CliTest, AppendSeriesAndSlice2D_ReadTheStripsInFileNumberOrder)
{
    // snap2 is written first and named first, but the series is read in file-number order, so
    // snap1 (3 columns) comes first and snap2 (2 columns) is appended to it, giving NX 5.
    WriteFDModel(dir.File("snap2.dat"), 2, 3, 2, 500);
    WriteFDModel(dir.File("snap1.dat"), 3, 3, 2, 0);
    CliRun run =
        Run({"append-series", "snap2.dat", "snap1.dat", "--component", "2", "-o", "all.vol"});
    ASSERT_EQ(run.status, 0) << run.err;
    CData3D all;
    ASSERT_TRUE(Load(dir.File("all.vol"), all));
    ASSERT_EQ(all.NX, 5);
    EXPECT_EQ(all.Values[1][2][1], testing_support::Cell(1, 2, 1, 2000.0f));
    // Column 4 of the series is 4 - 3 = column 1 of snap2. Its code adds snap2's offset of 500 to
    // component 2's 2000.
    EXPECT_EQ(all.Values[1][2][4], testing_support::Cell(1, 2, 1, 2500.0f)); // x 1 of snap2

    CliRun slice = Run({"slice2d", "snap1.dat", "snap2.dat", "--x", "4", "-o", "cut.fd2"});
    ASSERT_EQ(slice.status, 0) << slice.err;
    // Given -o, the slice goes to cut.fd2 and no file with the default name is created.
    EXPECT_FALSE(Exists("FD2D_model.fd2"));
    // column 4 of the series is column 1 of the second strip, snap2.dat
    ASSERT_GT(
        ExtractSlice2D(dir.File("snap2.dat"), 1, 10000.0, 10000.0, 20000.0, dir.File("window.fd2"))
            .Bytes,
        0);
    const std::string cut = ReadWholeFile(dir.File("cut.fd2"));
    EXPECT_FALSE(cut.empty());
    EXPECT_EQ(cut, ReadWholeFile(dir.File("window.fd2")));
}

TEST_F(CliTest, AppendSeriesAndSlice2D_RefuseAShortMissingOrUnnumberedMember_NamingIt)
{
    WriteFDModel(dir.File("snap1.dat"), 3, 3, 2);
    WriteFDModel(dir.File("snap3.dat"), 3, 3, 2);
    WriteFDModel(dir.File("notes.dat"), 3, 3, 2);
    WriteFDModel(dir.File("snap2.dat"), 3, 3, 2);
    // 28 + 4·17 keeps the header and 17 floats, one short of the 18 cells of component 0 of a
    // 3×3×2 model.
    std::filesystem::resize_file(dir.File("snap2.dat"), 28 + 4 * 17); // inside P-velocity
    const std::vector<std::vector<std::string>> series = {
        {"snap1.dat", "snap2.dat", "snap3.dat"}, // short
        {"snap1.dat", "snap4.dat", "snap3.dat"}, // missing
        {"snap1.dat", "notes.dat", "snap3.dat"}, // unnumbered
    };
    const char* named[] = {"snap2.dat", "snap4.dat", "notes.dat"};
    // Each faulty series runs twice: the tail's first element selects append-series or slice2d.
    // Both must exit 1 with a single stderr line that names the faulty member.
    for (std::size_t k = 0; k < series.size(); ++k)
        for (const std::vector<std::string>& tail :
             {std::vector<std::string>{"-o", "all.vol"}, {"--x", "0", "-o", "cut.fd2"}}) {
            std::vector<std::string> args = {tail[0] == "-o" ? "append-series" : "slice2d"};
            args.insert(args.end(), series[k].begin(), series[k].end());
            args.insert(args.end(), tail.begin(), tail.end());
            CliRun run = Run(args);
            EXPECT_EQ(run.status, 1) << args[0] << " " << named[k] << ": " << run.err;
            ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
            EXPECT_NE(run.err.find(named[k]), std::string::npos) << run.err;
        }
    // No case may leave partial output behind.
    EXPECT_FALSE(Exists("all.vol"));
    EXPECT_FALSE(Exists("cut.fd2"));
}

TEST_F(CliTest, Station1D_WritesTheWindowsStationFiles_AndFailsOnAMissingModelOrABadListLine)
{
    CHalvoModel grid;
    // A default CHalvoModel supplies the origin. INSIDE lies 2000 and 3000 m past it, and OUTSIDE
    // lies 5000 m before it in Y, so only the first station falls inside the model.
    std::ofstream(dir.File("stations.txt"))
        << platform::Format("1 INSIDE %.3f %.3f\n2 OUTSIDE %.3f %.3f\n", grid.OriginY + 2000.0,
                            grid.OriginX + 3000.0, grid.OriginY - 5000.0, grid.OriginX);
    std::filesystem::create_directory(dir.File("model"));
    CliRun missing = Run({"station1d", "stations.txt", "--folder", "model"});
    EXPECT_EQ(missing.status, 1);
    ASSERT_EQ(missing.ErrLines().size(), 1u) << missing.err;
    // A missing model file fails with status 1 and names the model file, not the station list, and
    // the summary file is not written.
    EXPECT_NE(missing.err.find("Error in opening a model file"), std::string::npos);
    EXPECT_NE(missing.err.find("model/HalvoBinary.dat"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("stations.txt"), std::string::npos) << missing.err;
    EXPECT_FALSE(Exists("model/FindStation.txt"));

    // The model's full length without its disk blocks: every column reads as zeros.
    std::ofstream(dir.File("model/HalvoBinary.dat")).close();
    // Resizing an empty file to 931·899·97·16 bytes gives the model's full length, and every byte
    // reads as zero.
    std::filesystem::resize_file(dir.File("model/HalvoBinary.dat"),
                                 std::uintmax_t(931) * 899 * 97 * 16);
    CliRun run = Run({"station1d", "stations.txt", "--folder", "model"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Station is outside of the model ! OUTSIDE at Y = "), std::string::npos)
        << run.err;
    const std::string station = ReadWholeFile(dir.File("model/INSIDE.dat"));
    const std::string summary = ReadWholeFile(dir.File("model/FindStation.txt"));
    EXPECT_FALSE(station.empty());
    EXPECT_FALSE(Exists("model/OUTSIDE.dat"));

    services.ui.AnswerOpen({dir.File("stations.txt")});
    // The window's extraction, given the same list through the queued open answer, must rewrite
    // both files with the same bytes the CLI wrote.
    Extract1DModel(services.ui, dir.File("model"));
    EXPECT_EQ(station, ReadWholeFile(dir.File("model/INSIDE.dat")));
    EXPECT_EQ(summary, ReadWholeFile(dir.File("model/FindStation.txt")));

    // A model file with bytes after the model: the same stations, and a note, not a failure.
    std::filesystem::resize_file(dir.File("model/HalvoBinary.dat"),
                                 std::uintmax_t(931) * 899 * 97 * 16 + 12);
    CliRun longer = Run({"station1d", "stations.txt", "--folder", "model"});
    ASSERT_EQ(longer.status, 0) << longer.err;
    EXPECT_NE(longer.err.find("the 12 bytes after them are ignored"), std::string::npos)
        << longer.err;
    EXPECT_EQ(station, ReadWholeFile(dir.File("model/INSIDE.dat")));

    // A list the window would cut short at a bad line fails, naming the list and the line.
    std::ofstream(dir.File("bad.txt")) << "1 A 10 20\n2 B ten 20\n";
    CliRun bad = Run({"station1d", "bad.txt", "--folder", "model"});
    EXPECT_EQ(bad.status, 1);
    ASSERT_EQ(bad.ErrLines().size(), 1u) << bad.err;
    EXPECT_EQ(bad.ErrLines()[0], "kalder-cli: bad.txt: line 2: not a station (number, name, Y, X)");
    EXPECT_FALSE(Exists("model/A.dat"));
}

TEST_F(CliTest, UsageErrors_ExitTwoAndNameTheOption)
{
    SaveCoded("a.vol", 4, 4, 4);
    // Each case pairs the arguments with text its error must contain. The exit status must be 2,
    // which separates usage errors from the status 1 of bad input.
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"render", "a.vol"}, "--output"},
        {{"render", "a.vol", "-o", "x.png", "--plane", "w"}, "--plane"},
        {{"render", "a.vol", "-o", "x.png", "--index", "9"}, "--index"},
        {{"render", "a.vol", "-o", "x.png", "--size", "big"}, "--size"},
        {{"render", "a.vol", "-o", "x.png", "--colormap", "jet"}, "--colormap"},
        {{"render", "a.vol", "-o", "x.png", "--clip", "99,1"}, "--clip"},
        // the picture's format comes from the extension: no other, and not none
        {{"render", "a.vol", "-o", "x.jpg"},
         "-o x.jpg: the picture's format is taken from its "
         "extension: .png, .pdf or .svg (not .jpg)"},
        {{"render", "a.vol", "-o", "picture"}, ".png, .pdf or .svg (the name has none)"},
        {{"render", "a.vol", "-o", "x.png", "--at", "100"},
         "--at 100: the z axis runs from 28 m to 44 m"},
        {{"render", "a.vol", "-o", "x.png", "--plane", "x", "--at", "-50"},
         "the x axis runs from 9 m to 17 m"},
        {{"render", "a.vol", "-o", "x.png", "--clip", "1,99", "--contours", "4"},
         "--clip and --contours"},
        {{"render", "a.vol", "-o", "x.png", "--clip", "1,99", "--range", "0,5"},
         "--clip and --range"},
        {{"render", "a.vol", "-o", "x.png", "--symmetric", "--range", "0,5"},
         "--symmetric and --range"},
        {{"render", "a.vol", "-o", "x.png", "--contours", "6000"}, "--contours"},
        {{"render", "a.vol", "-o", "x.png", "--interval", "1e-6"}, "--interval must be at least"},
        {{"render", "a.vol", "-o", "x.png", "--scale", "50"},
         "--scale must lie between 100 and 1e+10 (got 50)"},
        // the values no random model can have, named as the options name them
        {{"random", "--ax", "0", "-o", "m.dat"}, "--ax must be a finite number greater than 0"},
        {{"random", "--ay", "nan", "-o", "m.dat"}, "--ay must be a finite number"},
        {{"random", "--e", "100", "-o", "m.dat"}, "--e must lie in 0 < e < 100"},
        {{"random", "--hurst", "0", "-o", "m.dat"}, "--hurst must lie in 0 < h <= 1 (got 0)"},
        {{"random", "--vs", "-440", "-o", "m.dat"}, "--vs must be a finite number greater than 0"},
        {{"random", "--vp", "400", "-o", "m.dat"},
         "--vp must be a finite number greater than --vs"},
        {{"random", "--density", "0", "--field", "f.vol"}, "--density must be"},
        {{"random", "--nonpositive", "zero", "-o", "m.dat"}, "--nonpositive"},
        {{"random", "--nonpositive", "clip", "--field", "f.vol"}, "--nonpositive applies"},
        {{"convert", "a.vol", "b.vol", "--from", "raw"}, "--dims"},
        {{"convert", "a.vol", "b.vol", "--steps", "inf,1,1"}, "--steps"},
        // options of one exchange format, given for another
        {{"convert", "a.vol", "b.vol", "--offset", "100"}, "--offset applies to SEG-Y input"},
        {{"convert", "a.vol", "b.vol", "--z-domain", "depth"}, "--z-domain applies to SEG-Y"},
        {{"convert", "a.vol", "b.vol", "--array", "vp"}, "--array applies to VTK input"},
        {{"convert", "a.vol", "b.vti", "--first-inline", "7"}, "--first-inline applies to SEG-Y"},
        {{"convert", "a.vol", "b.vol", "--inline-byte", "0"}, "--inline-byte"},
        {{"convert", "a.vol", "b.vol", "--z-domain", "sideways"}, "--z-domain"},
        {{"random", "--size", "100", "-o", "m.dat"}, "--size"},
        {{"random", "--field", "f.vol", "-o", "m.dat"}, "--field"},
        {{"fft", "a.vol", "-o", "re.vol"}, "--imag"},
        {{"slice2d", "snap1.dat"}, "--x"},
        {{"teleport"}, "subcommand"},
    };
    for (const auto& c : cases) {
        CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.named << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
    // Two entries are left, a.vol and the home folder. No refused command may write a file.
    EXPECT_EQ(FileCount(), 2u); // a.vol and the home folder: nothing was written
    // --help after a subcommand prints that subcommand's options to standard output and exits 0.
    CliRun help = Run({"random", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--hurst"), std::string::npos);
    EXPECT_NE(help.out.find("(m/s)"), std::string::npos);
}

TEST_F(CliTest, RenderOfAVolumeWithoutFiniteValuesFailsAndRandomCellsBelowZeroAreRefusedOrClipped)
{
    CData3D nan;
    testing_support::FillCoded(nan, 4, 4, 4);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                nan.Values[z][y][x] = z == 1 ? INFINITY : NAN;
    ASSERT_TRUE(SaveVolumeFile(nan, dir.File("nan.vol")));
    CliRun empty = Run({"render", "nan.vol", "-o", "nan.png"});
    EXPECT_EQ(empty.status, 1);
    ASSERT_EQ(empty.ErrLines().size(), 1u) << empty.err;
    EXPECT_EQ(empty.ErrLines()[0], "kalder-cli: nan.vol: the volume holds no finite values (every "
                                   "value is NaN or infinite): there is nothing to draw");
    EXPECT_FALSE(Exists("nan.png"));

    // e = 80 %: the cells with u <= -1.25 would have negative velocities and densities
    CliRun refused = Run({"random", "--size", "128", "--e", "80", "-o", "m.dat", "--quiet"});
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(refused.ErrLines().size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find("of the 2097152 cells of the model would have a velocity or "
                               "density of 0 or below"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--nonpositive clip"), std::string::npos);
    EXPECT_FALSE(Exists("m.dat"));

    CliRun clipped =
        Run({"random", "--size", "128", "--e", "80", "--nonpositive", "clip", "-o", "m.dat"});
    ASSERT_EQ(clipped.status, 0) << clipped.err;
    EXPECT_NE(clipped.err.find("were set to 1 % of the background value"), std::string::npos)
        << clipped.err;
    const std::string bytes = ReadWholeFile(dir.File("m.dat"));
    const std::size_t n = 128u * 128u * 128u;
    // The clipped model has the FD layout: 28 + 20·n bytes. The first three components, 12·n
    // bytes, must all be positive.
    ASSERT_EQ(bytes.size(), 28 + 20 * n);
    std::vector<float> values(3 * n);
    std::memcpy(values.data(), bytes.data() + 28, 12 * n);
    EXPECT_GT(*std::min_element(values.begin(), values.end()), 0.0f);
    // The cells set to 1 % of a background of 440 are counted in the second component, and the
    // same number must appear in the stderr note.
    const std::size_t floored = static_cast<std::size_t>(
        std::count(values.begin() + n, values.begin() + 2 * n, 0.01f * 440.0f));
    EXPECT_GT(floored, 0u);
    EXPECT_NE(clipped.err.find(std::to_string(floored) + " of the 2097152 cells"),
              std::string::npos)
        << clipped.err;
}

TEST_F(CliTest, MissingTruncatedAndHostileInput_ExitOneWithOneLineAndNoOutput)
{
    const std::string good = SaveCoded("good.vol", 8, 8, 8);
    const std::string bytes = ReadWholeFile(good);
    std::ofstream(dir.File("short.vol"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string hostile = bytes;
    const std::int32_t huge = 1 << 30;
    // Offsets 20 and 24 receive 2^30, making the stated extents far larger than the file. The read
    // must fail cleanly rather than try to allocate that much.
    std::memcpy(hostile.data() + 20, &huge, 4); // NX of a version-3 header
    std::memcpy(hostile.data() + 24, &huge, 4);
    std::ofstream(dir.File("hostile.vol"), std::ios::binary) << hostile;
    std::ofstream(dir.File("noise.npy"), std::ios::binary) << "\x93NUMPY garbage";
    // 100 bytes fall short of the 4·4·4·4 = 256 that --dims 4,4,4 needs.
    std::ofstream(dir.File("raw.bin"), std::ios::binary) << std::string(100, 'x');

    const std::vector<std::vector<std::string>> cases = {
        {"convert", "missing.vol", "out.vol"},
        {"convert", "short.vol", "out.vol"},
        {"convert", "hostile.vol", "out.vol"},
        {"convert", "noise.npy", "out.vol"},
        {"convert", "raw.bin", "out.vol", "--dims", "4,4,4"},
        {"render", "short.vol", "-o", "out.png"},
        {"fft", "hostile.vol", "-o", "out.vol", "--imag", "out2.vol"},
        {"info", "short.vol"},
    };
    const std::size_t before = FileCount();
    // args[1] is each case's input name. Every failure must exit 1, print one line naming that
    // input, and leave the file count unchanged.
    for (const auto& args : cases) {
        CliRun run = Run(args);
        EXPECT_EQ(run.status, 1) << args[1] << ": " << run.err;
        ASSERT_EQ(run.ErrLines().size(), 1u) << args[1] << ": " << run.err;
        EXPECT_NE(run.err.find(args[1]), std::string::npos) << run.err;
        EXPECT_EQ(FileCount(), before) << args[1];
    }
    // a fault while writing: the target folder does not exist
    CliRun unwritable = Run({"convert", "good.vol", "nowhere/out.vol"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.ErrLines().size(), 1u) << unwritable.err;
}

TEST_F(CliTest, FDModelReadAsAVolume_IsAUsageErrorAskingForTheComponent)
{
    // Both info and convert with --from volume must recognise the FD model by its layout and exit
    // 2, asking for --component. With the option, info succeeds.
    WriteFDModel(dir.File("model.dat"), 3, 4, 2);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "model.dat"},
          {"convert", "model.dat", "out.vol", "--from", "volume"}}) {
        CliRun run = Run(args);
        EXPECT_EQ(run.status, 2) << args[0] << ": " << run.err;
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_EQ(run.ErrLines()[0],
                  "kalder-cli: model.dat: an FD 3D model: choose a component with --component");
    }
    EXPECT_FALSE(Exists("out.vol"));
    EXPECT_EQ(Run({"info", "model.dat", "--component", "1"}).status, 0);
    // A 1×1×1 volume must still read as a volume and not be taken for an FD model.
    SaveCoded("small.vol", 1, 1, 1); // a volume never has an FD model's length
    EXPECT_EQ(Run({"info", "small.vol"}).status, 0);
}

TEST_F(CliTest, Quiet_PrintsNothingOnSuccess)
{
    WriteFDModel(dir.File("m.dat"), 3, 2, 2);
    CliRun loud = Run({"convert", "m.dat", "s.vol", "--component", "0"});
    ASSERT_EQ(loud.status, 0);
    // Without --quiet, loading an FD component prints its own note to standard error. Given before
    // the subcommand, --quiet silences it.
    EXPECT_NE(loud.err.find("Min. ="), std::string::npos) << loud.err; // the load's own note
    CliRun quiet = Run({"--quiet", "convert", "m.dat", "t.vol", "--component", "0"});
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

} // namespace

// The exchange input options choose what is read: the header bytes of the line numbers, one
// offset of a pre-stack SEG-Y file, time or depth, a VTK array and its component; the SEG-Y output
// options the first line numbers. Files are Kalder's own exports with header words changed where
// the case needs it.
TEST_F(CliTest, ExchangeOptions_ChooseWhatIsReadAndTheNumbersWritten)
{
    // A 4×2×3 volume is exported as 8 traces of 3 samples. Each trace takes 240 header bytes plus
    // 3·4 sample bytes, after the 3600 bytes of SEG-Y file headers.
    CData3D v;
    testing_support::FillCoded(v, 4, 2, 3);
    v.TitleZ = "Time", v.UnitZ = "ms";
    const std::string sgy = dir.File("t.sgy");
    ASSERT_TRUE(WriteSegyFile(v, sgy).Ok());
    const std::string original = ReadWholeFile(sgy);
    const std::size_t trace = 240 + 3 * 4;
    // Writes a 32-bit value big-endian, as SEG-Y stores its header words.
    auto put = [](std::string& b, std::size_t at, std::int32_t value) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    // Line numbers only at bytes 9 and 21.
    std::string nine = original;
    for (std::size_t t = 0; t < 8; ++t)
        put(nine, 3600 + t * trace + 188, 0), put(nine, 3600 + t * trace + 192, 0);
    std::ofstream(dir.File("nine.sgy"), std::ios::binary) << nine;
    // Pre-stack: crosslines 1, 1, 2, 2 of every inline, at the offsets 100, 200, 100, 200.
    std::string pre = original;
    for (std::size_t t = 0; t < 8; ++t) {
        // t % 4 / 2 gives crosslines 1, 1, 2, 2 for each inline, and the offset word at byte 37
        // alternates between 100 and 200.
        put(pre, 3600 + t * trace + 192, 1 + static_cast<int>(t % 4) / 2);
        put(pre, 3600 + t * trace + 20, 1 + static_cast<int>(t % 4) / 2);
        put(pre, 3600 + t * trace + 36, t % 2 ? 200 : 100);
    }
    std::ofstream(dir.File("pre.sgy"), std::ios::binary) << pre;

    // Without numbers at 189 and 193 the traces are one line in file order, and the note names
    // the bytes that number a grid.
    CliRun line = Run({"info", "nine.sgy"});
    EXPECT_EQ(line.status, 0) << line.err;
    // Without numbers at bytes 189 and 193 the 8 traces become one line, 8 × 1 × 3. The note
    // suggests bytes 9 and 21, and converting with those bytes restores the 4×2 grid exactly.
    EXPECT_NE(line.out.find("extents:        8 x 1 x 3 cells"), std::string::npos) << line.out;
    EXPECT_NE(line.err.find("the 8 traces were read as one line in file order; bytes 9 and 21 "
                            "number a grid of 2 inlines by 4 crosslines: choose those bytes to "
                            "read that grid"),
              std::string::npos)
        << line.err;
    // A Seismic Unix file (SEG-Y traces without the file headers) is named as one.
    std::ofstream(dir.File("line.su"), std::ios::binary) << nine.substr(3600);
    CliRun su = Run({"info", "line.su"});
    EXPECT_EQ(su.status, 1);
    ASSERT_EQ(su.ErrLines().size(), 1u) << su.err;
    EXPECT_NE(su.err.find("line.su\" as SEG-Y: it is a Seismic Unix file: 8 traces of 3 samples"),
              std::string::npos)
        << su.err;
    ASSERT_EQ(Run({"convert", "nine.sgy", "n.vol", "--inline-byte", "9", "--crossline-byte", "21"})
                  .status,
              0);
    CData3D back;
    ASSERT_TRUE(Load(dir.File("n.vol"), back));
    EXPECT_TRUE(SameValues(back, v));

    CliRun refused = Run({"info", "pre.sgy"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a pre-stack file; choose one offset of 100, 200"),
              std::string::npos)
        << refused.err;
    // Offset 200 is held by the odd traces, so the kept columns are x 1 and 3 of the original, and
    // NX becomes 2.
    ASSERT_EQ(Run({"convert", "pre.sgy", "p.vol", "--offset", "200"}).status, 0);
    ASSERT_TRUE(Load(dir.File("p.vol"), back));
    ASSERT_EQ(back.NX, 2);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(back.Values[z][y][x], v.Values[z][y][2 * x + 1]);

    CliRun time = Run({"info", "t.sgy"});
    EXPECT_NE(time.out.find("axes:           X (m), Y (m), Time (ms)"), std::string::npos)
        << time.out;
    EXPECT_NE(time.out.find("survey:         inline 1 by 1, crossline 1 by 1; origin 0 0"),
              std::string::npos)
        << time.out;
    // --z-domain depth relabels the z axis as Depth in metres without changing the file.
    CliRun depth = Run({"info", "--json", "t.sgy", "--z-domain", "depth"});
    EXPECT_NE(depth.out.find("{\"title\": \"Depth\", \"unit\": \"m\"}"), std::string::npos)
        << depth.out;

    // The output options renumber the first inline and crossline, and reading the file back shows
    // the new numbers with the time unit kept.
    ASSERT_EQ(Run({"convert", "t.sgy", "renumbered.sgy", "--first-inline", "500",
                   "--first-crossline", "20"})
                  .status,
              0);
    CData3DEx renumbered;
    ASSERT_TRUE(ReadSegyFile(dir.File("renumbered.sgy"), renumbered).Ok());
    EXPECT_EQ(renumbered.Source.FirstInline, 500);
    EXPECT_EQ(renumbered.Source.FirstCrossline, 20);
    EXPECT_EQ(renumbered.UnitZ, "ms");

    // A VTK image of a vector array (two components) and a scalar one, as ascii cell data.
    std::ofstream(dir.File("v.vti"))
        << "<VTKFile type=\"ImageData\"><ImageData WholeExtent=\"0 2 0 1 0 1\" Origin=\"0 0 0\" "
           "Spacing=\"1 1 1\"><Piece Extent=\"0 2 0 1 0 1\"><CellData>"
           "<DataArray type=\"Float32\" Name=\"vel\" NumberOfComponents=\"2\" format=\"ascii\">"
           "1 10 2 20</DataArray>"
           "<DataArray type=\"Float32\" Name=\"vp\" format=\"ascii\">5 6</DataArray>"
           "</CellData></Piece></ImageData></VTKFile>";
    // With no --array, the first array with a single component is read, which is "vp" here, so
    // cell x 1 holds 6.
    ASSERT_EQ(Run({"convert", "v.vti", "vp.vol"}).status, 0); // the first array of one component
    ASSERT_TRUE(Load(dir.File("vp.vol"), back));
    EXPECT_EQ(back.Values[0][0][1], 6.0f);
    ASSERT_EQ(Run({"convert", "v.vti", "vel.vol", "--array", "vel", "--component", "1"}).status, 0);
    ASSERT_TRUE(Load(dir.File("vel.vol"), back));
    EXPECT_EQ(back.Values[0][0][0], 10.0f);
    EXPECT_EQ(back.Values[0][0][1], 20.0f);
    // Reading the two-component array without --component fails with status 1 and gives the range
    // of components to choose from.
    CliRun vector = Run({"info", "v.vti", "--array", "vel"});
    EXPECT_EQ(vector.status, 1);
    EXPECT_NE(vector.err.find("the array \"vel\" has 2 components: choose one (0 to 1)"),
              std::string::npos)
        << vector.err;
}
