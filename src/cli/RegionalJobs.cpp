// kalder-cli avs and station1d: "Calculating AVS" and "Extract 1D model".

#include "FileChecks.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "platform/OptionFlags.h"
#include "platform/TextFile.h"
#include "regional/AverageVelocity.h"
#include "regional/StationModel.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace cli {

namespace {

struct AvsOptions {
    InputOptions input;
    std::string output;
};

// The avs map written into folder (empty: the working folder), failures naming shown.
int WriteAvs(Job& job, const std::string& folder, const std::string& shown)
{
    const Outcome outcome =
        RunCalculatingAVS(theVolume(), AverageVelocityOptions{folder}, job.Stages());
    if (int rc = job.Take(outcome, shown, "the map was not written"); rc != ExitDone)
        return rc;
    return job.Succeed();
}

int RunAvs(const CommonOptions& common, const AvsOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    if (int rc = CheckDistinctFiles(job, {{"FILE", o.input.path, false}, {"-o", o.output, true}});
        rc != ExitDone)
        return rc;
    CKalderDoc doc;
    if (int rc = LoadInput(job, doc, o.input); rc != ExitDone)
        return rc;
    if (o.output.empty())
        return WriteAvs(job, "", "avs.dat"); // as the window does: in the working folder
    // The command writes "avs.dat" into a folder: there, that name leads to OUT.
    const std::string out = job.Path(o.output);
    OutputLink link(out, "avs.dat");
    if (!link.Made())
        return job.Fail(out, "cannot prepare the output: " + link.Error());
    job.ShowAs(link.Path(), out);
    return WriteAvs(job, link.Folder(), out);
}

// The window goes on past a bad line or without the model (and writes "FindStation.txt"); a batch
// job checks both first and leaves nothing behind. ExitDone when both can be used.
int CheckStationsAndModel(Job& job, const Extract1DModelOptions& o,
                          const std::string& stationsShown, const std::string& folderShown)
{
    const StationList list = ReadStationFile(o.Stations);
    if (list.StopLine > 0)
        return job.Fail(stationsShown,
                        platform::Format("line %d: %s", list.StopLine, list.StopReason.c_str()));
    if (!list.Opened)
        return ExitDone; // the run says so
    CHalvoModel model(o.Folder);
    if (model.OpenModelFile())
        return ExitDone;
    return job.Fail(platform::JoinPath(folderShown, "HalvoBinary.dat"), model.FirstProblem);
}

int RunStations(const CommonOptions& common, Extract1DModelOptions o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    const std::string stationsShown = o.Stations, folderShown = o.Folder;
    o.Folder = o.Folder.empty() ? std::string() : job.Path(o.Folder);
    if (int rc = InputPath(job, stationsShown, o.Stations); rc != ExitDone)
        return rc;
    if (int rc = CheckStationsAndModel(job, o, stationsShown, folderShown); rc != ExitDone)
        return rc;
    // A station outside the model is a note; a file that could not be written fails the job.
    o.Batch = true;
    if (int rc = job.Take(RunExtract1DModel(o, job.Stages()), stationsShown, ""); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace

void AddRegional(Registry r)
{
    auto avs = std::make_shared<AvsOptions>();
    CLI::App* a = r.app.add_subcommand(
        "avs", "Travel-time average S-wave velocity from the top down to 8000 (Z unit) as a map "
               "file: int32 NX, NY, 1, float32 steps, then NY x NX averages");
    BindField(
        *a,
        platform::OptionFlags().Text("FILE", avs->input.path, "S-wave velocity volume").Required());
    BindField(*a, platform::OptionFlags().Text(
                      "-o,--output", avs->output,
                      "Map file to write (default: \"avs.dat\" in the working folder)"));
    AddInputOptions(*a, avs->input);
    a->callback([avs, r]() { r.status = RunAvs(r.common, *avs); });

    auto st = std::make_shared<Extract1DModelOptions>();
    CLI::App* s = r.app.add_subcommand(
        "station1d", "One-dimensional layered models at seismic stations from the Halvo FD "
                     "model \"HalvoBinary.dat\": \"<station>.dat\" per station and "
                     "\"FindStation.txt\"");
    BindOptions(*s, *st)["--folder"]->check(CLI::ExistingDirectory);
    s->callback([st, r]() { r.status = RunStations(r.common, *st); });
}

} // namespace cli
