/*
 * Shows a line section in a top-level window that deletes itself on close, with buttons to export
 * a picture or save the data as text. The on-screen canvas paints through Paint, which draws the
 * section's volume with DrawVolumePlane. ExportPicture hands the same settings, layout, folder and
 * volume to RenderPlaneToFile, on a page the size of the canvas. Both use the stored view state
 * with only its client rectangle replaced.
 */
#include "LineSectionWindow.h"

#include "PicturePath.h"

#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/qt/QtSurface.h"
#include "render_qt/RenderToFile.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The canvas paints through its window, so the picture and its export share one paint.
class SectionCanvas : public QWidget {
public:
    explicit SectionCanvas(LineSectionWindow& owner) : QWidget(&owner), owner(owner)
    {
        setMinimumSize(400, 250);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Dots per mm come from the logical dpi: at 96 dpi that is about 3.78.
        owner.Paint(painter, QRectF(rect()), logicalDpiX() / 25.4, logicalDpiY() / 25.4);
    }

private:
    LineSectionWindow& owner;
};

} // namespace

LineSectionWindow::LineSectionWindow(std::unique_ptr<LineSection> s, const CPlotSettings& drawn,
                                     const SliceViewState& view, std::string workingFolder,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), section(std::move(s)), settings(LineSectionSettings(drawn)),
      state(LineSectionView(view)), folder(std::move(workingFolder))
{
    // Closing the window deletes it, together with the section it owns, so a pointer to it kept
    // elsewhere is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Section along the line");
    auto* layoutBox = new QVBoxLayout(this);
    canvas = new SectionCanvas(*this);
    // A stretch of 1 gives the canvas all the extra height, while the button row keeps its own.
    layoutBox->addWidget(canvas, 1);
    auto* buttons = new QHBoxLayout;
    auto* picture = new QPushButton("Export picture...", this);
    auto* data = new QPushButton("Save data...", this);
    buttons->addWidget(picture);
    buttons->addWidget(data);
    buttons->addStretch(1);
    layoutBox->addLayout(buttons);
    connect(picture, &QPushButton::clicked, this, &LineSectionWindow::AskExportPicture);
    connect(data, &QPushButton::clicked, this, &LineSectionWindow::AskSaveData);
    resize(900, 500);
}

void LineSectionWindow::Paint(QPainter& painter, QRectF client, double dotsPerMmX,
                              double dotsPerMmY)
{
    platform::QtSurface surface(painter, dotsPerMmX, dotsPerMmY, client);
    DrawVolumePlane(settings, surface, folder, layout, section->Volume,
                    ViewState(surface.ClientRect()));
}

SliceViewState LineSectionWindow::ViewState(const platform::Rect& client) const
{
    // The window's state is copied each time, so one paint's client rectangle never stays in the
    // stored state.
    SliceViewState s = state;
    s.client = client;
    return s;
}

bool LineSectionWindow::ExportPicture(const QString& path, int widthPixels, QString* error)
{
    PageSetup page;
    // The page takes the canvas's size in mm: a 900-pixel canvas at 96 dpi is about 238.1 mm wide.
    page.widthMm = canvas->width() / (canvas->logicalDpiX() / 25.4);
    page.heightMm = canvas->height() / (canvas->logicalDpiY() / 25.4);
    // Dots per mm are chosen so the page comes out widthPixels wide: 1800 pixels over 238.1 mm is
    // about 7.56.
    page.dotsPerMm = widthPixels / page.widthMm;
    std::string reason;
    if (RenderPlaneToFile(path.toStdString(), PageFormatFromPath(path.toStdString()), page,
                          settings, folder, layout, section->Volume, ViewState({}), &reason))
        return true;
    if (error)
        *error = QString::fromStdString(reason.empty() ? "the picture could not be drawn" : reason);
    return false;
}

bool LineSectionWindow::SaveData(const QString& path, QString* error)
{
    const Outcome saved = SaveLineSectionText(*section, path.toStdString());
    // The error is written only on failure, and only when the caller passed somewhere to put it.
    if (!saved.Ok() && error)
        *error = QString::fromStdString(saved.Message);
    return saved.Ok();
}

void LineSectionWindow::AskExportPicture()
{
    const QString path = AskPicturePath(this, "section.png");
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    // Twice the canvas's width keeps the exported picture sharp when it is enlarged.
    if (!ExportPicture(path, canvas->width() * 2, &error))
        platform::GetUi().MessageBox("Cannot write the picture to " + path.toStdString() + ": " +
                                     error.toStdString() + ".");
}

void LineSectionWindow::AskSaveData()
{
    const QString path = QFileDialog::getSaveFileName(this, "Save data", "section.txt",
                                                      "Text (*.txt);;All files (*)");
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveData(path, &error))
        platform::GetUi().MessageBox(error.toStdString());
}
