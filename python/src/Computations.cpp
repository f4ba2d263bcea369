// The computations of the Model and Fourier menus and the regional commands, called through the
// same Run functions as the window and kalder-cli, without the GIL, with a callback progress.
// A run that changes its volume in place works on a copy: the caller's values stay as they were,
// whether the run ends, fails or is stopped.

#include "Bridge.h"

#include "random_media/MedianFilterCommand.h"
#include "random_media/RandomModelCommands.h"
#include "random_media/RandomOptions.h"
#include "regional/AverageVelocity.h"
#include "regional/StationModel.h"
#include "spectral/SpectralCommands.h"

#include <pybind11/stl.h>

#include <algorithm>

namespace kalderpy {

namespace {

// The model options as kalder-cli random takes them (RandomOptions), refused as it refuses them;
// where the model goes is the kind's, not a keyword's.
RandomOptions ModelOptions(RandomModelKind kind, const py::dict& keywords, const std::string& path)
{
    RandomOptions o;
    platform::OptionFlags flags;
    o.Flags(flags);
    TakeKeywords(flags, keywords);
    // o.Flags binds o's fields to flags before TakeKeywords fills them from the keywords, so every
    // check below sees the caller's values over RandomOptions' defaults.
    for (const char* output : {"output", "field", "xi_netcdf", "dry_run"})
        if (keywords.contains(output))
            throw py::value_error(std::string(output) + ": the model is returned, not written");
    // Whether seed was passed at all is kept apart from the seed's value.
    o.seedGiven = keywords.contains("seed");
    // what kalder-cli checks as it parses the flags
    if (o.size != 128 && o.size != 256 && o.size != 512 && o.size != 1024)
        throw py::value_error("size " + std::to_string(o.size) +
                              ": a cube of 128, 256 or 512 "
                              "cells per axis");
    // The kind must be one of CorrelationTypeWords; the refusal lists them all joined by ", ", so
    // the words a, b and c read "a, b, c".
    const std::vector<std::string>& types = CorrelationTypeWords();
    if (std::find(types.begin(), types.end(), o.type) == types.end()) {
        std::string words;
        for (const std::string& w : types)
            words += (words.empty() ? "" : ", ") + w;
        throw py::value_error("kind \"" + o.type + "\" is not one of " + words);
    }
    // the CLI's outputs stand for the kind of run: -o the FD model or the auto-correlation,
    // --field the unit field
    o.autocorrelation = kind == RandomModelKind::AutoCorrelation;
    (kind == RandomModelKind::Random ? o.field : o.output) = path.empty() ? "model" : path;
    // An empty refusal means the options are accepted; any other text is raised as it stands.
    if (std::string why = o.Refusal(); !why.empty())
        throw py::value_error(why);
    if (o.Perturbed() || o.LargeCube())
        throw py::value_error("the package makes the cubes of 128, 256 or 512 cells per axis; "
                              "perturbed models and the cube of 1024 are kalder-cli random's");
    return o;
}

// Builds a fresh volume and fills it by RunRandomModel with the GIL released; the outcome, the
// progress and KalderError go to Conclude once the GIL is back.
VolumeRef RunModel(RandomModelKind kind, const py::dict& keywords, const std::string& path,
                   const py::object& callback)
{
    const RandomOptions o = ModelOptions(kind, keywords, path);
    // The shared holder is what Python receives, and v refers into it, so the run fills the
    // returned object directly.
    auto holder = std::make_shared<Volume>();
    CData3D& v = *holder->data;
    // Steps are taken only as a full (x, y, z) triple; otherwise the volume keeps its own.
    if (o.steps.size() == 3)
        v.StepX = o.steps[0], v.StepY = o.steps[1], v.StepZ = o.steps[2];
    CallbackProgress progress(callback);
    const RandomModelOptions options{o.Model(), path};
    Conclude(WithoutGil([&] { return RunRandomModel(kind, v, options, progress); }), progress,
             KalderError());
    return holder;
}

VolumeRef RandomMedium(const py::dict& keywords, const py::object& callback)
{
    // The autocorrelation keyword chooses the kind and is dropped from a copy, so the flag parsing
    // never sees it and the caller's dict keeps it.
    const bool correlation =
        keywords.contains("autocorrelation") && py::cast<bool>(keywords["autocorrelation"]);
    py::dict rest = keywords.attr("copy")().cast<py::dict>();
    if (rest.contains("autocorrelation"))
        PyDict_DelItemString(rest.ptr(), "autocorrelation");
    return RunModel(correlation ? RandomModelKind::AutoCorrelation : RandomModelKind::Random, rest,
                    "", callback);
}

VolumeRef FDModel(const std::string& path, const py::dict& keywords, const py::object& callback)
{
    // The only model run that gets the caller's path.
    return RunModel(RandomModelKind::FD3D, keywords, path, callback);
}

// Runs run on a copy of input, the refusal of can being a ValueError.
template <class Run>
VolumeRef OnCopy(const Volume& input, bool can, const char* refusal, const py::object& callback,
                 Run run, PyObject* failure)
{
    // The refusal comes before the copy, so a refused run copies nothing.
    if (!can)
        throw py::value_error(refusal);
    // The run changes only this copy; input keeps its values whether the run ends, fails or is
    // stopped.
    VolumeRef out = CopyOf(input);
    CallbackProgress progress(callback);
    Conclude(WithoutGil([&] { return run(*out->data, progress); }), progress, failure);
    return out;
}

VolumeRef Fft3d(const Volume& input, const py::object& callback)
{
    // A spectrum is refused, and a failed transform raises ValueError rather than KalderError.
    return OnCopy(
        input, CanForwardTransform(*input.data), "the volume is a spectrum: transform it back",
        callback, [](CData3D& v, platform::Progress& p) { return RunForwardTransform(v, {}, p); },
        PyExc_ValueError);
}

VolumeRef Ifft3d(const Volume& real, const py::object& imaginary, const py::object& callback)
{
    // The real parts are copied and the copy is marked a spectrum, so the inverse transform treats
    // it as one whatever the input's flag.
    VolumeRef out = CopyOf(real);
    CData3D& v = *out->data;
    if (!v.HasData())
        throw py::value_error("the spectrum holds no cells");
    v.IsSpectrum = 1;
    if (!imaginary.is_none()) {
        // forcecast converts any numeric array to C-ordered float32; the shape must be (NZ, NY,
        // NX), so for NX 4, NY 3, NZ 2 it is (2, 3, 4).
        auto im = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(imaginary);
        if (!im || im.ndim() != 3 || im.shape(0) != v.NZ || im.shape(1) != v.NY ||
            im.shape(2) != v.NX)
            throw py::value_error("the imaginary parts must have the real parts' shape");
        // Rows are copied one (z, y) at a time into the auxiliary values; without imaginary parts
        // none are allocated.
        v.AllocateAux(v.NX, v.NY, v.NZ);
        for (int z = 0; z < v.NZ; ++z)
            for (int y = 0; y < v.NY; ++y)
                std::copy_n(im.data(z, y, 0), v.NX, v.AuxValues[z][y]);
    }
    CallbackProgress progress(callback);
    Conclude(WithoutGil([&] { return RunInverseTransform(v, {}, progress); }), progress,
             PyExc_ValueError);
    return out;
}

VolumeRef AutoCorrelation(const Volume& input, const py::object& callback)
{
    return OnCopy(
        input, CanAutoCorrelation(*input.data), "the volume is a spectrum: transform it back",
        callback, [](CData3D& v, platform::Progress& p) { return RunAutoCorrelation(v, {}, p); },
        PyExc_ValueError);
}

VolumeRef MedianFilter(const Volume& input, const py::object& callback)
{
    return OnCopy(
        input, CanMedianFilter(*input.data), "the volume holds no cells", callback,
        [](CData3D& v, platform::Progress& p) { return RunMedianFilter(v, {}, p); }, KalderError());
}

void AverageVelocity(const Volume& input, const std::string& folder, const py::object& callback)
{
    // Reads the input directly, without a copy, and returns nothing to Python.
    CallbackProgress progress(callback);
    const AverageVelocityOptions options{folder};
    Conclude(WithoutGil([&] { return RunCalculatingAVS(*input.data, options, progress); }),
             progress, KalderError());
}

std::vector<std::string> StationModel(const py::dict& keywords, const py::object& callback)
{
    Extract1DModelOptions o;
    // Batch is set before the keywords are taken, so a keyword can still override it.
    o.Batch = true;
    platform::OptionFlags flags;
    o.Flags(flags);
    TakeKeywords(flags, keywords);
    CallbackProgress progress(callback);
    Outcome outcome = WithoutGil([&] { return RunExtract1DModel(o, progress); });
    // what the run says, in order, is its result: returned, not warned
    std::vector<std::string> said = std::move(outcome.Notes);
    // A moved-from vector is valid but unspecified, so it is cleared explicitly.
    outcome.Notes.clear();
    Conclude(outcome, progress, KalderError());
    if (!outcome.Message.empty())
        said.push_back(outcome.Message);
    return said;
}

} // namespace

void AddComputations(py::module_& m)
{
    // Every entry point takes progress as an optional last argument defaulting to None.
    const auto none = py::none();
    m.def("random_medium", &RandomMedium, py::arg("options"), py::arg("progress") = none);
    m.def("fd_model", &FDModel, py::arg("path"), py::arg("options"), py::arg("progress") = none);
    m.def("fft3d", &Fft3d, py::arg("volume"), py::arg("progress") = none);
    m.def("ifft3d", &Ifft3d, py::arg("real"), py::arg("imaginary"), py::arg("progress") = none);
    m.def("autocorrelation", &AutoCorrelation, py::arg("volume"), py::arg("progress") = none);
    m.def("median_filter", &MedianFilter, py::arg("volume"), py::arg("progress") = none);
    m.def("average_velocity", &AverageVelocity, py::arg("volume"), py::arg("folder"),
          py::arg("progress") = none);
    m.def("station_model", &StationModel, py::arg("options"), py::arg("progress") = none);
}

} // namespace kalderpy
