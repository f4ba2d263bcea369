// kalder-cli convert: a volume from one format to another, through File Open / Import and File
// Save / Export.

#include "FileChecks.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "exchange/ExchangeFormats.h"
#include "exchange/NetcdfFile.h"
#include "platform/OptionFlags.h"
#include "shell/KalderDoc.h"
#include "volume/Data3D.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

namespace cli {

namespace {

// Options of convert: the shared input and output options, with IN and OUT as required
// positionals, plus --all-components.
struct ConvertOptions {
    InputOptions input;
    OutputOptions output;
    bool allComponents = false;

    void Flags(platform::OptionFlags& f)
    {
        f.Text("IN", input.path, "File to read").Required();
        f.Text("OUT", output.path, "File to write").Required();
        f.Bool("--all-components", allComponents,
               "FD 3D model to NetCDF: the five components as the variables vp, vs (m/s), rho "
               "(kg/m3), qp, qs of one file");
    }
};

// The five components of an FD 3D model as the variables vp, vs, rho, qp, qs of one NetCDF file.
int ConvertAllComponents(Job& job, CKalderDoc& doc, const ConvertOptions& o)
{
    const std::string out = o.output.path;
    // NetCDF output is chosen by --to nc, or under auto by a name longer than three characters
    // ending in .nc; e.g. "out.nc" passes, ".nc" alone does not.
    const bool nc = o.output.to == "nc" || (o.output.to == "auto" && out.size() > 3 &&
                                            out.substr(out.size() - 3) == ".nc");
    const bool fd =
        o.input.from == "fd" || (o.input.from == "auto" && IsFDModelFile(job.Path(o.input.path)));
    if (!nc || !fd)
        return job.Usage("--all-components writes the five components of an FD 3D model (--from "
                         "fd) into one NetCDF file (--to nc or a name ending in .nc)");
    // A component of 0 or more means one was picked; the three naming flags are refused only when
    // given on the command line, since each component sets its own.
    if (o.input.component >= 0 || o.output.given.count("--variable-name") ||
        o.output.given.count("--units") || o.output.given.count("--long-name"))
        return job.Usage("--all-components names its variables vp, vs, rho, qp, qs itself: give "
                         "no --component, --variable-name, --units or --long-name");
    std::vector<std::unique_ptr<CData3D>> volumes;
    std::vector<NetcdfWriteOptions> variables;
    for (int c = 0; c < 5; ++c) {
        InputOptions in = o.input;
        // Each pass reads the same file again as FD component c, 0 to 4, in the order of
        // FDComponentNames.
        in.from = "fd", in.component = c;
        if (int rc = LoadInput(job, doc, in); rc != ExitDone)
            return rc;
        CData3DEx& v = theVolume();
        auto copy = std::make_unique<CData3D>();
        TakeVolume(v, *copy); // the cells move, so the next component is a new load, not appended
        volumes.push_back(std::move(copy));
        NetcdfWriteOptions w;
        w.VariableName = FDComponentNames[c].name, w.Units = FDComponentNames[c].units;
        w.LongName = FDComponentNames[c].longName;
        w.DeflateLevel = o.output.asked.Netcdf.DeflateLevel; // 0 unless --deflate
        variables.push_back(w);
    }
    const std::string path = job.Path(out);
    // The writer gets raw pointers; volumes keeps ownership of the five volumes until the write
    // returns.
    std::vector<const CData3D*> pointers;
    for (const auto& v : volumes)
        pointers.push_back(v.get());
    // All five volumes go to one file in a single write, with the outcome reported against OUT.
    return job.Take(ExchangeOutcome(WriteNetcdfVariables(pointers, variables, path)), out,
                    "the file was not written");
}

// The steps run in order and each returns early with its code when not ExitDone: job start, IN and
// OUT distinct, an existing OUT kept under --no-clobber, then loading and saving.
int RunConvert(const CommonOptions& common, const ConvertOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    if (int rc =
            CheckDistinctFiles(job, {{"IN", o.input.path, false}, {"OUT", o.output.path, true}});
        rc != ExitDone)
        return rc;
    if (int rc = KeepExisting(job, o.output.path, o.output.noClobber); rc != ExitDone)
        return rc;
    CKalderDoc doc;
    // This path skips CheckOutputOptions; ConvertAllComponents checks its own combination of
    // formats and flags instead.
    if (o.allComponents) {
        if (int rc = ConvertAllComponents(job, doc, o); rc != ExitDone)
            return rc;
        return job.Succeed();
    }
    if (int rc = CheckOutputOptions(job, o.output); rc != ExitDone)
        return rc;
    if (int rc = LoadInput(job, doc, o.input); rc != ExitDone)
        return rc;
    if (int rc = SaveOutput(job, doc, o.output); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace

void AddConvert(Registry r)
{
    // Shared so the callback, run after parsing, still reaches the same options the flags were
    // bound to.
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* sub = r.app.add_subcommand(
        "convert", "Convert between the volume file, headerless values, one component of an FD "
                   "3D model, NumPy .npy, VTK .vti, NetCDF .nc and SEG-Y");
    BindOptions(*sub, *o);
    AddInputOptions(*sub, o->input);
    AddOutputOptions(*sub, o->output);
    sub->callback([o, r]() { r.status = RunConvert(r.common, *o); });
}

} // namespace cli
