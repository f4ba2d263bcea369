#pragma once
// The pictures of the toolbar and menu commands, by the icon name of a command's record: a theme
// icon with the style's standard picture where the theme has none, or one the program draws
// (arrows, plane letters, the fit frame). An unknown name gives an empty picture.

#include <QIcon>

#include <string>

class QStyle;

QIcon CommandIcon(const std::string& name, QStyle* style);
