/*
 * Turns a command's icon name into a QIcon by two lookups in order: a name with a theme fallback
 * becomes the theme's icon, with the style's standard picture behind it, and a name with a drawing
 * function is painted into a transparent pixmap. Both tables are function-local statics built on
 * the first call and shared by every later one. The drawing helpers all work in one 17-unit
 * square, and a name found in neither table gives an empty icon.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <functional>
#include <map>

namespace {

// The drawn pictures are 17 x 17 pixels.
constexpr int IconSize = 17;
const QColor Red(210, 20, 20), Green(20, 150, 40);

// A filled arrow head pointing along (dx, dy) with a shaft behind it.
void DrawArrow(QPainter& p, QPointF tip, qreal dx, qreal dy, const QColor& c)
{
    QPainterPath path;
    // n is (dx, dy) turned a quarter turn, so it points across the arrow. For "next", tip (15,
    // 8.5) and direction (1, 0): the head's base runs at x 9 from y 2.5 to 14.5, and the shaft
    // runs back to x 3 with a half-width of 2.5.
    QPointF n(-dy, dx);
    path.moveTo(tip);
    path.lineTo(tip - QPointF(dx, dy) * 6 + n * 6);
    path.lineTo(tip - QPointF(dx, dy) * 6 + n * 2.5);
    path.lineTo(tip - QPointF(dx, dy) * 12 + n * 2.5);
    path.lineTo(tip - QPointF(dx, dy) * 12 - n * 2.5);
    path.lineTo(tip - QPointF(dx, dy) * 6 - n * 2.5);
    path.lineTo(tip - QPointF(dx, dy) * 6 - n * 6);
    path.closeSubpath();
    p.fillPath(path, c);
}

// dx only gives the direction of a horizontal head. For tip (9, 8.5) and dx -1 the base stands at
// x 16, from y 2.5 to 14.5, so the two heads of "fast-back" meet at x 9.
void DrawHead(QPainter& p, QPointF tip, qreal dx, const QColor& c)
{
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(-dx * 7, -6));
    path.lineTo(tip + QPointF(-dx * 7, 6));
    path.closeSubpath();
    p.fillPath(path, c);
}

void DrawLetter(QPainter& p, const char* text)
{
    QFont f("Sans");
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, IconSize, IconSize), Qt::AlignCenter, text);
}

// Four corner brackets around a frame: the picture fills the window.
void DrawFitIcon(QPainter& p)
{
    QPen pen(QColor(40, 40, 40), 1.6);
    p.setPen(pen);
    p.drawRect(QRectF(4.5, 5.5, 8, 6));
    for (QPointF c : {QPointF(1, 2), QPointF(16, 2), QPointF(1, 15), QPointF(16, 15)}) {
        // Each corner's arms point inward: corner (1, 2) draws to (4, 2) and (1, 5), and corner
        // (16, 15) draws to (13, 15) and (16, 12).
        const qreal dx = c.x() < 8 ? 3 : -3, dy = c.y() < 8 ? 3 : -3;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
    }
}

using Drawing = std::function<void(QPainter&)>;

const std::map<std::string, Drawing>& Drawings()
{
    static const std::map<std::string, Drawing> drawings = {
        {"previous",
         [](QPainter& p) {
             DrawArrow(p, {2, 8.5}, -1, 0, Red);
         }},
        {"next",
         [](QPainter& p) {
             DrawArrow(p, {15, 8.5}, 1, 0, Red);
         }},
        {"fast-back",
         [](QPainter& p) {
             DrawHead(p, {2, 8.5}, -1, Red);
             DrawHead(p, {9, 8.5}, -1, Red);
         }},
        {"fast-forward",
         [](QPainter& p) {
             DrawHead(p, {8, 8.5}, 1, Red);
             DrawHead(p, {15, 8.5}, 1, Red);
         }},
        {"zoom-in",
         [](QPainter& p) {
             DrawArrow(p, {8.5, 2}, 0, -1, Green);
         }},
        {"zoom-out",
         [](QPainter& p) {
             DrawArrow(p, {8.5, 15}, 0, 1, Green);
         }},
        {"plane-z", [](QPainter& p) { DrawLetter(p, "Z"); }},
        {"plane-y", [](QPainter& p) { DrawLetter(p, "Y"); }},
        {"plane-x", [](QPainter& p) { DrawLetter(p, "X"); }},
        {"fit", DrawFitIcon},
    };
    return drawings;
}

QIcon Drawn(const Drawing& draw)
{
    // The pixmap is 34 x 34 pixels with a device pixel ratio of 2, so the drawing code keeps using
    // the 0 to 17 coordinates of IconSize.
    const qreal ratio = 2.0; // drawn at twice the size so they stay crisp on dense screens
    QPixmap pm(static_cast<int>(IconSize * ratio), static_cast<int>(IconSize * ratio));
    pm.setDevicePixelRatio(ratio);
    // The transparent fill keeps the areas the drawing leaves untouched see-through, instead of
    // holding whatever the new pixmap contained.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

// The theme icons and the style's picture where the theme has none.
const std::map<std::string, QStyle::StandardPixmap>& ThemeFallbacks()
{
    static const std::map<std::string, QStyle::StandardPixmap> fallbacks = {
        {"document-new", QStyle::SP_FileIcon},
        {"document-open", QStyle::SP_DialogOpenButton},
        {"document-save", QStyle::SP_DialogSaveButton},
        {"document-print", QStyle::SP_FileDialogDetailedView},
        {"edit-undo", QStyle::SP_ArrowBack},
        {"edit-redo", QStyle::SP_ArrowForward},
    };
    return fallbacks;
}

} // namespace

QIcon CommandIcon(const std::string& name, QStyle* style)
{
    // The theme table is checked first, so a name in both tables would never reach its drawing.
    // fromTheme returns the style's picture when the theme has no icon of that name.
    if (auto theme = ThemeFallbacks().find(name); theme != ThemeFallbacks().end())
        return QIcon::fromTheme(QString::fromStdString(name), style->standardIcon(theme->second));
    if (auto drawing = Drawings().find(name); drawing != Drawings().end())
        return Drawn(drawing->second);
    // An unknown or empty name gives a null icon, and the action shows no picture.
    return {};
}
