// The dock plots keep every label whole with both docks open in a window of 1100 x 780: no text
// of any chart is elided ("…"), and every axis label is narrower than the room between ticks.
#include "MainWindow.h"
#include "SliceWidget.h"
#include "ViewerDocks.h"
#include "ViewerFixture.h"
#include "shell/CommandIds.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

namespace {

// Every text the chart's scene shows.
QStringList ChartTexts(QChartView* view)
{
    QStringList texts;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (!item->isVisible())
            continue;
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
            texts << t->toPlainText();
        if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            texts << t->text();
    }
    return texts;
}

void ExpectLabelsFit(QChartView* view)
{
    const QStringList texts = ChartTexts(view);
    EXPECT_FALSE(texts.isEmpty());
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QChar(0x2026)) || text.contains("..."))
            << "elided: " << text.toStdString();
    // The widest label of a horizontal axis against the room between its ticks.
    QChart* chart = view->chart();
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
        auto* value = qobject_cast<QValueAxis*>(axis);
        if (!value || value->tickCount() < 2)
            continue;
        const QFontMetrics metrics(value->labelsFont());
        const double room = chart->plotArea().width() / (value->tickCount() - 1);
        for (int i = 0; i < value->tickCount(); ++i) {
            const double v =
                value->min() + (value->max() - value->min()) * i / (value->tickCount() - 1);
            const QString label = QString::asprintf(value->labelFormat().toLatin1(), v);
            EXPECT_LE(metrics.horizontalAdvance(label), room) << label.toStdString();
        }
        EXPECT_LE(metrics.horizontalAdvance(value->titleText()), chart->plotArea().width());
    }
}

} // namespace

TEST(DockLabels, ReadableWithBothDocksOpen)
{
    testing_support::ViewerFixture w(40, 30, 20, QSize(1100, 780));
    CData3DEx& v = theVolume();
    testing_support::FillCoded(v, 40, 30, 20, 3000.123f); // values of seven digits
    v.StartX = 35.25f, v.StartY = 135.75f, v.StepX = v.StepY = 0.25f;
    v.UnitX = "degrees_north", v.UnitY = "degrees_east";
    w.window->View().ValuesChanged();
    w.window->RunCommand(ID_HISTOGRAM);
    w.window->Slice()->viewport()->repaint();
    const SliceLayout layout = w.window->View().CurrentLayout();
    const SlicePoint c = layout.CellCentre(7, 9);
    ASSERT_TRUE(w.window->ShowProfilesAt(static_cast<int>(c.x), static_cast<int>(c.y)));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QList<QChartView*> charts = w.window->Profiles()->findChildren<QChartView*>() +
                                      w.window->Histogram()->findChildren<QChartView*>();
    ASSERT_EQ(charts.size(), 3);
    for (QChartView* chart : charts)
        ExpectLabelsFit(chart);
}
