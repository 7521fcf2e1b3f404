/*
 * Builds an editor with the folders in one list and, beside it, the watchlist's entries as check
 * boxes for the current folder. Adding, renaming and removing change the working copy first and
 * the folder list only when the copy agrees, because both are addressed by the same row number.
 * Choosing a folder refills the member list from the copy, and a tick is written back to it.
 * Nothing is sent from here: Save runs the callback set by the owner, who reads folders() and then
 * closes, holds or releases the dialog.
 */
#include "app/watch_folder_dialog.h"

#include "app/window.h"
#include "service/uuid_check.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

WatchFolderDialog::WatchFolderDialog(Window* window, const QJsonArray& folders, const QJsonArray& watchlist)
    : HoldingDialog(window)
    , window(window)
    , working(folders)
    , watchlist(watchlist)
{
    setObjectName(QStringLiteral("watchFolderEditor"));
    setWindowTitle(window->tr3(QStringLiteral("管理分组"), QStringLiteral("管理分組"), QStringLiteral("Watchlist folders")));
    resize(630, 430);
    // The dialog deletes itself once closed, so a pointer kept elsewhere must be one that clears
    // itself.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal);
    folderList = new QListWidget;
    memberList = new QListWidget;
    setAccessibleNames(folderList, QStringLiteral("分组"), QStringLiteral("分組"), QStringLiteral("Folders"));
    setAccessibleNames(memberList, QStringLiteral("分组成员"), QStringLiteral("分組成員"), QStringLiteral("Folder members"));
    splitter->addWidget(folderList);
    splitter->addWidget(memberList);
    layout->addWidget(splitter, 1);

    QHBoxLayout* actions = nullptr;
    QWidget* actionRow = strip(&actions, 0);
    QPushButton* add = button(window->tr3(QStringLiteral("新建分组"), QStringLiteral("新建分組"), QStringLiteral("New folder")), nullptr);
    QPushButton* rename = button(window->tr3(QStringLiteral("重命名"), QStringLiteral("重新命名"), QStringLiteral("Rename")), nullptr);
    QPushButton* remove = button(window->tr3(QStringLiteral("移除分组"), QStringLiteral("移除分組"), QStringLiteral("Remove folder")), nullptr);
    for (QPushButton* action : {add, rename, remove})
        actions->addWidget(action);
    actions->addStretch();
    layout->addWidget(actionRow);

    QLabel* status = label(QString(), "muted");
    status->setWordWrap(true);
    layout->addWidget(status);
    setStatusLine(status);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // These three groups cover everything that can be pressed or edited here; keepSent gives back
    // just the last one.
    setHeldControls({splitter, actionRow, buttons});

    for (int row = 0; row < working.count(); ++row)
        folderList->addItem(working.name(row));
    if (working.count() > 0)
        folderList->setCurrentRow(0);
    // Called directly because the signals are connected below; without folders the current row is
    // -1.
    showMembers(folderList->currentRow());

    connect(folderList, &QListWidget::currentRowChanged, this, &WatchFolderDialog::showMembers);
    connect(memberList, &QListWidget::itemChanged, this, &WatchFolderDialog::memberTicked);
    connect(add, &QPushButton::clicked, this, [this, add] { addFolder(add); });
    connect(rename, &QPushButton::clicked, this, [this, rename] { renameFolder(rename); });
    connect(remove, &QPushButton::clicked, this, &WatchFolderDialog::removeFolder);
    // Save does not close the dialog. The callback is tested first because calling an empty
    // std::function throws.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save)
            save();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void WatchFolderDialog::keepSent(const QString& text)
{
    releaseOnly({buttons}, text);
    // A disabled widget does not take the focus, so the buttons are released first.
    buttons->button(QDialogButtonBox::Save)->setFocus(Qt::OtherFocusReason);
}

void WatchFolderDialog::showMembers(int row)
{
    // Keeps the filling from being taken for ticks by the user. The view still updates, since its
    // model's signals are not blocked.
    const QSignalBlocker blocker(memberList);
    memberList->clear();
    // The list is cleared before this test, so that the members of a removed folder do not stay on
    // show.
    if (!working.validRow(row)) {
        memberList->setEnabled(false);
        return;
    }
    memberList->setEnabled(true);
    for (const QJsonValue& value : std::as_const(watchlist)) {
        const QJsonObject entry = value.toObject();
        const QJsonValue id = entry.value(QLatin1String("id"));
        auto* item = new QListWidgetItem(entry.value(QLatin1String("symbol")).toString() + QStringLiteral("   ")
                                         + entry.value(QLatin1String("name")).toString());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The id travels with the item as a variant and is turned back into JSON in memberTicked,
        // which therefore needs no lookup in the watchlist.
        item->setData(Qt::UserRole, id.toVariant());
        item->setCheckState(working.holds(row, id) ? Qt::Checked : Qt::Unchecked);
        memberList->addItem(item);
    }
}

void WatchFolderDialog::memberTicked(QListWidgetItem* item)
{
    const int row = folderList->currentRow();
    if (!working.validRow(row))
        return;
    working.setMember(row, QJsonValue::fromVariant(item->data(Qt::UserRole)), item->checkState() == Qt::Checked);
}

// Asks for a name in a small input dialog over this one and hands on the cleaned name; nothing
// is handed on when the user cancels or the name is unusable. The input dialog is a child, so
// it goes away with this dialog and never answers into a deleted one.
void WatchFolderDialog::askName(QPushButton* clicked, const QString& current, std::function<void(const QString&)> named)
{
    auto* input = new QInputDialog(this);
    input->setObjectName(QStringLiteral("watchFolderName"));
    input->setAttribute(Qt::WA_DeleteOnClose);
    input->setWindowTitle(clicked->text());
    input->setLabelText(window->tr3(QStringLiteral("分组名称"), QStringLiteral("分組名稱"), QStringLiteral("Folder name")));
    input->setTextValue(current);
    connect(input, &QInputDialog::textValueSelected, this, [named = std::move(named)](const QString& typed) {
        const QString name = WatchFolders::cleanName(typed);
        if (!name.isEmpty())
            named(name);
    });
    // open() returns at once and the name arrives later, so callers put everything that depends on
    // it into the callback.
    input->open();
}

// Gives a null value for a row that does not exist, which renameFolder can compare like any other
// id.
QJsonValue WatchFolderDialog::folderId(int row) const
{
    return working.validRow(row) ? working.items().at(row).toObject().value(QLatin1String("id")) : QJsonValue();
}

void WatchFolderDialog::addFolder(QPushButton* clicked)
{
    if (!working.canAdd())
        return;
    askName(clicked, QString(), [this](const QString& name) {
        // The list grows only when the copy took the folder. With three folders before, the count
        // is now 4 and the new row 3; making it current also fills the member list through
        // showMembers.
        if (!working.add(name, newUuid()))
            return;
        folderList->addItem(name);
        folderList->setCurrentRow(working.count() - 1);
    });
}

void WatchFolderDialog::renameFolder(QPushButton* clicked)
{
    const int row = folderList->currentRow();
    if (!working.validRow(row))
        return;
    // The name belongs to the folder it was asked for: rows may have moved meanwhile.
    askName(clicked, working.name(row), [this, row, id = folderId(row)](const QString& name) {
        if (folderId(row) != id || !working.rename(row, name))
            return;
        folderList->item(row)->setText(name);
    });
}

void WatchFolderDialog::removeFolder()
{
    const int row = folderList->currentRow();
    if (!working.remove(row))
        return;
    // Held, so that the member list is filled once, for the row that is current afterwards.
    const QSignalBlocker blocker(folderList);
    // takeItem hands the item over to the caller, so it is deleted here.
    delete folderList->takeItem(row);
    // The blocked signal would have made this call. After the last folder is gone, the current row
    // is -1.
    showMembers(folderList->currentRow());
}

