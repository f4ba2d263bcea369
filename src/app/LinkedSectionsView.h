#pragma once
// The linked layout of the window: the XY, XZ and YZ sections through one cell side by side. A
// click or drag in any of them moves the cell there and makes that section the active one (the
// one the navigation keys step); the other two follow.

#include "shell/LinkedSections.h"

#include <QWidget>

class CKalderView;
class SectionPane;

class LinkedSectionsView : public QWidget {
    Q_OBJECT
public:
    LinkedSectionsView(CKalderView& view, QWidget* parent = nullptr);
    CLinkedSections& Sections() { return sections; }
    // The pane of plane kind (PlaneZ, PlaneY, PlaneX).
    QWidget* Pane(int kind) const;
    // Repaints all three.
    void Refresh();

signals:
    // The cell moved under the mouse.
    void CellMoved();

private:
    friend class SectionPane;
    CKalderView& view;
    CLinkedSections sections;
    SectionPane* panes[3] = {nullptr, nullptr, nullptr};
};

// One section of the linked layout, drawn through the shell's CLinkedSections.
class SectionPane : public QWidget {
    Q_OBJECT
public:
    SectionPane(LinkedSectionsView& owner, int kind);
    // A device pixel of the pane as a logical point (0.1 mm, y upward from its top).
    QPointF ToLogical(QPointF devicePixel) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void MoveCell(QPointF at);
    LinkedSectionsView& owner;
    int kind;
};
