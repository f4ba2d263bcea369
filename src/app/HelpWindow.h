#pragma once
// Help Topics (the user guide in a window of its own, not modal, made on first use) and About.

#include <QPointer>

class QDialog;
class QWidget;

class HelpWindow {
public:
    explicit HelpWindow(QWidget* parent) : parent(parent) {}
    // Shows the guide and brings it to the front.
    void ShowGuide();
    void ShowAbout();

private:
    void Build();
    QWidget* parent;
    QPointer<QDialog> window;
};
