// kalder-cli slice2d and append-series: "Extract 2D slice" and "Append all files" on a numbered
// FD model series (snap1.dat, snap2.dat, ...).

#include "FileChecks.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "platform/BinaryFile.h"
#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "random_media/Utility.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"
#include "volume/SnapshotSeries.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <sys/stat.h>

namespace cli {

namespace {

struct AppendOptions {
    AppendSeriesOptions series;
    OutputOptions output;
};

// The grid words that open an FD 3D model: NX, NY, NZ (cells), StepX, StepY, StepZ.
struct MemberGrid {
    std::int32_t n[3] = {};
    float step[3] = {};
};

bool ReadMemberGrid(const std::string& path, MemberGrid& g)
{
    auto file = platform::OpenBinaryRead(path);
    return file && file->Read(g.n, sizeof g.n) == sizeof g.n &&
           file->Read(g.step, sizeof g.step) == sizeof g.step;
}

// The members lie side by side along X: each must have the first's NY, NZ and steps, and be a
// file of its own. Empty when they do; else what differs, naming both files.
std::string SeriesMismatch(const std::vector<std::string>& files,
                           const std::vector<std::string>& paths)
{
    MemberGrid first;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        struct stat st;
        if (::stat(paths[k].c_str(), &st) == 0) {
            for (std::size_t j = 0; j < seen.size(); ++j)
                if (seen[j] == std::make_pair(st.st_dev, st.st_ino))
                    return files[k] + ": the same file as " + files[j] +
                           "; a series names each member once";
            seen.emplace_back(st.st_dev, st.st_ino);
        }
        MemberGrid g;
        if (!ReadMemberGrid(paths[k], g))
            return {}; // the member check names a file it cannot read
        if (k == 0) {
            first = g;
            continue;
        }
        const char* names[3] = {"NX", "NY", "NZ"};
        for (int a = 1; a < 3; ++a)
            if (g.n[a] != first.n[a])
                return platform::Format("%s: %s %d, but %s has %s %d; the members of a series "
                                        "share NY, NZ and the steps",
                                        files[k].c_str(), names[a], g.n[a], files[0].c_str(),
                                        names[a], first.n[a]);
        const char* steps[3] = {"StepX", "StepY", "StepZ"};
        for (int a = 0; a < 3; ++a)
            if (g.step[a] != first.step[a])
                return platform::Format("%s: %s %g, but %s has %s %g; the members of a series "
                                        "share NY, NZ and the steps",
                                        files[k].c_str(), steps[a], g.step[a], files[0].c_str(),
                                        steps[a], first.step[a]);
    }
    return {};
}

// The series' files, or a usage error: the commands order a series by the numbers in its names,
// which standard input does not have. Every member is checked whole before a command runs, so
// slice2d and append-series refuse the same series: a name without a number (the window leaves it
// out), a file that cannot be opened, and one shorter than its five components (the window reads
// it with zeros) each fail, naming that file.
int SeriesPaths(Job& job, const std::vector<std::string>& files, const std::string& output,
                std::vector<std::string>& paths)
{
    std::vector<NamedFile> named;
    for (const std::string& f : files)
        named.push_back({"FILES", f, false});
    named.push_back({"-o", output, true});
    if (int rc = CheckDistinctFiles(job, named); rc != ExitDone)
        return rc;
    for (const std::string& f : files) {
        if (f == platform::StandardStreamName)
            return job.Usage("-: a numbered series is read from files by their names, not from "
                             "standard input");
        paths.push_back(job.Path(f));
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!SplitSeriesName(paths[k]).HasNumber())
            return job.Fail(files[k], "the name carries no file number, which orders a series");
        if (const Outcome member = CheckSeriesMember(paths[k]); !member.Ok())
            return job.Take(member, files[k], "cannot be read as a member of the series");
    }
    if (std::string why = SeriesMismatch(files, paths); !why.empty())
        return job.Fail(files.front(), why);
    return ExitDone;
}

int RunSlice(const CommonOptions& common, const Slice2DOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    Slice2DOptions run = o;
    run.Files.clear();
    if (int rc = SeriesPaths(job, o.Files, o.Output, run.Files); rc != ExitDone)
        return rc;
    CUtility utility; // the series commands keep their utility object (and "utility.txt")
    // The command's writer replaces the model text only by a complete one.
    run.Output = o.Output.empty() ? std::string() : job.Path(o.Output);
    if (int rc = job.Take(RunExtract2DSlice(run, job.Stages()), o.Files.front(),
                          "the slice was not extracted");
        rc != ExitDone)
        return rc;
    return job.Succeed();
}

int RunAppend(const CommonOptions& common, const AppendOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    CKalderDoc doc;
    AppendSeriesOptions run = o.series;
    run.Files.clear();
    if (int rc = SeriesPaths(job, o.series.Files, o.output.path, run.Files); rc != ExitDone)
        return rc;
    if (int rc = KeepExisting(job, o.output.path, o.output.noClobber); rc != ExitDone)
        return rc;
    run.WholeSeries = true; // a series that stopped early is not the model asked for
    CUtility utility;
    if (int rc = job.Take(RunAppendSeries(theVolume(), run, job.Stages()), o.series.Files.front(),
                          "no file of the series was read");
        rc != ExitDone)
        return rc;
    if (int rc = SaveOutput(job, doc, o.output); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace

void AddSeries(Registry r)
{
    auto sl = std::make_shared<Slice2DOptions>();
    CLI::App* s = r.app.add_subcommand(
        "slice2d", "Cut the YZ section at one X position of a numbered FD model series and "
                   "write it as the 2D FD model text file \"FD2D_model.fd2\"");
    BindOptions(*s, *sl)["--x"]->check(CLI::NonNegativeNumber);
    s->callback([sl, r]() { r.status = RunSlice(r.common, *sl); });

    auto ap = std::make_shared<AppendOptions>();
    CLI::App* a = r.app.add_subcommand(
        "append-series", "Load one component of every file of a numbered FD model series side "
                         "by side along X, in ascending file number, and write the volume");
    BindOptions(*a, ap->series)["--component"]->check(CLI::Range(0, 4))->capture_default_str();
    BindField(
        *a,
        platform::OptionFlags().Text("-o,--output", ap->output.path, "Volume to write").Required());
    AddOutputOptions(*a, ap->output);
    a->callback([ap, r]() { r.status = RunAppend(r.common, *ap); });
}

} // namespace cli
