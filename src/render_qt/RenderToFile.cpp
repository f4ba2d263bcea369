/*
 * Paints the current volume plane on a page and saves it as PNG, PDF or SVG. Every format paints
 * through Paint, which whitens the page and draws through a QtSurface at a given number of dots
 * per millimetre. EncodePage chooses the paint device for each format, and SaveBytesReplacing
 * writes the encoded bytes through an atomic file that is committed at the end. PageQueue paints
 * each page on the caller's thread and encodes and writes it on an async task. It keeps at most
 * one write pending, and once a page fails, the failure is reported for every later call.
 */
#include "render_qt/RenderToFile.h"

#include "platform/BinaryFile.h"
#include "platform/qt/QtSurface.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>
#include <utility>

namespace {

bool ValidPage(const PageSetup& page)
{
    // Accepts finite, positive sizes below 10000 mm per side.
    return std::isfinite(page.widthMm) && std::isfinite(page.heightMm) && page.widthMm > 0 &&
           page.heightMm > 0 && page.widthMm < 10000 && page.heightMm < 10000;
}

void Paint(QPainter& painter, double dotsPerMm, QSizeF pixels, bool vector,
           const CPlotSettings& settings, const std::string& folder,
           const CDrawingParameter& layout, const CData3D& volume, const SliceViewState& view)
{
    // The white fill covers the whole page before drawing. PNG passes vector false; PDF and SVG
    // pass true.
    painter.fillRect(QRectF(QPointF(0, 0), pixels), Qt::white);
    platform::QtSurface surface(painter, dotsPerMm, dotsPerMm, QRectF(QPointF(0, 0), pixels),
                                vector);
    DrawVolumePlane(settings, surface, folder, layout, volume, view);
}

bool EncodePage(QIODevice& device, PageFormat format, const PageSetup& page,
                const CPlotSettings& settings, const std::string& folder,
                const CDrawingParameter& layout, const CData3D& volume, const SliceViewState& view);

// The page painted on a PNG's pixels; a null image when the page has no valid size.
QImage PaintPngImage(const PageSetup& page, const CPlotSettings& settings,
                     const std::string& folder, const CDrawingParameter& layout,
                     const CData3D& volume, const SliceViewState& view)
{
    // The dot density must lie in (0, 100]. Example: a 297 × 210 mm page at 4 dots per mm gives a
    // 1188 × 840 image.
    if (!ValidPage(page) || !(page.dotsPerMm > 0) || page.dotsPerMm > 100)
        return {};
    const int w = std::max(1, static_cast<int>(std::lround(page.widthMm * page.dotsPerMm)));
    const int h = std::max(1, static_cast<int>(std::lround(page.heightMm * page.dotsPerMm)));
    QImage image(w, h, QImage::Format_RGB32);
    // A very large size can make the allocation fail, and the null image is then passed on as a
    // failure.
    if (image.isNull())
        return image;
    // Example: 4 dots per mm is stored as 4000 dots per metre in the image's resolution.
    const int dotsPerMetre = static_cast<int>(std::lround(page.dotsPerMm * 1000.0));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    Paint(painter, page.dotsPerMm, QSizeF(w, h), false, settings, folder, layout, volume, view);
    return image;
}

bool EncodePng(QIODevice& device, const QImage& image, bool quick)
{
    // Without quick, the writer keeps its default compression.
    QImageWriter writer(&device, "PNG");
    // Qt takes a PNG's quality q for zlib level (100 - q) 9 / 91: 80 is level 1.
    if (quick)
        writer.setQuality(80);
    return writer.write(image);
}

} // namespace

PageFormat PageFormatFromPath(const std::string& path)
{
    std::string ext;
    // The extension is whatever follows the last dot, lowercased. A path with no dot, or any other
    // extension, gives Png.
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos)
        ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext == "pdf")
        return PageFormat::Pdf;
    if (ext == "svg")
        return PageFormat::Svg;
    return PageFormat::Png;
}

bool RenderPlaneToFile(const std::string& path, PageFormat format, const PageSetup& page,
                       const CPlotSettings& settings, const std::string& folder,
                       const CDrawingParameter& layout, const CData3D& volume,
                       const SliceViewState& view, std::string* error)
{
    // The error is cleared first, so a page that fails to paint leaves it empty.
    if (error)
        error->clear();
    QByteArray bytes;
    {
        // The whole page is encoded into memory before the file is touched, so a painting failure
        // leaves any existing file alone. The inner scope closes the buffer before the bytes are
        // saved.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!EncodePage(buffer, format, page, settings, folder, layout, volume, view))
            return false;
    }
    return SaveBytesReplacing(path, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                              error);
}

bool SaveBytesReplacing(const std::string& path, const void* data, std::size_t size,
                        std::string* error)
{
    std::string why;
    // When Create fails, why already holds its reason for error.
    auto file = platform::AtomicFile::Create(path, &why);
    if (file) {
        // In pieces, as any large write reaches the disk; Commit refuses a file whose write
        // failed and gives the reason.
        constexpr std::size_t piece = 16384;
        const auto* bytes = static_cast<const char*>(data);
        // The loop stops at the first failed piece. With size 0 no piece is written and an empty
        // file is committed.
        for (std::size_t at = 0; at < size; at += piece)
            if (!file->Write(bytes + at, std::min(piece, size - at)))
                break;
        if (file->Commit(&why))
            return true;
    }
    if (error)
        *error = why;
    return false;
}

namespace {

bool EncodePage(QIODevice& device, PageFormat format, const PageSetup& page,
                const CPlotSettings& settings, const std::string& folder,
                const CDrawingParameter& layout, const CData3D& volume, const SliceViewState& view)
{
    if (!ValidPage(page))
        return false;
    switch (format) {
    case PageFormat::Png: {
        const QImage image = PaintPngImage(page, settings, folder, layout, volume, view);
        return !image.isNull() && EncodePng(device, image, page.quickPng);
    }
    case PageFormat::Pdf: {
        QPdfWriter writer(&device);
        // At 600 dpi, dotsPerMm is 600 / 25.4, about 23.6. With zero margins, writer.width() and
        // height() span the whole page in those device units.
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        const double dotsPerMm = writer.resolution() / 25.4;
        Paint(painter, dotsPerMm, QSizeF(writer.width(), writer.height()), true, settings, folder,
              layout, volume, view);
        // The result of end is returned because a failure to finish the PDF or SVG output is
        // reported there.
        return painter.end();
    }
    case PageFormat::Svg: {
        // One SVG unit per logical unit: 254 dpi is 10 units per millimetre.
        constexpr double dotsPerMm = 10.0;
        // Example: a 297 mm width becomes 2970 SVG units.
        const QSize size(static_cast<int>(std::lround(page.widthMm * dotsPerMm)),
                         static_cast<int>(std::lround(page.heightMm * dotsPerMm)));
        QSvgGenerator generator;
        generator.setOutputDevice(&device);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setResolution(254);
        generator.setTitle(QStringLiteral("Kalder"));
        QPainter painter;
        if (!painter.begin(&generator))
            return false;
        Paint(painter, dotsPerMm, QSizeF(size), true, settings, folder, layout, volume, view);
        return painter.end();
    }
    }
    // Reached only for a format value outside the three listed.
    return false;
}

} // namespace

// What the second thread was given: the page's path and, once written, whether it was.
struct PageQueue::Writing {
    // written is false both for a failed encode, whose error is empty, and for a failed save,
    // whose error holds the reason.
    struct Result {
        bool written = false;
        std::string error;
    };
    // path is the page last handed on, or the page that failed. failed, once set, is never
    // cleared, so the queue stays failed.
    std::string path;
    std::future<Result> done;
    bool failed = false;
    std::string failure;

    // A painted page (its PNG pixels, or the bytes of any other format) encoded and written.
    static Result Write(const std::string& path, const QImage& image, QByteArray bytes, bool quick)
    {
        // A PNG arrives as pixels with empty bytes and is encoded here, off the caller's thread.
        // Other formats arrive already encoded, with a null image.
        if (!image.isNull()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!EncodePng(buffer, image, quick))
                return {};
        }
        Result r;
        r.written = SaveBytesReplacing(path, bytes.constData(),
                                       static_cast<std::size_t>(bytes.size()), &r.error);
        return r;
    }
};

PageQueue::PageQueue() : writing(std::make_unique<Writing>()) {}

// Destroying Writing destroys the future from std::async, which blocks until the pending write
// ends. A failure of that write is not reported unless Finish was called first.
PageQueue::~PageQueue() = default;

bool PageQueue::Add(const std::string& path, PageFormat format, const PageSetup& page,
                    const CPlotSettings& settings, const std::string& folder,
                    const CDrawingParameter& layout, const CData3D& volume,
                    const SliceViewState& view, std::string& failedPath, std::string& error)
{
    QImage image;
    QByteArray bytes;
    bool painted = false;
    // The page is painted before waiting on the previous write, so painting this page overlaps
    // writing the last one.
    if (format == PageFormat::Png) {
        image = PaintPngImage(page, settings, folder, layout, volume, view);
        painted = !image.isNull();
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        painted = EncodePage(buffer, format, page, settings, folder, layout, volume, view);
    }
    // An earlier failure, or the previous write failing now, stops this page from being written
    // even if it was painted.
    if (!Finish(failedPath, error))
        return false;
    if (!painted) {
        // A page that cannot be painted makes the queue fail, with this page's path and an empty
        // error.
        writing->failed = true;
        writing->path = failedPath = path;
        writing->failure = error = std::string();
        return false;
    }
    writing->path = path;
    // path, image and bytes go to the task by value or by move, so the caller's objects may change
    // while the write runs.
    writing->done = std::async(std::launch::async, &Writing::Write, path, std::move(image),
                               std::move(bytes), page.quickPng);
    return true;
}

bool PageQueue::Finish(std::string& failedPath, std::string& error)
{
    if (writing->done.valid()) {
        // get can be called only once, and it leaves done invalid, so a second Finish only reports
        // the stored failure.
        Writing::Result r = writing->done.get();
        if (!r.written)
            writing->failed = true, writing->failure = std::move(r.error);
    }
    if (writing->failed) {
        failedPath = writing->path;
        error = writing->failure;
        return false;
    }
    return true;
}
