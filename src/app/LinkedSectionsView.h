#pragma once
// The linked layout of the window: the XY, XZ and YZ sections through one cell side by side, and
// in the fourth place whatever the window puts there (the 3D overview). A click or drag in any
// section moves the cell there and makes that section the active one (the one the navigation
// keys step); the other two follow.

#include "shell/LinkedSections.h"

#include <QImage>
#include <QWidget>

class CKalderView;
class QGridLayout;
class SectionPane;

class LinkedSectionsView : public QWidget {
    Q_OBJECT
public:
    LinkedSectionsView(CKalderView& view, QWidget* parent = nullptr);
    CLinkedSections& Sections() { return sections; }
    // The pane of plane kind (PlaneZ, PlaneY, PlaneX).
    QWidget* Pane(int kind) const;
    // Puts widget into the fourth place (taking it from where it was), or empties the place
    // with null; the widget taken out before is left to its owner, parentless.
    void PlaceFourth(QWidget* widget);
    QWidget* Fourth() const { return fourth; }
    // Repaints all three after a change. Only a step of the active section's plane keeps the
    // pictures of the other two (their crossing lines are drawn again over them); any other
    // change draws every section anew.
    void Refresh();
    // Something other than a plane step may have changed what the sections show: every section
    // is drawn anew at its next paint.
    void PicturesChanged();
    // How many section pictures were drawn so far (not the crossing lines over kept ones).
    int PicturesDrawn() const;

signals:
    // The cell moved under the mouse.
    void CellMoved();

private:
    friend class SectionPane;
    CKalderView& view;
    CLinkedSections sections;
    QGridLayout* grid = nullptr;
    SectionPane* panes[3] = {nullptr, nullptr, nullptr};
    QWidget* fourth = nullptr;
    // Counts the changes that are not plane steps; a picture drawn before the last one is old.
    long long changes = 0;
    int lastKind = -1, lastIndex = -1; // the active plane at the last Refresh
    bool movingCell = false;           // a click or drag moves the cell: nothing else changes
};

// One section of the linked layout, drawn through the shell's CLinkedSections.
class SectionPane : public QWidget {
    Q_OBJECT
public:
    SectionPane(LinkedSectionsView& owner, int kind);
    // A device pixel of the pane as a logical point (0.1 mm, y upward from its top).
    QPointF ToLogical(QPointF devicePixel) const;
    int PicturesDrawn() const { return drawn; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // What the kept picture was drawn for; any difference draws it again.
    struct PictureKey {
        int index = -1;
        bool active = false; // the active section carries the picks
        QSize size;
        qreal pixelRatio = 0;
        long long changes = -1, valuesVersion = -1, generation = -1;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey CurrentKey() const;
    void DrawPicture(const PictureKey& key);
    void MoveCell(QPointF at);
    LinkedSectionsView& owner;
    int kind;
    QImage picture; // the section without its crossing lines
    PictureKey pictureKey;
    int drawn = 0;
};
