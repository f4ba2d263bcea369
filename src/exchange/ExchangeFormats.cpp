/*
 * Registers the four exchange formats in one table and sends imports, exports, format detection
 * and the dialogs' questions through it. Each row pairs a content test with Prepare, Read and
 * Write adapters. These copy the format's dialog record into its reader's or writer's options and
 * turn the ExchangeResult into an Outcome through ExchangeOutcome. The table is built on the first
 * call to ExchangeFormats, and the lookups by id, kalder-cli word, extension and content all scan
 * it in order. For NumPy, Prepare must run before Read, because PrepareNpy stores the sidecar in
 * ImportOptions and ReadNpy takes titles and units from there.
 */
#include "exchange/ExchangeFormats.h"

#include "exchange/NpyFile.h"
#include "exchange/NpySidecar.h"
#include "exchange/SegyFile.h"
#include "exchange/VtiFile.h"
#include "platform/BinaryFile.h"
#include "platform/Form.h"
#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using platform::Format;

namespace {

// Returns "" for an accepted step and a refusal message otherwise. NaN fails the first test and
// infinity the second, so 0, -1, NaN and inf are all refused.
std::string StepRefusal(const char* name, float step)
{
    if (step > 0 && std::isfinite(step))
        return {};
    return platform::ValueRefusal(name, "be a finite cell size greater than 0", step);
}

bool NpyMagic(const unsigned char* head, std::size_t n, const std::string&)
{
    // The six bytes compared are the NumPy format's magic; a file shorter than that never matches.
    return n >= 6 && std::memcmp(head, "\x93NUMPY", 6) == 0;
}

bool VtiMagic(const unsigned char* head, std::size_t n, const std::string&)
{
    // Only the first 512 bytes are searched as text, so a VTKFile element that starts later is not
    // recognised here.
    const std::string text(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 512));
    return text.find("<VTKFile") != std::string::npos;
}

bool NetcdfMagic(const unsigned char* head, std::size_t n, const std::string&)
{
    // Classic NetCDF opens with "CDF" and a version byte: 1 classic, 2 64-bit offset, 5 64-bit
    // data. NetCDF-4 files are HDF5 files, recognised by HDF5's eight-byte signature.
    if (n >= 4 && std::memcmp(head, "CDF", 3) == 0 &&
        (head[3] == 1 || head[3] == 2 || head[3] == 5))
        return true;
    return n >= 8 && std::memcmp(head, "\x89HDF\r\n\x1a\n", 8) == 0;
}

// The extension is the text after the last dot of the whole path, lowered, so "line.SU" counts. A
// path with no dot yields an empty extension, which never matches.
bool SegyMagic(const unsigned char* head, std::size_t n, const std::string& path)
{
    // A Seismic Unix file goes to the SEG-Y reader, which names it. Only under its own
    // extension: a volume file of constant values can have the shape of one.
    if (AsciiLower(path.substr(std::min(path.size(), path.find_last_of('.')))) == ".su" &&
        IsSeismicUnixFile(path))
        return true;
    // A SEG-Y file has a 3200-byte text header and a 400-byte binary header whose format code
    // (bytes 3225-3226, big-endian) is one of the sample formats.
    if (n < 3600)
        return false;
    // Offsets 3224 and 3225 of head are file bytes 3225 and 3226, read big-endian: the bytes 0x00
    // 0x05 give format 5. The accepted codes are the SEG-Y sample formats 1, 2, 3, 5 and 8.
    const int format = head[3224] << 8 | head[3225];
    return format == 1 || format == 2 || format == 3 || format == 5 || format == 8;
}

std::string NoPreparation(const std::string&, ImportOptions&)
{
    // Used by formats whose questions the file cannot answer ahead of time; it leaves the options
    // as they are and refuses nothing.
    return {};
}

// The sidecar's steps and starts become the questions' defaults; its titles and units are kept
// for the read.
std::string PrepareNpy(const std::string& path, ImportOptions& o)
{
    ExchangeGrid sidecar;
    std::string error;
    ReadNpySidecar(path, sidecar, error);
    // A sidecar read error stops the import before any question changes. On success the six values
    // fill CDlgImportNpy in its member order: steps X, Y, Z, then starts X, Y, Z.
    if (!error.empty())
        return error;
    o.Npy = {sidecar.Step[0],  sidecar.Step[1],  sidecar.Step[2],
             sidecar.Start[0], sidecar.Start[1], sidecar.Start[2]};
    // The whole sidecar is kept so ReadNpy can copy its titles and units after the user has
    // answered.
    o.NpySidecar = sidecar;
    return {};
}

Outcome ReadNpy(const std::string& path, CData3D& volume, const ImportOptions& options)
{
    const CDlgImportNpy& q = options.Npy;
    NpyReadOptions o;
    o.UseSidecar = false; // the questions hold its values, and the user may have changed them
    o.Step[0] = q.StepX, o.Step[1] = q.StepY, o.Step[2] = q.StepZ;
    o.Start[0] = q.StartX, o.Start[1] = q.StartY, o.Start[2] = q.StartZ;
    const ExchangeResult result = ReadNpyFile(path, volume, o);
    // A failed read returns before any name is copied, so the volume gets none of the sidecar's
    // titles.
    if (!result.Ok())
        return ExchangeOutcome(result);
    // Titles and units the sidecar names are taken as well.
    const ExchangeGrid& sidecar = options.NpySidecar;
    // The three arrays are indexed together with the sidecar's Title, Unit and Value. For Value
    // the index is not an axis: 0 is the value name, 1 its unit and 2 its long name. Each is
    // copied only when the sidecar sets it, so anything else the reader set stays.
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
    return ExchangeOutcome(result);
}

Outcome ReadVti(const std::string& path, CData3D& volume, const ImportOptions& options)
{
    VtiReadOptions o;
    o.ArrayName = options.Vti.ArrayName;
    o.Component = options.Vti.Component;
    return ExchangeOutcome(ReadVtiFile(path, volume, o));
}

Outcome ReadNetcdf(const std::string& path, CData3D& volume, const ImportOptions& options)
{
    return ExchangeOutcome(ReadNetcdfFile(path, volume, options.Netcdf));
}

Outcome ReadSegy(const std::string& path, CData3D& volume, const ImportOptions& options)
{
    const CDlgImportSegy& q = options.Segy;
    SegyReadOptions o;
    o.InlineByte = q.InlineByte, o.CrosslineByte = q.CrosslineByte;
    // The offset is passed only when the user asked for one offset; otherwise the reader's option
    // keeps its default.
    if (q.OneOffset)
        o.Offset = q.Offset;
    // The cast relies on SampleDomain having the dialog's order: 0 as the file says, 1 time, 2
    // depth.
    o.Domain = static_cast<SampleDomain>(q.Domain);
    o.StepX = q.StepX, o.StepY = q.StepY, o.StepZ = q.StepZ;
    return ExchangeOutcome(ReadSegyFile(path, volume, o));
}

Outcome WriteNpy(const CData3D& volume, const std::string& path, const ExportOptions&)
{
    return ExchangeOutcome(WriteNpyFile(volume, path));
}

Outcome WriteVti(const CData3D& volume, const std::string& path, const ExportOptions& options)
{
    VtiWriteOptions o;
    o.Compress = options.Vti.Compress != 0;
    return ExchangeOutcome(WriteVtiFile(volume, path, o));
}

Outcome WriteNetcdf(const CData3D& volume, const std::string& path, const ExportOptions& options)
{
    const CDlgExportNetcdf& q = options.Netcdf;
    NetcdfWriteOptions o;
    o.VariableName = q.VariableName;
    o.LongName = q.LongName;
    o.Units = q.Units;
    o.DeflateLevel = q.DeflateLevel;
    return ExchangeOutcome(WriteNetcdfFile(volume, path, o));
}

Outcome WriteSegy(const CData3D& volume, const std::string& path, const ExportOptions& options)
{
    const CDlgExportSegy& q = options.Segy;
    SegyWriteOptions o;
    o.FirstInline = q.FirstInline;
    o.FirstCrossline = q.FirstCrossline;
    o.Domain = q.Depth ? SampleDomain::Depth : SampleDomain::Time;
    return ExchangeOutcome(WriteSegyFile(volume, path, o));
}

// NumPy export asks nothing, so it registers no flags and ExportFlagNames returns an empty list
// for it.
void NoExportFlags(ExportOptions&, platform::OptionFlags&) {}

std::vector<ExchangeFormatRow> Rows()
{
    // Row order sets the order of the Export dialog's radio buttons, of the import filter and of
    // the extension search. CDlgExchangeFormat::Format is an index into this vector.
    return {
        {ExchangeFormat::Npy,
         "npy",
         "NumPy",
         "NumPy array (.npy)",
         "NumPy array (*.npy)",
         "*.npy",
         ".npy",
         {"npy"},
         NpyMagic,
         PrepareNpy,
         ReadNpy,
         WriteNpy,
         {"--steps", "--starts"},
         NoExportFlags},
        {ExchangeFormat::Vti,
         "vti",
         "VTK ImageData",
         "VTK ImageData (.vti)",
         "VTK ImageData (*.vti)",
         "*.vti",
         ".vti",
         {"vti"},
         VtiMagic,
         NoPreparation,
         ReadVti,
         WriteVti,
         {"--variable", "--array", "--component"},
         [](ExportOptions& o, platform::OptionFlags& f) { o.Vti.Flags(f); }},
        {ExchangeFormat::Netcdf,
         "nc",
         "NetCDF",
         "NetCDF-4 (.nc)",
         "NetCDF-4 (*.nc)",
         "*.nc",
         ".nc",
         {"nc", "nc4", "cdf", "netcdf"},
         NetcdfMagic,
         NoPreparation,
         ReadNetcdf,
         WriteNetcdf,
         {"--variable", "--index", "--resample-step"},
         [](ExportOptions& o, platform::OptionFlags& f) { o.Netcdf.Flags(f); }},
        {ExchangeFormat::Segy,
         "segy",
         "SEG-Y",
         "SEG-Y (.sgy)",
         "SEG-Y (*.sgy)",
         "*.sgy",
         ".sgy",
         {"sgy", "segy"},
         SegyMagic,
         NoPreparation,
         ReadSegy,
         WriteSegy,
         {"--steps", "--inline-byte", "--crossline-byte", "--offset", "--z-domain"},
         [](ExportOptions& o, platform::OptionFlags& f) { o.Segy.Flags(f); }},
    };
}

} // namespace

const std::vector<ExchangeFormatRow>& ExchangeFormats()
{
    // A function-local static is built once, on first use, and C++11 makes that first build
    // thread-safe. The reference returned here, and the pointers FindExchangeFormat hands out,
    // stay valid until the program ends.
    static const std::vector<ExchangeFormatRow> rows = Rows();
    return rows;
}

const ExchangeFormatRow* FindExchangeFormat(ExchangeFormat format)
{
    for (const ExchangeFormatRow& row : ExchangeFormats())
        if (row.Id == format)
            return &row;
    return nullptr;
}

const ExchangeFormatRow* FindExchangeFormat(const std::string& kind)
{
    // The kalder-cli word is compared exactly, so "NPY" or "nc4" finds no row; "nc4" is only an
    // extension.
    for (const ExchangeFormatRow& row : ExchangeFormats())
        if (kind == row.Kind)
            return &row;
    return nullptr;
}

std::string ImportFilter()
{
    std::string names, patterns;
    for (const ExchangeFormatRow& row : ExchangeFormats()) {
        // The VTK row's Name is shortened so the filter lists "VTK" and not "VTK ImageData". Names
        // are joined with ", " and patterns with a space.
        const std::string name = row.Id == ExchangeFormat::Vti ? "VTK" : row.Name;
        names += (names.empty() ? "" : ", ") + name;
        patterns += (patterns.empty() ? "" : " ") + std::string(row.Pattern);
    }
    return names + " (" + patterns + ")";
}

std::vector<std::string> ExportFlagNames(const ExchangeFormatRow& row)
{
    // Throwaway options and flags exist only so the row can register its flags; their values are
    // discarded and only the names are kept.
    ExportOptions options;
    platform::OptionFlags flags;
    row.ExportFlags(options, flags);
    std::vector<std::string> names;
    for (const platform::OptionFlag& f : flags.flags)
        names.push_back(f.name);
    return names;
}

ExchangeFormat FormatFromExtension(const std::string& path)
{
    const std::string name = platform::NameOf(path);
    // Only the text after the last dot counts, lowered: "model.NC4" gives "nc4", which the NetCDF
    // row lists. A name without a dot is Unknown.
    const std::string::size_type dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return ExchangeFormat::Unknown;
    const std::string ext = AsciiLower(name.substr(dot + 1));
    for (const ExchangeFormatRow& row : ExchangeFormats())
        if (std::find(row.Extensions.begin(), row.Extensions.end(), ext) != row.Extensions.end())
            return row.Id;
    return ExchangeFormat::Unknown;
}

ExchangeFormat FormatFromContent(const std::string& path)
{
    // The buffer is zeroed and sized for SEG-Y's 3600 header bytes. n tells how many bytes were
    // actually read, and each test checks n before looking. A file that cannot be opened is
    // Unknown.
    unsigned char head[3600] = {};
    auto file = platform::OpenBinaryRead(path);
    if (!file)
        return ExchangeFormat::Unknown;
    const std::size_t n = file->Read(head, sizeof head);
    // The marks that sit at the very start are looked for first, SEG-Y's (deep in a header of
    // free text) last.
    for (ExchangeFormat format :
         {ExchangeFormat::Npy, ExchangeFormat::Netcdf, ExchangeFormat::Vti, ExchangeFormat::Segy})
        if (FindExchangeFormat(format)->Magic(head, n, path))
            return format;
    return ExchangeFormat::Unknown;
}

const char* FormatName(ExchangeFormat format)
{
    const ExchangeFormatRow* row = FindExchangeFormat(format);
    // Unknown, or any id not in the table, gives "unknown" and not nullptr.
    return row ? row->Name : "unknown";
}

ExportOptions ExportDefaults(const CData3D& volume)
{
    ExportOptions o;
    // With no value name, the NetCDF defaults "values", "values" and "1" stay. With one, the unit
    // and long name are copied even when empty, and an empty one means the attribute is not
    // written.
    if (!volume.ValueName.empty()) {
        // A variable of a group is written at the root, under its own name.
        o.Netcdf.VariableName = platform::NameOf(volume.ValueName);
        o.Netcdf.LongName = volume.ValueLongName;
        o.Netcdf.Units = volume.ValueUnit;
    }
    o.Segy.FirstInline = volume.Source.FirstInline;
    o.Segy.FirstCrossline = volume.Source.FirstCrossline;
    // Depth is 1 only when SegyDomainOf reports Depth; any other domain is written as time.
    o.Segy.Depth = SegyDomainOf(volume) == SampleDomain::Depth ? 1 : 0;
    return o;
}

Outcome ExchangeOutcome(const ExchangeResult& result)
{
    // Notes are attached whether the result failed or not, joined by newlines into one note. Bytes
    // is carried over either way.
    Outcome o = result.Ok() ? Outcome() : Outcome::Fail(result.Message);
    std::string notes;
    for (const std::string& note : result.Notes)
        notes += (notes.empty() ? "" : "\n") + note;
    if (!notes.empty())
        o.Note(notes);
    o.Bytes = result.Bytes;
    return o;
}

void CDlgExchangeFormat::Describe(platform::Form& form)
{
    form.caption = "Export";
    std::vector<std::string> choices;
    for (const ExchangeFormatRow& row : ExchangeFormats())
        choices.push_back(row.Choice);
    form.Radio("Format", Format, choices);
}

void CDlgImportNpy::Describe(platform::Form& form)
{
    form.caption = "NumPy import";
    form.Prompt("A .npy file holds values only: give the cell sizes and starts.");
    form.BeginGrid({"X", "Y", "Z"}, {"Step", "Start"});
    form.Float("Step X", StepX).Float("Start X", StartX);
    form.Float("Step Y", StepY).Float("Start Y", StartY);
    form.Float("Step Z", StepZ).Float("Start Z", StartZ);
}

std::string CDlgImportNpy::Refusal() const
{
    // Steps are checked X, then Y, then Z, and only the first refusal is returned.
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
    // Names, Lengths and Index are parallel: the loop reads Lengths and Index at each position of
    // Names, so both must be at least as long as Names. A dimension of 12 values is shown as
    // "index 0 to 11".
    for (std::size_t i = 0; i < Names.size(); ++i) {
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
    // Names, Descriptions and Step are parallel in the same way; Step must have an entry for each
    // name.
    for (std::size_t i = 0; i < Names.size(); ++i) {
        form.Prompt(Descriptions[i]);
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
    // The line number bytes must lie within SEG-Y's 240-byte trace header. They are checked before
    // the steps, so a bad byte position is the refusal reported even when a step is bad too.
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

void CDlgExportVti::Flags(platform::OptionFlags& flags)
{
    flags.Check("--compress", Compress, "VTK output: write the values in zlib-compressed blocks");
}

void CDlgExportNetcdf::Describe(platform::Form& form)
{
    form.caption = "NetCDF export";
    form.Text("Variable name", VariableName).Text("Long name", LongName).Text("Units", Units);
    form.Int("Compression level (0 none, 1-9)", DeflateLevel);
}

std::string CDlgExportNetcdf::Refusal() const
{
    // The accepted range ends at MaxDeflateLevel, and the message is built from the same constant,
    // so the two always agree.
    if (DeflateLevel >= 0 && DeflateLevel <= MaxDeflateLevel)
        return {};
    return platform::ValueRefusal("\"Compression level (0 none, 1-9)\"",
                                  "lie between 0 and " + std::to_string(MaxDeflateLevel),
                                  DeflateLevel);
}

void CDlgExportNetcdf::Flags(platform::OptionFlags& flags)
{
    flags.Text("--variable-name", VariableName,
               "NetCDF output: the data variable's name (default: the variable read, else values)");
    flags.Text("--units", Units,
               "NetCDF output: the data variable's units (default: those read, else 1; empty: "
               "none)");
    flags.Text("--long-name", LongName,
               "NetCDF output: the data variable's long_name (default: the one read, else values; "
               "empty: none)");
    flags.Int("--deflate", DeflateLevel,
              "NetCDF output: zlib compression level, 0 none to 9 (default 0)");
}

void CDlgExportSegy::Describe(platform::Form& form)
{
    form.caption = "SEG-Y export";
    form.Int("First inline number", FirstInline).Int("First crossline number", FirstCrossline);
    form.Radio("Samples", Depth,
               {"Time (trace identification code 1)", "Depth (trace identification code 25)"});
}

void CDlgExportSegy::Flags(platform::OptionFlags& flags)
{
    flags.Int("--first-inline", FirstInline,
              "SEG-Y output: number of the first inline (default: the input's, else 1)");
    flags.Int("--first-crossline", FirstCrossline,
              "SEG-Y output: number of the first crossline (default: the input's, else 1)");
    // The choice's index is stored in Depth, so "time" gives 0 and "depth" gives 1, matching the
    // radio in Describe.
    flags.Choice("--sample-domain", Depth, {"time", "depth"},
                 "SEG-Y output: the samples run along time (trace identification code 1) or "
                 "depth (25) (default: depth unless the Z unit is ms or s)");
}
