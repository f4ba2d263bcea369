/*
 * Plays through the planes on a timer. The toolbar's spin box and combo set the rate and the loop
 * or bounce mode, and each change is written back to the plot settings. Toggle starts the QTimer,
 * whose timeouts call Step; Step asks NextPlayPlane for the next index and moves the view. While
 * playing, an application-wide event filter turns any key into a stop, and every stop calls
 * stepped so the window catches up.
 */
#include "PlayControls.h"

#include "shell/KalderView.h"
#include "shell/PlayPlanes.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>

PlayControls::PlayControls(QToolBar& toolbar, CKalderView& v, std::function<void()> s)
    : view(v), stepped(std::move(s))
{
    toolbar.addSeparator();
    rate = new QSpinBox;
    rate->setRange(1, 60);
    rate->setSuffix(" fps");
    rate->setToolTip("Planes per second while playing through the planes");
    mode = new QComboBox;
    mode->addItems({"Loop", "Bounce"});
    mode->setToolTip("Loop starts again at the first plane; bounce turns at the ends");
    // With no plot settings the controls keep their own defaults, and Remember writes nothing.
    if (const CPlotSettings* s = view.Doc.PlotSettings.get()) {
        rate->setValue(s->Display.PlayFramesPerSecond);
        mode->setCurrentIndex(s->Display.PlayBounce ? 1 : 0);
    }
    toolbar.addWidget(rate);
    toolbar.addWidget(mode);
    connect(rate, qOverload<int>(&QSpinBox::valueChanged), this, [this](int fps) {
        // A rate change takes effect at once while playing; for example, 4 fps gives a 250 ms
        // interval.
        if (timer.isActive())
            timer.setInterval(1000 / fps);
        Remember();
    });
    connect(mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Remember(); });
    connect(&timer, &QTimer::timeout, this, &PlayControls::Step);
}

PlayControls::~PlayControls()
{
    Stop();
}

void PlayControls::Remember()
{
    if (CPlotSettings* s = view.Doc.PlotSettings.get()) {
        s->Display.PlayFramesPerSecond = rate->value();
        s->Display.PlayBounce = mode->currentIndex() == 1 ? 1 : 0;
        view.SaveDisplayOptions();
    }
}

void PlayControls::Toggle()
{
    if (timer.isActive()) {
        Stop();
        return;
    }
    // Each start plays forward from the current plane, and the filter is installed only while the
    // timer runs.
    direction = 1;
    swallowing = false;
    timer.start(1000 / rate->value());
    qApp->installEventFilter(this);
}

void PlayControls::Stop()
{
    if (!timer.isActive())
        return;
    timer.stop();
    swallowing = false;
    qApp->removeEventFilter(this);
    if (stepped)
        stepped();
}

void PlayControls::Step()
{
    const int count = view.PlaneCount();
    // With zero or one plane there is nothing to step through, so the play ends.
    if (count <= 1) {
        Stop();
        return;
    }
    const int next =
        NextPlayPlane(theVolume().PlaneIndex, count, mode->currentIndex() == 1, direction);
    view.GoToPlane(next);
    if (stepped)
        stepped();
}

bool PlayControls::eventFilter(QObject* watched, QEvent* event)
{
    // Any key stops the playing and does nothing else: the key is kept from the shortcuts and
    // the widgets until it is released.
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        // The timer is stopped directly rather than through Stop, so the filter stays installed to
        // swallow the key's release.
        timer.stop();
        swallowing = true;
        if (stepped)
            stepped();
        return true;
    }
    if (type == QEvent::KeyRelease && swallowing) {
        swallowing = false;
        // The filter goes only if no new play was started before the release came.
        if (!timer.isActive())
            qApp->removeEventFilter(this);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
