/*
 * Draws the viewer's two docks with Qt Charts. Each redraw empties a chart with ClearChart, adds
 * its series, then creates axes and attaches them to every series through AttachAxes. It ends with
 * FitTicks, which sets the tick count of the horizontal value axes for the current width; every
 * resize calls FitTicks again. ProfileDock keeps the last CellProfiles, so Copy and Save write the
 * series on show. HistogramDock keeps its histogram and colour range, so toggling log counts
 * redraws without new data. The log-count choice is stored in an int the owner passes by
 * reference.
 */
#include "ViewerDocks.h"

#include "platform/BinaryFile.h"
#include "shell/LinkedSections.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Text of the plots a little smaller than the window's: with both docks open the charts are
// short, and Qt Charts elides what does not fit to "...".
QFont ChartFont(double scale)
{
    QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1 and is left as it is; any other font
    // shrinks, but never below 6 points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * scale));
    return font;
}

FittedChartView* MakeChartView()
{
    auto* view = new FittedChartView;
    view->setRenderHint(QPainter::Antialiasing);
    QChart* chart = view->chart();
    chart->legend()->hide();
    // The room of the dock goes to the plot and its labels, not to frames around it.
    chart->setMargins(QMargins(4, 2, 8, 2));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    chart->setTitleFont(ChartFont(0.9));
    // Small enough that both docks and the window fit a screen 1000 pixels high.
    view->setMinimumSize(320, 160);
    return view;
}

// An axis's labels and title in the plots' font, values with four significant digits.
void StyleAxis(QAbstractAxis* axis)
{
    axis->setLabelsFont(ChartFont(0.85));
    axis->setTitleFont(ChartFont(0.85));
}

// A vertical line at x across ymin..ymax, in a colour of its own.
QLineSeries* MarkLine(double x, double ymin, double ymax, QColor colour)
{
    auto* line = new QLineSeries;
    line->append(x, ymin);
    line->append(x, ymax);
    line->setColor(colour);
    return line;
}

// Empties a chart for a redraw. removeAxis hands the axis back to the caller: without the delete
// every redraw would leak one.
void ClearChart(QChart* chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
}

void AttachAxes(QChart* chart, QAbstractAxis* x, QAbstractAxis* y)
{
    StyleAxis(x);
    StyleAxis(y);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The new axes go to every series already in the chart, so the series must be added before
    // this call.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// One profile: values against coordinates, the chosen cell as a red dot.
void DrawProfile(FittedChartView* view, const ProfileSeries& s, const QString& title)
{
    QChart* chart = view->chart();
    ClearChart(chart);
    chart->setTitle(title);
    auto* line = new QLineSeries;
    double lo = 0, hi = 0;
    bool any = false;
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        const double v = s.values[i];
        // Non-finite values are left out of both the line and the lo/hi bounds, so the line joins
        // their finite neighbours.
        if (!std::isfinite(v))
            continue;
        line->append(s.coordinates[i], v);
        // The first finite value seeds both bounds; when no value is finite, lo and hi stay 0.
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    chart->addSeries(line);
    auto* dot = new QScatterSeries;
    dot->setColor(Qt::red);
    dot->setMarkerSize(9);
    // A marked index outside 0..size-1, such as -1, leaves the red dot series empty.
    if (s.marked >= 0 && static_cast<std::size_t>(s.marked) < s.values.size())
        dot->append(s.coordinates[static_cast<std::size_t>(s.marked)],
                    s.values[static_cast<std::size_t>(s.marked)]);
    chart->addSeries(dot);
    auto* x = new QValueAxis;
    x->setTitleText(QString::fromStdString(s.axisTitle));
    x->setLabelFormat("%.5g");
    // The range comes from the first and last coordinates, so the coordinates are taken to be in
    // order, ascending or descending. A single coordinate c gets the range c to c+1, because the
    // bool adds 1.
    if (!s.coordinates.empty())
        x->setRange(std::min(s.coordinates.front(), s.coordinates.back()),
                    std::max(s.coordinates.front(), s.coordinates.back()) +
                        (s.coordinates.size() == 1));
    auto* y = new QValueAxis;
    y->setTitleText("Value");
    y->setLabelFormat("%.4g");
    // For values 10 to 30 the pad is 1, giving 9 to 31. A flat or empty profile gets 1 on each
    // side of lo.
    const double pad = hi > lo ? 0.05 * (hi - lo) : 1.0;
    y->setRange(lo - pad, hi + pad);
    AttachAxes(chart, x, y);
    view->FitTicks();
}

} // namespace

void FittedChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    FitTicks();
}

void FittedChartView::FitTicks()
{
    QChart* c = chart();
    // The plot's width once laid out; before, the view's less the room of the value labels.
    const double width = c->plotArea().width() > 0 ? c->plotArea().width() : this->width() - 80;
    for (QAbstractAxis* axis : c->axes(Qt::Horizontal)) {
        auto* value = qobject_cast<QValueAxis*>(axis);
        if (!value)
            continue;
        const QFontMetrics metrics(value->labelsFont());
        // The most ticks, up to five, whose widest label leaves a gap to its neighbours.
        int ticks = 5;
        for (; ticks > 2; --ticks) {
            int widest = 0;
            for (int i = 0; i < ticks; ++i) {
                const double v =
                    value->min() + (value->max() - value->min()) * i / double(ticks - 1);
                widest = std::max(widest, metrics.horizontalAdvance(QString::asprintf(
                                              value->labelFormat().toLatin1().constData(), v)));
            }
            if (widest + 8 <= width / (ticks - 1))
                break;
        }
        value->setTickCount(ticks);
    }
}

ProfileDock::ProfileDock(QWidget* parent) : QDockWidget("Profiles", parent)
{
    setObjectName("ProfileDock");
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    caption = new QLabel("Double-click a cell of the picture.");
    caption->setWordWrap(true);
    layout->addWidget(caption);
    vertical = MakeChartView();
    horizontal = MakeChartView();
    // which is a pointer to a member of CellProfiles, so each button reads the series in profiles
    // at the time of the click, not a copy taken now.
    auto buttons = [this](const ProfileSeries CellProfiles::*which) {
        auto* row = new QHBoxLayout;
        auto* copy = new QPushButton("Copy");
        auto* save = new QPushButton("Save...");
        connect(copy, &QPushButton::clicked, this, [this, which]() { CopyText(profiles.*which); });
        connect(save, &QPushButton::clicked, this, [this, which]() { SaveText(profiles.*which); });
        row->addStretch(1);
        row->addWidget(copy);
        row->addWidget(save);
        return row;
    };
    layout->addWidget(vertical, 1);
    layout->addLayout(buttons(&CellProfiles::vertical));
    layout->addWidget(horizontal, 1);
    layout->addLayout(buttons(&CellProfiles::horizontal));
    setWidget(body);
}

void ProfileDock::ShowProfiles(const CellProfiles& p)
{
    // The copy lets Copy and Save work on these profiles whatever the caller does with its own
    // object.
    profiles = p;
    shown = true;
    // The cell by its indices in the volume, as the readout names it.
    const VolumeCell at = CellOfPlane(theVolume(), p.kind, p.index, p.column, p.row);
    caption->setText(QString("%1: cell X %2, Y %3, Z %4: value %5")
                         .arg(QString::fromStdString(p.plane))
                         .arg(at.x)
                         .arg(at.y)
                         .arg(at.z)
                         .arg(static_cast<double>(p.value), 0, 'g', 7));
    DrawProfile(vertical, p.vertical, QString::fromStdString(p.vertical.title));
    DrawProfile(horizontal, p.horizontal, QString::fromStdString(p.horizontal.title));
}

void ProfileDock::Clear()
{
    profiles = {};
    shown = false;
    caption->setText("Double-click a cell of the picture.");
    ClearChart(vertical->chart());
    ClearChart(horizontal->chart());
    vertical->chart()->setTitle({});
    horizontal->chart()->setTitle({});
}

void ProfileDock::CopyText(const ProfileSeries& series)
{
    QApplication::clipboard()->setText(QString::fromStdString(ProfileText(series)));
}

void ProfileDock::SaveText(const ProfileSeries& series)
{
    // An empty series opens no dialog.
    if (series.values.empty())
        return;
    const QString path = QFileDialog::getSaveFileName(this, "Save profile", "profile.txt",
                                                      "Text files (*.txt);;All Files (*)");
    if (path.isEmpty())
        return;
    const std::string text = ProfileText(series);
    // A failed write leaves any earlier file as it was.
    std::unique_ptr<platform::AtomicFile> file = platform::AtomicFile::Create(path.toStdString());
    // A failure to create, write or commit the file shows one warning.
    if (!file || !file->Write(text.data(), text.size()) || !file->Commit())
        QMessageBox::warning(this, "Kalder", "Cannot write the profile to " + path + ".");
}

HistogramDock::HistogramDock(int& log, QWidget* parent)
    : QDockWidget("Histogram", parent), logCounts(log)
{
    setObjectName("HistogramDock");
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    caption = new QLabel;
    caption->setWordWrap(true);
    layout->addWidget(caption);
    chart = MakeChartView();
    layout->addWidget(chart, 1);
    logBox = new QCheckBox("Log counts");
    // logCounts belongs to the owner: the box starts from it, and a toggle writes 1 or 0 back,
    // redraws, then signals the change.
    logBox->setChecked(logCounts != 0);
    connect(logBox, &QCheckBox::toggled, this, [this](bool on) {
        logCounts = on ? 1 : 0;
        Redraw();
        emit LogCountsChanged();
    });
    layout->addWidget(logBox);
    setWidget(body);
}

void HistogramDock::ShowHistogram(const ValueHistogram& h, double lo, double hi)
{
    histogram = h;
    rangeMin = lo, rangeMax = hi;
    Redraw();
}

void HistogramDock::Redraw()
{
    QChart* c = chart->chart();
    ClearChart(c);
    const ValueHistogram& h = histogram;
    // peak starts at 1, so an all-zero histogram still gives the count axis a positive top, which
    // the log axis needs. total includes the non-finite cells.
    std::int64_t total = h.nonFinite, peak = 1;
    for (std::int64_t n : h.counts) {
        total += n;
        peak = std::max(peak, n);
    }
    caption->setText(
        QString("%1 cells; colour range %2 to %3%4")
            .arg(total)
            .arg(rangeMin, 0, 'g', 6)
            .arg(rangeMax, 0, 'g', 6)
            .arg(h.nonFinite ? QString("; %1 not finite").arg(h.nonFinite) : QString()));
    // With no bins only the caption changes, and the chart stays empty after ClearChart.
    if (h.counts.empty())
        return;
    const bool log = logCounts != 0;
    const double floor = log ? 0.5 : 0.0; // empty bins on a log axis sit just below 1
    auto* bars = new QLineSeries;
    const double width =
        h.max > h.min ? (h.max - h.min) / static_cast<double>(h.counts.size()) : 1.0;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        const double x0 = h.min + width * static_cast<double>(i);
        const double y = std::max(static_cast<double>(h.counts[i]), floor);
        // Each bin adds four points tracing its outline from floor up to its count and back, so a
        // single line series draws every bar as a step.
        bars->append(x0, floor);
        bars->append(x0, y);
        bars->append(x0 + width, y);
        bars->append(x0 + width, floor);
    }
    c->addSeries(bars);
    // Above the highest bar, the log axis leaves a factor of 2 and the linear axis leaves 5%.
    const double top = static_cast<double>(peak) * (log ? 2.0 : 1.05);
    c->addSeries(MarkLine(rangeMin, floor, top, Qt::red));
    c->addSeries(MarkLine(rangeMax, floor, top, Qt::red));
    auto* x = new QValueAxis;
    x->setTitleText("Value");
    x->setLabelFormat("%.4g");
    // The range covers both the bins and the two colour-range marks, so a mark outside the data
    // stays in view.
    x->setRange(std::min(h.min, rangeMin), std::max(h.min + width * h.counts.size(), rangeMax));
    QAbstractAxis* y = nullptr;
    if (log) {
        auto* ly = new QLogValueAxis;
        // The log axis starts at the 0.5 floor, because 0 cannot be shown on a log scale.
        ly->setRange(floor, top);
        ly->setLabelFormat("%.4g");
        y = ly;
    } else {
        auto* vy = new QValueAxis;
        vy->setRange(0, top);
        vy->setLabelFormat("%.0f");
        y = vy;
    }
    y->setTitleText("Cells");
    AttachAxes(c, x, y);
    chart->FitTicks();
}
