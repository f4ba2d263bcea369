// kalder.open and kalder.save: the volume file and every format of the exchange table, read and
// written by the same code as File > Open, Import..., Export... and kalder-cli convert.

#include "Bridge.h"

#include "exchange/ExchangeFormats.h"
#include "exchange/ExchangeVolume.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/AxisPresentation.h"
#include "volume/FDLayout.h"
#include "volume/ReaderKit.h"
#include "volume/VolumeCommands.h"
#include "volume/VolumeDialogs.h"
#include "volume/VolumeFile.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <map>

namespace kalderpy {

namespace {

// What an import is asked, as keywords: the flags of kalder-cli's input options that the
// exchange formats take. A NumPy sidecar's answers are there before the keywords are.
struct OpenOptions {
    std::vector<float> steps, starts; // cell sizes and the first cell's coordinates (x, y, z)
    std::vector<int> dims;            // headerless values: NX, NY, NZ
    std::string variable, array;      // NetCDF variable; VTK data array
    int component = -1; // FD 3D model: 0 P-velocity .. 4 Qs; VTK: of an array of several
    int inlineByte = 189, crosslineByte = 193, offset = -1;
    std::string zDomain; // SEG-Y: "", "time" or "depth"

    void Flags(platform::OptionFlags& f)
    {
        f.Floats("--steps", steps, 3, "cell sizes (x, y, z) of the input");
        f.Floats("--starts", starts, 3, "coordinates (x, y, z) of the first cell of NumPy input");
        f.Ints("--dims", dims, 3, "headerless float32 values: NX, NY, NZ");
        f.Text("--variable", variable, "NetCDF variable or VTK data array to read");
        f.Text("--array", array, "VTK data array to read");
        f.Int("--component", component,
              "FD 3D model: 0 P-velocity .. 4 Qs; VTK: the component of an array of several");
        f.Int("--inline-byte", inlineByte, "SEG-Y: trace header byte of the inline number");
        f.Int("--crossline-byte", crosslineByte, "SEG-Y: trace header byte of the crossline");
        f.Int("--offset", offset, "SEG-Y: read only the traces of this offset");
        f.Text("--z-domain", zDomain, "SEG-Y: the samples run along \"time\" or \"depth\"");
    }

    // The import questions as the keywords answer them, over the file's own answers.
    void Answer(ImportOptions& o) const
    {
        if (steps.size() == 3) {
            o.Npy.StepX = o.Segy.StepX = steps[0];
            o.Npy.StepY = o.Segy.StepY = steps[1];
            o.Npy.StepZ = o.Segy.StepZ = steps[2];
        }
        if (starts.size() == 3)
            o.Npy.StartX = starts[0], o.Npy.StartY = starts[1], o.Npy.StartZ = starts[2];
        o.Vti.ArrayName = array.empty() ? variable : array;
        o.Vti.Component = component;
        o.Netcdf.VariableName = variable;
        o.Segy.InlineByte = inlineByte, o.Segy.CrosslineByte = crosslineByte;
        o.Segy.OneOffset = offset >= 0 ? 1 : 0;
        o.Segy.Offset = std::max(offset, 0);
        o.Segy.Domain = zDomain == "time" ? 1 : zDomain == "depth" ? 2 : 0;
    }
};

// The row of the format named (a kalder-cli word), else of the path's extension, else of its
// content; nullptr for the program's own files (volume, raw, fd).
const ExchangeFormatRow* FormatOf(const std::string& path, const std::string& kind)
{
    if (kind == "volume" || kind == "raw" || kind == "fd")
        return nullptr;
    if (kind != "auto") {
        const ExchangeFormatRow* row = FindExchangeFormat(kind);
        if (!row)
            throw py::value_error("format \"" + kind +
                                  "\" is not volume, raw, fd, npy, vti, nc or segy");
        return row;
    }
    ExchangeFormat f = FormatFromExtension(path);
    if (f == ExchangeFormat::Unknown)
        f = FormatFromContent(path);
    return FindExchangeFormat(f);
}

// True when path is a five-component FD 3D model (recognised by its exact length).
bool IsFDModel(const std::string& path)
{
    auto file = platform::OpenBinaryRead(path);
    FDModelHeader header;
    return file && ReadFDModelLayout(*file, header).empty();
}

// Which of the program's own files path is read as: the format named, else headerless values
// when dims are given, one component of an FD 3D model when a component is, else the volume
// file (an FD 3D model without a component is a ValueError: its components are not one volume).
std::string OwnKindOf(const std::string& path, const std::string& kind, const OpenOptions& o)
{
    if (kind != "auto")
        return kind;
    if (!o.dims.empty())
        return "raw";
    if (o.component >= 0)
        return "fd";
    if (IsFDModel(path))
        throw py::value_error(path + ": an FD 3D model: choose a component with component=");
    return "volume";
}

std::int64_t FileBytes(const std::string& path)
{
    auto file = platform::OpenBinaryRead(path);
    return file ? file->Length() : -1;
}

// Headerless values or one component of an FD 3D model, refused when the file holds more or
// fewer values than the extents say, as kalder-cli refuses them.
Outcome ReadOwnFile(CData3D& v, const std::string& path, const std::string& kind,
                    const OpenOptions& o)
{
    if (kind == "raw") {
        if (o.dims.size() != 3)
            return Outcome::Fail(path + ": dims=(NX, NY, NZ) is needed to read headerless values");
        Outcome read = ReadHeaderlessFile(v, path, CDataSize{o.dims[0], o.dims[1], o.dims[2]});
        const std::int64_t need = std::int64_t{4} * v.NX * v.NY * v.NZ;
        if (read.Ok() && FileBytes(path) != need)
            return Outcome::Fail(platform::Format(
                "%s: holds %lld bytes, dims %d, %d, %d need %lld", path.c_str(),
                (long long)FileBytes(path), o.dims[0], o.dims[1], o.dims[2], (long long)need));
        return read;
    }
    if (o.component > 4)
        return Outcome::Fail("component " + std::to_string(o.component) +
                             ": an FD 3D model has components 0 to 4");
    FDModelRequest request;
    request.Component = std::max(o.component, 0);
    Outcome read = ReadFDModelInto(v, path, request);
    if (read.Ok() && read.Bytes < std::int64_t{4} * v.NX * v.NY * v.NZ)
        return Outcome::Fail(platform::Format("%s: the file ends inside component %d", path.c_str(),
                                              request.Component));
    return read;
}

Outcome ReadVolumeFileInto(CData3D& v, const std::string& path)
{
    std::string refusal;
    auto file = OpenForReading(path, refusal);
    if (!file)
        return Outcome::Fail(refusal);
    AxisPresentation().ApplyTo(v);
    std::vector<std::string> reports;
    std::int64_t bytes = 0;
    {
        ReportInto into(reports);
        bytes = ReadVolumeDocument(v, *file);
    }
    return Reported(std::move(reports), bytes >= 0, {.Done = 1}, path + ": the file was not read");
}

void TakeDimensionMaps(py::dict& keywords, NetcdfReadOptions& netcdf)
{
    if (keywords.contains("index")) {
        for (auto [k, v] : py::cast<py::dict>(keywords["index"]))
            netcdf.Index[py::cast<std::string>(k)] = py::cast<std::int64_t>(v);
        PyDict_DelItemString(keywords.ptr(), "index");
    }
    if (keywords.contains("resample_step")) {
        for (auto [k, v] : py::cast<py::dict>(keywords["resample_step"]))
            netcdf.ResampleStep[py::cast<std::string>(k)] = py::cast<double>(v);
        PyDict_DelItemString(keywords.ptr(), "resample_step");
    }
}

// The program's own files: the volume file, headerless values, an FD 3D model's component; steps
// and, for headerless values, starts as the options give them.
VolumeRef ReadOwn(const std::string& path, const std::string& kind, const OpenOptions& asked)
{
    auto holder = std::make_shared<Volume>();
    CData3D& v = *holder->data;
    const std::string own = OwnKindOf(path, kind, asked);
    CallbackProgress progress{py::none()};
    const Outcome read = WithoutGil([&] {
        return own == "volume" ? ReadVolumeFileInto(v, path) : ReadOwnFile(v, path, own, asked);
    });
    Conclude(read, progress, FormatError());
    if (asked.steps.size() == 3)
        v.StepX = asked.steps[0], v.StepY = asked.steps[1], v.StepZ = asked.steps[2];
    if (own == "raw" && asked.starts.size() == 3)
        v.StartX = asked.starts[0], v.StartY = asked.starts[1], v.StartZ = asked.starts[2];
    return holder;
}

VolumeRef Read(const std::string& path, const std::string& kind, py::dict keywords)
{
    const ExchangeFormatRow* row = FormatOf(path, kind);
    NetcdfReadOptions maps;
    keywords = keywords.attr("copy")().cast<py::dict>();
    TakeDimensionMaps(keywords, maps);
    OpenOptions asked;
    platform::OptionFlags flags;
    asked.Flags(flags);
    TakeKeywords(flags, keywords);
    if (!row) {
        if (!maps.Index.empty() || !maps.ResampleStep.empty())
            throw py::value_error("index and resample_step are options of NetCDF input");
        // the options the program's own files take: a flag that would do nothing is refused
        for (auto [key, value] : keywords) {
            const std::string name = py::cast<std::string>(key);
            if (name != "steps" && name != "starts" && name != "dims" && name != "component")
                throw py::value_error(name + ": not an option of the volume file, headerless "
                                             "values or an FD 3D model");
        }
        return ReadOwn(path, kind, asked);
    }
    auto holder = std::make_shared<Volume>();
    CallbackProgress progress{py::none()};
    ImportOptions import;
    if (std::string refusal = row->Prepare(path, import); !refusal.empty())
        Conclude(Outcome::Fail(refusal), progress, FormatError());
    asked.Answer(import);
    import.Netcdf.Index = maps.Index, import.Netcdf.ResampleStep = maps.ResampleStep;
    for (const std::string& refusal :
         {import.Npy.Refusal(), import.Vti.Refusal(), import.Segy.Refusal()})
        if (!refusal.empty())
            throw py::value_error(refusal);
    const Outcome read = WithoutGil([&] { return row->Read(path, *holder->data, import); });
    Conclude(read, progress, FormatError());
    return holder;
}

Outcome WriteVolumeFile(const CData3D& v, const std::string& path)
{
    std::vector<std::string> reports;
    bool saved = false;
    {
        ReportInto into(reports);
        saved = SaveVolumeFile(v, path);
    }
    return Reported(std::move(reports), saved, {.Done = 1}, path + ": the file was not written");
}

void Write(const VolumeRef& holder, const std::string& path, const std::string& kind,
           const py::dict& keywords)
{
    const CData3D& v = *holder->data;
    const ExchangeFormatRow* row = nullptr;
    if (kind != "volume") {
        row = kind == "auto" ? FindExchangeFormat(FormatFromExtension(path))
                             : FindExchangeFormat(kind);
        if (!row && kind != "auto")
            throw py::value_error("format \"" + kind + "\" is not volume, npy, vti, nc or segy");
    }
    CallbackProgress progress{py::none()};
    if (!row) {
        if (!keywords.empty())
            throw py::value_error("the volume file takes no options");
        Conclude(WithoutGil([&] { return WriteVolumeFile(v, path); }), progress, FormatError());
        return;
    }
    ExportOptions asked = ExportDefaults(v);
    platform::OptionFlags flags;
    row->ExportFlags(asked, flags);
    TakeKeywords(flags, keywords);
    if (std::string refusal = asked.Netcdf.Refusal(); !refusal.empty())
        throw py::value_error(refusal);
    Conclude(WithoutGil([&] { return row->Write(v, path, asked); }), progress, FormatError());
}

} // namespace

void AddFiles(py::module_& m)
{
    m.def("read", &Read, py::arg("path"), py::arg("kind") = "auto", py::arg("options") = py::dict(),
          "Reads a volume file or an exchange file (format from kind, else extension, content)");
    m.def("write", &Write, py::arg("volume"), py::arg("path"), py::arg("kind") = "auto",
          py::arg("options") = py::dict(),
          "Writes a volume in the format of kind, else of the extension (the volume file for "
          "any other)");
    m.def("formats", [] {
        py::list out;
        for (const ExchangeFormatRow& row : ExchangeFormats())
            out.append(py::make_tuple(row.Kind, row.Name, row.Extensions));
        return out;
    });
}

} // namespace kalderpy
