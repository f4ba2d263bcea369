#pragma once
// The file a picture is exported to: asked with the formats the picture export writes (PNG, PDF,
// SVG), ".png" added to a name without an extension; empty when cancelled.

#include <QString>

class QWidget;

QString AskPicturePath(QWidget* parent, const QString& suggestedName);
