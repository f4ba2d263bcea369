// kalder-cli fft, ifft, autocorrelation and median: the "Fourier analysis" commands and the
// median filter on a volume file, through the Runs the window calls.

#include "FileChecks.h"
#include "OptionBinding.h"
#include "Subcommands.h"
#include "VolumeIO.h"

#include "platform/BinaryFile.h"
#include "platform/OptionFlags.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "random_media/MedianFilterCommand.h"
#include "shell/KalderDoc.h"
#include "spectral/SpectralCommands.h"
#include "volume/Data3D.h"
#include "volume/ReaderKit.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace cli {

namespace {

enum class Transform { Forward, Inverse, AutoCorrelation, Median };

// The files of a spectrum's imaginary parts: what fft writes beside the real parts, what ifft
// reads and may write. The other two commands have none.
struct ImaginaryFiles {
    Transform kind = Transform::Forward;
    std::string in;  // ifft: imaginary parts read
    std::string out; // fft (required), ifft (optional): imaginary parts written

    void Flags(platform::OptionFlags& flags)
    {
        if (kind == Transform::Forward)
            flags.Text("--imag", out, "Volume file of the imaginary parts").Required();
        if (kind == Transform::Inverse)
            flags.Text("--imag", in, "Volume file of the imaginary parts (default: all zero)")
                .Text("--imag-out", out,
                      "Also write the imaginary parts of the result to this volume file");
    }
};

struct SpectralOptions {
    Transform kind = Transform::Forward;
    InputOptions input;
    OutputOptions output;
    ImaginaryFiles imag;
    // the Options of the command's Run, one of them used
    ForwardTransformOptions forward;
    InverseTransformOptions inverse;
    AutoCorrelationOptions autoCorrelation;
    MedianFilterOptions median;
};

// The second grid of the volume as a volume file of its own, with the volume's geometry.
int SaveImaginary(Job& job, const CData3D& v, const std::string& path)
{
    CData3D imag;
    imag.NX = v.NX, imag.NY = v.NY, imag.NZ = v.NZ;
    imag.Allocate(v.NX, v.NY, v.NZ);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            std::memcpy(imag.Values[z][y], v.AuxValues[z][y], sizeof(float) * v.NX);
    imag.StepX = v.StepX, imag.StepY = v.StepY, imag.StepZ = v.StepZ;
    imag.StartX = v.StartX, imag.StartY = v.StartY, imag.StartZ = v.StartZ;
    return SaveVolumeAs(job, imag, path);
}

// Reads the imaginary parts of a spectrum into the volume's second grid; they must have the
// volume's extents.
int LoadImaginary(Job& job, CData3D& v, const std::string& path)
{
    std::string cannotOpen;
    auto file = OpenForReading(path, cannotOpen);
    if (!file)
        return job.Fail(path, cannotOpen);
    CData3D imag;
    bool refused = false;
    std::vector<std::string> reports; // the reader's refusal, said in the error line
    std::int64_t bytes = 0;
    {
        ReportInto into(reports);
        bytes = imag.ReadVolume(*file, 1, nullptr, &refused);
    }
    if (refused)
        return job.Fail(path, reports.empty() ? "the file was not read" : reports.back());
    if (imag.NX != v.NX || imag.NY != v.NY || imag.NZ != v.NZ)
        return job.Fail(path, platform::Format("holds %d x %d x %d cells, the real parts %d x %d "
                                               "x %d",
                                               imag.NX, imag.NY, imag.NZ, v.NX, v.NY, v.NZ));
    if (bytes < static_cast<std::int64_t>(v.NX) * v.NY * v.NZ * 4)
        return job.Fail(path, "the file ends inside its values");
    v.AllocateAux(v.NX, v.NY, v.NZ);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y)
            std::memcpy(v.AuxValues[z][y], imag.Values[z][y], sizeof(float) * v.NX);
    return ExitDone;
}

Outcome RunCommand(const SpectralOptions& o, CData3D& v, platform::Progress& progress)
{
    switch (o.kind) {
    case Transform::Forward:
        return RunForwardTransform(v, o.forward, progress);
    case Transform::Inverse:
        v.IsSpectrum = 1; // the input is a spectrum: the user says so by asking for the inverse
        return RunInverseTransform(v, o.inverse, progress);
    case Transform::AutoCorrelation:
        return RunAutoCorrelation(v, o.autoCorrelation, progress);
    case Transform::Median:
        return RunMedianFilter(v, o.median, progress);
    }
    return Outcome::Nothing();
}

// The real parts (the volume) and, when asked for, the imaginary parts: both or neither.
int WriteResults(Job& job, CKalderDoc& doc, const SpectralOptions& o, const CData3D& v)
{
    job.Stages().Stage("writing " + o.output.path);
    const std::string imagPath = job.Path(o.imag.out);
    if (!o.imag.out.empty())
        if (int rc = SaveImaginary(job, v, imagPath); rc != ExitDone)
            return rc;
    if (int rc = SaveOutput(job, doc, o.output); rc != ExitDone) {
        // Half a spectrum is no output; a stream cannot take back what it passed on.
        if (!o.imag.out.empty()) {
            const platform::OutputTarget imag = platform::ResolveOutput(imagPath);
            if (imag.Way == platform::OutputWay::Replace)
                std::remove(imag.Path.c_str());
        }
        return rc;
    }
    return ExitDone;
}

const char* CommandName(Transform kind)
{
    return kind == Transform::Forward           ? "fft"
           : kind == Transform::Inverse         ? "ifft"
           : kind == Transform::AutoCorrelation ? "autocorrelation"
                                                : "median";
}

int RunSpectral(const CommonOptions& common, const SpectralOptions& o)
{
    Job job(common);
    if (!job.Started())
        return ExitFailed;
    const bool forward = o.kind == Transform::Forward;
    if (int rc = CheckDistinctFiles(job, {{"FILE", o.input.path, false},
                                          {"--imag", o.imag.in, false},
                                          {"-o", o.output.path, true},
                                          {forward ? "--imag" : "--imag-out", o.imag.out, true}});
        rc != ExitDone)
        return rc;
    for (const std::string& output : {o.output.path, o.imag.out})
        if (int rc = KeepExisting(job, output, o.output.noClobber); rc != ExitDone)
            return rc;
    CKalderDoc doc;
    // the values, their imaginary parts (the median: its source copy) held at once
    if (int rc = LoadToHold(job, doc, o.input, 2, CommandName(o.kind)); rc != ExitDone)
        return rc;
    CData3DEx& v = theVolume();
    if (!o.imag.in.empty()) {
        std::string imagIn;
        if (int rc = InputPath(job, o.imag.in, imagIn); rc != ExitDone)
            return rc;
        if (int rc = LoadImaginary(job, v, imagIn); rc != ExitDone)
            return rc;
    }
    const Outcome outcome = RunCommand(o, v, job.Stages());
    if (int rc = job.Take(outcome, job.Path(o.input.path), "the command refused the volume");
        rc != ExitDone)
        return rc;
    if (int rc = WriteResults(job, doc, o, v); rc != ExitDone)
        return rc;
    return job.Succeed();
}

void AddOne(Registry r, const char* name, const char* help, Transform kind)
{
    auto o = std::make_shared<SpectralOptions>();
    o->kind = o->imag.kind = kind;
    CLI::App* sub = r.app.add_subcommand(name, help);
    BindField(*sub,
              platform::OptionFlags().Text("FILE", o->input.path, "Volume to read").Required());
    BindField(*sub, platform::OptionFlags()
                        .Text("-o,--output", o->output.path,
                              kind == Transform::Forward ? "Volume file of the real parts"
                                                         : "Volume file to write")
                        .Required());
    AddInputOptions(*sub, o->input);
    AddOutputOptions(*sub, o->output);
    BindOptions(*sub, o->imag);
    switch (kind) {
    case Transform::Forward:
        BindOptions(*sub, o->forward);
        break;
    case Transform::Inverse:
        BindOptions(*sub, o->inverse);
        break;
    case Transform::AutoCorrelation:
        BindOptions(*sub, o->autoCorrelation);
        break;
    case Transform::Median:
        BindOptions(*sub, o->median);
        break;
    }
    sub->callback([o, r]() { r.status = RunSpectral(r.common, *o); });
}

} // namespace

void AddSpectral(Registry r)
{
    AddOne(r, "fft",
           "Forward 3D Fourier transform (unscaled; extents powers of two from 8): real and "
           "imaginary parts as two volume files",
           Transform::Forward);
    AddOne(r, "ifft",
           "Inverse 3D Fourier transform divided by NX*NY*NZ: FILE holds the real parts, --imag "
           "the imaginary parts",
           Transform::Inverse);
    AddOne(r, "autocorrelation",
           "Auto-correlation: the inverse transform of the magnitude spectrum, zero lag at cell "
           "[0][0][0]",
           Transform::AutoCorrelation);
    AddOne(r, "median", "Seven-point median filter (each cell and its six neighbours)",
           Transform::Median);
}

} // namespace cli
