#include "OverviewDock.h"

#include "OverviewWidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

OverviewDock::OverviewDock(QWidget* parent) : QDockWidget("3D overview", parent)
{
    setObjectName("OverviewDock");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    view = new OverviewWidget(body);
    layout->addWidget(view, 1);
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
