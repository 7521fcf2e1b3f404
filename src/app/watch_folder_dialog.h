#pragma once

#include "app/watchlists.h"

#include <QDialog>
#include <QJsonArray>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class Window;

// Adds, renames and removes watch folders and ticks their members, on a working copy. Save
// is the window's to decide: the dialog only reports it through `save`.
class WatchFolderDialog : public QDialog {
public:
    WatchFolderDialog(Window* window, const QJsonArray& folders, const QJsonArray& watchlist);

    std::function<void()> save;

    const QJsonArray& folders() const { return working.items(); }
    void setStatus(const QString& text);
    // While a save runs, Save and Cancel cannot be used.
    void setSaving(bool saving);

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
    QLabel* status = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
