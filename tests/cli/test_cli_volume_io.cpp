// kalder-cli's input and output as Options: the window's File > Import and the CLI read a file
// with equal answers into the same bytes, and the flags added for the questions the CLI could
// not answer before (VTK compression, the SEG-Y export's sample domain, the starts of NumPy and
// headerless input) reach the file, while a flag for another format stays a usage error.

#include "CliRunner.h"

#include "exchange/ExchangeFormats.h"
#include "exchange/NpyFile.h"
#include "exchange/SegyFile.h"
#include "exchange/VtiFile.h"
#include "shell/ExchangeCommands.h"
#include "shell/KalderDoc.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using platform::FormAnswer;
using testing_support::CliRun;
using testing_support::RunCli;

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliVolumeIO : public ::testing::Test {
protected:
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }
    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
};

// A NetCDF-4 file as Python's netCDF4 writes one: vs(time, depth, y, x) with an irregular depth.
const char* const WriteModel = R"(
import sys, numpy as np, netCDF4
d = netCDF4.Dataset(sys.argv[1], 'w')
for name, n in (('time', 2), ('depth', 4), ('y', 3), ('x', 5)):
    d.createDimension(name, n)
depth = d.createVariable('depth', 'f8', ('depth',)); depth[:] = [0, 10, 25, 60]
depth.units = 'm'; depth.positive = 'down'
d.createVariable('y', 'f8', ('y',))[:] = [0, 2, 4]
d.createVariable('x', 'f8', ('x',))[:] = [0, 1, 2, 3, 4]
vs = d.createVariable('vs', 'f4', ('time', 'depth', 'y', 'x')); vs.units = 'm/s'
vs[:] = np.arange(2 * 4 * 3 * 5, dtype='f4').reshape(2, 4, 3, 5) * 0.5 + 1000
d.createVariable('other', 'f4', ('depth', 'y', 'x'))[:] = 7
d.close()
)";

} // namespace

TEST_F(CliVolumeIO, NetcdfImport_WindowAndCliWithEqualOptionsWriteTheSameBytes)
{
    const std::string model = dir.File("model.nc");
    const std::string command =
        std::string(KALDER_SYSTEM_PYTHON) + " -c \"$SCRIPT\" " + model + " 2>&1";
    testing_support::ScopedEnv script{"SCRIPT", WriteModel};
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The window: File > Import with its questions answered, then saved and exported.
    {
        testing_support::HeadlessServices svc;
        CKalderDoc doc;
        CData3DEx v;
        svc.ui.AnswerOpen({model});
        svc.ui.AnswerForm(
            FormAnswer{true, {{"Variable name (empty: the first data variable)", "vs"}}});
        svc.ui.AnswerForm(FormAnswer{true, {{"Index along time", "1"}}});
        svc.ui.AnswerForm(FormAnswer{true, {{"Step along depth", "5"}}});
        ASSERT_TRUE(OnImportExchange(doc, v).Done);
        ASSERT_TRUE(SaveVolumeFile(v, dir.File("window.vol")));
        svc.ui.AnswerForm(FormAnswer{true, {{"Format", "2"}}});
        svc.ui.AnswerSave(dir.File("window.nc"));
        svc.ui.AnswerForm(FormAnswer{true, {{"Compression level (0 none, 1-9)", "3"}}});
        ASSERT_TRUE(OnExportExchange(doc, v));
    }
    // kalder-cli with the same answers.
    const std::vector<std::string> read = {"--variable",      "vs",     "--index", "time=1",
                                           "--resample-step", "depth=5"};
    std::vector<std::string> toVolume = {"convert", "model.nc", "cli.vol"};
    toVolume.insert(toVolume.end(), read.begin(), read.end());
    CliRun run = Run(toVolume);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> toNetcdf = {"convert", "model.nc", "cli.nc", "--deflate", "3"};
    toNetcdf.insert(toNetcdf.end(), read.begin(), read.end());
    run = Run(toNetcdf);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string window = Bytes(dir.File("window.vol"));
    EXPECT_GT(window.size(), 44u + 5 * 3 * 13 * 4);
    EXPECT_EQ(window, Bytes(dir.File("cli.vol")));
    EXPECT_EQ(Bytes(dir.File("window.nc")), Bytes(dir.File("cli.nc")));
}

TEST_F(CliVolumeIO, NewFlags_ReachTheFile_AndAFlagOfAnotherFormatIsAUsageError)
{
    CData3D v;
    testing_support::FillCoded(v, 6, 3, 4);
    ASSERT_TRUE(SaveVolumeFile(v, dir.File("a.vol")));

    // VTK compression: zlib blocks, the same values back.
    ASSERT_EQ(Run({"convert", "a.vol", "plain.vti"}).status, 0);
    CliRun run = Run({"convert", "a.vol", "packed.vti", "--compress"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Bytes(dir.File("plain.vti")).find("vtkZLibDataCompressor"), std::string::npos);
    EXPECT_NE(Bytes(dir.File("packed.vti")).find("vtkZLibDataCompressor"), std::string::npos);
    CData3D back;
    ASSERT_TRUE(ReadVtiFile(dir.File("packed.vti"), back).Ok());
    EXPECT_EQ(back.Values[3][2][5], v.Values[3][2][5]);

    // The SEG-Y sample domain, either way (trace identification code 1 or 25 at bytes 29-30 of
    // the first trace header).
    ASSERT_EQ(Run({"convert", "a.vol", "t.sgy", "--sample-domain", "time"}).status, 0);
    run = Run({"convert", "a.vol", "d.sgy", "--sample-domain", "depth"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto code = [](const std::string& b) {
        return static_cast<unsigned char>(b[3628]) << 8 | static_cast<unsigned char>(b[3629]);
    };
    EXPECT_EQ(code(Bytes(dir.File("t.sgy"))), 1);
    EXPECT_EQ(code(Bytes(dir.File("d.sgy"))), 25);

    // Starts of NumPy and headerless input, at the edge values and negative.
    ASSERT_EQ(Run({"convert", "a.vol", "a.npy"}).status, 0);
    ASSERT_EQ(Run({"convert", "a.vol", "a.raw"}).status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "a.npy", "n.vol", "--starts", "-117.1,0,2.5e3"},
          std::vector<std::string>{"convert", "a.raw", "n.vol", "--dims", "6,3,4", "--starts",
                                   "-117.1,0,2.5e3"}}) {
        run = Run(args);
        ASSERT_EQ(run.status, 0) << args[1] << ": " << run.err;
        CData3DEx n;
        ASSERT_GT(n.ReadVolumeFile(dir.File("n.vol"), 1), 0);
        EXPECT_EQ(n.StartX, -117.1f);
        EXPECT_EQ(n.StartY, 0.0f);
        EXPECT_EQ(n.StartZ, 2500.0f);
        EXPECT_EQ(n.Values[3][2][5], v.Values[3][2][5]);
    }

    // A flag the chosen format does not take.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } misplaced[] = {
        {{"convert", "a.vol", "b.nc", "--compress"}, "--compress applies to VTK output"},
        {{"convert", "a.vol", "b.vti", "--sample-domain", "time"},
         "--sample-domain applies to SEG-Y output"},
        {{"convert", "a.vol", "b.vol", "--starts", "1,2,3"}, "--starts applies to headerless"},
        {{"convert", "a.vol", "b.sgy", "--sample-domain", "up"}, "--sample-domain"},
        {{"convert", "a.npy", "b.vol", "--starts", "1,inf,3"}, "--starts"},
        {{"convert", "a.vol", "b.vti", "--deflate", "2"},
         "--variable-name, --units, --long-name and --deflate apply to NetCDF output"},
    };
    for (const auto& c : misplaced) {
        CliRun bad = Run(c.args);
        EXPECT_EQ(bad.status, 2) << c.named << ": " << bad.err;
        EXPECT_NE(bad.err.find(c.named), std::string::npos) << bad.err;
    }
}
