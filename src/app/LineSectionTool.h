#pragma once
// Drawing a polyline on the XY section: while active, a click adds a point, a double click, a
// right click or Enter ends the line, Esc drops it. The line is drawn over the section in a
// transparent layer of its own, so the section's painting stays as it is.

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class SliceWidget;

class LineSectionTool : public QWidget {
    Q_OBJECT
public:
    // toAxis: a page point (logical units) to the axis coordinates (X, Y) of the cell there, or
    // nothing outside the section's cells.
    LineSectionTool(SliceWidget& slice, std::function<std::optional<QPointF>(QPointF)> toAxis);
    void Start();
    void Cancel();
    bool Active() const { return active; }
    // A click at a pixel of the slice's viewport; false when no cell is there.
    bool AddPoint(QPointF devicePixel);
    // Ends the line: Finished carries its points, X and Y of each.
    void Finish();

signals:
    void Finished(const std::vector<double>& points);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF ToDevice(QPointF logical) const;
    SliceWidget& slice;
    std::function<std::optional<QPointF>(QPointF)> toAxis;
    std::vector<QPointF> pagePoints; // logical units, so scrolling keeps them on their cells
    std::vector<double> axisPoints;
    QPointF hover;
    bool active = false;
};
