/*
 * Builds the dock that carries the 3D overview: a body widget holding a row of Reset and Export
 * buttons, into which the OpenGL view is inserted on first demand. The buttons only re-emit as the
 * dock's signals, so the main window decides what reset and export do. The linked layout can take
 * the body away, and PutBackBody returns it.
 */
#include "OverviewDock.h"

#include "OverviewWidget.h"

#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QPushButton>
#include <QVBoxLayout>

OverviewDock::OverviewDock(QWidget* parent) : QDockWidget("3D overview", parent)
{
    setObjectName("OverviewDock");
    body = new QWidget(this);
    layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton("Reset view", body);
    auto* exported = new QPushButton("Export PNG...", body);
    buttons->addWidget(reset);
    buttons->addWidget(exported);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setWidget(body);
    connect(reset, &QPushButton::clicked, this, &OverviewDock::ResetRequested);
    connect(exported, &QPushButton::clicked, this, &OverviewDock::ExportRequested);
}

OverviewWidget* OverviewDock::EnsureView()
{
    // The outcome is kept: a made view is returned as is, and after a failed probe null comes back
    // without probing again.
    if (view || noOpenGL)
        return view;
    // A context that cannot be made says the display has no OpenGL; asked once, as the linked
    // layout asks at every update.
    QOpenGLContext probe;
    noOpenGL = !probe.create();
    if (noOpenGL)
        return nullptr;
    view = new OverviewWidget(body);
    // Index 0 with stretch 1 puts the view above the buttons and gives it all spare height.
    layout->insertWidget(0, view, 1);
    return view;
}

void OverviewDock::PutBackBody()
{
    // The body may have been reparented into the linked layout's pane; setWidget takes it back.
    if (widget() != body)
        setWidget(body);
    // The body may have been hidden while in the pane, and the dock would otherwise come back
    // empty.
    body->show();
}

void OverviewDock::closeEvent(QCloseEvent* event)
{
    QDockWidget::closeEvent(event);
    emit Closed();
}
