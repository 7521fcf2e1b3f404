#pragma once

#include "app/watchlists.h"
#include "ui/busy_focus.h"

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
// is the window's to decide: the dialog only reports it through `save`. While a save runs the
// dialog holds still: nothing edits the working copy, and it does not close, so what was
// sent stays for another press when the save fails.
class WatchFolderDialog : public QDialog {
public:
    WatchFolderDialog(Window* window, const QJsonArray& folders, const QJsonArray& watchlist);

    std::function<void()> save;

    const QJsonArray& folders() const { return working.items(); }
    void setStatus(const QString& text);
    // While a save runs, nothing in the dialog can be used and the keyboard rests on the
    // dialog, to come back where it was.
    void setSaving(bool saving);
    void reject() override;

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
    QList<QWidget*> editors;
    bool saving = false;
    BusyFocus keyboard;
};
