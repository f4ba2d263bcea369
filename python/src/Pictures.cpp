// kalder.render: one plane of a volume drawn by the window's renderer on a page, as kalder-cli
// render draws it, returned as PNG bytes (and, decoded, as RGBA pixels).

#include "Bridge.h"

#include "platform/TemporaryFile.h"
#include "render/ColorPalette.h"
#include "render/PlotSettings.h"
#include "render_qt/RenderToFile.h"
#include "shell/KalderDoc.h"

#include <QGuiApplication>
#include <QImage>

#include <pybind11/stl.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kalderpy {

namespace {

// What a picture is asked for: kalder-cli render's flags of the same names.
struct RenderOptions {
    std::string plane = "z";
    int index = -1; // -1: the middle plane
    std::string colormap = "Classic";
    std::vector<float> clip; // LOW, HIGH percentiles
    // At 4 pixels per mm, a size of (1188, 840) gives a page of 297 × 210 mm.
    std::vector<int> size;   // width, height in pixels at 4 pixels per mm
    bool grey = false, continuous = false, symmetric = false;
    std::string labels = "km";

    void Flags(platform::OptionFlags& f)
    {
        f.Text("--plane", plane, "section: z (XY), y (XZ) or x (YZ)");
        f.Int("--index", index, "plane index from 0 (default: the middle plane)");
        f.Text("--colormap", colormap,
               "Classic, Monochrome, viridis, cividis, magma, "
               "Blue-white-red or turbo");
        f.Floats("--clip", clip, 2, "colour range between two percentiles LOW, HIGH");
        f.Ints("--size", size, 2, "page WIDTH, HEIGHT in pixels (default 1188, 840)");
        f.Bool("--grey", grey, "grey levels instead of colours");
        f.Bool("--continuous", continuous, "each cell its interpolated colour");
        f.Bool("--symmetric", symmetric, "colour range symmetric about zero");
        f.Text("--labels", labels, "axis labels in km or in the axis unit");
    }
    std::string Refusal() const
    {
        // The clip test is written as a negation so NaN, which fails every comparison, is refused
        // too; (5, 95) passes, and (50, 50) fails because LOW must be strictly below HIGH.
        if (plane != "x" && plane != "y" && plane != "z")
            return "plane: \"" + plane + "\" is not x, y or z";
        if (ColourMapFromName(colormap) < 0)
            return "colormap: \"" + colormap +
                   "\" is not one of Classic, Monochrome, viridis, "
                   "cividis, magma, Blue-white-red, turbo";
        if (!clip.empty() && !(clip[0] >= 0 && clip[0] < clip[1] && clip[1] <= 100))
            return "clip (LOW, HIGH) needs 0 <= LOW < HIGH <= 100 (percent)";
        // Both sides run from 16 to 20000 pixels; an empty size keeps the page's default.
        if (!size.empty() && (size[0] < 16 || size[1] < 16 || size[0] > 20000 || size[1] > 20000))
            return "size: WIDTH, HEIGHT in pixels from 16 to 20000";
        return {};
    }
};

// Pixels per mm, shared by the page size conversion and the page's resolution.
constexpr double DotsPerMm = 4.0;

// Fonts need a GUI application, made once, offscreen unless the caller chose a platform.
void EnsureApplication()
{
    // An existing application, whether the caller's or an earlier call's, is reused as it is.
    if (QGuiApplication::instance())
        return;
    // The offscreen platform is chosen only when QT_QPA_PLATFORM is unset or empty, and it must be
    // set before the application is built.
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); !p || !*p)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kalder";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives as long as the interpreter
    // Qt sets the process locale from the environment when the application is built; LC_NUMERIC
    // goes back to "C" so numbers keep "." as their decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

void Prepare(const RenderOptions& o, CData3D& v, CKalderDoc& doc, PageSetup& page)
{
    const int kind = o.plane == "x" ? PlaneX : o.plane == "y" ? PlaneY : PlaneZ;
    const int count = v.GetPlaneCount(kind);
    // A negative index picks count / 2: 101 planes give 50, and so do 100.
    const int index = o.index < 0 ? count / 2 : o.index;
    // An empty direction has count 0, so every index is refused, with a range reading "0 to -1".
    if (index >= count)
        throw py::value_error("index " + std::to_string(index) + ": the " + o.plane +
                              " plane has indices 0 to " + std::to_string(count - 1));
    v.PlaneKind = kind, v.PlaneIndex = index;
    if (v.FixedScale == 1)
        doc.PlotSettings->Display.FitToWindow = 1;
    CDisplayOptions& d = doc.PlotSettings->Display;
    d.ColourMap = ColourMapFromName(o.colormap);
    d.ContinuousShading = o.continuous ? 1 : 0;
    d.ClipToPercentiles = o.clip.empty() ? 0 : 1;
    if (!o.clip.empty())
        d.ClipLowPercent = o.clip[0], d.ClipHighPercent = o.clip[1];
    d.SymmetricAboutZero = o.symmetric ? 1 : 0;
    if (o.size.size() == 2)
        page.widthMm = o.size[0] / DotsPerMm, page.heightMm = o.size[1] / DotsPerMm;
    page.dotsPerMm = DotsPerMm;
}

py::bytes Render(const VolumeRef& holder, const py::dict& keywords)
{
    RenderOptions o;
    platform::OptionFlags flags;
    o.Flags(flags);
    TakeKeywords(flags, keywords);
    if (std::string why = o.Refusal(); !why.empty())
        throw py::value_error(why);
    CData3D& v = *holder->data;
    if (!v.HasReadableData())
        throw py::value_error("the volume holds no cells");
    // The application must exist before the document and the renderer are made.
    EnsureApplication();
    CKalderDoc doc;
    PageSetup page;
    Prepare(o, v, doc, page);
    SliceViewState state;
    state.colourMode = o.grey ? 0 : 1;
    state.kiloMeter = o.labels == "km" ? 1 : 0;
    // mkstemps keeps the last 4 characters, ".png", as a suffix; the descriptor is closed because
    // the renderer writes the file by its name.
    char pattern[] = "/tmp/kalder-render-XXXXXX.png";
    const int fd = ::mkstemps(pattern, 4);
    if (fd < 0)
        throw py::value_error("cannot make a temporary file for the picture");
    ::close(fd);
    std::string error;
    const bool painted = RenderPlaneToFile(pattern, PageFormat::Png, page, *doc.PlotSettings, "",
                                           *doc.DrawingParameter, v, state, &error);
    // The file is read back and unlinked before painted is checked, so a failed render leaves no
    // temporary file behind.
    std::ifstream in(pattern, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(pattern);
    if (!painted) {
        // The error is set as KalderError and error_already_set carries it to Python unchanged; an
        // empty error text gets a general message.
        PyErr_SetString(KalderError(), (error.empty() ? std::string("the page could not be painted")
                                                      : "cannot write the picture: " + error)
                                           .c_str());
        throw py::error_already_set();
    }
    return py::bytes(bytes);
}

// PNG bytes as an (height, width, 4) array of 8-bit RGBA.
py::array DecodePng(const py::bytes& png)
{
    EnsureApplication();
    const std::string data = png;
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data()),
                                    static_cast<int>(data.size()), "PNG");
    if (image.isNull())
        throw py::value_error("the bytes are not a PNG picture");
    // RGBA8888 gives 4 bytes per pixel in R, G, B, A order, so a 3×2 picture becomes an array of
    // shape (2, 3, 4).
    image = image.convertToFormat(QImage::Format_RGBA8888);
    py::array_t<std::uint8_t> out({image.height(), image.width(), 4});
    // Copied one scan line at a time, width × 4 bytes each, into the matching row of the array.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.mutable_data(y, 0, 0), image.constScanLine(y),
                    static_cast<std::size_t>(image.width()) * 4);
    return out;
}

} // namespace

void AddPictures(py::module_& m)
{
    // render takes only keywords as options; decode_png turns its bytes into pixels.
    m.def("render", &Render, py::arg("volume"), py::arg("options") = py::dict(),
          "One plane drawn as the window draws it, as PNG bytes");
    m.def("decode_png", &DecodePng, py::arg("png"));
}

} // namespace kalderpy
