#include "LinkedSectionsView.h"

#include "platform/qt/QtSurface.h"
#include "shell/KalderView.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

LinkedSectionsView::LinkedSectionsView(CKalderView& v, QWidget* parent) : QWidget(parent), view(v)
{
    // XY above YZ (they share the Y axis across), XZ beside XY; the fourth place is free.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const int rows[3] = {0, 0, 1}, columns[3] = {0, 1, 0};
    for (int kind : {PlaneZ, PlaneY, PlaneX}) {
        panes[kind] = new SectionPane(*this, kind);
        layout->addWidget(panes[kind], rows[kind], columns[kind]);
    }
    layout->setRowStretch(0, 1);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
}

QWidget* LinkedSectionsView::Pane(int kind) const
{
    return kind >= PlaneZ && kind <= PlaneX ? panes[kind] : nullptr;
}

void LinkedSectionsView::Refresh()
{
    for (SectionPane* pane : panes)
        pane->update();
}

SectionPane::SectionPane(LinkedSectionsView& o, int k) : QWidget(&o), owner(o), kind(k)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setMinimumSize(160, 160);
    static const char* names[3] = {"XY section", "XZ section", "YZ section"};
    setToolTip(names[kind]);
}

QPointF SectionPane::ToLogical(QPointF p) const
{
    return {p.x() / (logicalDpiX() / 25.4) * 10.0, -p.y() / (logicalDpiY() / 25.4) * 10.0};
}

void SectionPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    {
        platform::QtSurface surface(painter, logicalDpiX() / 25.4, logicalDpiY() / 25.4,
                                    QRectF(rect()));
        owner.sections.Draw(owner.view, surface, kind);
    }
    // The active section, the one the keys step, is framed.
    if (theVolume().PlaneKind == kind) {
        painter.setPen(QPen(QColor(0, 90, 200), 3));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void SectionPane::MoveCell(QPointF at)
{
    const QPointF logical = ToLogical(at);
    if (owner.sections.MoveTo(owner.view, kind, static_cast<int>(logical.x()),
                              static_cast<int>(logical.y()))) {
        owner.Refresh();
        emit owner.CellMoved();
    }
}

void SectionPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        MoveCell(event->position());
    event->accept();
}

void SectionPane::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCell(event->position());
    event->accept();
}
