// kalder-cli avs and station1d: "Calculating AVS" and "Extract 1D model".

#include "FileChecks.h"
#include "Subcommands.h"
#include "VolumeIO.h"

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

struct StationOptions {
    std::string stations;
    std::string folder;
};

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
    if (o.output.empty()) {
        // as the window does: "avs.dat" in the working folder
        if (!OnCalculatingAVS(theVolume(), "").Bytes)
            return job.FailFromCommand("avs.dat", "the map was not written");
        return job.Succeed();
    }
    // The command writes "avs.dat" into a folder: there, that name leads to OUT.
    const std::string out = job.Path(o.output);
    OutputLink link(out, "avs.dat");
    if (!link.Made())
        return job.Fail(out, "cannot prepare the output: " + link.Error());
    job.ShowAs(link.Path(), out);
    if (!OnCalculatingAVS(theVolume(), link.Folder()).Bytes)
        return job.FailFromCommand(out, "the map was not written");
    return job.Succeed();
}

int RunStations(const CommonOptions& common, const StationOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    const std::string folder = o.folder.empty() ? std::string() : job.Path(o.folder);
    std::string stations;
    if (int rc = InputPath(job, o.stations, stations); rc != ExitDone)
        return rc;
    // The window goes on past a bad line or without the model (and writes "FindStation.txt");
    // a batch job checks both first and leaves nothing behind.
    const StationList list = ReadStationFile(stations);
    if (list.StopLine > 0)
        return job.Fail(o.stations,
                        platform::Format("line %d: %s", list.StopLine, list.StopReason.c_str()));
    if (list.Opened) {
        CHalvoModel model(folder);
        if (!model.OpenModelFile())
            return job.FailFromCommand(platform::JoinPath(o.folder, "HalvoBinary.dat"),
                                       "the model cannot be used");
    }
    job.Ui().AnswerOpen({stations});
    OnExtract1DModel(folder);
    if (!job.Ui().Unanswered().empty())
        return job.FailFromCommand(o.stations, "");
    // The command reports by message only: a model or list it could not use, or a file it could
    // not write, fails the job; a station outside the model is a note.
    for (const std::string& m : job.Ui().Messages())
        if (m.rfind("Cannot", 0) == 0 || m.rfind("Error", 0) == 0 ||
            m.rfind("The model file", 0) == 0)
            return job.Fail(o.stations, m);
    return job.Succeed();
}

} // namespace

void AddRegional(Registry r)
{
    auto avs = std::make_shared<AvsOptions>();
    CLI::App* a = r.app.add_subcommand(
        "avs", "Travel-time average S-wave velocity from the top down to 8000 (Z unit) as a map "
               "file: int32 NX, NY, 1, float32 steps, then NY x NX averages");
    a->add_option("FILE", avs->input.path, "S-wave velocity volume")->required();
    a->add_option("-o,--output", avs->output,
                  "Map file to write (default: \"avs.dat\" in the working folder)");
    AddInputOptions(*a, avs->input);
    a->callback([avs, r]() { r.status = RunAvs(r.common, *avs); });

    auto st = std::make_shared<StationOptions>();
    CLI::App* s = r.app.add_subcommand(
        "station1d", "One-dimensional layered models at seismic stations from the Halvo FD "
                     "model \"HalvoBinary.dat\": \"<station>.dat\" per station and "
                     "\"FindStation.txt\"");
    s->add_option("STATIONS", st->stations,
                  "Station list: one \"number name Y X\" per line (plane coordinates, m)")
        ->required();
    s->add_option("--folder", st->folder,
                  "Folder holding \"HalvoBinary.dat\" that receives the station files (default: "
                  "the working folder)")
        ->check(CLI::ExistingDirectory);
    s->callback([st, r]() { r.status = RunStations(r.common, *st); });
}

} // namespace cli
