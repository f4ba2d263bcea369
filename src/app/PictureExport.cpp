// Export picture: the picture on screen to a PNG, PDF or SVG file.

#include "MainWindow.h"
#include "PicturePath.h"
#include "QtUi.h"
#include "SliceWidget.h"
#include "platform/Dialog.h"
#include "render_qt/RenderToFile.h"
#include "shell/Dialogs.h"

bool MainWindow::ExportPicture(const QString& path, int widthPixels)
{
    if (!doc->PlotSettings)
        return false;
    const std::string target = path.toStdString();
    const PageFormat format = PageFormatFromPath(target);
    // The page of the window when fitted (the picture as on screen), else the whole picture.
    const QRectF screen = slice->ClientDeviceRect();
    PageSetup page;
    page.widthMm = screen.width() / slice->DotsPerMmX();
    page.heightMm = screen.height() / slice->DotsPerMmY();
    if (!doc->PlotSettings->Display.FitToWindow) {
        const platform::Point extent = view->PageExtent();
        page.widthMm = std::max(page.widthMm, extent.x / 10.0);
        page.heightMm = std::max(page.heightMm, extent.y / 10.0);
    }
    page.dotsPerMm = widthPixels / page.widthMm;
    const SliceViewState state = view->PictureState();
    // The file layer replaces the target only once the picture is complete (a link's target
    // in its place, a stream written straight through).
    return RenderPlaneToFile(target, format, page, *doc->PlotSettings, doc->WorkingFolder,
                             *doc->DrawingParameter, theVolume(), state);
}

void MainWindow::ExportPicture(platform::Ui& ui)
{
    const QString path = AskPicturePath(this, QtUi::DialogStart(doc->PathName, "kalder.png"));
    if (path.isEmpty())
        return;
    CDlgPictureSize size;
    size.Width = static_cast<int>(slice->viewport()->width() * 2);
    if (PageFormatFromPath(path.toStdString()) == PageFormat::Png) {
        if (!platform::RunDialog(ui, size))
            return;
        if (size.Width < 16 || size.Width > 20000) {
            ui.MessageBox("The width must lie between 16 and 20000 pixels.");
            return;
        }
    }
    if (!ExportPicture(path, size.Width))
        ui.MessageBox("Cannot write the picture to " + path.toStdString() + ".");
}
