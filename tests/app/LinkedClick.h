#pragma once
// A left press at the centre of a cell of a pane of the window's linked layout, as the mouse
// gives it.

#include "LinkedSectionsView.h"
#include "MainWindow.h"

#include <QApplication>
#include <QMouseEvent>

namespace testing_support {

inline void ClickLinkedCell(MainWindow& window, int kind, int column, int row)
{
    LinkedSectionsView& linked = *window.Linked();
    auto* pane = static_cast<SectionPane*>(linked.Pane(kind));
    pane->repaint();
    const SlicePoint centre = linked.Sections().LayoutOf(kind).CellCentre(column, row);
    const double dpmmX = pane->logicalDpiX() / 25.4, dpmmY = pane->logicalDpiY() / 25.4;
    const QPointF at(centre.x / 10.0 * dpmmX, -centre.y / 10.0 * dpmmY);
    QMouseEvent press(QEvent::MouseButtonPress, at, pane->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &press);
}

} // namespace testing_support
