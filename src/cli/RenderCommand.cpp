// kalder-cli render: one plane of a volume to PNG, PDF or SVG through the window's own renderer,
// offscreen: no display, no window system, no dialog.

#include "FileChecks.h"
#include "JobStart.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/ShorelineFile.h"
#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "render/AxisFrame.h"
#include "render/ColorPalette.h"
#include "render/Perturbation.h"
#include "render/PlotSettings.h"
#include "render_qt/RenderToFile.h"
#include "shell/Dialogs.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cli {

namespace {

struct RenderOptions {
    InputOptions input;
    std::string output;
    std::string plane = "z";
    int index = -1;
    double at = 0;
    bool grey = false;
    std::string labels = "km";
    int contours = 0;
    float interval = 0;
    std::vector<float> range;
    float scale = 0;
    std::string size;
    bool atGiven = false;
    std::string colourMap = "Classic";
    bool colourMapGiven = false;
    bool continuous = false;
    bool reversed = false;
    std::vector<float> clip; // lower and upper percent
    bool clipExact = false;
    bool symmetric = false;
    float vh = 1.0f; // vertical exaggeration of XZ and YZ sections
    bool coastlines = false;
    bool perturbation = false; // dV/V in % from the mean of each depth
    bool roundTicks = false;
    std::string reference;  // a 1D reference table the perturbation is taken against
    std::string valueTitle; // over the colour scale; empty: the file's own name and unit
    std::string planes;     // "all" or FIRST:LAST:STEP: one picture per plane, -o a frame pattern

    void Flags(platform::OptionFlags& f);
};

void RenderOptions::Flags(platform::OptionFlags& f)
{
    f.Text("-o,--output", output, "Picture to write: .png, .pdf or .svg").Required();
    f.Text("--plane", plane,
           "Section: z (XY plane at a Z index), y (XZ plane at a Y index), x (YZ plane at an X "
           "index)");
    f.Int("--index", index, "Plane index, cells from 0 (default: the middle plane)");
    f.Double("--at", at, "Plane nearest to this coordinate (axis units, on the axis)");
    f.Bool("--grey", grey, "Grey levels instead of colours (default: colour)");
    f.Text("--labels", labels, "Axis labels in km or in the axis unit (m)");
    f.Int("--contours", contours,
          "Number of contour intervals between min and max, 1 to 5000 (default 24)");
    f.Float("--interval", interval, "Contour interval (value units); at most 5000 bands");
    f.Floats("--range", range, 2,
             "Contour range MIN,MAX (value units; default: the data's min and max); not with "
             "--clip or --symmetric");
    f.Float("--scale", scale,
            "Map scale 1/S, S from 100 to 1e10: draw at this scale instead of fitting the page");
    f.Bool("--coastlines", coastlines,
           "Coastlines and national borders over a latitude-longitude XY section");
    f.Float("--vh", vh,
            "V/H: vertical exaggeration of XZ and YZ sections, 0.01 to 100 (default 1)");
    f.Text("--size", size,
           "Page size WIDTHxHEIGHT in pixels at 4 pixels per mm (default 1188x840, A4 landscape); "
           "PDF and SVG take the same page in mm");
    f.Text("--colormap", colourMap,
           "Colour map: Classic, Monochrome, viridis, cividis, magma, Blue-white-red or turbo "
           "(case ignored)");
    f.Bool("--reversed", reversed,
           "The colour map the other way round: its highest colour for the lowest values");
    f.Bool("--continuous", continuous,
           "Each cell its interpolated colour instead of its band's (default: banded)");
    f.Floats("--clip", clip, 2,
             "Automatic colour range between two percentiles LOW,HIGH of the values (percent; "
             "default: the data's min and max)");
    f.Bool("--clip-exact", clipExact,
           "Percentiles over every cell (default: from a sample of at least a million cells when "
           "the volume is larger)");
    f.Bool("--symmetric", symmetric,
           "Automatic colour range symmetric about zero, for perturbations");
    f.Bool("--perturbation", perturbation,
           "dV/V in % from the mean of each depth, in Blue-white-red symmetric about 0");
    f.Text("--reference", reference,
           "Perturbation view (--perturbation implied) with dV/V against this table of depth and "
           "value per line (depth in "
           "the Z axis's unit) instead of the mean of each depth");
    f.Bool("--round-ticks", roundTicks,
           "Ticks at round values (1, 2, 2.5 or 5 x 10^k; whole or half degrees) instead of "
           "range / 10");
    f.Text("--value-title", valueTitle,
           "Title over the colour scale (default: the name and unit the file gives its values)");
    f.Text("--planes", planes,
           "One picture per plane: all, or FIRST:LAST:STEP (plane indices, LAST included); -o "
           "then holds one %d (frame_%04d.png) that takes the frame number 0, 1, 2, ...");
}

constexpr double DotsPerMm = 4.0;      // PNG pixels per millimetre of the page
constexpr int FittedRightMargin = 350; // logical units of 0.1 mm: the colour scale's width

// Qt's own notes (a missing runtime folder, font fallbacks) are no business of a batch job's
// standard error; its warnings about failures show up as the job's own error.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kalder-cli: %s\n", text.toLocal8Bit().constData());
}

int PlaneKindOf(const std::string& name)
{
    return name == "x" ? PlaneX : name == "y" ? PlaneY : PlaneZ;
}

// The plane whose coordinate lies nearest to at (axis units).
int NearestPlane(const CData3D& v, int kind, double at)
{
    int best = 0;
    double bestDistance = INFINITY;
    for (int i = 0; i < v.GetPlaneCount(kind); ++i) {
        const double d = std::fabs(v.GetPlaneCoordinate(kind, i) - at);
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// The data's range: the one known to the settings, else the volume's.
void DataRange(const CData3D& v, const CPlotSettings& ps, float& mn, float& mx)
{
    if (ps.DataRangeValid)
        mn = ps.DataMin, mx = ps.DataMax;
    else
        v.GetMinMax(mn, mx);
}

// Contour levels from the options; the automatic 24 between min and max when none is given.
void ApplyContours(const RenderOptions& o, const CData3D& v, CPlotSettings& ps)
{
    if (o.contours == 0 && o.interval == 0 && o.range.empty())
        return;
    float mn = 0, mx = 0;
    DataRange(v, ps, mn, mx);
    ps.DataMin = mn, ps.DataMax = mx, ps.DataRangeValid = 1;
    ps.ContourMin = o.range.empty() ? mn : o.range[0];
    ps.ContourMax = o.range.empty() ? mx : o.range[1];
    const int count = o.contours > 0 ? o.contours : 24;
    ps.ContourInterval =
        o.interval > 0 ? o.interval : (ps.ContourMax - ps.ContourMin) / static_cast<float>(count);
    SetManualContours(ps);
}

// The colour map, shading and automatic colour range, as the window's View menu sets them.
void ApplyColours(const RenderOptions& o, CDisplayOptions& d)
{
    d.ColourMap = ColourMapFromName(o.colourMap);
    d.ContinuousShading = o.continuous ? 1 : 0;
    d.ReversedMap = o.reversed ? 1 : 0;
    d.ClipToPercentiles = o.clip.empty() ? 0 : 1;
    if (!o.clip.empty()) {
        d.ClipLowPercent = o.clip[0];
        d.ClipHighPercent = o.clip[1];
    }
    d.ClipSampled = o.clipExact ? 0 : 1;
    d.SymmetricAboutZero = o.symmetric ? 1 : 0;
    d.PerturbationView = o.perturbation || !o.reference.empty() ? 1 : 0;
    d.RoundTicks = o.roundTicks ? 1 : 0;
}

// The picture's format comes from the output's extension; a stream ("-", a FIFO) has none and
// takes PNG. Empty when the output names one of the three formats.
std::string CheckOutputName(const std::string& output, const std::string& path)
{
    if (output == platform::StandardStreamName || platform::ResolveOutput(path).IsStream())
        return {};
    const std::string name = platform::NameOf(output);
    std::string ext = name.find('.') == std::string::npos ? "" : "." + platform::ExtensionOf(name);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext == ".png" || ext == ".pdf" || ext == ".svg")
        return {};
    return "-o " + output + ": the picture's format is taken from its extension: .png, .pdf or " +
           ".svg" + (ext.empty() ? " (the name has none)" : " (not " + ext + ")");
}

// The frames of --planes: planes first, first + step, ... up to last; empty when the text is
// neither "all" nor FIRST:LAST:STEP with 0 <= FIRST <= LAST and STEP >= 1. count: the planes.
std::vector<int> FramePlanes(const std::string& text, int count)
{
    int first = 0, last = count - 1, step = 1;
    char tail = 0;
    if (text != "all" &&
        (std::sscanf(text.c_str(), "%d:%d:%d%c", &first, &last, &step, &tail) != 3 || first < 0 ||
         last < first || step < 1 || last >= count))
        return {};
    std::vector<int> planes;
    for (long long i = first; i <= last; i += step)
        planes.push_back(static_cast<int>(i));
    return planes;
}

// Whether pattern holds exactly one integer conversion (%d, %4d, %04d) and no other; "%%" is a
// percent sign.
bool IsFramePattern(const std::string& pattern)
{
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) &&
               j - i <= 2)
            ++j;
        if (j >= pattern.size() || pattern[j] != 'd')
            return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::string CheckFrames(const RenderOptions& o)
{
    if (o.planes.empty())
        return {};
    if (o.planes != "all" && std::count(o.planes.begin(), o.planes.end(), ':') != 2)
        return "--planes: \"" + o.planes + "\" is neither all nor FIRST:LAST:STEP";
    if (o.index >= 0 || o.atGiven)
        return "--planes and --index or --at: give the planes or the one plane";
    if (o.output == platform::StandardStreamName || !IsFramePattern(o.output))
        return "--planes: -o " + o.output +
               " must name the frames with one %d (frame_%04d.png), which takes the frame "
               "number";
    return {};
}

// Checks the options that CLI11 cannot check alone; empty when they fit together.
std::string CheckOptions(const RenderOptions& o, const std::string& outputPath, PageSetup& page)
{
    if (std::string problem = CheckOutputName(o.output, outputPath); !problem.empty())
        return problem;
    if (std::string problem = CheckFrames(o); !problem.empty())
        return problem;
    if (o.contours > 0 && o.interval > 0)
        return "--contours and --interval: give one of them";
    // Manual contour levels fix the colours; the clip and the symmetric range act only on the
    // automatic range, so with them they would be ignored without a word.
    const char* manual = o.contours > 0     ? "--contours"
                         : o.interval > 0   ? "--interval"
                         : !o.range.empty() ? "--range"
                                            : nullptr;
    if (manual && !o.clip.empty())
        return std::string("--clip and ") + manual +
               ": the clip sets the automatic colour range, which manual contours replace; give "
               "one of them";
    if (manual && o.symmetric)
        return std::string("--symmetric and ") + manual +
               ": the symmetric range is an automatic colour range, which manual contours "
               "replace; give one of them";
    if (o.scale != 0) {
        if (std::string problem = ScaleRefusal("--scale", o.scale); !problem.empty())
            return problem;
    }
    if (!o.range.empty() &&
        !(o.range[0] < o.range[1] && std::isfinite(o.range[0]) && std::isfinite(o.range[1])))
        return "--range MIN,MAX needs finite numbers, MIN below MAX";
    if (o.grey && o.colourMapGiven)
        return "--grey and --colormap: grey levels replace the colour map; give one of them";
    if (ColourMapFromName(o.colourMap) < 0)
        return "--colormap: \"" + o.colourMap + "\" is not one of Classic, Monochrome, viridis, " +
               "cividis, magma, Blue-white-red, turbo";
    if (!o.clip.empty() && !(o.clip[0] >= 0 && o.clip[0] < o.clip[1] && o.clip[1] <= 100))
        return "--clip LOW,HIGH needs 0 <= LOW < HIGH <= 100 (percent)";
    if (!o.size.empty()) {
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(o.size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 ||
            w > 20000 || h > 20000)
            return "--size: \"" + o.size + "\" is not WIDTHxHEIGHT in pixels (16 to 20000)";
        page.widthMm = w / DotsPerMm;
        page.heightMm = h / DotsPerMm;
    }
    page.dotsPerMm = DotsPerMm;
    return {};
}

// The contour levels the options give, once the data's range is known: at most MaxContourBands
// bands. Empty when they can be drawn.
std::string CheckLevels(const RenderOptions& o, const CData3D& v, const CPlotSettings& ps)
{
    if (o.interval <= 0)
        return {};
    float mn = 0, mx = 0;
    DataRange(v, ps, mn, mx);
    const double low = o.range.empty() ? mn : o.range[0];
    const double high = o.range.empty() ? mx : o.range[1];
    if (!(high > low))
        return {}; // a constant volume: one band whatever the interval
    return ContourRefusal("--range MIN", "--range MAX", "--interval", low, high, o.interval);
}

// "" when --at lies on the plane axis: between the first and the last plane, or half a cell
// beyond them; else the usage error naming the axis range and unit.
std::string CheckAt(const RenderOptions& o, const CData3D& v, int kind)
{
    const int count = v.GetPlaneCount(kind);
    if (!o.atGiven || count < 1)
        return {};
    const double first = v.GetPlaneCoordinate(kind, 0);
    const double last = v.GetPlaneCoordinate(kind, count - 1);
    const double step = kind == PlaneX ? v.StepX : kind == PlaneY ? v.StepY : v.StepZ;
    const double half = std::fabs(step) / 2;
    const double low = std::min(first, last) - half, high = std::max(first, last) + half;
    if (o.at >= low && o.at <= high)
        return {};
    const std::string& unit = kind == PlaneX ? v.UnitX : kind == PlaneY ? v.UnitY : v.UnitZ;
    const std::string u = unit.empty() ? "" : " " + unit;
    return platform::Format("--at %g: the %s axis runs from %g%s to %g%s (planes 0 to %d at %g%s "
                            "to %g%s, half a cell more on each side)",
                            o.at, o.plane.c_str(), low, u.c_str(), high, u.c_str(), count - 1,
                            first, u.c_str(), last, u.c_str());
}

// True when some value of the volume is a finite number: a picture of nothing but NaN would
// show only the background and a meaningless colour scale.
bool HasFiniteValue(const CData3D& v)
{
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                if (std::isfinite(v.Values[z][y][x]))
                    return true;
    return false;
}

// The frame pattern with its one %d replaced by n (width and zero fill as printf would).
std::string FramePath(const std::string& pattern, int n)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%', ++i;
            continue;
        }
        const std::size_t d = pattern.find('d', i);
        const std::string widthText = pattern.substr(i + 1, d - i - 1);
        const int width = widthText.empty() ? 0 : std::atoi(widthText.c_str());
        std::string number = std::to_string(n);
        if (static_cast<int>(number.size()) < width)
            number.insert(0, width - number.size(), widthText[0] == '0' ? '0' : ' ');
        out += number;
        i = d;
    }
    return out;
}

// The job's end when the page for out was not painted (no error) or not written.
int PageFailed(Job& job, const std::string& out, const std::string& error)
{
    return job.Fail(out, error.empty() ? std::string("the page could not be painted")
                                       : "cannot write the file: " + error);
}

// One page of the volume's current plane to out; the renderer's writer replaces a file only by
// a complete one, and writes a stream (standard output, a FIFO) straight through.
int PaintPage(Job& job, CKalderDoc& doc, const std::string& out, const PageSetup& page,
              const SliceViewState& state)
{
    std::string error;
    if (!RenderPlaneToFile(out, PageFormatFromPath(out), page, *doc.PlotSettings, "",
                           *doc.DrawingParameter, theVolume(), state, &error))
        return PageFailed(job, out, error);
    return ExitDone;
}

// The one plane to draw, read where it lies, lent to the volume as its rows: every row of the
// volume points into the plane's cells, so that the page is laid out and labelled as for the whole
// volume while only the plane is read and held. A YZ plane's cells lie along a sliding window: row
// (z, y) starts z NY + y cells in, so that its cell at the plane's X index is the plane's (z, y).
struct LentPlane {
    std::vector<float> cells;
    std::vector<float*> rows;    // [z NY + y]
    std::vector<float**> planes; // [z]
    float min = 0, max = 0;      // the plane's finite range; min > max when it has none
};

void LendPlane(const CellSource& in, CData3DEx& v, LentPlane& lent)
{
    const int kind = v.PlaneKind;
    const int axis = kind == PlaneZ ? 2 : kind == PlaneY ? 1 : 0;
    const int layer = kind == PlaneZ && v.ZAxisDown == 0 ? v.NZ - 1 - v.PlaneIndex : v.PlaneIndex;
    const CellBox box = in.Plane(axis, layer);
    const int nx = v.NX, ny = v.NY, nz = v.NZ;
    lent.cells.assign(static_cast<std::size_t>(box.Cells()) + (axis == 0 ? nx : 0), NAN);
    in.ReadBox(box, lent.cells.data() + (axis == 0 ? layer : 0));
    lent.rows.resize(static_cast<std::size_t>(nz) * ny);
    lent.planes.resize(static_cast<std::size_t>(nz));
    for (int z = 0; z < nz; ++z) {
        lent.planes[z] = lent.rows.data() + static_cast<std::size_t>(z) * ny;
        for (int y = 0; y < ny; ++y) {
            const std::size_t at = axis == 2   ? static_cast<std::size_t>(y) * nx
                                   : axis == 1 ? static_cast<std::size_t>(z) * nx
                                               : static_cast<std::size_t>(z) * ny + y;
            lent.planes[z][y] = lent.cells.data() + at;
        }
    }
    constexpr float inf = INFINITY;
    lent.min = inf, lent.max = -inf;
    for (float f : lent.cells) {
        lent.min = f < lent.min && f != -inf ? f : lent.min;
        lent.max = f > lent.max && f != inf ? f : lent.max;
    }
    // lending forgets what the file named the values; the page shows it
    const std::string names[3] = {v.ValueName, v.ValueUnit, v.ValueLongName};
    const GridSource source = v.Source;
    v.LendValues(lent.planes.data(), nx, ny, nz);
    v.ValueName = names[0], v.ValueUnit = names[1], v.ValueLongName = names[2];
    v.Source = source;
}

// Where the planes drawn come from: the volume in memory, or (source not null) the file read in
// place, each plane lent to the volume in turn.
struct PlaneSource {
    const CellSource* source = nullptr;
    LentPlane lent;
};

// The planes of --planes, one page each, numbered from 0 in the pattern of -o. One colour range
// for every frame, from the whole volume (or the contours given), so the frames make an
// animation whose colours mean the same throughout.
int PaintFrames(Job& job, CKalderDoc& doc, const RenderOptions& o, PageSetup page,
                SliceViewState state, PlaneSource& from)
{
    page.quickPng = true; // frames by the hundred: encoding speed over file size
    CData3DEx& v = theVolume();
    CPlotSettings& settings = *doc.PlotSettings;
    settings.KeepRangeOf(PrepareColourRange(settings, v, v.PlaneKind));
    const std::vector<int> planes = FramePlanes(o.planes, v.GetPlaneCount(v.PlaneKind));
    // Each frame is written while the next is painted, in order; the first that fails ends the
    // job and no later one is written.
    PageQueue queue;
    std::string failedPath, error;
    for (std::size_t n = 0; n < planes.size(); ++n) {
        v.PlaneIndex = state.planeIndex = planes[n];
        if (from.source)
            LendPlane(*from.source, v, from.lent);
        const std::string out = job.Path(FramePath(o.output, static_cast<int>(n)));
        job.Stages().Stage(platform::Format("painting plane %d to %s", planes[n],
                                            FramePath(o.output, static_cast<int>(n)).c_str()));
        if (!queue.Add(out, PageFormatFromPath(out), page, settings, "", *doc.DrawingParameter, v,
                       state, failedPath, error))
            return PageFailed(job, failedPath, error);
    }
    if (!queue.Finish(failedPath, error))
        return PageFailed(job, failedPath, error);
    return ExitDone;
}

int Paint(Job& job, CKalderDoc& doc, const RenderOptions& o, const PageSetup& page,
          const SliceViewState& state, PlaneSource& from)
{
    // Fonts need a GUI application; a batch job never talks to a display.
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); !p || !*p)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "kalder-cli";
    char* argv[] = {name, nullptr};
    qInstallMessageHandler(QuietQtMessages);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the texts on the page use C number formats
    if (!o.planes.empty())
        return PaintFrames(job, doc, o, page, state, from);
    job.Stages().Stage("painting " + o.output);
    return PaintPage(job, doc, job.Path(o.output), page, state);
}

// The refusals of the cells read for what the options ask; ExitDone when they can be drawn.
int CheckContent(Job& job, const RenderOptions& o, const CData3D& v, int kind,
                 const CPlotSettings& ps)
{
    // The lines are drawn only over an XY section whose axes are latitude and longitude.
    if (o.coastlines && !(kind == PlaneZ && IsLatitudeUnit(v.UnitX) && IsLongitudeUnit(v.UnitY)))
        return job.Usage("--coastlines: coastlines are drawn over an XY section (--plane z) of "
                         "latitude and longitude axes; this one is " +
                         (kind == PlaneZ ? "along X (" + v.UnitX + ") and Y (" + v.UnitY + ")"
                                         : "a vertical section"));
    if (ps.DataRangeValid ? !(ps.DataMin <= ps.DataMax) : !HasFiniteValue(v))
        return job.Fail(o.input.path, "the volume holds no finite values (every value is NaN or "
                                      "infinite): there is nothing to draw");
    if (std::string problem = CheckLevels(o, v, ps); !problem.empty())
        return job.Usage(problem);
    return ExitDone;
}

// The refusals of the loaded volume for what the options ask; ExitDone when it can be drawn.
int CheckVolume(Job& job, const RenderOptions& o, const CData3D& v, int kind,
                const CPlotSettings& ps)
{
    if (std::string problem = CheckAt(o, v, kind); !problem.empty())
        return job.Usage(problem);
    return CheckContent(job, o, v, kind, ps);
}

// Sets the plane to draw: the one nearest --at, the --index given, or the middle one.
int PickPlane(Job& job, const RenderOptions& o, CData3DEx& v, int kind)
{
    const int count = v.GetPlaneCount(kind);
    if (!o.planes.empty() && FramePlanes(o.planes, count).empty())
        return job.Usage(platform::Format("--planes %s: the %s planes have indices 0 to %d; "
                                          "FIRST:LAST:STEP needs FIRST <= LAST and STEP >= 1",
                                          o.planes.c_str(), o.plane.c_str(), count - 1));
    int index = o.atGiven ? NearestPlane(v, kind, o.at) : o.index < 0 ? count / 2 : o.index;
    if (index >= count)
        return job.Usage(platform::Format("--index %d: the %s plane has indices 0 to %d", index,
                                          o.plane.c_str(), count - 1));
    v.PlaneKind = kind;
    v.PlaneIndex = index;
    return ExitDone;
}

// The page's layout, contours and colours from the options.
void ApplyLayout(const RenderOptions& o, CKalderDoc& doc, CData3DEx& v)
{
    // Fitted to the page unless a map scale is asked for. A map-scale volume is fitted as the
    // window's "Fit to window" does, keeping every cell's true aspect (and the V/H ratio); one
    // drawn to fill its page (phase-velocity images) leaves room on the right for the colour
    // scale and its labels, which the window's narrow margin would cut off.
    if (o.scale > 0) {
        v.FixedScale = 1;
        doc.PlotSettings->ScaleDenominator = o.scale;
    } else if (v.FixedScale == 1) {
        doc.PlotSettings->Display.FitToWindow = 1;
    } else {
        doc.DrawingParameter->RightMargin = FittedRightMargin;
    }
    doc.PlotSettings->VHRatio = o.vh;
    ApplyContours(o, v, *doc.PlotSettings);
    ApplyColours(o, doc.PlotSettings->Display);
}

// How the slice is drawn: colours or grey, label units, the map lines when asked for.
int PrepareView(Job& job, const RenderOptions& o, SliceViewState& state)
{
    state.colourMode = o.grey ? 0 : 1;
    state.kiloMeter = o.labels == "km" ? 1 : 0;
    state.valueTitle = o.valueTitle;
    if (!o.coastlines)
        return ExitDone;
    std::string error;
    state.mapLines = CoastlinesAndBorders(error);
    return state.mapLines ? ExitDone : job.Fail(ShorelinePath(false), error);
}

// The perturbation view's reference, worked out once for every frame; null without the view.
int PrepareReference(Job& job, const RenderOptions& o, const CData3D& v, DepthReference& reference,
                     SliceViewState& state)
{
    if (!o.perturbation && o.reference.empty())
        return ExitDone;
    ReferenceTable table;
    if (!o.reference.empty()) {
        std::string error;
        table = ReadReferenceTable(job.Path(o.reference), error);
        if (table.empty())
            return job.Fail(o.reference, error);
    }
    reference = MakeDepthReference(v, table.empty() ? nullptr : &table);
    state.depthReference = &reference;
    return ExitDone;
}

// Values (bytes) up to which one plane is drawn from the whole volume loaded: read in about a
// second, for colours over the volume's range. A larger volume has its plane read alone.
constexpr std::int64_t WholeRenderBytes = std::int64_t{1} << 30;

// Opens the input. Frames read their planes in place, the volume's range scanned first, unless
// the automatic colours take percentiles or symmetry of the cells; one plane is read in place
// only from a volume over WholeRenderBytes or the memory. Anything else is loaded whole.
int OpenPlanes(Job& job, CKalderDoc& doc, const RenderOptions& o, InputCells& cells)
{
    const bool frames = !o.planes.empty();
    // the perturbation's depth means are of every plane
    if (o.perturbation || !o.reference.empty() || (frames && (!o.clip.empty() || o.symmetric)))
        return LoadInput(job, doc, o.input);
    if (int rc = OpenInputCells(job, doc, o.input, cells); rc != ExitDone)
        return rc;
    const std::int64_t cellCount = cells.InPlace() ? cells.source->Whole().Cells() : 0;
    if (frames || !cells.InPlace() || cellCount * 4 > WholeRenderBytes ||
        !HoldRefusal(cellCount, 1, "render").empty())
        return ExitDone;
    cells.source.reset();
    return LoadInput(job, doc, o.input);
}

// The input and the plane to draw (OpenPlanes). Read in place, one plane is coloured over its
// own range, frames over the volume's.
int ReadPlanes(Job& job, CKalderDoc& doc, const RenderOptions& o, int kind, InputCells& cells,
               PlaneSource& from)
{
    CData3DEx& v = theVolume();
    if (int rc = OpenPlanes(job, doc, o, cells); rc != ExitDone)
        return rc;
    if (!cells.InPlace()) {
        if (int rc = CheckVolume(job, o, v, kind, *doc.PlotSettings); rc != ExitDone)
            return rc;
        return PickPlane(job, o, v, kind);
    }
    if (std::string problem = CheckAt(o, v, kind); !problem.empty())
        return job.Usage(problem);
    if (int rc = PickPlane(job, o, v, kind); rc != ExitDone)
        return rc;
    from.source = cells.source.get();
    CellRange range;
    if (!o.planes.empty())
        range = ScanCells(*cells.source);
    LendPlane(*cells.source, v, from.lent);
    if (o.planes.empty()) {
        job.Note("the volume is larger than 1 GiB or the memory: only the plane drawn was read, "
                 "and the colours span its range (--range sets them)");
        range.Min = from.lent.min, range.Max = from.lent.max;
    }
    CPlotSettings& settings = *doc.PlotSettings;
    settings.DataMin = range.Any() ? range.Min : 1.0e8f; // as GetMinMax for no finite value
    settings.DataMax = range.Any() ? range.Max : -1.0e8f;
    settings.DataRangeValid = 1;
    return CheckContent(job, o, v, kind, settings);
}

int RunRender(const CommonOptions& common, const RenderOptions& o)
{
    PageSetup page;
    Job job(common);
    CKalderDoc doc;
    const JobStart start{.files = {{"FILE", o.input.path, false}, {"-o", o.output, true}},
                         .checkOptions = [&] { return CheckOptions(o, job.Path(o.output), page); }};
    if (int rc = StartJob(job, start); rc != ExitDone)
        return rc;
    CData3DEx& v = theVolume();
    const int kind = PlaneKindOf(o.plane);
    InputCells cells;
    PlaneSource from;
    if (int rc = ReadPlanes(job, doc, o, kind, cells, from); rc != ExitDone)
        return rc;
    ApplyLayout(o, doc, v);
    SliceViewState state;
    if (int rc = PrepareView(job, o, state); rc != ExitDone)
        return rc;
    DepthReference reference;
    if (int rc = PrepareReference(job, o, v, reference, state); rc != ExitDone)
        return rc;
    if (int rc = Paint(job, doc, o, page, state, from); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace

void AddRender(Registry r)
{
    auto o = std::make_shared<RenderOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "render", "Draw one plane of a volume, as the window draws it, to PNG, PDF or SVG "
                  "(by the output's extension)");
    BindField(*sub,
              platform::OptionFlags().Text("FILE", o->input.path, "Volume to draw").Required());
    auto flags = BindOptions(*sub, *o);
    flags["--plane"]->check(CLI::IsMember({"x", "y", "z"}))->capture_default_str();
    flags["--index"]->check(CLI::NonNegativeNumber);
    flags["--at"]->excludes(flags["--index"])->each([o](const std::string&) { o->atGiven = true; });
    flags["--labels"]->check(CLI::IsMember({"km", "m"}))->capture_default_str();
    flags["--contours"]->check(CLI::Range(1, static_cast<int>(MaxContourBands)));
    flags["--interval"]->check(CLI::PositiveNumber);
    flags["--range"]->delimiter(',');
    flags["--scale"]->check(CLI::PositiveNumber);
    flags["--vh"]->check(CLI::Range(0.01f, 100.0f));
    flags["--colormap"]->capture_default_str()->each(
        [o](const std::string&) { o->colourMapGiven = true; });
    flags["--clip"]->delimiter(',');
    AddInputOptions(*sub, o->input);
    sub->callback([o, r]() { r.status = RunRender(r.common, *o); });
}

} // namespace cli
