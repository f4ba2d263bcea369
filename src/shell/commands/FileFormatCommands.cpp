// The File menu's commands that read and write volumes in other forms: Import and Export of the
// exchange formats, headerless values, the FD model, and the test volume.

#include "shell/commands/FileFormatCommands.h"
#include "platform/Dialog.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "shell/CommandIds.h"
#include "shell/ExchangeCommands.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"
#include "volume/Data3D.h"
#include "volume/VolumeCommands.h"

using platform::Format;

namespace {

// "NetCDF index" for the dimensions beyond three that hold more than one value.
CDlgNetcdfIndex IndexQuestion(const NetcdfInspection& plan)
{
    CDlgNetcdfIndex index;
    index.Variable = plan.Variable;
    // Only dimensions with more than one value get a question, each starting at index 0; for
    // example, Held {time: 12, level: 1} asks about time alone, with Lengths {12} and Index {0}.
    for (const NetcdfHeldDimension& h : plan.Held)
        if (h.Length > 1) {
            index.Names.push_back(h.Name);
            index.Lengths.push_back(h.Length);
            index.Index.push_back(0);
        }
    // Counts every held dimension, including those of length 1, plus the three volume axes, so the
    // example above gives 5.
    index.Dimensions = static_cast<int>(plan.Held.size()) + 3;
    return index;
}

// "NetCDF resample" for the irregular axes, each with its default step.
CDlgNetcdfResample ResampleQuestion(const NetcdfInspection& plan)
{
    CDlgNetcdfResample resample;
    for (const NetcdfResampledAxis& r : plan.Resampled) {
        // The unit gets a leading space only when there is one, so a unitless axis ends in "%g."
        // with no stray space, while "m" prints as "... 0 to 500 m".
        const std::string unit = r.Unit.empty() ? "" : " " + r.Unit;
        resample.Names.push_back(r.Dimension);
        // "XYZ"[r.Axis] picks the axis letter by index, so Axis is 0, 1 or 2; Count is cast to
        // long long to match %lld whatever its own type.
        resample.Descriptions.push_back(
            Format("%s (%c) is irregular: %lld nodes from %g to %g%s, spacing %g to %g%s.",
                   r.Dimension.c_str(), "XYZ"[r.Axis], static_cast<long long>(r.Count), r.First,
                   r.Last, unit.c_str(), r.Smallest, r.Largest, unit.c_str()));
        resample.Step.push_back(r.DefaultStep);
    }
    return resample;
}

// "NetCDF import", then "NetCDF index" when the variable has dimensions beyond three and
// "NetCDF resample" when an axis is irregular.
Outcome AskNetcdf(platform::Ui& ui, const std::string& path, NetcdfReadOptions& o)
{
    CDlgImportNetcdf dlg;
    const std::vector<std::string> names = ListNetcdfVariables(path);
    dlg.Available = "Data variables:";
    // The first name follows a space and later ones a comma, so {"vs", "vp"} reads "Data
    // variables: vs, vp".
    for (std::size_t i = 0; i < names.size(); ++i)
        dlg.Available += (i ? ", " : " ") + names[i];
    if (names.empty())
        dlg.Available += " none found";
    if (!platform::RunDialog(ui, dlg))
        return Outcome::Stopped();
    o.VariableName = dlg.VariableName;
    // The file is inspected only after the variable is chosen, because which dimensions are held
    // and which axes are irregular depend on that variable.
    const NetcdfInspection plan = InspectNetcdfFile(path, o);
    if (!plan.Error.empty())
        return Outcome::Fail(plan.Error);
    CDlgNetcdfIndex index = IndexQuestion(plan);
    // The index dialog appears only when some question exists; with none, o.Index is left as it
    // was.
    if (!index.Names.empty() && !platform::RunDialog(ui, index))
        return Outcome::Stopped();
    // Answers are stored by dimension name, in the same order in which IndexQuestion pushed them.
    for (std::size_t i = 0; i < index.Names.size(); ++i)
        o.Index[index.Names[i]] = index.Index[i];
    CDlgNetcdfResample resample = ResampleQuestion(plan);
    // Cancelling here stops the whole import even though the index answers are already stored in
    // o.
    if (!resample.Names.empty() && !platform::RunDialog(ui, resample))
        return Outcome::Stopped();
    for (std::size_t i = 0; i < resample.Names.size(); ++i)
        o.ResampleStep[resample.Names[i]] = resample.Step[i];
    // A default Outcome counts as success, the same value Asked returns for an accepted dialog.
    return {};
}

// Turns a dialog into an Outcome: accepted gives a default Outcome and cancelled gives Stopped.
// The dialog edits record in place, so the answers land in the options member passed in.
template <typename Record> Outcome Asked(platform::Ui& ui, Record& record)
{
    return platform::RunDialog(ui, record) ? Outcome() : Outcome::Stopped();
}

// Import's end as the window shows it: the volume replaced, the document untitled.
CommandResult Imported(CKalderDoc& doc, const std::string& path, const Outcome& outcome)
{
    // A failed or cancelled import leaves the document's folder, path and kind untouched.
    if (!outcome.Ok())
        return {};
    doc.WorkingFolder = platform::FolderOf(path);
    // With PathName empty, ExportBaseName later offers "volume" rather than the imported file's
    // name.
    doc.PathName.clear();
    doc.FileKind = CKalderDoc::FileKindOf(path);
    return {.Done = 1, .Changed = true, .Repaint = true, .Bytes = outcome.Bytes};
}

// The document's name without folder and extension, for the initial export name.
std::string ExportBaseName(const CKalderDoc& doc)
{
    if (doc.PathName.empty())
        return "volume";
    std::string name = doc.Title();
    std::string::size_type dot = name.find_last_of('.');
    // Only the last extension is dropped, and a name whose only dot is first is kept whole:
    // "model.v.npy" gives "model.v", ".vol" stays ".vol".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void TestDataInWindow(CommandContext& c)
{
    c.View.ReplaceVolume([&c] {
        c.Volume.FillTestData();
        platform::RequestRepaint();
        return true;
    });
}

void OpenBinaryNoHeaderInWindow(CommandContext& c)
{
    c.View.ReplaceVolumeBy([&c] {
        CKalderView& v = c.View;
        // The view's remembered extents and component are copied in so the size dialog opens with
        // the last answers.
        ViewLoadMemory memory{v.RememberedNX, v.RememberedNY, v.RememberedNZ, v.Component};
        CommandResult r = OpenBinaryNoHeader(c.Ui, c.Volume, memory);
        // The extents are copied back unconditionally; OpenBinaryNoHeader changes them only once
        // the size dialog is accepted, so a cancel leaves the view's values as they were.
        v.RememberedNX = memory.RememberedNX, v.RememberedNY = memory.RememberedNY;
        v.RememberedNZ = memory.RememberedNZ;
        return r;
    });
}

void VelocityModelInWindow(CommandContext& c)
{
    c.View.ReplaceVolumeBy([&c] {
        // Extents are zero because VelocityModelWithHeader reads only Component from the memory.
        ViewLoadMemory memory{0, 0, 0, c.View.Component};
        CommandResult r = VelocityModelWithHeader(c.Ui, c.Volume, memory);
        // VelocityModelWithHeader updates memory.Component only after its component dialog is
        // accepted, so a cancel writes back the old component.
        c.View.Component = memory.Component;
        return r;
    });
}

CommandRecord Record(int id, std::string text, std::string help,
                     std::function<void(CommandContext&)> run)
{
    CommandRecord r;
    r.Id = id;
    r.Text = std::move(text);
    r.Help = std::move(help);
    r.Run = std::move(run);
    return r;
}

} // namespace

Outcome AskImport(platform::Ui& ui, const ExchangeFormatRow& format, const std::string& path,
                  ImportOptions& options)
{
    // A non-empty refusal from Prepare ends the import with that text before any dialog is shown.
    if (std::string refusal = format.Prepare(path, options); !refusal.empty())
        return Outcome::Fail(refusal);
    switch (format.Id) {
    case ExchangeFormat::Npy:
        return Asked(ui, options.Npy);
    case ExchangeFormat::Vti:
        return Asked(ui, options.Vti);
    case ExchangeFormat::Netcdf:
        return AskNetcdf(ui, path, options.Netcdf);
    case ExchangeFormat::Segy:
        return Asked(ui, options.Segy);
    // Any other id gives Stopped, the same result as a cancelled dialog.
    default:
        return Outcome::Stopped();
    }
}

Outcome AskExport(platform::Ui& ui, const ExchangeFormatRow& format, ExportOptions& options)
{
    switch (format.Id) {
    case ExchangeFormat::Vti:
        return Asked(ui, options.Vti);
    case ExchangeFormat::Netcdf:
        return Asked(ui, options.Netcdf);
    case ExchangeFormat::Segy:
        return Asked(ui, options.Segy);
    default:
        // NumPy writes with the values from ExportDefaults unchanged.
        return {}; // NumPy asks nothing
    }
}

CommandResult ImportExchange(platform::Ui& ui, CKalderDoc& doc, CData3D& volume)
{
    std::vector<std::string> paths = ui.OpenFiles(ImportFilter(), false);
    if (paths.empty())
        return {};
    // Only the first chosen path is read.
    const std::string& path = paths.front();
    ExchangeFormat id = FormatFromExtension(path);
    // The content is examined only when the extension names no known format.
    if (id == ExchangeFormat::Unknown)
        id = FormatFromContent(path);
    const ExchangeFormatRow* format = FindExchangeFormat(id);
    if (!format) {
        ui.MessageBox(
            Format("\"%s\" is not a NumPy, VTK ImageData, NetCDF or SEG-Y file.", path.c_str()));
        return {};
    }
    ImportOptions options;
    Outcome outcome = AskImport(ui, *format, path, options);
    if (outcome.Ok())
        outcome = format->Read(path, volume, options);
    // Every outcome is shown, whether success, refusal or cancel; Imported then decides whether
    // the document changes.
    ShowOutcome(ui, outcome);
    return Imported(doc, path, outcome);
}

CommandResult OnImportExchange(CKalderDoc& doc, CData3D& volume)
{
    return ImportExchange(platform::GetUi(), doc, volume);
}

bool ExportExchange(platform::Ui& ui, CKalderDoc& doc, const CData3D& volume)
{
    // Checked before any dialog, so an empty volume gets a message instead of the format choice.
    if (!volume.HasReadableData()) {
        ui.MessageBox("Nothing to export: the volume holds no values.");
        return false;
    }
    CDlgExchangeFormat choice;
    if (!platform::RunDialog(ui, choice))
        return false;
    const ExchangeFormatRow* format =
        FindExchangeFormat(static_cast<ExchangeFormat>(choice.Format));
    if (!format)
        return false;
    std::optional<std::string> chosen =
        ui.SaveFile(ExportBaseName(doc) + format->Extension, format->Filter, format->Pattern);
    // A dismissed dialog (nullopt) and an empty name both end the export quietly.
    if (!chosen || chosen->empty())
        return false;
    std::string path = *chosen;
    // The extension is appended whenever the typed name does not map to the chosen format, so
    // "out" becomes "out" + extension, and so does a name ending in another format's extension.
    if (FormatFromExtension(path) != format->Id)
        path += format->Extension;
    // Export options start from the volume itself; the format's dialog may then change them.
    ExportOptions options = ExportDefaults(volume);
    Outcome outcome = AskExport(ui, *format, options);
    if (outcome.Cancelled())
        return false;
    outcome = format->Write(volume, path, options);
    ShowOutcome(ui, outcome);
    if (!outcome.Ok())
        return false;
    // The working folder moves only after a successful write.
    doc.WorkingFolder = platform::FolderOf(path);
    return true;
}

bool OnExportExchange(CKalderDoc& doc, const CData3D& volume)
{
    return ExportExchange(platform::GetUi(), doc, volume);
}

CommandResult OpenBinaryNoHeader(platform::Ui& ui, CData3D& volume, ViewLoadMemory& memory)
{
    CDataSize size{memory.RememberedNX, memory.RememberedNY, memory.RememberedNZ};
    if (!platform::RunDialog(ui, size))
        return {};
    // The extents are remembered as soon as the size dialog is accepted, even if the file dialog
    // is then cancelled.
    memory.RememberedNX = size.NX;
    memory.RememberedNY = size.NY;
    memory.RememberedNZ = size.NZ;
    std::vector<std::string> paths = ui.OpenFiles("3d binary data(*.*)", false);
    if (paths.empty())
        return {};
    const Outcome outcome = ReadHeaderlessFile(volume, paths.front(), size);
    ShowOutcome(ui, outcome);
    // A failed read returns an empty result; only success passes the outcome on as the command's
    // result.
    return outcome.Ok() ? static_cast<CommandResult>(outcome) : CommandResult{};
}

CommandResult VelocityModelWithHeader(platform::Ui& ui, CData3D& volume, ViewLoadMemory& memory)
{
    // Cancelling the file dialog returns an empty result, with no repaint.
    std::vector<std::string> paths = ui.OpenFiles("FD 3D velocity model(*.*)", false);
    if (paths.empty())
        return {};
    FDModelRequest request;
    // The append question is asked only when the volume already has columns.
    if (volume.NX >= 1) {
        CDlgAppend append;
        append.Append = 1;
        platform::RunDialog(ui, append); // Cancel keeps the preset choice
        // Appending places the new columns after the existing ones: with NX 200, XOffset is 200;
        // otherwise the model is read from column 0.
        request.XOffset = append.Append == 1 ? volume.NX : 0;
    }
    CDlgComponent choice{memory.Component};
    // Cancelling the component choice after a file was picked still asks for a repaint.
    if (!platform::RunDialog(ui, choice))
        return {.Repaint = true};
    memory.Component = request.Component = choice.Component;
    const Outcome outcome = ReadFDModelInto(volume, paths.front(), request);
    ShowOutcome(ui, outcome);
    // Done, Changed and Bytes report only a successful read; the repaint is requested either way.
    return {.Done = outcome.Ok() ? 1 : 0,
            .Changed = outcome.Ok(),
            .Repaint = true,
            .Bytes = outcome.Ok() ? outcome.Bytes : 0};
}

CommandResult OnOpenBinaryNoHeader(CData3D& volume, ViewLoadMemory& memory)
{
    return OpenBinaryNoHeader(platform::GetUi(), volume, memory);
}

CommandResult OnVelocityModelWithHeader(CData3D& volume, ViewLoadMemory& memory)
{
    return VelocityModelWithHeader(platform::GetUi(), volume, memory);
}

void AddFileFormatCommands(std::vector<CommandRecord>& records)
{
    records.push_back(
        Record(ID_FILE_IMPORT, "&Import...",
               "Reads a NumPy, VTK, NetCDF or SEG-Y file into the volume.", [](CommandContext& c) {
                   // Import runs inside ReplaceVolumeBy, which is handed ImportExchange's result.
                   c.View.ReplaceVolumeBy([&c] { return ImportExchange(c.Ui, c.Doc, c.Volume); });
               }));
    CommandRecord exportRecord = Record(
        ID_FILE_EXPORT, "Ex&port...", "Writes the volume as a NumPy, VTK, NetCDF or SEG-Y file.",
        [](CommandContext& c) { ExportExchange(c.Ui, c.Doc, c.Volume); });
    // Export is enabled for any volume with all three extents at least 1; ExportExchange still
    // checks HasReadableData before asking anything.
    exportRecord.Enabled = [](const CommandContext& c) {
        return c.Volume.NX >= 1 && c.Volume.NY >= 1 && c.Volume.NZ >= 1;
    };
    records.push_back(std::move(exportRecord));
    records.push_back(Record(ID_OPEN_BINARY_NO_HEADER, "Open binary file(no header)",
                             "Reads a file of bare float32 values after asking for NX, NY and NZ.",
                             OpenBinaryNoHeaderInWindow));
    records.push_back(Record(ID_FD_VELOCITY_MODEL, "Velocity model (binary file, with header)",
                             "Reads one component of a finite-difference 3D model file.",
                             VelocityModelInWindow));
    records.push_back(Record(ID_TEST_DATA, "Test data",
                             "Replaces the volume by 100 cubed cells whose value is z times y.",
                             TestDataInWindow));
}
