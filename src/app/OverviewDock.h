#pragma once
// The dock of the 3D overview: the view with its own Reset and Export buttons.

#include <QDockWidget>

class OverviewWidget;

class OverviewDock : public QDockWidget {
    Q_OBJECT
public:
    explicit OverviewDock(QWidget* parent = nullptr);
    OverviewWidget* View() const { return view; }

signals:
    void ResetRequested();
    void ExportRequested();

private:
    OverviewWidget* view = nullptr;
};
