/*
 * Asks for the path a picture is exported to, offering PNG, PDF and SVG.
 */
#include "PicturePath.h"

#include <QFileDialog>
#include <QFileInfo>

QString AskPicturePath(QWidget* parent, const QString& suggestedName)
{
    QString path = QFileDialog::getSaveFileName(parent, "Export picture", suggestedName,
                                                "PNG picture (*.png);;PDF document (*.pdf);;"
                                                "SVG drawing (*.svg)");
    // A cancelled dialog stays empty; only a name with no suffix, such as "map", becomes
    // "map.png".
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += ".png";
    return path;
}
