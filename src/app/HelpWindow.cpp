#include "HelpWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The user guide: an installed copy beside the program, the source tree the program was built
// from, else the copy built into the program.
QString GuidePath()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        programFolder + "/docs/guide.md", programFolder + "/../share/doc/kalder/guide.md",
        QStringLiteral(KALDER_DOCS_DIR "/guide.md"), QStringLiteral(":/docs/guide.md")};
    for (const QString& path : candidates)
        if (QFileInfo::exists(path))
            return path;
    return candidates.back();
}

// The width of a figure at most width pixels, keeping its proportions; false when it fits.
bool NarrowFigure(QTextBrowser& browser, QTextImageFormat& image, int width)
{
    const QVariant data = browser.loadResource(QTextDocument::ImageResource, QUrl(image.name()));
    QImage picture = data.value<QImage>();
    if (picture.isNull())
        picture.loadFromData(data.toByteArray());
    if (picture.isNull() || picture.width() <= width)
        return false;
    image.setWidth(width);
    image.setHeight(static_cast<qreal>(width) * picture.height() / picture.width());
    return true;
}

// Shows the guide's figures no wider than width pixels (the window grabs are wider than the help
// window), keeping their proportions.
void FitFiguresToWidth(QTextBrowser& browser, int width)
{
    QTextDocument* doc = browser.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (!image.isValid() || !NarrowFigure(browser, image, width))
                continue;
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
}

QTextBrowser* GuideBrowser()
{
    QString path = GuidePath();
    QFile file(path);
    QString text = file.open(QIODevice::ReadOnly | QIODevice::Text)
                       ? QString::fromUtf8(file.readAll())
                       : QString("# Kalder user guide\n\nThe guide (guide.md) was not found.");
    auto* browser = new QTextBrowser;
    browser->setOpenExternalLinks(true);
    // Figures and links are relative to the guide's folder (a file or the built-in copy).
    QString folder = QFileInfo(path).absolutePath();
    browser->setSearchPaths({folder});
    browser->document()->setBaseUrl(path.startsWith(":") ? QUrl("qrc" + folder + "/")
                                                         : QUrl::fromLocalFile(folder + "/"));
    browser->document()->setMarkdown(text);
    FitFiguresToWidth(*browser, 860);
    // Resizing the figures left the cursor at the last one: open at the top.
    browser->moveCursor(QTextCursor::Start);
    return browser;
}

} // namespace

void HelpWindow::Build()
{
    window = new QDialog(parent);
    window->setWindowTitle("Kalder Help");
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(GuideBrowser());
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(bb, &QDialogButtonBox::rejected, window.data(), &QDialog::hide);
    layout->addWidget(bb);
    window->resize(960, 820);
}

void HelpWindow::ShowGuide()
{
    // One window, not modal: the guide stays open beside the work it explains.
    if (!window)
        Build();
    window->show();
    window->raise();
    window->activateWindow();
}

void HelpWindow::ShowAbout()
{
    QMessageBox::about(parent, "About Kalder",
                       "<b>Kalder Version " KALDER_VERSION
                       "</b><p>Viewer and model builder for 3D gridded "
                       "earth models.</p>");
}
