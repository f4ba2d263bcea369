// kalder.open and kalder.save: the volume file and every format of the exchange table, read and
// written by the same code as File > Open, Import..., Export... and kalder-cli convert.

#include "Bridge.h"

#include "exchange/ExchangeFormats.h"
#include "exchange/ExchangeVolume.h"
#include "platform/BinaryFile.h"
#include "volume/AxisPresentation.h"
#include "volume/ReaderKit.h"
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
    std::string variable, array;      // NetCDF variable; VTK data array
    int component = -1;               // VTK: the component of an array of several
    int inlineByte = 189, crosslineByte = 193, offset = -1;
    std::string zDomain; // SEG-Y: "", "time" or "depth"

    void Flags(platform::OptionFlags& f)
    {
        f.Floats("--steps", steps, 3, "cell sizes (x, y, z) of NumPy and SEG-Y input");
        f.Floats("--starts", starts, 3, "coordinates (x, y, z) of the first cell of NumPy input");
        f.Text("--variable", variable, "NetCDF variable or VTK data array to read");
        f.Text("--array", array, "VTK data array to read");
        f.Int("--component", component, "VTK: the component of an array of several");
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
// content; nullptr for the volume file.
const ExchangeFormatRow* FormatOf(const std::string& path, const std::string& kind)
{
    if (kind == "volume")
        return nullptr;
    if (kind != "auto") {
        const ExchangeFormatRow* row = FindExchangeFormat(kind);
        if (!row)
            throw py::value_error("format \"" + kind + "\" is not volume, npy, vti, nc or segy");
        return row;
    }
    ExchangeFormat f = FormatFromExtension(path);
    if (f == ExchangeFormat::Unknown)
        f = FormatFromContent(path);
    return FindExchangeFormat(f);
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

VolumeRef Read(const std::string& path, const std::string& kind, py::dict keywords)
{
    const ExchangeFormatRow* row = FormatOf(path, kind);
    auto holder = std::make_shared<Volume>();
    CallbackProgress progress{py::none()};
    if (!row) {
        if (!keywords.empty())
            throw py::value_error("the volume file takes no options");
        const Outcome read = WithoutGil([&] { return ReadVolumeFileInto(*holder->data, path); });
        Conclude(read, progress, FormatError());
        return holder;
    }
    ImportOptions import;
    if (std::string refusal = row->Prepare(path, import); !refusal.empty())
        Conclude(Outcome::Fail(refusal), progress, FormatError());
    NetcdfReadOptions maps;
    keywords = keywords.attr("copy")().cast<py::dict>();
    TakeDimensionMaps(keywords, maps);
    OpenOptions asked;
    platform::OptionFlags flags;
    asked.Flags(flags);
    TakeKeywords(flags, keywords);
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
