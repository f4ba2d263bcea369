/*
 * Runs the File Import and File Export commands for the exchange formats (NumPy, VTK ImageData,
 * NetCDF, SEG-Y). Import takes a file from an open dialog and finds its format from the extension,
 * else from the content. It then asks that format's questions through form dialogs, reads into the
 * volume, reports the outcome, and finally moves the working folder and makes the document
 * untitled. Export refuses an empty volume, asks for a format and a file name, adds the extension
 * when missing, asks the format's own questions, writes, and reports. A cancelled dialog anywhere
 * ends the command quietly; a refused read or write is shown as a message. The Describe and
 * Refusal methods of the format dialogs follow the same pattern as the view's dialogs.
 */
#include "shell/ExchangeCommands.h"

#include "exchange/ExchangeVolume.h"
#include "exchange/NetcdfFile.h"
#include "exchange/NpyFile.h"
#include "exchange/NpySidecar.h"
#include "exchange/SegyFile.h"
#include "exchange/VtiFile.h"
#include "platform/Dialog.h"
#include "platform/Form.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "shell/Dialogs.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

using platform::Format;

namespace {

const char* const ImportFilter = "NumPy, VTK, NetCDF, SEG-Y (*.npy *.vti *.nc *.sgy)";

struct FormatInfo {
    const char* filter;    // file dialog description
    const char* pattern;   // file dialog pattern
    const char* extension; // appended to a name without it
};

// Indexed by the format radio button. The same index is cast to ExchangeFormat, so this order, the
// radio order in CDlgExchangeFormat and the enumerators must agree.
const FormatInfo Formats[4] = {
    {"NumPy array (*.npy)", "*.npy", ".npy"},
    {"VTK ImageData (*.vti)", "*.vti", ".vti"},
    {"NetCDF-4 (*.nc)", "*.nc", ".nc"},
    {"SEG-Y (*.sgy)", "*.sgy", ".sgy"},
};

void Message(const std::string& text)
{
    platform::GetUi().MessageBox(text);
}

std::string FolderOf(const std::string& path)
{
    // Example: "/data/cube.npy" gives "/data", and a path without '/' gives "".
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The document's name without folder and extension, for the initial export name.
std::string BaseName(const CKalderDoc& doc)
{
    if (doc.PathName.empty())
        return "volume";
    std::string name = doc.Title();
    std::string::size_type dot = name.find_last_of('.');
    // A leading dot is not taken as an extension, so ".cube" stays whole; "cube.vol" gives "cube".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "NetCDF import", then "NetCDF index" when the variable has dimensions beyond three and
// "NetCDF resample" when an axis is irregular; false when one of them was cancelled.
bool ReadNetcdfWithDialogs(const std::string& path, CData3D& volume, ExchangeResult& result)
{
    CDlgImportNetcdf dlg;
    // The variable names are listed in the prompt so the user can type one, e.g. "Data variables:
    // vel, rho".
    const std::vector<std::string> names = ListNetcdfVariables(path);
    dlg.Available = "Data variables:";
    for (std::size_t i = 0; i < names.size(); ++i)
        dlg.Available += (i ? ", " : " ") + names[i];
    if (names.empty())
        dlg.Available += " none found";
    if (!platform::RunDialog(dlg))
        return false;
    NetcdfReadOptions o;
    o.VariableName = dlg.VariableName;
    // The file is inspected with the chosen variable before the next questions, since those depend
    // on its extra and irregular dimensions.
    const NetcdfInspection plan = InspectNetcdfFile(path, o);
    if (!plan.Error.empty()) {
        // An inspection error counts as a finished read that failed, not as a cancel, so the
        // caller shows it.
        result.Error = plan.Error;
        return true;
    }
    CDlgNetcdfIndex index;
    index.Variable = plan.Variable;
    for (const NetcdfHeldDimension& h : plan.Held)
        if (h.Length > 1) {
            index.Names.push_back(h.Name);
            index.Lengths.push_back(h.Length);
            index.Index.push_back(0);
        }
    // This counts every dimension of the variable, length-1 ones included, for the prompt's "has N
    // dimensions".
    index.Dimensions = static_cast<int>(plan.Held.size()) + 3;
    // The dialog is only shown when something is left to choose.
    if (!index.Names.empty() && !platform::RunDialog(index))
        return false;
    for (std::size_t i = 0; i < index.Names.size(); ++i)
        o.Index[index.Names[i]] = index.Index[i];
    CDlgNetcdfResample resample;
    for (const NetcdfResampledAxis& r : plan.Resampled) {
        const std::string unit = r.Unit.empty() ? "" : " " + r.Unit;
        resample.Names.push_back(r.Dimension);
        resample.Descriptions.push_back(
            Format("%s (%c) is irregular: %lld nodes from %g to %g%s, spacing %g to %g%s.",
                   r.Dimension.c_str(), "XYZ"[r.Axis], static_cast<long long>(r.Count), r.First,
                   r.Last, unit.c_str(), r.Smallest, r.Largest, unit.c_str()));
        resample.Step.push_back(r.DefaultStep);
    }
    if (!resample.Names.empty() && !platform::RunDialog(resample))
        return false;
    for (std::size_t i = 0; i < resample.Names.size(); ++i)
        o.ResampleStep[resample.Names[i]] = resample.Step[i];
    // The read sees the chosen variable, indices and steps together in one options record.
    result = ReadNetcdfFile(path, volume, o);
    return true;
}

// Reads path in its format after that format's dialog; false when cancelled.
bool ReadWithDialog(ExchangeFormat format, const std::string& path, CData3D& volume,
                    ExchangeResult& result)
{
    switch (format) {
    case ExchangeFormat::Npy: {
        ExchangeGrid sidecar;
        // Steps start at 1 rather than 0, since a zero step in the dialog would be refused by
        // StepRefusal.
        sidecar.Step[0] = sidecar.Step[1] = sidecar.Step[2] = 1.0f;
        std::string error;
        ReadNpySidecar(path, sidecar, error);
        if (!error.empty()) {
            result.Error = error;
            // A bad sidecar ends the import as a failed read, which the caller reports.
            return true;
        }
        // The braces fill the dialog's members in their declaration order: three steps, then three
        // starts.
        CDlgImportNpy dlg{sidecar.Step[0],  sidecar.Step[1],  sidecar.Step[2],
                          sidecar.Start[0], sidecar.Start[1], sidecar.Start[2]};
        if (!platform::RunDialog(dlg))
            return false;
        NpyReadOptions o;
        o.UseSidecar = false; // the dialog showed its values, and the user may have changed them
        o.Step[0] = dlg.StepX, o.Step[1] = dlg.StepY, o.Step[2] = dlg.StepZ;
        o.Start[0] = dlg.StartX, o.Start[1] = dlg.StartY, o.Start[2] = dlg.StartZ;
        result = ReadNpyFile(path, volume, o);
        // Titles and units the sidecar names are taken as well.
        if (result.Ok()) {
            std::string* titles[3] = {&volume.TitleX, &volume.TitleY, &volume.TitleZ};
            std::string* units[3] = {&volume.UnitX, &volume.UnitY, &volume.UnitZ};
            std::string* values[3] = {&volume.ValueName, &volume.ValueUnit, &volume.ValueLongName};
            for (int a = 0; a < 3; ++a) {
                if (sidecar.Title[a])
                    *titles[a] = *sidecar.Title[a];
                if (sidecar.Unit[a])
                    *units[a] = *sidecar.Unit[a];
                if (sidecar.Value[a])
                    *values[a] = *sidecar.Value[a];
            }
        }
        return true;
    }
    case ExchangeFormat::Vti: {
        CDlgImportVti dlg;
        if (!platform::RunDialog(dlg))
            return false;
        VtiReadOptions o;
        o.ArrayName = dlg.ArrayName;
        o.Component = dlg.Component;
        result = ReadVtiFile(path, volume, o);
        return true;
    }
    case ExchangeFormat::Netcdf:
        return ReadNetcdfWithDialogs(path, volume, result);
    case ExchangeFormat::Segy: {
        CDlgImportSegy dlg;
        if (!platform::RunDialog(dlg))
            return false;
        SegyReadOptions o;
        o.InlineByte = dlg.InlineByte, o.CrosslineByte = dlg.CrosslineByte;
        // Without the check box, Offset is left at the SegyReadOptions default.
        if (dlg.OneOffset)
            o.Offset = dlg.Offset;
        // The radio index is cast directly, so the radio order must match SampleDomain.
        o.Domain = static_cast<SampleDomain>(dlg.Domain);
        o.StepX = dlg.StepX, o.StepY = dlg.StepY, o.StepZ = dlg.StepZ;
        result = ReadSegyFile(path, volume, o);
        return true;
    }
    default:
        // A format with no case is treated like a cancel: nothing is read and no message is shown.
        return false;
    }
}

// Writes path in its format after that format's dialog; false when cancelled.
bool WriteWithDialog(ExchangeFormat format, const std::string& path, const CData3D& volume,
                     ExchangeResult& result)
{
    switch (format) {
    case ExchangeFormat::Npy:
        // NumPy export has no questions.
        result = WriteNpyFile(volume, path);
        return true;
    case ExchangeFormat::Vti: {
        CDlgExportVti dlg;
        if (!platform::RunDialog(dlg))
            return false;
        VtiWriteOptions o;
        o.Compress = dlg.Compress != 0;
        result = WriteVtiFile(volume, path, o);
        return true;
    }
    case ExchangeFormat::Netcdf: {
        CDlgExportNetcdf dlg;
        if (!volume.ValueName.empty()) {
            // A variable of a group is written at the root, under its own name.
            const std::string::size_type slash = volume.ValueName.find_last_of('/');
            // Example: "group/sub/vel" is offered as "vel". When the volume has no value name, the
            // dialog keeps its own defaults.
            dlg.VariableName = volume.ValueName.substr(slash == std::string::npos ? 0 : slash + 1);
            dlg.LongName = volume.ValueLongName;
            dlg.Units = volume.ValueUnit;
        }
        if (!platform::RunDialog(dlg))
            return false;
        NetcdfWriteOptions o;
        o.VariableName = dlg.VariableName;
        o.LongName = dlg.LongName;
        o.Units = dlg.Units;
        o.DeflateLevel = dlg.DeflateLevel;
        result = WriteNetcdfFile(volume, path, o);
        return true;
    }
    case ExchangeFormat::Segy: {
        CDlgExportSegy dlg;
        dlg.FirstInline = volume.Source.FirstInline;
        dlg.FirstCrossline = volume.Source.FirstCrossline;
        // The radio is preselected from the volume's domain: 1 for depth, 0 otherwise.
        dlg.Depth = SegyDomainOf(volume) == SampleDomain::Depth ? 1 : 0;
        if (!platform::RunDialog(dlg))
            return false;
        SegyWriteOptions o;
        o.FirstInline = dlg.FirstInline;
        o.FirstCrossline = dlg.FirstCrossline;
        o.Domain = dlg.Depth ? SampleDomain::Depth : SampleDomain::Time;
        result = WriteSegyFile(volume, path, o);
        return true;
    }
    default:
        return false;
    }
}

// The refusal, or the notes of one read or write in one message, a line each.
void ShowOutcome(const ExchangeResult& result)
{
    // An error and the notes go in separate message boxes, so a failed operation that also left
    // notes shows two.
    if (!result.Ok())
        Message(result.Error);
    std::string notes;
    for (const std::string& note : result.Notes)
        notes += (notes.empty() ? "" : "\n") + note;
    if (!notes.empty())
        Message(notes);
}

} // namespace

void CDlgExchangeFormat::Describe(platform::Form& form)
{
    form.caption = "Export";
    // The radio index is stored in Format and used by OnExportExchange to index Formats.
    form.Radio("Format", Format,
               {"NumPy array (.npy)", "VTK ImageData (.vti)", "NetCDF-4 (.nc)", "SEG-Y (.sgy)"});
}

void CDlgImportNpy::Describe(platform::Form& form)
{
    form.caption = "NumPy import";
    form.Prompt("A .npy file holds values only: give the cell sizes and starts.");
    // Each row registers its step and then its start, matching the Step and Start columns.
    form.BeginGrid({"X", "Y", "Z"}, {"Step", "Start"});
    form.Float("Step X", StepX).Float("Start X", StartX);
    form.Float("Step Y", StepY).Float("Start Y", StartY);
    form.Float("Step Z", StepZ).Float("Start Z", StartZ);
}

std::string CDlgImportNpy::Refusal() const
{
    // Steps are checked X, Y, Z, and the first one refused is reported.
    for (const auto& [name, step] : {std::pair<const char*, float>{"\"Step X\"", StepX},
                                     {"\"Step Y\"", StepY},
                                     {"\"Step Z\"", StepZ}})
        if (std::string refusal = StepRefusal(name, step); !refusal.empty())
            return refusal;
    return {};
}

void CDlgImportVti::Describe(platform::Form& form)
{
    form.caption = "VTK import";
    form.Text("Array name (empty: the active scalars)", ArrayName);
    form.Int("Component (-1: an array of one component)", Component);
}

std::string CDlgImportVti::Refusal() const
{
    // -1 is accepted as the label's "an array of one component"; anything lower is refused.
    if (Component >= -1)
        return {};
    return platform::ValueRefusal("\"Component (-1: an array of one component)\"", "be -1 or more",
                                  Component);
}

void CDlgImportNetcdf::Describe(platform::Form& form)
{
    form.caption = "NetCDF import";
    form.Prompt(Available);
    form.Text("Variable name (empty: the first data variable)", VariableName);
}

void CDlgNetcdfIndex::Describe(platform::Form& form)
{
    form.caption = "NetCDF index";
    form.Prompt(Format("\"%s\" has %d dimensions; Kalder reads three. The index to read along "
                       "the others:",
                       Variable.c_str(), Dimensions));
    for (std::size_t i = 0; i < Names.size(); ++i) {
        // Example: a length of 12 is shown as "12 values, index 0 to 11".
        form.Prompt(Format("%s: %lld values, index 0 to %lld", Names[i].c_str(), Lengths[i],
                           Lengths[i] - 1));
        form.Int("Index along " + Names[i], Index[i]);
    }
}

void CDlgNetcdfResample::Describe(platform::Form& form)
{
    form.caption = "NetCDF resample";
    form.Prompt("Kalder's axes are regular: an irregular axis is resampled linearly onto one. The "
                "default step keeps every node of the file within half a step of a new one.");
    for (std::size_t i = 0; i < Names.size(); ++i) {
        form.Prompt(Descriptions[i]);
        // The step is a double field, prefilled with the default step from the inspection.
        form.Double("Step along " + Names[i], Step[i]);
    }
}

void CDlgImportSegy::Describe(platform::Form& form)
{
    form.caption = "SEG-Y import";
    form.Int("Inline number byte", InlineByte).Int("Crossline number byte", CrosslineByte);
    form.Check("Pre-stack: read one offset", OneOffset).Int("Offset (bytes 37-40)", Offset);
    form.Radio("Samples", Domain,
               {"As the file says (time unless it declares depth)", "Time (ms)", "Depth"});
    form.Prompt("Used when the trace headers carry no coordinates or sample interval:");
    form.Float("Step X (crossline spacing)", StepX).Float("Step Y (inline spacing)", StepY);
    form.Float("Step Z (sample interval)", StepZ);
}

std::string CDlgImportSegy::Refusal() const
{
    for (const auto& [name, byte] :
         {std::pair<const char*, int>{"\"Inline number byte\"", InlineByte},
          {"\"Crossline number byte\"", CrosslineByte}})
        if (byte < 1 || byte > 240)
            return platform::ValueRefusal(name, "lie between 1 and 240", byte);
    for (const auto& [name, step] :
         {std::pair<const char*, float>{"\"Step X (crossline spacing)\"", StepX},
          {"\"Step Y (inline spacing)\"", StepY},
          {"\"Step Z (sample interval)\"", StepZ}})
        if (std::string refusal = StepRefusal(name, step); !refusal.empty())
            return refusal;
    return {};
}

void CDlgExportVti::Describe(platform::Form& form)
{
    form.caption = "VTK export";
    form.Check("Compress with zlib", Compress);
}

void CDlgExportNetcdf::Describe(platform::Form& form)
{
    form.caption = "NetCDF export";
    form.Text("Variable name", VariableName).Text("Long name", LongName).Text("Units", Units);
    form.Int("Compression level (0 none, 1-9)", DeflateLevel);
}

std::string CDlgExportNetcdf::Refusal() const
{
    // Both ends are allowed: 0 means no compression.
    if (DeflateLevel >= 0 && DeflateLevel <= MaxDeflateLevel)
        return {};
    return platform::ValueRefusal("\"Compression level (0 none, 1-9)\"",
                                  "lie between 0 and " + std::to_string(MaxDeflateLevel),
                                  DeflateLevel);
}

void CDlgExportSegy::Describe(platform::Form& form)
{
    form.caption = "SEG-Y export";
    form.Int("First inline number", FirstInline).Int("First crossline number", FirstCrossline);
    // Index 0 is time and 1 is depth, as WriteWithDialog reads it back.
    form.Radio("Samples", Depth,
               {"Time (trace identification code 1)", "Depth (trace identification code 25)"});
}

CommandResult OnImportExchange(CKalderDoc& doc, CData3D& volume)
{
    // Only the first chosen path is used; an empty list means the dialog was cancelled.
    std::vector<std::string> paths = platform::GetUi().OpenFiles(ImportFilter, false);
    if (paths.empty())
        return {};
    const std::string& path = paths.front();
    // The extension is tried first and the content is only looked into when the extension says
    // nothing.
    ExchangeFormat format = FormatFromExtension(path);
    if (format == ExchangeFormat::Unknown)
        format = FormatFromContent(path);
    if (format == ExchangeFormat::Unknown) {
        Message(
            Format("\"%s\" is not a NumPy, VTK ImageData, NetCDF or SEG-Y file.", path.c_str()));
        return {};
    }
    ExchangeResult result;
    // A cancelled question ends the command with an empty result and no message.
    if (!ReadWithDialog(format, path, volume, result))
        return {};
    ShowOutcome(result);
    // Neither a refused read nor a cancel touches the document's folder or name.
    if (!result.Ok())
        return {};
    doc.WorkingFolder = FolderOf(path);
    // Clearing the path makes the document untitled, so File Save asks for a name.
    doc.PathName.clear();
    return {.Done = 1, .Changed = true, .Repaint = true, .Bytes = result.Bytes};
}

bool OnExportExchange(CKalderDoc& doc, const CData3D& volume)
{
    // The check runs before any dialog, so nothing is asked about an empty volume.
    if (!volume.HasReadableData()) {
        Message("Nothing to export: the volume holds no values.");
        return false;
    }
    CDlgExchangeFormat choice;
    // An index outside 0..3 is stopped here, before it can index Formats or be cast.
    if (!platform::RunDialog(choice) || choice.Format < 0 || choice.Format > 3)
        return false;
    const FormatInfo& info = Formats[choice.Format];
    const auto format = static_cast<ExchangeFormat>(choice.Format);
    // The suggested name is the document's base name with the format's extension, e.g. "cube.npy",
    // or "volume.npy" when untitled.
    std::optional<std::string> chosen =
        platform::GetUi().SaveFile(BaseName(doc) + info.extension, info.filter, info.pattern);
    if (!chosen || chosen->empty())
        return false;
    std::string path = *chosen;
    // The extension is added when the chosen name's extension does not map to this format: "out"
    // becomes "out.npy", and "out.vti" chosen for NumPy becomes "out.vti.npy".
    if (FormatFromExtension(path) != format)
        path += info.extension;
    ExchangeResult result;
    if (!WriteWithDialog(format, path, volume, result))
        return false;
    ShowOutcome(result);
    if (!result.Ok())
        return false;
    // Only a successful write moves the working folder; the document's name is left as it was.
    doc.WorkingFolder = FolderOf(path);
    return true;
}
