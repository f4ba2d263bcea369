// kalder-cli crop, slice, profile, stats, math, merge, diff and ratio: the data jobs, each an
// Options record and a Run of datajobs/, on any input format, "-" for standard input and output.
// Every job reads its input through a CellSource (datajobs/CellSource.h).

#include "FileChecks.h"
#include "JobStart.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "datajobs/CropJob.h"
#include "datajobs/ResampleJob.h"
#include "datajobs/SliceJob.h"
#include "datajobs/StatsJob.h"
#include "datajobs/VolumeMath.h"
#include "platform/BinaryFile.h"
#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>

namespace cli {

namespace {

// Where a job that writes data other than a volume (a slice, a profile, a report) writes it.
struct DataOutputOptions {
    // Defaults to -, standard output; slice starts it empty and makes it required instead.
    std::string path = "-";
    // Must be set before Flags runs, since it decides whether -o is declared required.
    bool required = false;
    bool noClobber = false;

    // Declares -o and --no-clobber; the help text follows required.
    void Flags(platform::OptionFlags& f)
    {
        if (required)
            f.Text("-o,--output", path, "File to write (- for standard output)").Required();
        else
            f.Text("-o,--output", path, "File to write (default -, standard output)");
        f.Bool("--no-clobber", noClobber, "Refuse to replace an output file that exists");
    }
};

// The start every data job shares: files distinct, an existing output kept with --no-clobber,
// the job's refusal as a usage error, then the input read into theVolume().
int Begin(Job& job, CKalderDoc& doc, const InputOptions& input, const std::string& output,
          bool noClobber, const std::string& refusal, InputCells* cells = nullptr)
{
    // FILE and -o are the names the distinctness check reports; checkOptions hands back the
    // refusal computed by the caller, empty when the options are accepted.
    const JobStart start{.files = {{"FILE", input.path, false}, {"-o", output, true}},
                         .checkOptions = [&] { return refusal; }};
    if (int rc = StartJob(job, start); rc != ExitDone)
        return rc;
    // Comes after the option checks, so a usage error is reported before an existing output is
    // looked at.
    if (int rc = KeepExisting(job, output, noClobber); rc != ExitDone)
        return rc;
    // With cells the input is opened as a CellSource into cells; without, it is read whole into
    // theVolume().
    return cells ? OpenInputCells(job, doc, input, *cells) : LoadInput(job, doc, input);
}

// A job whose result is a new volume: written as the output asks, through SaveOutput.
int WriteResult(Job& job, CKalderDoc& doc, const Outcome& outcome, CData3D& result,
                const InputOptions& input, const OutputOptions& output)
{
    // The input file is named in the outcome's messages; a failing outcome ends the job before
    // anything is written.
    if (int rc = job.Take(outcome, job.Path(input.path), "nothing was done"); rc != ExitDone)
        return rc;
    // A job that changed theVolume() in place leaves result without data, and theVolume() is then
    // saved as it stands.
    if (result.HasData())
        TakeVolume(result, theVolume());
    if (int rc = SaveOutput(job, doc, output); rc != ExitDone)
        return rc;
    return job.Succeed();
}

// A job whose result is bytes of text or data, written whole.
int WriteData(Job& job, const Outcome& outcome, const InputOptions& input,
              const DataOutputOptions& output, const std::string& bytes)
{
    if (int rc = job.Take(outcome, job.Path(input.path), "nothing was done"); rc != ExitDone)
        return rc;
    std::fflush(DataOutput());
    return FinishJob(job, WriteWhole(job.Path(output.path), bytes), output.path,
                     "the file was not written");
}

// A job whose input and result are volumes: its Options, the input and the output.
template <typename Options> struct VolumeJobOptions {
    // The input and output options are the shared ones; job holds the flags of the one job.
    InputOptions input;
    OutputOptions output;
    Options job;
};

// Runs make on the input loaded into theVolume(): a new volume in result, or theVolume() changed
// in place (result left without cells).
template <typename Options>
int RunVolumeJob(
    const CommonOptions& common, const VolumeJobOptions<Options>& o, bool loaded,
    const std::function<Outcome(const CellSource& in, CData3D& result, platform::Progress&)>& make)
{
    Job job(common);
    CKalderDoc doc;
    InputCells cells; // loaded: the job changes theVolume() in place
    // The job's refusal is computed before the input is read; an in-place job loads into
    // theVolume(), any other only opens cells.
    if (int rc = Begin(job, doc, o.input, o.output.path, o.output.noClobber, o.job.Refusal(),
                       loaded ? nullptr : &cells);
        rc != ExitDone)
        return rc;
    if (int rc = CheckOutputOptions(job, o.output); rc != ExitDone)
        return rc;
    // An in-place job still gets a CellSource, built over the loaded volume it is about to change.
    if (loaded)
        cells.source = std::make_unique<CellSource>(theVolume());
    CData3D result;
    const Outcome outcome = make(*cells.source, result, job.Stages());
    return WriteResult(job, doc, outcome, result, o.input, o.output);
}

struct SliceJobOptions {
    InputOptions input;
    // slice has no default output: -o must be given, and the empty path fails the required check.
    DataOutputOptions output{.path = "", .required = true};
    SliceOptions slice;
};

int RunSliceJob(const CommonOptions& common, const SliceJobOptions& o)
{
    Job job(common);
    CKalderDoc doc;
    std::string refusal = o.slice.Refusal();
    // Checked before Begin, so a NetCDF slice to standard output, a FIFO or a device is refused as
    // a usage error before any input is read.
    if (refusal.empty() && SliceFormat(o.slice.To, o.output.path) == "nc" &&
        platform::ResolveOutput(job.Path(o.output.path)).IsStream())
        refusal = "a NetCDF slice is written through libnetcdf, which seeks in its file: name a "
                  "regular file, not standard output, a FIFO or a device";
    InputCells cells;
    if (int rc = Begin(job, doc, o.input, o.output.path, o.output.noClobber, refusal, &cells);
        rc != ExitDone)
        return rc;
    PlaneData plane;
    // RunSlice fills plane; the grid written with it is read from the same source afterwards.
    const Outcome outcome = RunSlice(*cells.source, o.slice, plane, job.Stages());
    if (int rc = job.Take(outcome, job.Path(o.input.path), "nothing was done"); rc != ExitDone)
        return rc;
    std::fflush(DataOutput());
    return FinishJob(job,
                     WriteSlice(cells.source->Grid(), plane, o.slice.To, job.Path(o.output.path)),
                     o.output.path, "the file was not written");
}

// profile and stats write text to standard output unless -o names a file.
struct ProfileJobOptions {
    InputOptions input;
    DataOutputOptions output;
    ProfileOptions profile;
};

int RunProfileJob(const CommonOptions& common, const ProfileJobOptions& o)
{
    Job job(common);
    CKalderDoc doc;
    InputCells cells;
    if (int rc = Begin(job, doc, o.input, o.output.path, o.output.noClobber, o.profile.Refusal(),
                       &cells);
        rc != ExitDone)
        return rc;
    std::string text;
    // text receives the whole profile, written in one piece by WriteData.
    const Outcome outcome = RunProfile(*cells.source, o.profile, text, job.Stages());
    return WriteData(job, outcome, o.input, o.output, text);
}

struct StatsJobOptions {
    InputOptions input;
    DataOutputOptions output;
    StatsOptions stats;
};

int RunStatsJob(const CommonOptions& common, const StatsJobOptions& o)
{
    Job job(common);
    CKalderDoc doc;
    InputCells cells;
    if (int rc =
            Begin(job, doc, o.input, o.output.path, o.output.noClobber, o.stats.Refusal(), &cells);
        rc != ExitDone)
        return rc;
    std::string text;
    // text receives the whole report, written in one piece by WriteData.
    const Outcome outcome = RunStats(*cells.source, o.stats, text, job.Stages());
    return WriteData(job, outcome, o.input, o.output, text);
}

// Chooses the file count rule, the help of FILES and the job run: Merge, or Diff and Ratio through
// one compare.
enum class Several { Merge, Diff, Ratio };

// The files of merge, diff and ratio, read with the same input options.
struct SeveralFiles {
    // Must be set before Flags runs, since it picks the FILES help.
    Several kind = Several::Merge;
    std::vector<std::string> files;

    void Flags(platform::OptionFlags& f)
    {
        if (kind == Several::Merge)
            f.Texts("FILES", files, "Volumes to put side by side, in order").Required();
        else
            f.Texts("FILES", files,
                    kind == Several::Diff ? "A B: the volume written is A - B"
                                          : "A B: the volume written is A / B")
                .Required();
    }
};

// One InputOptions serves every file; merge is bound only for the merge subcommand.
struct SeveralJobOptions {
    SeveralFiles inputs;
    InputOptions input;
    OutputOptions output;
    MergeOptions merge;
};

// Reads every file into a volume of its own.
int LoadAll(Job& job, CKalderDoc& doc, const SeveralJobOptions& o,
            std::vector<std::unique_ptr<CData3D>>& volumes)
{
    // Each file is read with the shared input options, only the path changed.
    for (const std::string& file : o.inputs.files) {
        InputOptions in = o.input;
        in.path = file;
        if (int rc = LoadInput(job, doc, in); rc != ExitDone)
            return rc;
        volumes.push_back(std::make_unique<CData3D>());
        // The cells are moved out of theVolume(), so the next LoadInput does not add to the volume
        // just read.
        TakeVolume(theVolume(), *volumes.back());
    }
    return ExitDone;
}

int RunSeveralJob(const CommonOptions& common, const SeveralJobOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    const std::size_t count = o.inputs.files.size();
    // merge needs two files or more, diff and ratio exactly two; e.g. merge a b c passes, diff a b
    // c is refused.
    if (o.inputs.kind == Several::Merge ? count < 2 : count != 2)
        return job.Usage(o.inputs.kind == Several::Merge ? "merge takes two volumes or more"
                                                         : "give two volumes, A and B");
    // -o is listed first, and every input is checked against it and against the others under the
    // name FILES.
    std::vector<NamedFile> files{{"-o", o.output.path, true}};
    for (const std::string& file : o.inputs.files)
        files.push_back({"FILES", file, false});
    if (int rc = CheckDistinctFiles(job, files); rc != ExitDone)
        return rc;
    if (int rc = KeepExisting(job, o.output.path, o.output.noClobber); rc != ExitDone)
        return rc;
    // Output options are checked before any of the possibly many inputs is read.
    if (int rc = CheckOutputOptions(job, o.output); rc != ExitDone)
        return rc;
    CKalderDoc doc;
    std::vector<std::unique_ptr<CData3D>> volumes;
    if (int rc = LoadAll(job, doc, o, volumes); rc != ExitDone)
        return rc;
    // sources is filled completely before parts takes addresses, since growing a vector moves its
    // elements and would leave earlier pointers dangling.
    std::vector<CellSource> sources;
    std::vector<const CellSource*> parts;
    for (const auto& v : volumes)
        sources.emplace_back(*v);
    for (const CellSource& s : sources)
        parts.push_back(&s);
    CData3D result;
    // diff and ratio take sources[0] as A and sources[1] as B; the flag passed is true for ratio
    // only.
    const Outcome outcome = o.inputs.kind == Several::Merge
                                ? RunMerge(parts, o.inputs.files, o.merge, result, job.Stages())
                                : RunCompare(sources[0], sources[1], o.inputs.files,
                                             o.inputs.kind == Several::Ratio, result, job.Stages());
    InputOptions named = o.input;
    named.path.clear(); // the messages name the files
    return WriteResult(job, doc, outcome, result, named, o.output);
}

// Adds the subcommand into sub, binds the required FILE positional to o->input.path and returns
// the options for the caller to bind further.
template <typename Options>
Options& Declare(Registry r, CLI::App*& sub, const char* name, const char* help,
                 std::shared_ptr<Options> o)
{
    sub = r.app.add_subcommand(name, help);
    BindField(*sub, platform::OptionFlags()
                        .Text("FILE", o->input.path, "Volume to read (- for standard input)")
                        .Required());
    return *o;
}

// Binds a job's Options; lists of numbers take commas ("--every 1,2,1").
template <typename Options> void BindJob(CLI::App& sub, Options& options)
{
    for (const auto& [name, option] : BindOptions(sub, options))
        if (option->get_expected_max() > 1)
            option->delimiter(',');
}

// Volume-writing jobs require -o and then take the shared output flags.
void BindVolumeOutput(CLI::App& sub, OutputOptions& output)
{
    BindField(sub, platform::OptionFlags()
                       .Text("-o,--output", output.path, "Volume to write (- for standard output)")
                       .Required());
    AddOutputOptions(sub, output);
}

// Declares a volume job: FILE, the job's flags, the input and output flags.
template <typename Options>
void AddVolumeJob(Registry r, const char* name, const char* help,
                  Outcome (*run)(const CellSource&, const Options&, CData3D&, platform::Progress&),
                  Outcome (*inPlace)(CData3D&, const Options&, platform::Progress&) = nullptr)
{
    CLI::App* sub = nullptr;
    auto o = std::make_shared<VolumeJobOptions<Options>>();
    // resample interpolates an irregular NetCDF axis from its nodes itself, once
    o->input.keepIrregular = std::string(name) == "resample";
    Declare(r, sub, name, help, o);
    BindJob(*sub, o->job);
    AddInputOptions(*sub, o->input);
    BindVolumeOutput(*sub, o->output);
    // o, run and inPlace are copied into the callback, which outlives this call and runs after
    // parsing.
    sub->callback([o, r, run, inPlace]() {
        r.status = RunVolumeJob<Options>(
            r.common, *o, inPlace != nullptr,
            [&](const CellSource& in, CData3D& result, platform::Progress& p) {
                // When inPlace is set, in is only a view of theVolume(), so the in-place job works
                // on theVolume() itself and leaves result empty.
                return inPlace ? inPlace(theVolume(), o->job, p) : run(in, o->job, result, p);
            });
    });
}

void AddVolumeJobs(Registry r)
{
    // crop and resample build a new volume; math passes no run and changes the loaded volume in
    // place.
    AddVolumeJob<CropOptions>(
        r, "crop", "A sub-box by coordinates or cells (inclusive), every n-th cell with --every",
        &RunCrop);
    AddVolumeJob<ResampleOptions>(
        r, "resample", "New cell sizes or counts over the same span, linear (NaN-aware) or nearest",
        &RunResample);
    AddVolumeJob<MathOptions>(
        r, "math",
        "Value units, scale and offset, dv/v perturbation in %, axis units, as a new volume",
        nullptr, &RunMath);
}

void AddDataJobs(Registry r)
{
    // sub is reassigned by each Declare, so each callback is set right after its own subcommand is
    // declared.
    CLI::App* sub = nullptr;
    auto slice = std::make_shared<SliceJobOptions>();
    Declare(r, sub, "slice", "One plane as data: a 2D .npy, a NetCDF grid or x y value text",
            slice);
    BindJob(*sub, slice->slice);
    // The output flags come from DataOutputOptions, so slice gets a required -o while profile and
    // stats default to -.
    BindOptions(*sub, slice->output);
    AddInputOptions(*sub, slice->input);
    sub->callback([slice, r]() { r.status = RunSliceJob(r.common, *slice); });

    auto profile = std::make_shared<ProfileJobOptions>();
    Declare(r, sub, "profile", "The cells along one axis through a point, with coordinates",
            profile);
    BindJob(*sub, profile->profile);
    BindOptions(*sub, profile->output);
    AddInputOptions(*sub, profile->input);
    sub->callback([profile, r]() { r.status = RunProfileJob(r.common, *profile); });

    auto stats = std::make_shared<StatsJobOptions>();
    Declare(r, sub, "stats", "Counts, finite range, mean, standard deviation and percentiles",
            stats);
    BindJob(*sub, stats->stats);
    BindOptions(*sub, stats->output);
    AddInputOptions(*sub, stats->input);
    sub->callback([stats, r]() { r.status = RunStatsJob(r.common, *stats); });
}

void AddSeveral(Registry r, const char* name, const char* help, Several kind)
{
    auto o = std::make_shared<SeveralJobOptions>();
    o->inputs.kind = kind;
    CLI::App* sub = r.app.add_subcommand(name, help);
    BindOptions(*sub, o->inputs);
    // Only merge has job flags; diff and ratio leave merge at its defaults.
    if (kind == Several::Merge)
        BindJob(*sub, o->merge);
    AddInputOptions(*sub, o->input);
    BindVolumeOutput(*sub, o->output);
    sub->callback([o, r]() { r.status = RunSeveralJob(r.common, *o); });
}

} // namespace

// Registers crop, resample and math, then slice, profile and stats, then merge, diff and ratio.
void AddDataTool(Registry r)
{
    AddVolumeJobs(r);
    AddDataJobs(r);
    AddSeveral(r, "merge",
               "Volumes side by side along an axis (steps and the other extents must agree)",
               Several::Merge);
    AddSeveral(r, "diff", "A - B cell by cell, two volumes on the same grid", Several::Diff);
    AddSeveral(r, "ratio", "A / B cell by cell, two volumes on the same grid", Several::Ratio);
}

} // namespace cli
