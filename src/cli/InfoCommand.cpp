// kalder-cli info: what a file holds, read through the same loaders as every other subcommand.

#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/NetcdfFile.h"
#include "platform/OptionFlags.h"
#include "platform/TextFile.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace cli {

namespace {

// FILE takes one or more paths. The InputOptions apply to every file, with the path replaced by
// each file in turn.
struct InfoOptions {
    std::vector<std::string> files;
    InputOptions input;
    bool json = false;

    void Flags(platform::OptionFlags& f)
    {
        f.Texts("FILE", files, "Files to describe").Required();
        f.Bool("--json", json, "JSON for machines: one object, or a list for several files");
    }
};

// Makes theVolume() as the program starts with it, so that one file's starts, titles or stretch
// record never show up in the next file's report.
void ResetVolume()
{
    CData3DEx& v = theVolume();
    // Destroys the volume and rebuilds it in place with the default constructor, so nothing may
    // keep a reference into the old volume's members, such as its Stretch record, across this
    // call.
    v.~CData3DEx();
    new (&v) CData3DEx();
}

std::string JsonText(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20)
            out += platform::Format("\\u%04x", c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string JsonNumber(float v)
{
    // Nine significant digits give back the same float. NaN and infinities become null, as JSON
    // has no number for them.
    return std::isfinite(v) ? platform::Format("%.9g", v) : "null";
}

const char* DataTypeName(int t)
{
    // Codes other than 1 and 2 all show as Default.
    return t == 1   ? "phase velocity vs. distance"
           : t == 2 ? "phase velocity vs. datetime"
                    : "Default";
}

// Cells in use that are not numbers or infinite; the range is that of the other cells.
struct NonFiniteCells {
    std::int64_t NaN = 0, PlusInf = 0, MinusInf = 0;
};

// A NetCDF file's variables, the one read marked, and the rule that gave its axes: text lines
// ("variables:" and one line a variable) or JSON keys (with a leading comma).
std::string DescribeNetcdf(const InputInfo& info, const InputOptions& in, bool json)
{
    NetcdfReadOptions o;
    o.VariableName = in.variable;
    // InspectNetcdfFile picks the variable that would be read, with --variable passed on, and
    // lists every variable with its dimensions.
    const NetcdfInspection plan = InspectNetcdfFile(info.path, o);
    std::string list;
    for (std::size_t i = 0; i < plan.Variables.size(); ++i) {
        const NetcdfVariableInfo& v = plan.Variables[i];
        // The read variable is found by name, so the marker goes to every variable carrying that
        // name.
        const bool read = v.Name == plan.Variable;
        std::string dims;
        // Dimension names and lengths are paired by index; in text each pair looks like "x 100".
        for (std::size_t d = 0; d < v.Dimensions.size(); ++d)
            dims += json ? platform::Format("%s{\"name\": %s, \"length\": %lld}", d ? ", " : "",
                                            JsonText(v.Dimensions[d]).c_str(),
                                            static_cast<long long>(v.Lengths[d]))
                         : platform::Format("%s%s %lld", d ? ", " : "", v.Dimensions[d].c_str(),
                                            static_cast<long long>(v.Lengths[d]));
        if (json)
            list += platform::Format(
                "%s{\"name\": %s, \"dimensions\": [%s], \"type\": %s, \"units\": %s, "
                "\"longName\": %s, \"read\": %s}",
                i ? ", " : "", JsonText(v.Name).c_str(), dims.c_str(), JsonText(v.Type).c_str(),
                JsonText(v.Units).c_str(), JsonText(v.LongName).c_str(), read ? "true" : "false");
        else
            list +=
                platform::Format("  %s %s (%s) %s%s%s%s%s\n", read ? "*" : " ", v.Name.c_str(),
                                 dims.c_str(), v.Type.c_str(), v.Units.empty() ? "" : ", units \"",
                                 (v.Units.empty() ? "" : v.Units + "\"").c_str(),
                                 v.LongName.empty() ? "" : ", long_name \"",
                                 (v.LongName.empty() ? "" : v.LongName + "\"").c_str());
    }
    // The JSON part starts with a comma because DescribeJson appends it inside its own object,
    // just before the closing brace.
    if (json)
        return platform::Format(", \"variable\": %s, \"axisRule\": %s, \"variables\": [%s]",
                                JsonText(plan.Variable).c_str(), JsonText(plan.Axes).c_str(),
                                list.c_str());
    return platform::Format("variable:       %s\n"
                            "axis rule:      %s\n"
                            "variables:      %zu (* the one read)\n%s",
                            plan.Variable.c_str(), plan.Axes.c_str(), plan.Variables.size(),
                            list.c_str());
}

std::string JsonNumber(double v)
{
    // Seventeen significant digits give back the same double; non-finite values become null.
    return std::isfinite(v) ? platform::Format("%.17g", v) : "null";
}

// The axes' titles and units: "X (m), Y (m), Time (ms)", or the JSON list of them.
std::string Axes(const CData3D& v, bool json)
{
    const std::string* titles[3] = {&v.TitleX, &v.TitleY, &v.TitleZ};
    const std::string* units[3] = {&v.UnitX, &v.UnitY, &v.UnitZ};
    std::string out;
    for (int a = 0; a < 3; ++a)
        out += json ? platform::Format("%s{\"title\": %s, \"unit\": %s}", a ? ", " : "",
                                       JsonText(*titles[a]).c_str(), JsonText(*units[a]).c_str())
                    : platform::Format("%s%s (%s)", a ? ", " : "", titles[a]->c_str(),
                                       units[a]->c_str());
    return json ? "[" + out + "]" : out;
}

// A SEG-Y survey's line numbers and, when its traces carry coordinates, its place on the map.
std::string Survey(const CData3D& v, bool json)
{
    const GridSource& s = v.Source;
    if (json) {
        // Without coordinates the three keys are still written, as null, so every survey object
        // has the same keys.
        std::string place = "\"origin\": null, \"azimuth\": null, \"mirrored\": null";
        if (s.Georeferenced)
            place = platform::Format("\"origin\": [%s, %s], \"azimuth\": %s, \"mirrored\": %s",
                                     JsonNumber(s.OriginX).c_str(), JsonNumber(s.OriginY).c_str(),
                                     JsonNumber(s.Azimuth).c_str(), s.Mirrored ? "true" : "false");
        return platform::Format("{\"firstInline\": %d, \"inlineStep\": %d, \"firstCrossline\": "
                                "%d, \"crosslineStep\": %d, %s}",
                                s.FirstInline, s.InlineStep, s.FirstCrossline, s.CrosslineStep,
                                place.c_str());
    }
    std::string out = platform::Format("inline %d by %d, crossline %d by %d", s.FirstInline,
                                       s.InlineStep, s.FirstCrossline, s.CrosslineStep);
    if (s.Georeferenced)
        out += platform::Format("; origin %.10g %.10g, X azimuth %.10g degrees, Y 90 degrees %s "
                                "of X",
                                s.OriginX, s.OriginY, s.Azimuth,
                                s.Mirrored ? "clockwise" : "anticlockwise");
    else
        out += "; no coordinates";
    return out;
}

// The stretch areas: " cells x factor" each, or JSON objects.
std::string StretchAreas(const StretchInfo& s, bool json)
{
    std::string areas;
    // In text, each entry starts with a space so that it follows the colon of the stretch line:
    // boundary 10 with factor 1.5 gives " 10 x 1.5".
    for (int i = 0; i < s.AreaCount(); ++i)
        areas += json ? platform::Format("%s{\"cells\": %d, \"factor\": %s}", i ? ", " : "",
                                         s.Boundary[i], JsonNumber(s.Stretch[i]).c_str())
                      : platform::Format(" %d x %g", s.Boundary[i], s.Stretch[i]);
    return areas;
}

// The volume's value range as info reports it: NaN bounds and "no range" texts when no cell is
// finite (GetMinMax then gives its empty-volume bounds, which no cell holds).
struct ReportedRange {
    float min = 0, max = 0;
    std::string minText, maxText;
    NonFiniteCells nonFinite;
};

// The range and the cells without one, scanned a Z plane at a time.
ReportedRange RangeOf(const CellSource& cells)
{
    // ScanCells reads the cells through the source and counts non-finite ones apart from the
    // range. When no cell is finite, min and max become NaN, which JSON writes as null, and the
    // texts say there is no range.
    const CellRange scan = ScanCells(cells);
    ReportedRange r;
    r.nonFinite = {scan.NaN, scan.PlusInf, scan.MinusInf};
    r.min = scan.Any() ? scan.Min : NAN;
    r.max = scan.Any() ? scan.Max : NAN;
    const std::string noRange = "no range (no finite values)";
    r.minText = scan.Any() ? platform::Format("%.9g", r.min) : noRange;
    r.maxText = scan.Any() ? platform::Format("%.9g", r.max) : noRange;
    return r;
}

std::string DescribeJson(const std::string& path, const InputInfo& info, const ReportedRange& r,
                         const std::string& extra)
{
    // Extents, steps, axes and the stretch record come from theVolume(), which loading this file
    // filled; only the range comes from the scanned cells.
    const CData3DEx& v = theVolume();
    const StretchInfo& s = *v.Stretch;
    // A survey object is written only for SEG-Y input and is null otherwise; valueName is null
    // when the volume has no value name.
    const bool survey = info.format == "segy";
    // extra, the NetCDF part or an empty string, goes in just before the closing brace.
    return platform::Format(
        "{\"file\": %s, \"format\": %s, \"bytes\": %lld, \"extents\": [%d, %d, %d], "
        "\"steps\": [%s, %s, %s], \"starts\": [%s, %s, %s], \"axes\": %s, "
        "\"valueName\": %s, \"survey\": %s, \"headerVersion\": %d, "
        "\"dataType\": %d, \"stretch\": {\"on\": %d, \"areas\": [%s]}, \"min\": %s, "
        "\"max\": %s, \"nanCells\": %lld, \"plusInfCells\": %lld, \"minusInfCells\": %lld%s}",
        JsonText(path).c_str(), JsonText(info.format).c_str(),
        static_cast<long long>(info.fileBytes), v.NX, v.NY, v.NZ, JsonNumber(v.StepX).c_str(),
        JsonNumber(v.StepY).c_str(), JsonNumber(v.StepZ).c_str(), JsonNumber(v.StartX).c_str(),
        JsonNumber(v.StartY).c_str(), JsonNumber(v.StartZ).c_str(), Axes(v, true).c_str(),
        v.ValueName.empty() ? "null" : JsonText(v.ValueName).c_str(),
        survey ? Survey(v, true).c_str() : "null", v.HeaderVersion, v.DataType, s.StretchOn,
        StretchAreas(s, true).c_str(), JsonNumber(r.min).c_str(), JsonNumber(r.max).c_str(),
        static_cast<long long>(r.nonFinite.NaN), static_cast<long long>(r.nonFinite.PlusInf),
        static_cast<long long>(r.nonFinite.MinusInf), extra.c_str());
}

std::string DescribeText(const std::string& path, const InputInfo& info, const ReportedRange& r,
                         const std::string& extra)
{
    const CData3DEx& v = theVolume();
    const StretchInfo& s = *v.Stretch;
    // The lines for the value name and the survey are left out entirely when there is no name or
    // the input is not SEG-Y, so text reports vary in line count.
    const bool survey = info.format == "segy";
    return platform::Format(
        "file:           %s\n"
        "format:         %s\n"
        "bytes:          %lld\n"
        "extents:        %d x %d x %d cells\n"
        "steps:          %g %g %g\n"
        "starts:         %g %g %g\n"
        "axes:           %s\n"
        "%s"
        "%s"
        "header version: %d\n"
        "data type:      %d (%s)\n"
        "stretch:        %s, areas (cells x factor):%s\n"
        "min:            %s\n"
        "max:            %s\n"
        "NaN cells:      %lld\n"
        "+inf cells:     %lld\n"
        "-inf cells:     %lld\n%s",
        path.c_str(), info.format.c_str(), static_cast<long long>(info.fileBytes), v.NX, v.NY, v.NZ,
        v.StepX, v.StepY, v.StepZ, v.StartX, v.StartY, v.StartZ, Axes(v, false).c_str(),
        v.ValueName.empty() ? "" : ("values:         " + v.ValueName + "\n").c_str(),
        survey ? ("survey:         " + Survey(v, false) + "\n").c_str() : "", v.HeaderVersion,
        v.DataType, DataTypeName(v.DataType), s.StretchOn ? "on" : "off",
        StretchAreas(s, false).c_str(), r.minText.c_str(), r.maxText.c_str(),
        static_cast<long long>(r.nonFinite.NaN), static_cast<long long>(r.nonFinite.PlusInf),
        static_cast<long long>(r.nonFinite.MinusInf), extra.c_str());
}

std::string Describe(const std::string& path, const InputInfo& info, const CellSource& cells,
                     bool json, const std::string& extra)
{
    const ReportedRange range = RangeOf(cells);
    return json ? DescribeJson(path, info, range, extra) : DescribeText(path, info, range, extra);
}

int RunInfo(const CommonOptions& common, const InfoOptions& o)
{
    Job job(common);
    // Started is false when the constructor could not change to --workdir; that failure has
    // already been printed.
    if (!job.Started())
        return ExitFailed;
    int status = ExitDone;
    std::vector<std::string> reports;
    for (const std::string& file : o.files) {
        // Each file starts from a fresh volume and a fresh document, so nothing carries over from
        // the previous file.
        ResetVolume();
        CKalderDoc doc;
        InputOptions in = o.input;
        in.path = file;
        InputInfo info;
        InputCells cells; // the values are scanned where they lie, a plane at a time
        const int rc = OpenInputCells(job, doc, in, cells, &info);
        // A usage error ends the whole run before any report is printed. Any other failure is
        // remembered, and the next file is tried.
        if (rc == ExitUsage)
            return rc;
        if (rc != ExitDone) {
            status = rc;
            continue;
        }
        // Only NetCDF input adds the variable list.
        const std::string extra = info.format == "nc" ? DescribeNetcdf(info, in, o.json) : "";
        reports.push_back(Describe(file, info, *cells.source, o.json, extra));
    }
    // Whether to write a list depends on how many files were named, not on how many were read.
    // With two files of which one fails, the JSON is still a list of one.
    const bool list = o.json && o.files.size() > 1;
    std::FILE* out = DataOutput();
    std::fprintf(out, "%s", list ? "[\n" : "");
    for (std::size_t i = 0; i < reports.size(); ++i)
        std::fprintf(out, "%s%s%s", list ? "  " : (i && !o.json ? "\n" : ""), reports[i].c_str(),
                     o.json ? (list && i + 1 < reports.size() ? ",\n" : "\n") : "");
    std::fprintf(out, "%s", list ? "]\n" : "");
    // The reports of the files that could be read are printed even when another file failed. In
    // that case the status of the last failure is returned, and notes are printed only when every
    // file succeeded.
    return status == ExitDone ? job.Succeed() : status;
}

} // namespace

void AddInfo(Registry r)
{
    // The options live in a shared pointer the callback holds, so they outlive this function and
    // carry the parsed values into RunInfo.
    auto o = std::make_shared<InfoOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "info", "Format, extents, steps, starts, axis titles and units, the values' name, a "
                "SEG-Y survey's line numbers and place on the map, header version, data type, "
                "stretch record, min/max and byte size of volume files; a NetCDF file's "
                "variables and axes");
    BindOptions(*sub, *o);
    AddInputOptions(*sub, o->input);
    sub->callback([o, r]() { r.status = RunInfo(r.common, *o); });
}

} // namespace cli
