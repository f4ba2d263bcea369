// File > Import... and File > Export... through the scripted Ui: every format in and out, the
// questions asked, and refused files.
#include "shell/ExchangeCommands.h"

#include "exchange/NetcdfFile.h"
#include "exchange/NpyFile.h"
#include "exchange/NpySidecar.h"
#include "exchange/SegyFile.h"
#include "exchange/VtiFile.h"
#include "shell/KalderDoc.h"
#include "support/NetcdfBuilders.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using platform::FormAnswer;
using testing_support::TempDir;

namespace {

// Bundles what each import or export test needs: scripted services, a temporary home folder that
// KALDER_HOME points at, a scratch folder for files, and a document. Members are built in
// declaration order, so the document is constructed only after the variable is set.
struct ExchangeSession {
    // home is declared before env, so its path already exists when env is initialised from it.
    // Moving env above home would hand it a folder that has not been constructed yet.
    ExchangeSession() : env("KALDER_HOME", home.path) {}
    testing_support::HeadlessServices svc;
    TempDir home;
    testing_support::ScopedEnv env;
    TempDir dir;
    CKalderDoc doc;
};

// Gives each axis its own step and start (X 20 and 100, Y 10 and 200, Z 5 and 0), so a reader that
// swapped two axes fails checks such as StepY == 10 or StartY == 200.
void Sample(CData3D& v)
{
    testing_support::FillCoded(v, 5, 4, 3, 0.5f);
    v.StepX = 20, v.StepY = 10, v.StepZ = 5;
    v.StartX = 100, v.StartY = 200, v.StartZ = 0;
}

// Compares extents, then every value bit for bit, one row of NX floats at a time. Steps, starts
// and titles are not compared. A 5 x 4 x 3 volume takes 12 row compares of 20 bytes each.
bool SameValues(const CData3D& a, const CData3D& b)
{
    // Returning on differing extents comes before any row is read, so a smaller volume is never
    // indexed past its own rows.
    if (a.NX != b.NX || a.NY != b.NY || a.NZ != b.NZ)
        return false;
    for (int z = 0; z < a.NZ; ++z)
        for (int y = 0; y < a.NY; ++y)
            if (std::memcmp(a.Values[z][y], b.Values[z][y], static_cast<std::size_t>(a.NX) * 4))
                return false;
    return true;
}

} // namespace

TEST(ExchangeCommands, ImportNpy_AsksStepsFilledFromTheSidecarAndReplacesTheVolume)
{
    ExchangeSession s;
    CData3DEx source, v;
    Sample(source);
    const std::string path = s.dir.File("model.npy");
    ASSERT_TRUE(WriteNpyFile(source, path).Ok());
    testing_support::FillCoded(v, 2, 2, 2);
    s.doc.PathName = s.dir.File("old.vol");

    // The scripted Ui hands out queued answers in the order the command asks for them: first the
    // file dialog, then the import form.
    s.svc.ui.AnswerOpen({path});
    // Only Start Z is typed, so every other field keeps the value the form proposed from the
    // sidecar.
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Start Z", "-3"}}});
    CommandResult r = OnImportExchange(s.doc, v);
    EXPECT_TRUE(r.Repaint);
    EXPECT_TRUE(r.Changed);
    // 60 cells of 4-byte floats give 240 bytes.
    EXPECT_EQ(r.Bytes, 5 * 4 * 3 * 4);
    EXPECT_TRUE(SameValues(v, source));
    EXPECT_EQ(v.StepX, 20.0f); // the sidecar's value, shown and kept
    EXPECT_EQ(v.StartY, 200.0f);
    EXPECT_EQ(v.StartZ, -3.0f); // typed over the sidecar's
    EXPECT_EQ(s.svc.ui.formCaptions, std::vector<std::string>{"NumPy import"});
    EXPECT_EQ(s.svc.ui.openFilters,
              std::vector<std::string>{"NumPy, VTK, NetCDF, SEG-Y (*.npy *.vti *.nc *.sgy)"});
    EXPECT_TRUE(s.doc.PathName.empty()); // File Save must not write over the .npy
    // The working folder moves to the imported file's folder even though the path name is cleared.
    EXPECT_EQ(s.doc.WorkingFolder, s.dir.path);
    EXPECT_TRUE(s.svc.ui.messages.empty());
}

TEST(ExchangeCommands, ImportNetcdf_ListsTheVariablesAndReadsTheOneNamed)
{
    ExchangeSession s;
    CData3DEx source, v;
    Sample(source);
    NetcdfWriteOptions o;
    o.VariableName = "vs";
    const std::string path = s.dir.File("m.nc");
    ASSERT_TRUE(WriteNetcdfFile(source, path, o).Ok());
    s.svc.ui.AnswerOpen({path});
    // The field label must match the form's own text exactly, or the answer is not applied to it.
    s.svc.ui.AnswerForm(
        FormAnswer{true, {{"Variable name (empty: the first data variable)", "vs"}}});
    CommandResult r = OnImportExchange(s.doc, v);
    EXPECT_TRUE(r.Repaint);
    EXPECT_TRUE(SameValues(v, source));
    EXPECT_EQ(v.StartX, 100.0f);
    EXPECT_EQ(s.svc.ui.formCaptions, std::vector<std::string>{"NetCDF import"});
}

TEST(ExchangeCommands,
     ImportNetcdf_AsksTheTimeIndexAndTheStepOfAnIrregularDepthAndExportKeepsTheName)
{
    ExchangeSession s;
    const std::string path = s.dir.File("model.nc");
    testing_support::WriteTimeDepthModel(path);
    CData3DEx v;
    s.svc.ui.AnswerOpen({path});
    // Three forms in turn: import (proposed values), time index (2), and the step of the resampled
    // depth axis (20 km).
    s.svc.ui.AnswerForm(FormAnswer{});
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Index along time", "2"}}});
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Step along depth", "20"}}});
    ASSERT_TRUE(OnImportExchange(s.doc, v).Done);
    EXPECT_EQ(s.svc.ui.formCaptions,
              (std::vector<std::string>{"NetCDF import", "NetCDF index", "NetCDF resample"}));
    // Latitude up (X), longitude across (Y), depth 0, 20, 40, 60 km down.
    EXPECT_EQ(v.NX, 2);
    EXPECT_EQ(v.NY, 3);
    EXPECT_EQ(v.NZ, 4);
    EXPECT_EQ(v.StepZ, 20.0f);
    EXPECT_EQ(v.StartX, 35.0f);
    EXPECT_EQ(v.UnitY, "degrees_east");
    // The cell value encodes 10 * x + y on top of a depth and time part. Here x = 1 and y = 2 at
    // depth 0 give 2012.
    EXPECT_EQ(v.Values[0][2][1], 2000 + 10 * 1 + 2);
    // At step 20 the nodes fall at 0, 20, 40 and 60 km. The 20 km node is halfway between 2100 at
    // 10 km and 2200 at 30 km, giving 2150.
    EXPECT_EQ(v.Values[1][0][0], 2150.0f);                           // 20 km: halfway, 10 to 30
    // The 40 km node lies a third of the way from 30 to 60 km: 2200 + 100 / 3, plus 1 for y = 1.
    EXPECT_FLOAT_EQ(v.Values[2][1][0], 2000 + 200 + 100 / 3.0f + 1); // 40 km: a third, 30 to 60
    EXPECT_EQ(v.Values[3][0][1], 2300 + 10);
    EXPECT_EQ(v.ValueName, "vs");
    EXPECT_EQ(v.ValueUnit, "km/s");
    // One message, a note a line: the axes, the time index, the new depth axis.
    const std::vector<std::string> texts = s.svc.ui.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("axes: latitude -> X (north), longitude -> Y (east), depth -> Z "
                            "(down).\n"),
              std::string::npos)
        << texts[0];
    EXPECT_NE(texts[0].find("read at index 2 of time (3 values, 0 to 2).\n"), std::string::npos);
    EXPECT_NE(texts[0].find("depth (Z) is irregular: 4 nodes from 0 to 60 km"), std::string::npos);

    // The defaults: time 0, the step 10 km that keeps every depth a node.
    CData3DEx d;
    s.svc.ui.AnswerOpen({path});
    s.svc.ui.AnswerForm(FormAnswer{});
    s.svc.ui.AnswerForm(FormAnswer{});
    s.svc.ui.AnswerForm(FormAnswer{});
    ASSERT_TRUE(OnImportExchange(s.doc, d).Done);
    EXPECT_EQ(d.NZ, 7);
    EXPECT_EQ(d.Values[3][2][1], 200 + 10 + 2);

    // Export offers the variable's own name and units.
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Format", "2"}}});
    s.svc.ui.AnswerSave(s.dir.File("again.nc"));
    s.svc.ui.AnswerForm(FormAnswer{});
    ASSERT_TRUE(OnExportExchange(s.doc, v));
    CData3DEx back;
    ASSERT_TRUE(ReadNetcdfFile(s.dir.File("again.nc"), back).Ok());
    EXPECT_EQ(back.ValueName, "vs");
    EXPECT_EQ(back.ValueUnit, "km/s");
    EXPECT_TRUE(SameValues(v, back));

    // Cancelled at the index, nothing changes.
    s.svc.ui.AnswerOpen({path});
    s.svc.ui.AnswerForm(FormAnswer{});
    s.svc.ui.CancelForm();
    EXPECT_FALSE(OnImportExchange(s.doc, v).Done);
    EXPECT_EQ(v.NZ, 4);
}

TEST(ExchangeCommands, ImportVtiAndSegy_AskTheirQuestionsAndRead)
{
    ExchangeSession s;
    CData3DEx source;
    Sample(source);
    const std::string vti = s.dir.File("m.vti"), sgy = s.dir.File("m.sgy");
    ASSERT_TRUE(WriteVtiFile(source, vti).Ok());
    ASSERT_TRUE(WriteSegyFile(source, sgy).Ok());
    // The form captions accumulate across both passes, so the check after the loop sees one
    // caption per format, in order.
    for (const std::string& path : {vti, sgy}) {
        SCOPED_TRACE(path);
        CData3DEx v;
        s.svc.ui.AnswerOpen({path});
        s.svc.ui.AnswerForm(FormAnswer{});
        CommandResult r = OnImportExchange(s.doc, v);
        EXPECT_TRUE(r.Repaint);
        EXPECT_TRUE(SameValues(v, source));
        EXPECT_EQ(v.StepY, 10.0f);
    }
    EXPECT_EQ(s.svc.ui.formCaptions, (std::vector<std::string>{"VTK import", "SEG-Y import"}));
}

TEST(ExchangeCommands, ImportByContent_WhenTheExtensionSaysNothing)
{
    ExchangeSession s;
    CData3DEx source, v;
    Sample(source);
    ASSERT_TRUE(WriteNpyFile(source, s.dir.File("model.npy")).Ok());
    std::filesystem::rename(s.dir.File("model.npy"), s.dir.File("model.bin"));
    s.svc.ui.AnswerOpen({s.dir.File("model.bin")});
    s.svc.ui.AnswerForm(FormAnswer{});
    EXPECT_TRUE(OnImportExchange(s.doc, v).Repaint);
    EXPECT_TRUE(SameValues(v, source));
}

TEST(ExchangeCommands, Import_RefusedOrCancelled_LeavesVolumeAndDocumentAsTheyWere)
{
    ExchangeSession s;
    CData3DEx v, before;
    Sample(v);
    Sample(before);
    s.doc.PathName = "/somewhere/doc.vol";
    s.doc.WorkingFolder = "/somewhere";
    std::ofstream(s.dir.File("broken.vti")) << "<VTKFile type=\"PolyData\"></VTKFile>";
    std::ofstream(s.dir.File("notes.txt")) << "just some text";

    // Four refusals in turn. A PolyData .vti is refused after its form is accepted. A text file is
    // refused before any form, since none is queued for it. A form cancelled on the .vti adds no
    // message. With no queued answer the file dialog is cancelled. Only the first two produce
    // messages.
    s.svc.ui.AnswerOpen({s.dir.File("broken.vti")});
    s.svc.ui.AnswerForm(FormAnswer{});
    EXPECT_FALSE(OnImportExchange(s.doc, v).Repaint);
    s.svc.ui.AnswerOpen({s.dir.File("notes.txt")});
    EXPECT_FALSE(OnImportExchange(s.doc, v).Repaint);
    s.svc.ui.AnswerOpen({s.dir.File("broken.vti")});
    s.svc.ui.CancelForm();
    EXPECT_FALSE(OnImportExchange(s.doc, v).Repaint);
    EXPECT_FALSE(OnImportExchange(s.doc, v).Repaint); // file dialog cancelled

    std::vector<std::string> texts = s.svc.ui.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("broken.vti"), std::string::npos);
    EXPECT_NE(texts[0].find("PolyData"), std::string::npos);
    EXPECT_NE(texts[1].find("notes.txt\" is not a NumPy, VTK ImageData, NetCDF or SEG-Y file"),
              std::string::npos);
    // None of the four attempts touches the volume or the document's path and folder.
    EXPECT_TRUE(SameValues(v, before));
    EXPECT_EQ(v.StepX, before.StepX);
    EXPECT_EQ(s.doc.PathName, "/somewhere/doc.vol");
    EXPECT_EQ(s.doc.WorkingFolder, "/somewhere");
}

TEST(ExchangeCommands, Export_EveryFormat_AddsTheExtensionAndWritesWhatReadsBack)
{
    ExchangeSession s;
    CData3DEx v;
    Sample(v);
    s.doc.PathName = s.dir.File("survey.vol");
    const char* extensions[4] = {".npy", ".vti", ".nc", ".sgy"};
    for (int format = 0; format < 4; ++format) {
        SCOPED_TRACE(format);
        s.svc.ui.AnswerForm(FormAnswer{true, {{"Format", std::to_string(format)}}});
        // The save name is given without an extension, and the command appends the one for the
        // chosen format.
        s.svc.ui.AnswerSave(s.dir.File("out" + std::to_string(format)));
        // NumPy asks no further question. The other three formats each queue their own export
        // form.
        if (format == 1)
            s.svc.ui.AnswerForm(FormAnswer{true, {{"Compress with zlib", "1"}}});
        else if (format == 2)
            s.svc.ui.AnswerForm(FormAnswer{true, {{"Variable name", "vp"}, {"Units", "m/s"}}});
        else if (format == 3)
            s.svc.ui.AnswerForm(FormAnswer{});
        ASSERT_TRUE(OnExportExchange(s.doc, v));
        const std::string path = s.dir.File("out" + std::to_string(format) + extensions[format]);
        ASSERT_TRUE(std::filesystem::exists(path));
        CData3DEx back;
        ExchangeResult r = format == 0   ? ReadNpyFile(path, back)
                           : format == 1 ? ReadVtiFile(path, back)
                           : format == 2 ? ReadNetcdfFile(path, back)
                                         : ReadSegyFile(path, back);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_TRUE(SameValues(v, back));
        EXPECT_EQ(back.StartY, 200.0f);
    }
    // The proposed save name is the document's file stem with each format's extension.
    EXPECT_EQ(s.svc.ui.saveNames,
              (std::vector<std::string>{"survey.npy", "survey.vti", "survey.nc", "survey.sgy"}));
    // The NumPy export also writes a .json sidecar next to the array.
    EXPECT_TRUE(std::filesystem::exists(s.dir.File("out0.npy.json")));
    EXPECT_EQ(s.doc.PathName, s.dir.File("survey.vol"));
    EXPECT_TRUE(s.svc.ui.messages.empty());
}

TEST(ExchangeCommands, Export_AnEmptyVolumeOrCancelled_WritesNothing)
{
    ExchangeSession s;
    CData3DEx empty, v;
    // An empty volume is refused before any dialog opens, with one message and nothing else asked.
    EXPECT_FALSE(OnExportExchange(s.doc, empty));
    EXPECT_EQ(s.svc.ui.MessageTexts(),
              std::vector<std::string>{"Nothing to export: the volume holds no values."});
    Sample(v);
    // Cancelling the format form stops the export before any save dialog. That is why only one
    // proposed name is logged later.
    s.svc.ui.CancelForm();
    EXPECT_FALSE(OnExportExchange(s.doc, v));
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Format", "2"}}});
    s.svc.ui.AnswerSave(s.dir.File("x.nc"));
    s.svc.ui.CancelForm();
    // Cancelling the NetCDF form after a name is chosen still writes no file.
    EXPECT_FALSE(OnExportExchange(s.doc, v));
    EXPECT_FALSE(std::filesystem::exists(s.dir.File("x.nc")));
    // With no document path, the proposed stem is "volume".
    EXPECT_EQ(s.svc.ui.saveNames, std::vector<std::string>{"volume.nc"});
}

// The SEG-Y import dialog reads the bytes, offset and domain it is given and refuses a byte that
// lies outside a trace header; the export dialog starts from the survey's first numbers and the
// volume's domain, so a cube goes back out as it came in.
TEST(ExchangeCommands, SegyDialogs_ChooseTheDomainAndKeepTheSurveysNumbers)
{
    ExchangeSession s;
    CData3DEx source;
    Sample(source);
    source.TitleZ = "Time", source.UnitZ = "ms";
    SegyWriteOptions numbered;
    numbered.FirstInline = 100, numbered.FirstCrossline = 40;
    const std::string path = s.dir.File("m.sgy");
    ASSERT_TRUE(WriteSegyFile(source, path, numbered).Ok());

    CData3DEx v;
    s.svc.ui.AnswerOpen({path});
    // Byte 0 lies outside the 1 to 240 range the message gives. The form is shown again and the
    // next answer (not OK) cancels the import, leaving a single message.
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Inline number byte", "0"}}}); // refused, shown again
    s.svc.ui.AnswerForm(FormAnswer{false, {}});
    EXPECT_FALSE(OnImportExchange(s.doc, v).Done);
    ASSERT_EQ(s.svc.ui.messages.size(), 1u);
    EXPECT_NE(s.svc.ui.messages[0].text.find("\"Inline number byte\" must lie between 1 and 240"),
              std::string::npos)
        << s.svc.ui.messages[0].text;

    s.svc.ui.AnswerOpen({path});
    // Samples choice 2 reads the traces as depth, so the Z title and unit become Depth and m even
    // though the source was written as time in ms.
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Samples", "2"}}}); // depth
    ASSERT_TRUE(OnImportExchange(s.doc, v).Done);
    EXPECT_TRUE(SameValues(v, source));
    EXPECT_EQ(v.TitleZ, "Depth");
    EXPECT_EQ(v.UnitZ, "m");
    // The survey's first inline number is kept on the volume, and the export dialog is filled from
    // it.
    EXPECT_EQ(v.Source.FirstInline, 100);

    const std::string out = s.dir.File("out.sgy");
    s.svc.ui.AnswerForm(FormAnswer{true, {{"Format", "3"}}});
    s.svc.ui.AnswerSave(out);
    s.svc.ui.AnswerForm(FormAnswer{}); // the SEG-Y export dialog as it is filled
    ASSERT_TRUE(OnExportExchange(s.doc, v));
    CData3DEx back;
    ASSERT_TRUE(ReadSegyFile(out, back).Ok());
    EXPECT_EQ(back.Source.FirstInline, 100);
    EXPECT_EQ(back.Source.FirstCrossline, 40);
    EXPECT_EQ(back.TitleZ, "Depth"); // declared by the file now: trace identification code 25
    EXPECT_TRUE(SameValues(back, source));
}
