/*
 * Rebuilds the File menu's recent-file actions from the RecentFiles() list. Attach records the
 * menu and the place action, and each Update deletes the previous items before inserting fresh
 * ones ahead of the place, numbered from 1.
 */
#include "RecentFilesMenu.h"

#include "shell/RecentFiles.h"

#include <QAction>
#include <QMenu>

void RecentFilesMenu::Attach(QMenu* parent, QAction* recentPlace)
{
    menu = parent;
    place = recentPlace;
}

void RecentFilesMenu::Update()
{
    if (!menu || !place)
        return;
    for (QAction* a : items) {
        menu->removeAction(a);
        a->deleteLater();
    }
    items.clear();
    for (const std::string& file : RecentFiles()) {
        const QString f = QString::fromStdString(file);
        // "&1 path" makes the digit the item's mnemonic, so the items are numbered 1, 2, ... in
        // list order.
        auto* a = new QAction(QString("&%1 %2").arg(items.size() + 1).arg(f), menu);
        QObject::connect(a, &QAction::triggered, menu, [this, f]() { open(f); });
        menu->insertAction(place, a);
        items << a;
    }
    // The place "Recent File" shows only while the list is empty, as the framework does.
    place->setVisible(items.isEmpty());
    KeepPlaceDisabled();
}

void RecentFilesMenu::KeepPlaceDisabled()
{
    if (place)
        place->setEnabled(false);
}
