/*
 * Shows the view's page in a scroll area. The scroll bars' values are the viewport's device-pixel
 * offset into the page. Each paint hands a QtSurface over a painter shifted by that offset to the
 * view's OnDraw. Mouse positions go back through the same offset to logical page units (0.1 mm, y
 * upward), which the readout, double clicks and zooming about the mouse use. UpdateScrollRange
 * must run whenever the page extent or the viewport size changes, as resizing and zooming do here.
 */
#include "SliceWidget.h"

#include "platform/qt/QtSurface.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "volume/Data3D.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

SliceWidget::SliceWidget(CKalderView& v, QWidget* parent) : QAbstractScrollArea(parent), view(v)
{
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    UpdateScrollRange();
}

double SliceWidget::DotsPerMmX() const
{
    // 25.4 mm per inch turns logical dots per inch into dots per mm; 96 dpi gives about 3.78.
    return logicalDpiX() / 25.4;
}
double SliceWidget::DotsPerMmY() const
{
    return logicalDpiY() / 25.4;
}

QRectF SliceWidget::ClientDeviceRect() const
{
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                  viewport()->height());
}

QPointF SliceWidget::ToLogical(QPointF p) const
{
    const QRectF client = ClientDeviceRect();
    // At 96 dpi with no scrolling, pixel (378, 189) is 100 mm across and 50 mm down, logical
    // (1000, -500); the negation makes points lower on the screen more negative.
    return {(p.x() + client.left()) / DotsPerMmX() * 10.0,
            -(p.y() + client.top()) / DotsPerMmY() * 10.0};
}

void SliceWidget::UpdateScrollRange()
{
    // Logical units of 0.1 mm to device pixels.
    const platform::Point page = view.PageExtent();
    // A page 2000 units (200 mm) wide at 96 dpi is about 755 pixels after truncation.
    int w = static_cast<int>(page.x / 10.0 * DotsPerMmX());
    int h = static_cast<int>(page.y / 10.0 * DotsPerMmY());
    // A fitted picture fits the window: no scrolling.
    if (view.Doc.PlotSettings && view.Doc.PlotSettings->Display.FitToWindow)
        w = h = 0;
    // The range is only the part of the page beyond the viewport and is never negative, so a page
    // smaller than the window does not scroll.
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void SliceWidget::PaintPage(QPainter& painter, double dpmmX, double dpmmY, QRectF client,
                            double paperShrink)
{
    painter.save();
    // Applies the same offset as paintEvent, so the client rectangle's top-left device point lands
    // at the painter's origin.
    painter.translate(-client.left(), -client.top());
    platform::QtSurface surface(painter, dpmmX, dpmmY, client);
    view.DrawPage(surface, paperShrink);
    painter.restore();
}

void SliceWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    const QRectF client = ClientDeviceRect();
    painter.translate(-client.left(), -client.top());
    platform::QtSurface surface(painter, DotsPerMmX(), DotsPerMmY(), client);
    view.OnDraw(surface);
    // The paint has the newest layout: the readout follows whatever changed under the mouse.
    RefreshReadout();
}

void SliceWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void SliceWidget::scrollContentsBy(int, int)
{
    // Only a repaint is needed, because paintEvent reads the scroll values itself through
    // ClientDeviceRect.
    viewport()->update();
}

void SliceWidget::mouseMoveEvent(QMouseEvent* event)
{
    mouse = event->position();
    mouseInside = true;
    RefreshReadout();
}

void SliceWidget::leaveEvent(QEvent* event)
{
    // No readout is emitted here; the next RefreshReadout, such as the one after a paint, sends
    // the empty text.
    mouseInside = false;
    QAbstractScrollArea::leaveEvent(event);
}

void SliceWidget::RefreshReadout()
{
    QString text;
    if (mouseInside) {
        // device pixel to logical unit: 10 units per mm, y upward from the page's top edge
        const QPointF at = ToLogical(mouse);
        text = QString::fromStdString(
            view.DescribePoint(static_cast<int>(at.x()), static_cast<int>(at.y())));
    }
    // Readout is emitted only when the text changes, so repeated moves and paints over the same
    // description stay quiet.
    if (text == lastReadout)
        return;
    lastReadout = text;
    emit Readout(text);
}

void SliceWidget::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Only the sign of the vertical delta counts: each Ctrl+wheel event is one zoom step,
        // whatever its size. It is accepted even when zero, so the area does not scroll.
        int steps = event->angleDelta().y();
        if (steps != 0)
            ZoomAbout(event->position(), steps > 0 ? ID_UP : ID_DOWN);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void SliceWidget::ZoomAbout(QPointF mousePixel, int id)
{
    const CPlotSettings* s = view.Doc.PlotSettings.get();
    // The picture's scale and origin before the zoom.
    const SliceLayout shown = view.CurrentLayout();
    // With no plot settings, before stays 0, and the scroll correction below is skipped.
    const double before = s ? shown.scaleDenominator : 0;
    const QPointF at = ToLogical(mousePixel);
    // The settings are read again after the command rather than reused from before it.
    emit CommandRequested(id);
    s = view.Doc.PlotSettings.get();
    if (!s || !(before > 0) || !(s->ScaleDenominator > 0) || theVolume().FixedScale != 1)
        return;
    // The page point under the mouse moves away from the picture's origin by the zoom; scroll
    // so that it is under the mouse again.
    const double ratio = before / s->ScaleDenominator;
    const QPointF origin(shown.originX, shown.originY);
    const QPointF moved = origin + (at - origin) * ratio;
    // The range is updated before the values are set, so the new offsets are not clamped to the
    // old page size.
    UpdateScrollRange();
    horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(moved.x() / 10.0 * DotsPerMmX() - mousePixel.x())));
    // The page point's device position less the mouse's viewport pixel is the offset that puts it
    // back under the mouse; the minus undoes ToLogical's flip of y.
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround(-moved.y() / 10.0 * DotsPerMmY() - mousePixel.y())));
    viewport()->update();
}

void SliceWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF at = ToLogical(event->position());
    // The int casts truncate the logical coordinates toward zero.
    emit PointDoubleClicked(static_cast<int>(at.x()), static_cast<int>(at.y()));
    event->accept();
}
