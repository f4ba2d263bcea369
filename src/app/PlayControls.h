#pragma once
// Playing through the planes: the toolbar's rate (planes per second) and loop or bounce choice,
// both remembered, and the timer that steps the section on screen. Any key stops it.

#include <QObject>
#include <QTimer>

#include <functional>

class CKalderView;
class QComboBox;
class QSpinBox;
class QToolBar;

class PlayControls : public QObject {
    Q_OBJECT
public:
    // stepped() is called after every step, for the window to bring itself up to date.
    PlayControls(QToolBar& toolbar, CKalderView& view, std::function<void()> stepped);
    ~PlayControls() override;
    bool Playing() const { return timer.isActive(); }
    // Starts at the rate in the toolbar, or stops.
    void Toggle();
    void Stop();
    // One step, as the timer makes it.
    void Step();
    QSpinBox* Rate() const { return rate; }
    QComboBox* Mode() const { return mode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Remember();
    CKalderView& view;
    std::function<void()> stepped;
    QTimer timer;
    QSpinBox* rate = nullptr;
    QComboBox* mode = nullptr;
    int direction = 1;
    bool swallowing = false; // a key stopped the playing and is held until released
};
