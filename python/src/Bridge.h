#pragma once
// What the functions of the module "_kalder" share: the volume Python holds, keyword arguments
// as Options fields, a progress that reports to a callback and stops on Ctrl+C, and an Outcome
// turned into a return, warnings or an exception.

#include "platform/OptionFlags.h"
#include "platform/Progress.h"
#include "volume/Data3D.h"
#include "volume/Outcome.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace kalderpy {

// A volume owned by Python. NumPy views of its values hold a reference to it, so the cells live
// as long as any view does. A volume made on a caller's float32 array lends that array's rows
// (no copy) and keeps the array alive instead.
struct Volume {
    std::unique_ptr<CData3D> data = std::make_unique<CData3D>();
    py::object lentArray;            // the array whose cells data's rows point into
    std::vector<float*> lentRows;    // [z * NY + y]
    std::vector<float**> lentPlanes; // [z]
    bool HasImaginary() const;       // AuxValues of the extents in use (a transform's)
};
using VolumeRef = std::shared_ptr<Volume>;

// A view [z][y][x] of the values (or, aux, the imaginary parts) whose base keeps holder alive.
py::array ValuesView(const VolumeRef& holder, bool aux = false);
// A volume on array (3 dimensions): its rows lent when it is float32 and C-contiguous, else its
// values copied as float32.
VolumeRef VolumeOnArray(const py::array& array);
// A volume of its own with the extents, values and geometry of from (the input of a run that
// changes its volume in place stays as it was).
VolumeRef CopyOf(const Volume& from);
// Geometry and names to and from a dict: steps, starts, titles, units (X, Y, Z order), value_name,
// value_unit, value_long_name, and the survey's georeference when a file gave one.
py::dict Metadata(const CData3D& v);
void SetMetadata(CData3D& v, const py::dict& meta);

// Sets the fields flags names from the keyword arguments, each named as its flag without the
// leading dashes and with '_' for '-' ("--inline-byte": inline_byte). A keyword that names no
// flag, or a value of the wrong kind, is a ValueError naming it.
void TakeKeywords(platform::OptionFlags& flags, const py::dict& keywords);

// The progress of a run without the GIL: stages go to callback(stage, stages, text) (stage from
// 1; stages 0 when not known), and cancel is asked for by Ctrl+C (the interpreter's pending
// signal, checked under the GIL at most every 20 ms) or by an exception in the callback.
class CallbackProgress : public platform::Progress {
public:
    explicit CallbackProgress(py::object callback) : callback(std::move(callback)) {}
    void Plan(int stages) override { planned = stages; }
    void Stage(const std::string& text) override;
    bool CancelRequested() override;
    // Raises the exception that stopped the run (KeyboardInterrupt, the callback's), if any.
    void RaisePending();

private:
    py::object callback;
    std::atomic<int> planned{0}, stage{0};
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> lastCheck{0}; // steady clock, ns: the last look at the signals
    std::unique_ptr<py::error_already_set> pending;
    void Stop(py::error_already_set&& e);
};

// Runs work without the GIL.
template <class Work> auto WithoutGil(Work&& work)
{
    py::gil_scoped_release released;
    return work();
}

// What a run's outcome means in Python: a failure raises error (with the outcome's one-line
// message), a cancel raises what stopped it (KeyboardInterrupt), notes become warnings.
void Conclude(const Outcome& outcome, CallbackProgress& progress, PyObject* error);

// The module's exceptions: kalder.FormatError (a file that cannot be read or written) and
// kalder.KalderError (a run that failed); both are set up by the module.
PyObject* FormatError();
PyObject* KalderError();

// One line: the message's line breaks as blanks.
std::string OneLine(std::string text);

void AddFiles(py::module_& m);
void AddComputations(py::module_& m);
void AddPictures(py::module_& m);

} // namespace kalderpy
