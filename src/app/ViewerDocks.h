#pragma once
// The side windows of the viewer: the profiles through a double-clicked cell and the histogram
// of the volume's values, drawn with Qt Charts.

#include "render/ValueRange.h"
#include "shell/SliceProfile.h"

#include <QDockWidget>
#include <QtCharts/QChartView>

class QCheckBox;
class QLabel;

// A chart whose horizontal value axes take as many ticks (2 to 5) as their labels have room
// for, at every size: Qt Charts would elide labels that do not fit.
class FittedChartView : public QChartView {
public:
    FittedChartView() : QChartView(new QChart) {}
    void FitTicks();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Two charts, the values down the cell's column (depth profile) and along its row, the cell
// marked on both; Copy and Save write the two-column text of either.
class ProfileDock : public QDockWidget {
    Q_OBJECT
public:
    explicit ProfileDock(QWidget* parent = nullptr);
    void ShowProfiles(const CellProfiles& profiles);
    // Back to the empty state (the volume they were taken from is gone).
    void Clear();
    bool HasProfiles() const { return shown; }
    const CellProfiles& Profiles() const { return profiles; }

private:
    void CopyText(const ProfileSeries& series);
    void SaveText(const ProfileSeries& series);
    FittedChartView* vertical = nullptr;
    FittedChartView* horizontal = nullptr;
    QLabel* caption = nullptr;
    CellProfiles profiles;
    bool shown = false;
};

// The histogram of every cell's value, linear or log counts, with the colour range in use
// marked.
class HistogramDock : public QDockWidget {
    Q_OBJECT
public:
    HistogramDock(int& logCounts, QWidget* parent = nullptr);
    // Draws a histogram and the colour range rangeMin..rangeMax.
    void ShowHistogram(const ValueHistogram& histogram, double rangeMin, double rangeMax);
    const ValueHistogram& Histogram() const { return histogram; }

signals:
    // The log-count choice changed (the owner remembers it).
    void LogCountsChanged();

private:
    void Redraw();
    FittedChartView* chart = nullptr;
    QCheckBox* logBox = nullptr;
    QLabel* caption = nullptr;
    int& logCounts;
    ValueHistogram histogram;
    double rangeMin = 0, rangeMax = 0;
};
