/*
 * Collects the points of a polyline clicked on the slice's viewport and draws them in a child
 * widget laid over that viewport. Start shows this layer and arms an event filter installed on
 * both the viewport and the slice. While the tool is active, the filter consumes mouse presses,
 * double clicks, Enter and Escape, and lets moves and resizes through. Each accepted click is kept
 * twice: as a logical page point for drawing, and as the cell's axis X and Y for the Finished
 * signal, which Finish emits after hiding the layer.
 */
#include "LineSectionTool.h"

#include "SliceWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

LineSectionTool::LineSectionTool(SliceWidget& s, std::function<std::optional<QPointF>(QPointF)> f)
    : QWidget(s.viewport()), slice(s), toAxis(std::move(f))
{
    // Clicks pass through this layer to the viewport beneath, where the event filter catches them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    // The viewport receives the mouse events; the slice itself receives the keys, since Start
    // gives it the focus.
    slice.viewport()->installEventFilter(this);
    slice.installEventFilter(this);
}

void LineSectionTool::Start()
{
    // Only Start clears the lists; Cancel leaves the old points in place until the next Start.
    pagePoints.clear();
    axisPoints.clear();
    active = true;
    setGeometry(slice.viewport()->rect());
    show();
    raise();
    slice.setFocus();
    update();
}

void LineSectionTool::Cancel()
{
    active = false;
    hide();
}

bool LineSectionTool::AddPoint(QPointF devicePixel)
{
    const QPointF logical = slice.ToLogical(devicePixel);
    const std::optional<QPointF> axis = toAxis(logical);
    // A click outside the section's cells adds nothing to either list, so axisPoints always holds
    // exactly two values per page point.
    if (!axis)
        return false;
    pagePoints.push_back(logical);
    axisPoints.push_back(axis->x());
    axisPoints.push_back(axis->y());
    update();
    return true;
}

void LineSectionTool::Finish()
{
    if (!active)
        return;
    // The tool is inactive and hidden before Finished is emitted, so a handler may Start a new
    // line. With no accepted clicks, Finished carries an empty vector.
    Cancel();
    emit Finished(axisPoints);
}

QPointF LineSectionTool::ToDevice(QPointF logical) const
{
    const QRectF client = slice.ClientDeviceRect();
    // Logical units are 0.1 mm, so dividing by 10 gives mm, and multiplying by dots per mm gives
    // page pixels; the client origin is then subtracted. y is negated because logical y grows
    // upward. At 4 dots per mm with the client at (20, 0), logical (100, -50) maps to (20, 20).
    return {logical.x() / 10.0 * slice.DotsPerMmX() - client.left(),
            -logical.y() / 10.0 * slice.DotsPerMmY() - client.top()};
}

bool LineSectionTool::eventFilter(QObject* watched, QEvent* event)
{
    if (!active)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button adds a point; any other button ends the line.
        if (mouse->button() == Qt::LeftButton)
            AddPoint(mouse->position());
        else
            Finish();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        Finish(); // its first click added the last point
        return true;
    case QEvent::MouseMove:
        hover = static_cast<QMouseEvent*>(event)->position();
        update();
        return false; // the readout still follows the mouse
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            Finish();
        else if (key == Qt::Key_Escape)
            Cancel();
        else
            return false;
        return true;
    }
    case QEvent::Resize:
        // A resize of the slice itself is ignored; only the viewport's size sets this layer's
        // geometry.
        if (watched == slice.viewport())
            setGeometry(slice.viewport()->rect());
        return false;
    default:
        return false;
    }
}

void LineSectionTool::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF line;
    for (const QPointF& p : pagePoints)
        line << ToDevice(p);
    // A 2-pixel white line over a 4-pixel black one keeps the line visible on both light and dark
    // colours.
    painter.setPen(QPen(Qt::black, 4));
    painter.drawPolyline(line);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPolyline(line);
    if (!line.isEmpty()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        // The dashed segment follows the mouse from the last point, using the position stored by
        // the last mouse move.
        painter.drawLine(line.back(), hover);
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    char name = 'A';
    for (const QPointF& p : line) {
        painter.drawEllipse(p, 4, 4);
        painter.drawText(p + QPointF(6, -6), QString(QChar(name)));
        // The labels run A to Z and then start again at A, so the 27th point is labelled A.
        name = name == 'Z' ? 'A' : char(name + 1);
    }
}
