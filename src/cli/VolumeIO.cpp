#include "VolumeIO.h"
#include "FileChecks.h"

#include "OptionBinding.h"

#include "exchange/ExchangeVolume.h"
#include "exchange/NetcdfFile.h"
#include "exchange/NpyFile.h"
#include "exchange/NpySidecar.h"
#include "platform/BinaryFile.h"
#include "platform/Form.h"
#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "platform/SignalCleanup.h"
#include "platform/TemporaryFile.h"
#include "platform/TextFile.h"
#include "shell/KalderDoc.h"
#include "volume/AxisPresentation.h"
#include "volume/Data3D.h"
#include "volume/FDLayout.h"
#include "volume/ReaderKit.h"
#include "volume/VolumeCommands.h"
#include "volume/VolumeFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The --from and --to words: the program's own files, then every exchange format's.
std::vector<std::string> Kinds(std::vector<std::string> own)
{
    for (const ExchangeFormatRow& row : ExchangeFormats())
        own.push_back(row.Kind);
    return own;
}

const std::vector<std::string> InputKinds = Kinds({"auto", "volume", "raw", "fd"});
const std::vector<std::string> OutputKinds = Kinds({"auto", "volume", "raw"});

std::int64_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

// The --from/--to name of an exchange format; anything else is the volume file.
std::string KindOf(ExchangeFormat format)
{
    const ExchangeFormatRow* row = FindExchangeFormat(format);
    return row ? row->Kind : "volume";
}

std::int64_t ValueBytes(const CData3D& v)
{
    return static_cast<std::int64_t>(v.NX) * v.NY * v.NZ * 4;
}

// The kind an input is read as: the options first, then the file's extension and content.
std::string InputKind(const InputOptions& in)
{
    if (in.from != "auto")
        return in.from;
    if (!in.dims.empty())
        return "raw";
    ExchangeFormat f = FormatFromExtension(in.path);
    if (f == ExchangeFormat::Unknown)
        f = FormatFromContent(in.path);
    // A component is of a VTK array, or of an FD model (which has no mark of its own).
    if (in.component >= 0 && f != ExchangeFormat::Vti)
        return "fd";
    return KindOf(f);
}

// Bytes before the values of a volume file: 24 for the legacy header (first word > 0), 32 for
// versions 0 and 1, 44 from version 2 on. -1 when the file cannot be read that far.
std::int64_t VolumeHeaderBytes(const std::string& path)
{
    auto file = platform::OpenBinaryRead(path);
    std::int32_t first = 0, version = 0;
    if (!file || !file->ReadInt32(first))
        return -1;
    if (first > 0)
        return 24;
    if (!file->ReadInt32(version))
        return -1;
    return version >= 2 ? 44 : 32;
}

} // namespace

// An FD 3D model: NX, NY, NZ, StepX, StepY, StepZ, the thickness flag word (with flag 1, NZ
// thicknesses follow), then five components of NZ * NY * NX floats. Its header has the legacy
// volume header's form, so the volume reader would take the flag word for the first value and
// shift every value by 4 bytes. Recognised by a length that is exactly the model's: a volume file
// of those extents holds one component and its trailer instead.
bool IsFDModelFile(const std::string& path)
{
    auto file = platform::OpenBinaryRead(path);
    FDModelHeader header;
    return file && ReadFDModelLayout(*file, header).empty();
}

namespace {

int LoadVolumeFile(Job& job, CKalderDoc& doc, const std::string& path)
{
    // The window's File Open, whose reader reports go into the outcome; the one message it shows
    // itself, for a file that does not open, is made here first.
    std::string error;
    if (!platform::OpenBinaryRead(path, &error))
        return job.Fail(path, "Cannot open " + path + ": " + error + ".");
    std::vector<std::string> reports;
    bool read = false;
    {
        ReportInto into(reports);
        read = doc.OnOpenDocument(path);
    }
    if (int rc = job.Take(Reported(std::move(reports), read, {.Done = 1}, "the file was not read"),
                          path, "the file was not read");
        rc != ExitDone)
        return rc;
    // The window shows what a short file held; a batch job must not go on with made-up zeros.
    const std::int64_t need = VolumeHeaderBytes(path) + ValueBytes(theVolume());
    const std::int64_t have = FileSize(path);
    if (have < need)
        return job.Fail(path, platform::Format("the file ends inside its values (%lld of %lld "
                                               "bytes)",
                                               static_cast<long long>(have),
                                               static_cast<long long>(need)));
    return ExitDone;
}

int LoadRaw(Job& job, const InputOptions& in)
{
    if (in.dims.size() != 3)
        return job.Usage("--dims NX,NY,NZ is needed to read headerless values");
    const CDataSize size{in.dims[0], in.dims[1], in.dims[2]};
    if (int rc = job.Take(ReadHeaderlessFile(theVolume(), in.path, size), in.path,
                          "the file was not read");
        rc != ExitDone)
        return rc;
    if (FileSize(in.path) != ValueBytes(theVolume()))
        return job.Fail(in.path, platform::Format("holds %lld bytes, --dims %d,%d,%d need %lld",
                                                  static_cast<long long>(FileSize(in.path)),
                                                  in.dims[0], in.dims[1], in.dims[2],
                                                  static_cast<long long>(ValueBytes(theVolume()))));
    return ExitDone;
}

int LoadFD(Job& job, const InputOptions& in)
{
    FDModelRequest request;
    request.Component = in.component < 0 ? 0 : in.component;
    CData3DEx& volume = theVolume();
    const Outcome read = ReadFDModelInto(volume, in.path, request);
    if (int rc = job.Take(read, in.path, "the file was not read"); rc != ExitDone)
        return rc;
    if (read.Bytes < ValueBytes(volume))
        return job.Fail(in.path,
                        platform::Format("the file ends inside component %d (%lld of "
                                         "%lld bytes)",
                                         request.Component, static_cast<long long>(read.Bytes),
                                         static_cast<long long>(ValueBytes(volume))));
    // the component's name and units go with it into NetCDF, VTK and NumPy files
    const FDComponentName& name = FDComponentNames[request.Component];
    volume.ValueName = name.name, volume.ValueUnit = name.units;
    volume.ValueLongName = name.longName;
    return ExitDone;
}

// "NAME=VALUE" split at its first '='; false when either side is empty.
bool SplitAssignment(const std::string& text, std::string& name, std::string& value)
{
    const std::string::size_type eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return false;
    name = text.substr(0, eq), value = text.substr(eq + 1);
    return true;
}

// --index: the index along each named dimension beyond three. The file is looked at first, so
// that an option naming no such dimension is a usage error instead of being silently unused.
int IndexAnswers(Job& job, const InputOptions& in, const NetcdfInspection& plan,
                 NetcdfReadOptions& o)
{
    std::string held;
    for (const NetcdfHeldDimension& h : plan.Held)
        held += (held.empty() ? "" : ", ") + h.Name;
    for (const std::string& given : in.index) {
        std::string dim, value;
        int index = 0;
        if (!SplitAssignment(given, dim, value) || !platform::ParseIntField(value, index) ||
            index < 0)
            return job.Usage("--index " + given + ": expected DIM=N, N a whole number from 0");
        auto h = std::find_if(plan.Held.begin(), plan.Held.end(),
                              [&](const NetcdfHeldDimension& x) { return x.Name == dim; });
        if (h == plan.Held.end())
            return job.Usage("--index " + given + ": \"" + plan.Variable +
                             "\" holds no dimension \"" + dim + "\" at one index (" +
                             (held.empty() ? "it has no dimension beyond three" : "held: " + held) +
                             ")");
        if (h->Length == 1 && index != 0)
            return job.Fail(in.path, platform::Format("the index %d along \"%s\" is beyond its "
                                                      "1 value (0)",
                                                      index, dim.c_str()));
        o.Index[dim] = index;
    }
    return ExitDone;
}

// --resample-step: the step of each named irregular axis (X, Y, Z or the dimension's name).
int ResampleAnswers(Job& job, const InputOptions& in, const NetcdfInspection& plan,
                    NetcdfReadOptions& o)
{
    std::string irregular;
    for (const NetcdfResampledAxis& r : plan.Resampled)
        irregular += (irregular.empty() ? "" : ", ") + r.Dimension + " (" + "XYZ"[r.Axis] + ")";
    for (const std::string& given : in.resample) {
        std::string axis, value;
        double step = 0;
        if (!SplitAssignment(given, axis, value) || !platform::ParseDoubleField(value, step) ||
            !(step > 0))
            return job.Usage("--resample-step " + given +
                             ": expected AXIS=STEP, STEP a positive number");
        auto r = std::find_if(
            plan.Resampled.begin(), plan.Resampled.end(), [&](const NetcdfResampledAxis& x) {
                return x.Dimension == axis ||
                       (axis.size() == 1 && (axis[0] == "XYZ"[x.Axis] || axis[0] == "xyz"[x.Axis]));
            });
        if (r == plan.Resampled.end())
            return job.Usage(
                "--resample-step " + given + ": \"" + plan.Variable +
                "\" has no irregular axis \"" + axis + "\" (" +
                (irregular.empty() ? "all its axes are regular" : "irregular: " + irregular) + ")");
        o.ResampleStep[r->Dimension] = step;
    }
    return ExitDone;
}

int NetcdfAnswers(Job& job, const InputOptions& in, NetcdfReadOptions& o)
{
    o.VariableName = in.variable;
    if (in.index.empty() && in.resample.empty())
        return ExitDone;
    const NetcdfInspection plan = InspectNetcdfFile(in.path, o);
    if (!plan.Error.empty())
        return job.Fail(in.path, plan.Error);
    if (int rc = IndexAnswers(job, in, plan, o); rc != ExitDone)
        return rc;
    return ResampleAnswers(job, in, plan, o);
}

// The import questions as the flags answer them, over the file's own answers.
int ImportAnswers(Job& job, const InputOptions& in, ImportOptions& o)
{
    const bool steps = in.steps.size() == 3, starts = in.starts.size() == 3;
    if (steps) {
        o.Npy.StepX = o.Segy.StepX = in.steps[0];
        o.Npy.StepY = o.Segy.StepY = in.steps[1];
        o.Npy.StepZ = o.Segy.StepZ = in.steps[2];
    }
    if (starts)
        o.Npy.StartX = in.starts[0], o.Npy.StartY = in.starts[1], o.Npy.StartZ = in.starts[2];
    o.Vti.ArrayName = in.array.empty() ? in.variable : in.array;
    o.Vti.Component = in.component;
    o.Segy.InlineByte = in.inlineByte, o.Segy.CrosslineByte = in.crosslineByte;
    o.Segy.OneOffset = in.OffsetGiven() ? 1 : 0;
    o.Segy.Offset = in.offset;
    o.Segy.Domain = in.zDomain == "time" ? 1 : in.zDomain == "depth" ? 2 : 0;
    for (const std::string& refusal : {o.Npy.Refusal(), o.Vti.Refusal(), o.Segy.Refusal()})
        if (!refusal.empty())
            return job.Usage(refusal);
    return NetcdfAnswers(job, in, o.Netcdf);
}

int LoadExchange(Job& job, const InputOptions& in, const std::string& kind)
{
    const ExchangeFormatRow& format = *FindExchangeFormat(kind);
    ImportOptions options;
    if (std::string refusal = format.Prepare(in.path, options); !refusal.empty())
        return job.Take(Outcome::Fail(refusal), in.path, {});
    if (int rc = ImportAnswers(job, in, options); rc != ExitDone)
        return rc;
    return job.Take(format.Read(in.path, theVolume(), options), in.path, "the file was not read");
}

// True for a name ending in .raw or .bin (any case): headerless float32 values.
bool IsRawName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".raw" || ext == ".bin";
}

// The kind an output is written as: --to, else the extension (.raw and .bin: headerless values,
// as --to raw writes them), else the volume file.
std::string OutputKind(const std::string& to, const std::string& path)
{
    if (to != "auto")
        return to;
    if (IsRawName(path))
        return "raw";
    return KindOf(FormatFromExtension(path));
}

// True when path opens with a volume file header whose extents the file's length can hold: a
// volume file saved under a .raw or .bin name before such names meant headerless values.
bool VolumeHeaderFits(const std::string& path)
{
    auto file = platform::OpenBinaryRead(path);
    std::int32_t first = 0, version = 0, skip = 0, n[3] = {};
    if (!file || !file->ReadInt32(first))
        return false;
    std::int64_t header = 24;
    if (first > 0) {
        n[0] = first;
        if (!file->ReadInt32(n[1]) || !file->ReadInt32(n[2]))
            return false;
    } else {
        if (!file->ReadInt32(version))
            return false;
        for (int k = 0; version >= 2 && k < 3; ++k)
            if (!file->ReadInt32(skip))
                return false;
        header = version >= 2 ? 44 : 32;
        if (!file->ReadInt32(n[0]) || !file->ReadInt32(n[1]) || !file->ReadInt32(n[2]))
            return false;
    }
    for (std::int32_t e : n)
        if (e < 1 || e > (1 << 20))
            return false;
    return header + std::int64_t{4} * n[0] * n[1] * n[2] <= file->Length();
}

// HDF5 (NetCDF-4) files begin with this signature at byte 0, 512, 1024 or 2048.
bool HoldsHdf5Signature(const char* bytes, std::size_t size)
{
    static const char signature[8] = {'\x89', 'H', 'D', 'F', '\r', '\n', '\x1a', '\n'};
    for (std::size_t at : {0, 512, 1024, 2048})
        if (at + 8 <= size && std::memcmp(bytes + at, signature, 8) == 0)
            return true;
    return false;
}

// A named copy of standard input, removed when the program ends (or by the signal handler).
struct NamedCopy {
    std::string path;
    int slot = -1;
    ~NamedCopy()
    {
        if (!path.empty())
            ::unlink(path.c_str());
        platform::UnregisterCleanup(slot);
    }
};

// Standard input copied into a file under $TMPDIR; the name through which it can be opened, or
// empty (error set). The copy is an unnamed file, which vanishes with the process however it
// ends; HDF5 cannot open an unnamed file through /proc/self/fd, so a NetCDF-4 copy gets a name,
// removed at the end of the program and by the signal handler.
std::string KeepStandardInput(std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    std::vector<char> block(1 << 20);
    // The first bytes decide which kind of copy is made.
    std::size_t head = 0;
    for (;;) {
        const ssize_t n = ::read(0, block.data() + head, 4096 - head);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return {};
        }
        head += static_cast<std::size_t>(n);
        if (n == 0 || head == 4096)
            break;
    }
    static NamedCopy named;
    int fd = -1;
    if (HoldsHdf5Signature(block.data(), head)) {
        fd = platform::CreateRegisteredFile(folder + "/.kalder-stdin-", 0600, named.path,
                                            named.slot);
    } else {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) { // a file system without unnamed files: a named one, removed at once
            std::string pattern = folder + "/kalder-stdin-XXXXXX";
            fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd >= 0)
                ::unlink(pattern.c_str());
        }
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return {};
    }
    for (ssize_t n = static_cast<ssize_t>(head);;) {
        if (n < 0 && errno == EINTR) {
            n = ::read(0, block.data(), block.size());
            continue;
        }
        if (n < 0 || (n > 0 && ::write(fd, block.data(), static_cast<std::size_t>(n)) != n)) {
            error = std::strerror(errno != 0 ? errno : ENOSPC);
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        n = ::read(0, block.data(), block.size());
    }
    if (!named.path.empty()) {
        ::close(fd);
        return named.path;
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

int WriteRaw(Job& job, const std::string& path)
{
    const CData3DEx& v = theVolume();
    std::string error;
    auto file = platform::AtomicFile::Create(path, &error);
    if (!file)
        return job.Fail(path, "cannot create the file: " + error);
    bool ok = v.ExtentsFitAllocation();
    for (int z = 0; ok && z < v.NZ; ++z)
        for (int y = 0; ok && y < v.NY; ++y)
            ok = file->Write(v.Values[z][y], static_cast<std::size_t>(v.NX) * 4);
    if (!ok || !file->Commit(&error))
        return job.Fail(path, "cannot write the file: " + (error.empty() ? "a write failed (disk "
                                                                           "full?)"
                                                                         : error));
    return ExitDone;
}

} // namespace

const CLI::Validator& FinitePositiveNumber()
{
    static const CLI::Validator check(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(v > 0) || !std::isfinite(v))
                return "must be a finite number greater than 0 (got " + text + ")";
            return {};
        },
        "POSITIVE");
    return check;
}

namespace {

// The check of an option that must be a finite number (a coordinate): CLI11's Number lets "inf"
// through.
const CLI::Validator& FiniteNumber()
{
    static const CLI::Validator check(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !std::isfinite(v))
                return "must be a finite number (got " + text + ")";
            return {};
        },
        "NUMBER");
    return check;
}

} // namespace

void InputOptions::Flags(platform::OptionFlags& f)
{
    f.Text("--from", from,
           "Input format: volume (the volume file, legacy and versions 0-3), raw (headerless "
           "float32 values), fd (one component of an FD 3D model), npy, vti, nc or segy; auto "
           "picks by --dims, --component, then extension and content, else volume");
    f.Ints("--dims", dims, 3, "Headerless input: NX,NY,NZ (cells)");
    f.Floats("--steps", steps, 3,
             "Cell sizes StepX,StepY,StepZ (axis units, default 1,1,1) for headerless, NumPy and "
             "SEG-Y input");
    f.Floats("--starts", starts, 3,
             "Coordinates StartX,StartY,StartZ of the first cell (axis units, default 0,0,0, or a "
             "NumPy sidecar's) for headerless and NumPy input");
    f.Int("--component", component,
          "FD 3D model input: component 0 P-velocity, 1 S-velocity, 2 density, 3 Qp, 4 Qs "
          "(default 0); VTK input: the component of an array of several (0 first)");
    f.Text("--variable", variable,
           "VTK input: the data array; NetCDF input: the variable, with its group path when in "
           "a group (default: the active scalars / the first data variable)");
    f.Texts(planeIndex ? "--dim-index" : "--index,--dim-index", index,
            "NetCDF input: DIM=N, the index to read along a dimension beyond the three axes "
            "(default 0)");
    f.Texts("--resample-step", resample,
            "NetCDF input: AXIS=STEP, the step (axis units) of the regular axis an irregular axis "
            "is resampled onto; AXIS is X, Y, Z or the dimension's name (default: the smallest "
            "spacing, evened out to span the axis)");
    f.Text("--array", array,
           "VTK input: the data array (default: the active scalars, else the first array of one "
           "component)");
    f.Int("--inline-byte", inlineByte,
          "SEG-Y input: trace header byte of the inline number (default 189)");
    f.Int("--crossline-byte", crosslineByte,
          "SEG-Y input: trace header byte of the crossline number (default 193)");
    f.Int(traceOffset ? "--trace-offset" : "--offset", offset,
          "SEG-Y input: read only the traces of this offset (bytes 37-40) of a pre-stack file");
    f.Text("--z-domain", zDomain,
           "SEG-Y input: the samples run along time (ms) or depth (default: time unless the file "
           "declares depth)");
}

std::vector<std::string> InputOptions::GivenFlags() const
{
    const std::pair<const char*, bool> flags[] = {
        {"--steps", steps.size() == 3},
        {"--dims", !dims.empty()},
        {"--component", component >= 0},
        {"--array", !array.empty()},
        {"--inline-byte", inlineByte != 189},
        {"--crossline-byte", crosslineByte != 193},
        {"--offset", OffsetGiven()}, // named as the formats' import flags name it
        {"--z-domain", !zDomain.empty()},
        {"--index", !index.empty()},
        {"--resample-step", !resample.empty()},
        {"--starts", starts.size() == 3},
    };
    std::vector<std::string> names;
    for (const auto& [name, isGiven] : flags)
        if (isGiven)
            names.push_back(name);
    return names;
}

namespace {

// Every bound option records its name in given when it is given on the command line.
void RecordGiven(const std::map<std::string, CLI::Option*>& options, std::set<std::string>& given)
{
    for (const auto& [name, option] : options) {
        const std::string first = name.substr(0, name.find(','));
        option->each([&given, first](const std::string&) { given.insert(first); });
    }
}

CLI::Option* Bound(const std::map<std::string, CLI::Option*>& options, const std::string& name)
{
    for (const auto& [names, option] : options)
        if (("," + names + ",").find("," + name + ",") != std::string::npos)
            return option;
    return nullptr;
}

// The flags of the input questions that the kind's questions take.
bool InputTakes(const std::string& kind, const std::string& flag)
{
    std::vector<std::string> takes = {"--steps"}; // a volume file's steps replaced
    if (const ExchangeFormatRow* row = FindExchangeFormat(kind))
        takes = row->ImportFlags;
    else if (kind == "raw")
        takes = {"--dims", "--steps", "--starts"};
    else if (kind == "fd")
        takes = {"--component", "--steps"};
    return std::find(takes.begin(), takes.end(), flag) != takes.end();
}

// Why a flag given is not for the kind read.
std::string MisplacedInput(const std::string& flag)
{
    if (flag == "--steps")
        return "--steps applies to headerless, volume, FD, NumPy and SEG-Y input; NetCDF and VTK "
               "files give their own coordinates";
    if (flag == "--dims")
        return "--dims applies to headerless input (--from raw) only";
    if (flag == "--starts")
        return "--starts applies to headerless and NumPy input (--from raw, npy) only";
    if (flag == "--component")
        return "--component applies to FD 3D model and VTK input (--from fd, vti) only";
    if (flag == "--array")
        return "--array applies to VTK input (--from vti) only";
    if (flag == "--index" || flag == "--resample-step")
        return "--index (--dim-index) and --resample-step apply to NetCDF input (--from nc) only";
    return flag + " applies to SEG-Y input (--from segy) only";
}

// The flags given that the kind does not take are usage errors, as is a component beyond an FD
// model's five.
int CheckInputFlags(Job& job, const std::string& kind, const InputOptions& in)
{
    for (const std::string& flag : in.GivenFlags()) {
        if (flag == "--component" && kind == "fd" && in.component > 4)
            return job.Usage("--component of an FD 3D model is 0 to 4 (P-velocity, S-velocity, "
                             "density, Qp, Qs)");
        if (!InputTakes(kind, flag))
            return job.Usage(MisplacedInput(flag));
    }
    return ExitDone;
}

} // namespace

void AddInputOptions(CLI::App& app, InputOptions& in)
{
    in.planeIndex = app.get_option_no_throw("--index") != nullptr;
    in.traceOffset = app.get_option_no_throw("--offset") != nullptr;
    const auto options = BindOptions(app, in);
    Bound(options, "--from")->check(CLI::IsMember(InputKinds))->capture_default_str();
    Bound(options, "--dims")->delimiter(',')->check(CLI::PositiveNumber);
    Bound(options, "--steps")->delimiter(',')->check(FinitePositiveNumber());
    Bound(options, "--starts")->delimiter(',')->check(FiniteNumber());
    Bound(options, "--component")->check(CLI::NonNegativeNumber);
    Bound(options, "--dim-index")->delimiter(',');
    Bound(options, "--resample-step")->delimiter(',');
    Bound(options, "--inline-byte")->check(CLI::Range(1, 240));
    Bound(options, "--crossline-byte")->check(CLI::Range(1, 240));
    Bound(options, "--z-domain")->check(CLI::IsMember({"time", "depth"}));
    RecordGiven(options, in.given);
}

void OutputOptions::Flags(platform::OptionFlags& f)
{
    f.Text("--to", to,
           "Output format: volume (version 3 volume file), raw (headerless float32), npy, vti, "
           "nc or segy; auto picks by the extension (.npy, .vti, .nc, .sgy), else volume");
    f.Bool("--no-clobber", noClobber, "Refuse to replace an output file that exists");
}

namespace {

// Copies the answers of the flags given from the records of from into those of into.
void CopyGiven(const std::set<std::string>& given, ExportOptions from, ExportOptions& into)
{
    for (const ExchangeFormatRow& row : ExchangeFormats()) {
        platform::OptionFlags source, target;
        row.ExportFlags(from, source);
        row.ExportFlags(into, target);
        for (std::size_t i = 0; i < source.flags.size(); ++i) {
            const platform::OptionFlag& f = source.flags[i];
            if (!given.count(f.name))
                continue;
            if (f.kind == platform::FlagKind::Text)
                *static_cast<std::string*>(target.flags[i].target) =
                    *static_cast<std::string*>(f.target);
            else // Int, Check and Choice hold an int
                *static_cast<int*>(target.flags[i].target) = *static_cast<int*>(f.target);
        }
    }
}

// Why an export flag is not for the kind written: NetCDF's attributes go together.
std::string MisplacedOutput(const std::string& flag, const ExchangeFormatRow& owner)
{
    const std::string where = platform::Format("%s output (--to %s or a %s name) only",
                                               owner.Id == ExchangeFormat::Vti ? "VTK" : owner.Name,
                                               owner.Kind, owner.Extension);
    if (owner.Id != ExchangeFormat::Netcdf)
        return flag + " applies to " + where;
    const std::vector<std::string> names = ExportFlagNames(owner);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list + " apply to " + where;
}

} // namespace

void AddOutputOptions(CLI::App& app, OutputOptions& out)
{
    Bound(BindOptions(app, out), "--to")->check(CLI::IsMember(OutputKinds))->capture_default_str();
    RecordGiven(BindOptions(app, out.asked.Vti), out.given);
    const auto netcdf = BindOptions(app, out.asked.Netcdf);
    Bound(netcdf, "--deflate")->check(CLI::Range(0, MaxDeflateLevel));
    RecordGiven(netcdf, out.given);
    const auto segy = BindOptions(app, out.asked.Segy);
    RecordGiven(segy, out.given);
}

int CheckOutputOptions(Job& job, const OutputOptions& out)
{
    const std::string kind = OutputKind(out.to, job.Path(out.path));
    std::set<std::string> given = out.given;
    if (out.asked.Vti.Compress) // a flag without a value
        given.insert("--compress");
    // in the order the formats list their flags, so that one message names the first
    for (const ExchangeFormatRow& row : ExchangeFormats())
        for (const std::string& flag : ExportFlagNames(row))
            if (given.count(flag) && kind != row.Kind)
                return job.Usage(MisplacedOutput(flag, row));
    return ExitDone;
}

namespace {

// The file an input names and the kind it is read as, with the flags checked against the kind.
int ResolveInput(Job& job, const InputOptions& given, InputOptions& in, std::string& kind)
{
    in = given;
    if (int rc = InputPath(job, given.path, in.path); rc != ExitDone)
        return rc;
    kind = InputKind(in);
    if (kind == "volume" && given.from == "auto" && IsRawName(in.path) &&
        !VolumeHeaderFits(in.path))
        return job.Usage(given.path + ": a .raw or .bin name holds headerless float32 values (as "
                                      "convert writes them): give --dims NX,NY,NZ");
    if (int rc = CheckInputFlags(job, kind, in); rc != ExitDone)
        return rc;
    // Read as a volume its values would be shifted, and the window would ask which component:
    // that question has no answer here.
    if (kind == "volume" && IsFDModelFile(in.path))
        return job.Usage(given.path + ": an FD 3D model: choose a component with --component");
    return ExitDone;
}

void TellInput(const std::string& kind, const std::string& path, InputInfo* info)
{
    if (info) {
        info->format = kind;
        info->fileBytes = FileSize(path);
        info->path = path;
    }
}

// Reads the resolved input into theVolume().
int LoadResolved(Job& job, CKalderDoc& doc, const InputOptions& in, const std::string& kind,
                 InputInfo* info)
{
    int rc = ExitDone;
    if (kind == "volume")
        rc = LoadVolumeFile(job, doc, in.path);
    else if (kind == "raw")
        rc = LoadRaw(job, in);
    else if (kind == "fd")
        rc = LoadFD(job, in);
    else
        rc = LoadExchange(job, in, kind);
    if (rc != ExitDone)
        return rc;
    CData3DEx& v = theVolume();
    if ((kind == "raw" || kind == "volume" || kind == "fd") && in.steps.size() == 3) {
        v.StepX = in.steps[0], v.StepY = in.steps[1], v.StepZ = in.steps[2];
    }
    if (kind == "raw" && in.starts.size() == 3) {
        v.StartX = in.starts[0], v.StartY = in.starts[1], v.StartZ = in.starts[2];
    }
    if (!v.HasReadableData())
        return job.Fail(in.path, "the file holds no values");
    TellInput(kind, in.path, info);
    return ExitDone;
}

// The grid of a file whose values are float32 [z][y][x] from one offset on (headerless values,
// a volume file, an FD model component, a NumPy file without sidecar), in theVolume() without
// values; false when the file is not such a file (it is then loaded the ordinary way).
bool PlacedGrid(const InputOptions& in, const std::string& kind, platform::BinaryFile& file,
                std::int64_t& offset)
{
    CData3DEx& v = theVolume();
    offset = 0;
    if (kind == "raw") {
        if (in.dims.size() != 3)
            return false;
        v.NX = in.dims[0], v.NY = in.dims[1], v.NZ = in.dims[2];
        return true;
    }
    if (kind == "fd") {
        const int component = in.component < 0 ? 0 : in.component;
        if (component > 4 || !ReadFDModelGrid(file, v, component, offset))
            return false;
        const FDComponentName& name = FDComponentNames[component];
        v.ValueName = name.name, v.ValueUnit = name.units, v.ValueLongName = name.longName;
        return true;
    }
    if (kind == "volume") {
        // the "pvis" name rule of the document is left to the ordinary load
        const std::string name = platform::NameOf(in.path);
        if (name.find("pvis") != std::string::npos)
            return false;
        AxisPresentation().ApplyTo(v);
        std::vector<std::string> reports; // a refusal is said again by the ordinary load
        ReportInto into(reports);
        if (!ReadVolumeGrid(file, v, offset))
            return false;
        if (v.DataType == 2)
            v.SetPhaseVelocityVsDatetime();
        return true;
    }
    NpyHeader h;
    if (kind != "npy" || std::filesystem::exists(SidecarPath(in.path)) ||
        !ReadNpyHeader(file, h).empty() || h.Type != ElementType::Float32 || h.BigEndian ||
        h.FortranOrder || h.Shape.size() != 3)
        return false;
    for (std::int64_t e : h.Shape)
        if (e < 1 || e >= INT32_MAX)
            return false;
    v.NX = static_cast<int>(h.Shape[2]), v.NY = static_cast<int>(h.Shape[1]);
    v.NZ = static_cast<int>(h.Shape[0]), offset = h.DataOffset;
    v.Stretch->TruncateAreas(v.NZ); // as an import leaves it
    return true;
}

// Reads the input in place when its kind allows: float32 values at an offset, or a NetCDF
// variable through NetcdfBoxes. False when it must be loaded; ExitDone or a failure in rc.
bool OpenPlaced(Job& job, const InputOptions& in, const std::string& kind, InputCells& cells,
                int& rc)
{
    CData3DEx& v = theVolume();
    v.Release();
    if (kind == "nc") {
        const ExchangeFormatRow& format = *FindExchangeFormat(kind);
        ImportOptions options;
        if (!in.index.empty() || !in.resample.empty() || !format.Prepare(in.path, options).empty())
            return false;
        options.Netcdf.VariableName = in.variable;
        options.Netcdf.KeepIrregular = in.keepIrregular;
        std::shared_ptr<NetcdfBoxes> boxes = NetcdfBoxes::Open(in.path, options.Netcdf, v);
        if (!boxes)
            return false;
        cells.source = std::make_unique<CellSource>(v, [boxes](const CellBox& b, float* out) {
            const std::int64_t first[3] = {b.First[0], b.First[1], b.First[2]};
            const std::int64_t count[3] = {b.Count(0), b.Count(1), b.Count(2)};
            return b.Cells() == 0 || boxes->Read(first, count, b.Every, out);
        });
        for (int a = 0; a < 3; ++a)
            cells.source->IrregularNodes[a] = boxes->Nodes(a);
        return true;
    }
    std::shared_ptr<platform::BinaryFile> file = platform::OpenBinaryRead(in.path);
    std::int64_t offset = 0;
    if (!file || !file->ReadsAtAnyPosition() || !PlacedGrid(in, kind, *file, offset)) {
        v.NX = v.NY = v.NZ = 0;
        return false;
    }
    if (in.steps.size() == 3)
        v.StepX = in.steps[0], v.StepY = in.steps[1], v.StepZ = in.steps[2];
    if ((kind == "raw" || kind == "npy") && in.starts.size() == 3)
        v.StartX = in.starts[0], v.StartY = in.starts[1], v.StartZ = in.starts[2];
    const std::int64_t need = offset + static_cast<std::int64_t>(v.NX) * v.NY * v.NZ * 4;
    if (file->Length() < need)
        rc = job.Fail(in.path, platform::Format("holds %lld bytes; %d x %d x %d float32 values "
                                                "need %lld",
                                                static_cast<long long>(file->Length()), v.NX, v.NY,
                                                v.NZ, static_cast<long long>(need)));
    cells.source = std::make_unique<CellSource>(v, file, offset);
    return true;
}

} // namespace

int LoadInput(Job& job, CKalderDoc& doc, const InputOptions& given, InputInfo* info)
{
    InputOptions in;
    std::string kind;
    if (int rc = ResolveInput(job, given, in, kind); rc != ExitDone)
        return rc;
    return LoadResolved(job, doc, in, kind, info);
}

int OpenInputCells(Job& job, CKalderDoc& doc, const InputOptions& given, InputCells& cells,
                   InputInfo* info)
{
    InputOptions in;
    std::string kind;
    if (int rc = ResolveInput(job, given, in, kind); rc != ExitDone)
        return rc;
    int rc = ExitDone;
    if (OpenPlaced(job, in, kind, cells, rc)) {
        TellInput(kind, in.path, info);
        return rc;
    }
    if (rc = LoadResolved(job, doc, in, kind, info); rc != ExitDone)
        return rc;
    cells.source = std::make_unique<CellSource>(theVolume());
    return ExitDone;
}

void TakeVolume(CData3D& from, CData3D& to)
{
    to.SwapValues(from);
    to.StepX = from.StepX, to.StepY = from.StepY, to.StepZ = from.StepZ;
    to.StartX = from.StartX, to.StartY = from.StartY, to.StartZ = from.StartZ;
    to.TitleX = from.TitleX, to.TitleY = from.TitleY, to.TitleZ = from.TitleZ;
    to.UnitX = from.UnitX, to.UnitY = from.UnitY, to.UnitZ = from.UnitZ;
    to.ValueName = from.ValueName, to.ValueUnit = from.ValueUnit;
    to.ValueLongName = from.ValueLongName;
    to.ZAxisDown = from.ZAxisDown;
    from.Release();
    from.NX = from.NY = from.NZ = 0;
}

int SaveVolumeAs(Job& job, const CData3D& volume, const std::string& path)
{
    std::vector<std::string> reports;
    bool saved = false;
    {
        ReportInto into(reports);
        saved = SaveVolumeFile(volume, path);
    }
    return job.Take(Reported(std::move(reports), saved, {.Done = 1}, "the file was not written"),
                    path, "the file was not written");
}

int SaveOutput(Job& job, CKalderDoc&, const OutputOptions& out)
{
    const std::string path = job.Path(out.path);
    const std::string kind = OutputKind(out.to, path);
    const platform::OutputTarget target = platform::ResolveOutput(path);
    if (target.Way == platform::OutputWay::Refused)
        return job.Fail(path, "cannot write here: " + target.Error);
    if (int rc = KeepExisting(job, out.path, out.noClobber); rc != ExitDone)
        return rc;
    if (target.IsStream() && kind == "nc")
        return job.Usage("--to nc: NetCDF is written through libnetcdf, which seeks in its file; "
                         "name a regular file, not standard output, a FIFO or a device");
    if (int rc = CheckOutputOptions(job, out); rc != ExitDone)
        return rc;
    if (kind == "volume")
        return SaveVolumeAs(job, theVolume(), path);
    if (kind == "raw")
        return WriteRaw(job, path);
    const ExchangeFormatRow& format = *FindExchangeFormat(kind);
    ExportOptions options = ExportDefaults(theVolume());
    CopyGiven(out.given, out.asked, options);
    if (std::string refusal = options.Netcdf.Refusal(); !refusal.empty())
        return job.Usage(refusal);
    // A stream keeps its name; a file gets the format's extension when its name lacks it, as
    // Export names it.
    std::unique_ptr<OutputLink> link;
    std::string written = path;
    if (target.IsStream()) {
        link = std::make_unique<OutputLink>(path, "output." + kind);
        if (!link->Made())
            return job.Fail(path, "cannot prepare the output: " + link->Error());
        job.ShowAs(link->Path(), path);
        written = link->Path();
    } else if (FormatFromExtension(path) != format.Id) {
        written += format.Extension;
        if (int rc = KeepExisting(job, written, out.noClobber); rc != ExitDone)
            return rc;
    }
    return job.Take(format.Write(theVolume(), written, options), path, "the file was not written");
}

int InputPath(Job& job, const std::string& name, std::string& path)
{
    if (name != platform::StandardStreamName) {
        path = job.Path(name);
        // A folder opens for reading, and reads as an empty file: refused by its name here.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return job.Fail(name, "a folder, not a file");
        return ExitDone;
    }
    // Read once, whatever asks for it again.
    static std::string standardInput;
    if (standardInput.empty()) {
        struct stat st;
        if (::fstat(0, &st) != 0)
            return job.Usage("-: standard input is closed");
        if (::isatty(0))
            return job.Usage("-: standard input is a terminal; pipe or redirect a file into it");
        std::string error;
        standardInput =
            S_ISREG(st.st_mode) ? std::string("/proc/self/fd/0") : KeepStandardInput(error);
        if (standardInput.empty())
            return job.Fail("standard input", "cannot keep a copy to read: " + error);
    }
    job.ShowAs(standardInput, "standard input");
    path = standardInput;
    return ExitDone;
}

OutputLink::OutputLink(const std::string& output, const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalder-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = std::strerror(errno);
        return;
    }
    folder = pattern;
    folderSlot = platform::RegisterCleanup(folder, platform::CleanupKind::Folder);
    const std::string link = folder + "/" + name;
    const std::string to = output == platform::StandardStreamName ? "/dev/stdout" : output;
    if (::symlink(to.c_str(), link.c_str()) != 0) {
        error = std::strerror(errno);
        return;
    }
    path = link;
    linkSlot = platform::RegisterCleanup(path);
}

OutputLink::~OutputLink()
{
    platform::UnregisterCleanup(linkSlot);
    platform::UnregisterCleanup(folderSlot);
    if (!path.empty())
        ::unlink(path.c_str());
    if (!folder.empty())
        ::rmdir(folder.c_str());
}

int LoadToHold(Job& job, CKalderDoc& doc, const InputOptions& in, int copies,
               const std::string& name)
{
    InputCells cells;
    if (int rc = OpenInputCells(job, doc, in, cells); rc != ExitDone || !cells.InPlace())
        return rc; // loaded whole already, or failed
    if (std::string refusal = HoldRefusal(cells.source->Whole().Cells(), copies, name);
        !refusal.empty())
        return job.Fail(in.path, refusal);
    cells.source.reset();
    return LoadInput(job, doc, in);
}

} // namespace cli
