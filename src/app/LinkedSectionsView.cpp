/*
 * Lays out three SectionPane widgets, one per plane kind, in a 2 x 2 grid, and keeps the fourth
 * cell for a widget supplied from outside. Each pane caches its section in a QImage tagged with a
 * PictureKey and draws it again only when that key changes. The view's changes counter is part of
 * every key, so raising it in Refresh or PicturesChanged makes all three pictures stale at once.
 * Crossing lines and the active frame are painted over the cached image at every paint.
 */
#include "LinkedSectionsView.h"

#include "platform/qt/QtSurface.h"
#include "shell/KalderView.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

LinkedSectionsView::LinkedSectionsView(CKalderView& v, QWidget* parent) : QWidget(parent), view(v)
{
    // XY above YZ (they share the Y axis across), XZ beside XY; the fourth place is the window's.
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    // rows and columns are indexed by plane kind, like panes and the tooltip names.
    const int rows[3] = {0, 0, 1}, columns[3] = {0, 1, 0};
    for (int kind : {PlaneZ, PlaneY, PlaneX}) {
        panes[kind] = new SectionPane(*this, kind);
        grid->addWidget(panes[kind], rows[kind], columns[kind]);
    }
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

QWidget* LinkedSectionsView::Pane(int kind) const
{
    return kind >= PlaneZ && kind <= PlaneX ? panes[kind] : nullptr;
}

void LinkedSectionsView::PlaceFourth(QWidget* widget)
{
    if (widget == fourth)
        return;
    if (fourth) {
        grid->removeWidget(fourth);
        // The old widget is removed from the grid and left without a parent, so deleting this view
        // no longer deletes it.
        fourth->setParent(nullptr);
    }
    fourth = widget;
    if (fourth) {
        grid->addWidget(fourth, 1, 1);
        fourth->show();
    }
}

void LinkedSectionsView::Refresh()
{
    const CData3DEx& v = theVolume();
    // If the active plane Z goes from index 10 to 11, that is a step, and only the pane whose
    // index changed redraws, through its key. A change of plane kind, or a command that keeps the
    // index, raises changes and redraws all three.
    const bool step = movingCell || (v.PlaneKind == lastKind && v.PlaneIndex != lastIndex);
    lastKind = v.PlaneKind;
    lastIndex = v.PlaneIndex;
    if (!step)
        ++changes;
    for (SectionPane* pane : panes)
        pane->update();
}

void LinkedSectionsView::PicturesChanged()
{
    ++changes;
    for (SectionPane* pane : panes)
        pane->update();
}

int LinkedSectionsView::PicturesDrawn() const
{
    // Adds the draw counts of the three panes, each raised once per DrawPicture.
    return panes[0]->PicturesDrawn() + panes[1]->PicturesDrawn() + panes[2]->PicturesDrawn();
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
    // At 254 dpi (10 pixels per mm), pixel (50, 20) becomes logical (50, -20): 0.1 mm units with y
    // negated.
    return {p.x() / (logicalDpiX() / 25.4) * 10.0, -p.y() / (logicalDpiY() / 25.4) * 10.0};
}

SectionPane::PictureKey SectionPane::CurrentKey() const
{
    // The key holds this pane's plane index, whether it is active, its size, its pixel ratio, and
    // three counters; any one of them differing forces a new picture.
    return {owner.sections.IndexOf(kind),
            theVolume().PlaneKind == kind,
            size(),
            devicePixelRatioF(),
            owner.changes,
            owner.view.ValuesVersion,
            owner.view.Doc.Generation};
}

void SectionPane::DrawPicture(const PictureKey& key)
{
    // The image is sized in physical pixels: a 200 x 150 pane at ratio 1.5 gives 300 x 225. The
    // ratio set on the image makes drawImage cover the pane at its logical size.
    picture = QImage(key.size * key.pixelRatio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(key.pixelRatio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    platform::QtSurface surface(painter, logicalDpiX() / 25.4, logicalDpiY() / 25.4,
                                QRectF(rect()));
    owner.sections.DrawSection(owner.view, surface, kind);
    // The key is stored only after the drawing is done.
    pictureKey = key;
    ++drawn;
}

void SectionPane::paintEvent(QPaintEvent*)
{
    // The picture is drawn again only when the key differs; otherwise only the crossing lines and
    // the frame are repainted over it.
    if (const PictureKey key = CurrentKey(); !(key == pictureKey))
        DrawPicture(key);
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
    {
        platform::QtSurface surface(painter, logicalDpiX() / 25.4, logicalDpiY() / 25.4,
                                    QRectF(rect()));
        owner.sections.DrawCrossing(surface, kind);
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
    // While MoveTo runs, movingCell makes any Refresh it causes count as a step, so changes is not
    // raised and unmoved planes keep their pictures.
    owner.movingCell = true;
    const bool moved = owner.sections.MoveTo(owner.view, kind, static_cast<int>(logical.x()),
                                             static_cast<int>(logical.y()));
    owner.movingCell = false;
    if (moved) {
        // The cell moved: the sections whose plane moved are drawn again, the others keep
        // their pictures under new crossing lines.
        for (SectionPane* pane : owner.panes)
            pane->update();
        emit owner.CellMoved();
    }
}

void SectionPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        MoveCell(event->position());
    // The press is accepted even for other buttons, so it does not reach the parent.
    event->accept();
}

void SectionPane::mouseMoveEvent(QMouseEvent* event)
{
    // During a move, button() carries no button, so buttons() is checked to see whether the left
    // button is held down while dragging.
    if (event->buttons() & Qt::LeftButton)
        MoveCell(event->position());
    event->accept();
}
