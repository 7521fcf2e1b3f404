#pragma once

#include "app/watchlists.h"
#include "ui/dialogs/holding_dialog.h"

#include <QJsonArray>

#include <functional>

class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class Window;

// Adds, renames and removes watch folders and ticks their members, on a working copy. Save
// is the window's to decide: the dialog only reports it through `save`, and is held while the
// save runs: nothing edits the working copy, and it does not close, so what was sent stays for
// another press when the save fails. After a save of unknown outcome only Save and Cancel come
// back (keepSent): the working copy stays what was sent until a read tells whether it landed.
class WatchFolderDialog : public HoldingDialog {
public:
    WatchFolderDialog(Window* window, const QJsonArray& folders, const QJsonArray& watchlist);

    std::function<void()> save;

    const QJsonArray& folders() const { return working.items(); }
    // The save's outcome is unknown: Save, with the keyboard, and Cancel come back, nothing
    // else, and `text` is said.
    void keepSent(const QString& text);

private:
    void showMembers(int row);
    void memberTicked(QListWidgetItem* item);
    void addFolder(QPushButton* clicked);
    void renameFolder(QPushButton* clicked);
    void removeFolder();
    void askName(QPushButton* clicked, const QString& current, std::function<void(const QString&)> named);
    QJsonValue folderId(int row) const;

    Window* window = nullptr;
    WatchFolders working;
    QJsonArray watchlist;
    QListWidget* folderList = nullptr;
    QListWidget* memberList = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
