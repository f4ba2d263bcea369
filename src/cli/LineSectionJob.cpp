// kalder-cli line-section: the vertical section along a polyline of an XY section, cut by the
// Run of View > "Section along a line", written as the section window writes it: as text
// (.txt), as a picture (.png, .pdf, .svg) in the model's colour levels, or as a volume of its own
// (NX 1, the distance along the line as Y) in any output format.

#include "JobStart.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "render/LineSection.h"
#include "render_qt/RenderToFile.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cli {

namespace {

constexpr double DotsPerMm = 96.0 / 25.4; // the picture's pixels per millimetre

// The size of the picture, pixels.
struct SectionPictureOptions {
    std::string size = "1200x600";
    bool grey = false;

    void Flags(platform::OptionFlags& f)
    {
        f.Text("--size", size, "Picture size WIDTHxHEIGHT in pixels (.png; default 1200x600)");
        f.Bool("--grey", grey, "Grey levels instead of colours (default: colour)");
    }
};

struct LineSectionJobOptions {
    InputOptions input;
    LineSectionOptions line;
    SectionPictureOptions picture;
    OutputOptions output;
};

std::string Extension(const std::string& path)
{
    std::string e = platform::ExtensionOf(path);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e;
}

bool IsPicture(const std::string& path)
{
    const std::string e = Extension(path);
    return e == "png" || e == "pdf" || e == "svg";
}

// The usage errors before anything is read: the line, the picture size.
std::string Refusal(const LineSectionJobOptions& o, PageSetup& page)
{
    if (std::string line = o.line.Refusal(); !line.empty())
        return "--points: " + line;
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(o.picture.size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 ||
        w > 20000 || h > 20000)
        return "--size: \"" + o.picture.size + "\" is not WIDTHxHEIGHT in pixels (16 to 20000)";
    page.dotsPerMm = DotsPerMm;
    page.widthMm = w / DotsPerMm;
    page.heightMm = h / DotsPerMm;
    return {};
}

// The section drawn as the section window draws it: the whole model's colour levels.
int WritePicture(Job& job, CKalderDoc& doc, const LineSectionJobOptions& o,
                 const LineSection& section, const PageSetup& page)
{
    // Fonts need a GUI application; a batch job never talks to a display.
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); !p || !*p)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "kalder-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the texts on the page use C number formats
    const CPlotSettings drawn = PrepareColourRange(*doc.PlotSettings, theVolume(), PlaneZ);
    SliceViewState view;
    view.colourMode = o.picture.grey ? 0 : 1;
    view.kiloMeter = 1;
    const std::string out = job.Path(o.output.path);
    std::string error;
    if (!RenderPlaneToFile(out, PageFormatFromPath(out), page, LineSectionSettings(drawn), "",
                           *doc.DrawingParameter, section.Volume, LineSectionView(view), &error))
        return job.Fail(o.output.path, error.empty() ? std::string("the page could not be painted")
                                                     : "cannot write the file: " + error);
    return job.Succeed();
}

int RunLineSectionJob(const CommonOptions& common, const LineSectionJobOptions& o)
{
    Job job(common);
    CKalderDoc doc;
    PageSetup page;
    const JobStart start{.files = {{"FILE", o.input.path, false}, {"-o", o.output.path, true}},
                         .checkOptions = [&] { return Refusal(o, page); }};
    if (int rc = StartJob(job, start, doc, o.input); rc != ExitDone)
        return rc;
    const bool text = Extension(o.output.path) == "txt";
    if (!text && !IsPicture(o.output.path))
        if (int rc = CheckOutputOptions(job, o.output); rc != ExitDone)
            return rc;
    LineSection section;
    const Outcome cut = RunLineSection(theVolume(), o.line, job.Stages(), section);
    if (int rc = job.Take(cut, o.input.path, "there is no model to cut"); rc != ExitDone)
        return rc;
    if (text)
        return FinishJob(job, SaveLineSectionText(section, job.Path(o.output.path)), o.output.path,
                         "");
    if (IsPicture(o.output.path))
        return WritePicture(job, doc, o, section, page);
    TakeVolume(section.Volume, theVolume());
    if (int rc = SaveOutput(job, doc, o.output); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace

void AddLineSection(Registry r)
{
    auto o = std::make_shared<LineSectionJobOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "line-section", "The vertical section along a line drawn on an XY section, as View > "
                        "Section along a line cuts it: text, picture or volume");
    BindField(*sub, platform::OptionFlags().Text("FILE", o->input.path, "Volume to cut"));
    BindField(*sub, platform::OptionFlags()
                        .Text("-o,--output", o->output.path,
                              "File to write: .txt (distance, X, Y, Z, value per cell), .png, "
                              ".pdf or .svg (the picture), else a volume as --to says")
                        .Required());
    auto line = BindOptions(*sub, o->line);
    line["--points"]->delimiter(',')->required();
    BindOptions(*sub, o->picture)["--size"]->capture_default_str();
    AddOutputOptions(*sub, o->output);
    AddInputOptions(*sub, o->input);
    sub->callback([o, r]() { r.status = RunLineSectionJob(r.common, *o); });
}

} // namespace cli
