/*
 * Implements the helpers that the _kalder module's functions share, and sets up the module.
 * ValuesView and VolumeOnArray connect a Volume's float rows with NumPy arrays in both directions,
 * and Metadata and SetMetadata move its geometry to and from a dict. TakeKeywords writes Python
 * keyword arguments through the typed pointers of the option flags. During a run without the GIL,
 * CallbackProgress passes stages to a Python callback and polls for signals; Conclude then raises
 * the stored exception first and turns the Outcome into an exception or warnings. The module init
 * installs a preset UI and creates the two exception types before it registers Volume and the
 * functions in AddFiles, AddComputations and AddPictures.
 */
#include "Bridge.h"

#include "platform/Services.h"
#include "platform/Ui.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace kalderpy {

namespace {

// Both stay null until the module init creates them, and FormatError() and KalderError() return
// whatever is stored here.
PyObject* formatError = nullptr;
PyObject* kalderError = nullptr;

// Strides in bytes of an allocation [0..nz][0..ny][0..nx]: x fastest, then y, then z, with the
// spare element of each dimension in between.
std::vector<py::ssize_t> AllocationStrides(const CData3D& v)
{
    // Lent values have no padding, because VolumeOnArray points row r at first + r*nx, so the
    // strides are the plain dense ones.
    const py::ssize_t f = sizeof(float);
    if (v.ValuesLent())
        return {f * v.NY * v.NX, f * v.NX, f};
    // An owned allocation has one spare element per dimension, so 4 allocated x 3 allocated gives
    // a row of 5 floats and a plane of 5*4 = 20 floats, which makes byte strides {80, 20, 4}.
    const py::ssize_t row = v.AllocatedNX() + 1, plane = row * (v.AllocatedNY() + 1);
    return {f * plane, f * row, f};
}

// A keyword's flag among names like "-o,--output": the long name, dashes as underscores.
std::string KeywordOf(const std::string& flag)
{
    // When the flag has no comma, find_last_of returns npos and npos + 1 wraps to 0, so the whole
    // flag is kept; "-o,--Output-File" becomes "output_file".
    std::string name = flag.substr(flag.find_last_of(',') + 1);
    name.erase(0, name.find_first_not_of('-'));
    std::replace(name.begin(), name.end(), '-', '_');
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

template <class T> void TakeList(const platform::OptionFlag& f, const py::handle& value)
{
    // A count of 0 accepts a list of any length.
    auto values = py::cast<std::vector<T>>(value);
    if (f.count && values.size() != f.count)
        throw py::value_error(KeywordOf(f.name) + " takes " + std::to_string(f.count) + " values");
    *static_cast<std::vector<T>*>(f.target) = std::move(values);
}

void TakeChoice(const platform::OptionFlag& f, const py::handle& value)
{
    int& index = *static_cast<int*>(f.target);
    // A string is looked up among the choice's words and its position is stored; any other value
    // is cast to int and stored as the index.
    if (py::isinstance<py::str>(value)) {
        const std::string word = py::cast<std::string>(value);
        auto it = std::find(f.words.begin(), f.words.end(), word);
        if (it == f.words.end())
            throw py::value_error(KeywordOf(f.name) + ": \"" + word + "\" is not one of its words");
        index = static_cast<int>(it - f.words.begin());
    } else {
        index = py::cast<int>(value);
    }
}

void TakeValue(const platform::OptionFlag& f, const py::handle& value)
{
    using platform::FlagKind;
    // Each kind writes through target as its own C++ type, so the kind must match the type that
    // target really points to.
    switch (f.kind) {
    case FlagKind::Int:
        *static_cast<int*>(f.target) = py::cast<int>(value);
        break;
    case FlagKind::Float:
        *static_cast<float*>(f.target) = py::cast<float>(value);
        break;
    case FlagKind::Double:
        *static_cast<double*>(f.target) = py::cast<double>(value);
        break;
    case FlagKind::Text:
        *static_cast<std::string*>(f.target) = py::cast<std::string>(value);
        break;
    // Check fields are ints that hold 1 or 0, and Bool fields are real bools.
    case FlagKind::Check:
        *static_cast<int*>(f.target) = py::cast<bool>(value) ? 1 : 0;
        break;
    case FlagKind::Bool:
        *static_cast<bool*>(f.target) = py::cast<bool>(value);
        break;
    case FlagKind::Choice:
        TakeChoice(f, value);
        break;
    case FlagKind::Ints:
        TakeList<int>(f, value);
        break;
    case FlagKind::Floats:
        TakeList<float>(f, value);
        break;
    case FlagKind::Doubles:
        TakeList<double>(f, value);
        break;
    case FlagKind::Texts:
        // A lone str is stored as a one-element list instead of being passed to the list cast.
        if (py::isinstance<py::str>(value))
            *static_cast<std::vector<std::string>*>(f.target) = {py::cast<std::string>(value)};
        else
            TakeList<std::string>(f, value);
        break;
    }
}

} // namespace

bool Volume::HasImaginary() const
{
    // Imaginary parts count only when their allocation has exactly the extents in use, so leftover
    // AuxValues of another shape are not shown.
    return data->AuxValues && data->AuxAllocatedNX() == data->NX &&
           data->AuxAllocatedNY() == data->NY && data->AuxAllocatedNZ() == data->NZ;
}

py::array ValuesView(const VolumeRef& holder, bool aux)
{
    const CData3D& v = *holder->data;
    float*** cells = aux ? v.AuxValues : v.Values;
    // A volume with nothing to read gives an empty (0, 0, 0) float32 array rather than a view.
    if (!v.HasReadableData() || !cells)
        return py::array_t<float>(std::vector<py::ssize_t>{0, 0, 0});
    std::vector<py::ssize_t> strides = AllocationStrides(v);
    // The imaginary parts have their own allocation, so their strides are rebuilt from the aux
    // extents.
    if (aux) {
        const py::ssize_t row = v.AuxAllocatedNX() + 1, plane = row * (v.AuxAllocatedNY() + 1);
        strides = {py::ssize_t(sizeof(float)) * plane, py::ssize_t(sizeof(float)) * row,
                   sizeof(float)};
    }
    // The base object is the shared holder, so the CData3D and any lent array stay alive for as
    // long as the view does.
    py::array view(py::dtype::of<float>(), {v.NZ, v.NY, v.NX}, strides, cells[0][0],
                   py::cast(holder));
    constexpr int writeable = 0x0400; // NPY_ARRAY_WRITEABLE
    // The view of a lent array that was read-only is made read-only too, so writes through the
    // view cannot reach that array.
    if (holder->lentArray && !(py::array(holder->lentArray).flags() & writeable))
        view.attr("setflags")(py::arg("write") = false);
    return view;
}

VolumeRef VolumeOnArray(const py::array& array)
{
    if (array.ndim() != 3)
        throw py::value_error("the values must have three dimensions (z, y, x), not " +
                              std::to_string(array.ndim()));
    const int nz = static_cast<int>(array.shape(0)), ny = static_cast<int>(array.shape(1)),
              nx = static_cast<int>(array.shape(2));
    if (nx < 1 || ny < 1 || nz < 1)
        throw py::value_error("the values hold no cells");
    auto holder = std::make_shared<Volume>();
    CData3D& v = *holder->data;
    constexpr int aligned = 0x0100; // NPY_ARRAY_ALIGNED
    // Only float32, C-contiguous, aligned arrays are lent; any other array is copied.
    const bool lend = array.dtype().equal(py::dtype::of<float>()) &&
                      (array.flags() & py::array::c_style) && (array.flags() & aligned);
    if (lend) {
        auto* first = static_cast<float*>(const_cast<void*>(array.data()));
        holder->lentArray = array;
        holder->lentRows.resize(static_cast<std::size_t>(nz) * ny);
        holder->lentPlanes.resize(nz);
        // Row r = z*ny + y starts at first + r*nx, and plane z starts at entry z*ny; with ny=3 and
        // nx=4, row 4 (z=1, y=1) begins 16 floats in and plane 1 at entry 3.
        for (std::size_t r = 0; r < holder->lentRows.size(); ++r)
            holder->lentRows[r] = first + r * nx;
        for (int z = 0; z < nz; ++z)
            holder->lentPlanes[z] = holder->lentRows.data() + static_cast<std::size_t>(z) * ny;
        v.LendValues(holder->lentPlanes.data(), nx, ny, nz);
        return holder;
    }
    // forcecast converts any dtype to a dense float32 array; ensure returns null when the
    // conversion fails.
    auto cells = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!cells)
        throw py::value_error("the values cannot be read as float32 numbers");
    v.NX = nx, v.NY = ny, v.NZ = nz;
    v.Allocate(nx, ny, nz);
    const float* from = cells.data();
    // The copy goes row by row because the rows of the allocation are padded and do not lie back
    // to back.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            std::memcpy(v.Values[z][y], from + (static_cast<std::size_t>(z) * ny + y) * nx,
                        sizeof(float) * nx);
    return holder;
}

VolumeRef CopyOf(const Volume& from)
{
    auto holder = std::make_shared<Volume>();
    CData3D& v = *holder->data;
    const CData3D& f = *from.data;
    v.CopyFrom(f);
    // Steps, starts, titles, units, names, source and the spectrum flag are assigned one by one
    // after CopyFrom.
    v.StepX = f.StepX, v.StepY = f.StepY, v.StepZ = f.StepZ;
    v.StartX = f.StartX, v.StartY = f.StartY, v.StartZ = f.StartZ;
    v.TitleX = f.TitleX, v.TitleY = f.TitleY, v.TitleZ = f.TitleZ;
    v.UnitX = f.UnitX, v.UnitY = f.UnitY, v.UnitZ = f.UnitZ;
    v.ValueName = f.ValueName, v.ValueUnit = f.ValueUnit, v.ValueLongName = f.ValueLongName;
    v.Source = f.Source;
    v.IsSpectrum = f.IsSpectrum;
    return holder;
}

py::dict Metadata(const CData3D& v)
{
    py::dict m;
    m["steps"] = py::make_tuple(v.StepX, v.StepY, v.StepZ);
    m["starts"] = py::make_tuple(v.StartX, v.StartY, v.StartZ);
    m["titles"] = py::make_tuple(v.TitleX, v.TitleY, v.TitleZ);
    m["units"] = py::make_tuple(v.UnitX, v.UnitY, v.UnitZ);
    m["value_name"] = v.ValueName;
    m["value_unit"] = v.ValueUnit;
    m["value_long_name"] = v.ValueLongName;
    const GridSource& s = v.Source;
    // The "georeference" key is present only for a georeferenced source, and mirrored is given as
    // a Python bool.
    if (s.Georeferenced) {
        py::dict geo;
        geo["origin"] = py::make_tuple(s.OriginX, s.OriginY);
        geo["azimuth"] = s.Azimuth;
        geo["mirrored"] = s.Mirrored != 0;
        geo["first_inline"] = s.FirstInline, geo["inline_step"] = s.InlineStep;
        geo["first_crossline"] = s.FirstCrossline, geo["crossline_step"] = s.CrosslineStep;
        m["georeference"] = geo;
    }
    return m;
}

void SetMetadata(CData3D& v, const py::dict& meta)
{
    // A missing key or None leaves those three fields unchanged; any other value must be a
    // sequence of exactly three.
    auto three = [&](const char* key, auto& x, auto& y, auto& z) {
        if (!meta.contains(key) || meta[key].is_none())
            return;
        using T = std::decay_t<decltype(x)>;
        auto values = py::cast<std::vector<T>>(meta[key]);
        if (values.size() != 3)
            throw py::value_error(std::string(key) + " takes three values (x, y, z)");
        x = values[0], y = values[1], z = values[2];
    };
    three("steps", v.StepX, v.StepY, v.StepZ);
    three("starts", v.StartX, v.StartY, v.StartZ);
    three("titles", v.TitleX, v.TitleY, v.TitleZ);
    three("units", v.UnitX, v.UnitY, v.UnitZ);
    // !(step > 0) also rejects NaN, which every ordered comparison fails.
    for (float step : {v.StepX, v.StepY, v.StepZ})
        if (!(step > 0) || !std::isfinite(step))
            throw py::value_error("the steps must be finite numbers greater than 0");
    auto text = [&](const char* key, std::string& field) {
        if (meta.contains(key) && !meta[key].is_none())
            field = py::cast<std::string>(meta[key]);
    };
    text("value_name", v.ValueName);
    text("value_unit", v.ValueUnit);
    text("value_long_name", v.ValueLongName);
}

void TakeKeywords(platform::OptionFlags& flags, const py::dict& keywords)
{
    // Each keyword is matched by a linear search over the flags; an unknown name raises with the
    // list of the accepted names.
    for (auto [key, value] : keywords) {
        const std::string name = py::cast<std::string>(key);
        auto f =
            std::find_if(flags.flags.begin(), flags.flags.end(),
                         [&](const platform::OptionFlag& x) { return KeywordOf(x.name) == name; });
        if (f == flags.flags.end()) {
            std::string known;
            for (const platform::OptionFlag& x : flags.flags)
                known += (known.empty() ? "" : ", ") + KeywordOf(x.name);
            throw py::value_error("unknown option " + name +
                                  " (options here: " + (known.empty() ? "none" : known) + ")");
        }
        try {
            TakeValue(*f, value);
        } catch (const py::cast_error&) {
            throw py::value_error(name + ": " + f->help);
        }
    }
}

void CallbackProgress::Stage(const std::string& text)
{
    // The counter goes up even with no callback or after a cancel, so later stage numbers stay
    // right.
    const int n = ++stage;
    if (callback.is_none() || cancelled)
        return;
    // Runs happen without the GIL, so the GIL is taken back before Python is called.
    py::gil_scoped_acquire gil;
    try {
        callback(n, planned.load(), text);
    } catch (py::error_already_set& e) {
        // An exception from the callback is kept for later and cancels the run instead of passing
        // through the C++ run.
        Stop(std::move(e));
    }
}

bool CallbackProgress::CancelRequested()
{
    if (cancelled)
        return true;
    // Signals are the main thread's; a poll from a worker thread cannot see them.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::int64_t last = lastCheck.load();
    // Polls closer than 20,000,000 ns to the last check return false at once; compare_exchange
    // lets only one of several threads polling at the same time do the check.
    if (now - last < 20'000'000 || !lastCheck.compare_exchange_strong(last, now))
        return false;
    py::gil_scoped_acquire gil;
    // A non-zero result means a Python exception such as KeyboardInterrupt is set, and
    // error_already_set takes hold of it.
    if (PyErr_CheckSignals() != 0)
        Stop(py::error_already_set());
    return cancelled;
}

void CallbackProgress::Stop(py::error_already_set&& e)
{
    // Only the first exception is kept; later ones still mark the run as cancelled.
    if (!pending)
        pending = std::make_unique<py::error_already_set>(std::move(e));
    cancelled = true;
}

void CallbackProgress::RaisePending()
{
    if (pending) {
        // Moving the exception out first leaves pending empty, so a second RaisePending does
        // nothing.
        auto e = std::move(pending);
        throw std::move(*e);
    }
}

std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Trailing blanks are removed, so "Bad header\n" becomes "Bad header".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void Conclude(const Outcome& outcome, CallbackProgress& progress, PyObject* error)
{
    // The stored exception is raised before the status is looked at, so a callback's error or a
    // KeyboardInterrupt caught by the poll wins over Cancelled or Failed.
    progress.RaisePending();
    if (outcome.Status == OutcomeStatus::Cancelled) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    if (outcome.Status == OutcomeStatus::Failed) {
        PyErr_SetString(error, OneLine(outcome.Message).c_str());
        throw py::error_already_set();
    }
    for (const std::string& note : outcome.Notes)
        if (PyErr_WarnEx(PyExc_UserWarning, OneLine(note).c_str(), 2) != 0)
            throw py::error_already_set();
}

PyObject* FormatError()
{
    return formatError;
}
PyObject* KalderError()
{
    return kalderError;
}

} // namespace kalderpy

PYBIND11_MODULE(_kalder, m)
{
    using namespace kalderpy;
    m.doc() = "Kalder's volumes, files, computations and pictures (the package kalder wraps it)";
    // A script is never asked: a form the code still shows (a reader's "Data size") takes the
    // values it was filled with, as in a snapshot run; messages go to standard error.
    static platform::PresetUi presetUi;
    // The UI is static because the installed services keep its address for the life of the
    // process.
    platform::InstallServices({.ui = &presetUi});
    kalderError = PyErr_NewException("kalder.KalderError", PyExc_RuntimeError, nullptr);
    // FormatError derives from KalderError, which derives from RuntimeError, so catching
    // KalderError also catches format errors.
    formatError = PyErr_NewException("kalder.FormatError", kalderError, nullptr);
    m.add_object("KalderError", py::handle(kalderError));
    m.add_object("FormatError", py::handle(formatError));

    // Volume is held by VolumeRef, the same shared_ptr that ValuesView casts as the base of each
    // view.
    py::class_<Volume, VolumeRef>(m, "Volume")
        .def_property_readonly("values", [](const VolumeRef& v) { return ValuesView(v); })
        .def_property_readonly("imaginary",
                               [](const VolumeRef& v) -> py::object {
                                   if (!v->HasImaginary())
                                       return py::none();
                                   return ValuesView(v, true);
                               })
        .def_property_readonly("lent", [](const Volume& v) { return v.data->ValuesLent(); })
        .def("metadata", [](const Volume& v) { return Metadata(*v.data); })
        .def("set_metadata", [](Volume& v, const py::dict& meta) { SetMetadata(*v.data, meta); });
    m.def("volume", &VolumeOnArray, py::arg("values"),
          "A volume on a (z, y, x) array: float32 C-contiguous arrays are lent, not copied");
    AddFiles(m);
    AddComputations(m);
    AddPictures(m);
}
