#pragma once
// The recent files in the File menu: one item per file of the list (shell/RecentFiles.h) before
// the "Recent File" place, which shows, disabled, only while the list is empty.

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;

class RecentFilesMenu {
public:
    // open: what choosing a file does.
    explicit RecentFilesMenu(std::function<void(const QString&)> open) : open(std::move(open)) {}
    // The place of the list: the "Recent File" item and its menu.
    void Attach(QMenu* menu, QAction* place);
    // Brings the items up to the list in the profile.
    void Update();
    // The place is never a command: after the update rules enabled every action.
    void KeepPlaceDisabled();

private:
    std::function<void(const QString&)> open;
    QMenu* menu = nullptr;
    QAction* place = nullptr;
    QList<QAction*> items;
};
