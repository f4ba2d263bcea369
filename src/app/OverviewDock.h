#pragma once
// The dock of the 3D overview: the view with its own Reset and Export buttons. The OpenGL view is
// made when the overview is first shown, and only where the display offers OpenGL.

#include <QDockWidget>

class OverviewWidget;
class QVBoxLayout;

class OverviewDock : public QDockWidget {
    Q_OBJECT
public:
    explicit OverviewDock(QWidget* parent = nullptr);
    // The view, made now when needed; null where the display offers no OpenGL.
    OverviewWidget* EnsureView();
    // The view once made, else null.
    OverviewWidget* View() const { return view; }
    // The view with its buttons, which the linked layout borrows for its fourth pane, and puts
    // back here, shown, with PutBackBody.
    QWidget* Body() const { return body; }
    void PutBackBody();

signals:
    void ResetRequested();
    void ExportRequested();
    // The user closed the dock with its own close button.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* body = nullptr;
    QVBoxLayout* layout = nullptr;
    OverviewWidget* view = nullptr;
    bool noOpenGL = false;
};
