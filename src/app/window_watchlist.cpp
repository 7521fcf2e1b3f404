/*
 * Keeps the watch button, the watch page's folder picker and the portfolio page in step with one
 * of two lists: the local one while displayName is empty, the account's personal document
 * otherwise. Each read or save of that document takes a new personalGeneration, and its reply is
 * dropped once the generation or the account has moved on. personalReady says that the copy in
 * personal may be edited, and personalSaving holds off a second save. A good reply enters through
 * acceptPersonal, which swaps the document and refreshes what depends on it.
 */
#include "app/window.h"

#include "portfolio/portfolio.h"
#include "ui/desktop_labels.h"
#include "ui/message_box.h"
#include "app/watch_folder_dialog.h"
#include "app/watchlists.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// A missing "state", or one that is no object, comes back as an empty object, so callers read
// empty arrays from it without a test of their own.
QJsonObject stateOf(const QJsonObject& document)
{
    return document.value(QLatin1String("state")).toObject();
}

}  // namespace

// With displayName set the toggle goes to the account and the local list stays untouched.
// Otherwise only a Changed result replaces localWatch; the three failures show a message and leave
// list and button as they were.
void Window::setWatch()
{
    if (!displayName.isEmpty()) {
        changeCloudWatch();
        return;
    }
    // The lookup reports "not found" as an instrument with an empty symbol, hence the test on the
    // symbol.
    const bool watched = !findInstrument(localWatch, currentInstrument().symbol).symbol.isEmpty();
    const LocalWatchChange change = toggleLocalWatch(currentInstrument(), watched);
    const QString title = QStringLiteral("自选列表");
    switch (change.result) {
    case LocalWatchResult::Busy:
        plainMessage(this, QMessageBox::Information, title, QStringLiteral("其他窗口正在写入，请重试。"));
        return;
    case LocalWatchResult::Unreadable:
        plainMessage(this, QMessageBox::Warning, title, QStringLiteral("本机自选文件无法读取。"));
        return;
    case LocalWatchResult::WriteFailed:
        plainMessage(this, QMessageBox::Warning, title, QStringLiteral("本机自选设置写入失败。"));
        return;
    case LocalWatchResult::Changed:
        localWatch = change.list;
        updateWatchButton();
        if (currentPage() == WatchPage)
            populateMarkets(true);
        return;
    }
}

// Can be called in either mode: it hands over to updateRemoteButton() when displayName is set.
void Window::updateWatchButton()
{
    if (!displayName.isEmpty()) {
        updateRemoteButton();
        return;
    }
    if (!watchToggle)
        return;
    const WatchButtonLook look = localWatchLook(!findInstrument(localWatch, currentInstrument().symbol).symbol.isEmpty());
    watchToggle->setEnabled(look.enabled);
    watchToggle->setText(look.text);
    watchToggle->setToolTip(look.toolTip);
    // The button is already shown, so its new text is relabelled here.
    relabelWidgetTree(watchToggle);
}

void Window::updateRemoteButton()
{
    if (!watchToggle)
        return;
    // An instrument whose remote form has no "id" gives an empty key, which goes to cloudWatchLook
    // together with the two state flags.
    const QString key = remoteInstrument(currentInstrument()).value(QLatin1String("id")).toString();
    const WatchButtonLook look = cloudWatchLook(personalReady, personalSaving, key, cloudWatched(personal, key));
    watchToggle->setEnabled(look.enabled);
    watchToggle->setText(look.text);
    watchToggle->setToolTip(look.toolTip);
    relabelWidgetTree(watchToggle);
}

void Window::refreshPersonal()
{
    // No read may start during a save: it would raise personalGeneration, the save's reply would
    // then be dropped, and personalSaving would stay set.
    if (displayName.isEmpty() || personalSaving)
        return;
    // Makes replies of earlier reads stale: with reads 4 and 5 under way, the reply to 4 finds the
    // counter at 5 and returns.
    const int generation = ++personalGeneration;
    const QString account = accountId;
    const QPointer<Window> self(this);
    api.getPersonal([self, generation, account](const TovraResult& result) {
        if (!self || self->personalGeneration != generation || self->accountId != account || self->displayName.isEmpty())
            return;
        // On failure the document is emptied as well, so that the portfolio page shows none of it
        // and edits wait for a good read. The success path has already fed the portfolio inside
        // acceptPersonal.
        if (!result.succeeded() || !self->acceptPersonal(result.body)) {
            self->personalReady = false;
            self->personal = QJsonObject();
            self->feedPortfolio();
        }
        self->updateWatchButton();
        if (self->currentPage() == WatchPage)
            self->populateMarkets(true);
    });
}

// Returns false and changes nothing when displayName is empty or the reply does not validate for
// the current account; callers treat that like a failed request. It leaves personalSaving alone,
// so save callbacks clear that flag themselves.
bool Window::acceptPersonal(const QJsonObject& reply)
{
    if (displayName.isEmpty() || !validPersonal(reply, accountId))
        return false;
    // Document and flag are set first because the two calls below read them.
    personal = reply;
    personalReady = true;
    rebuildFolderPicker();
    feedPortfolio();
    return true;
}

// The paper-trading page shows the account's portfolios of the personal document once it is
// read, and none while it is not.
void Window::feedPortfolio()
{
    if (!portfolio)
        return;
    // The second argument tells an account without portfolios (empty array, true) from a document
    // that is not read (empty array, false).
    if (personalReady)
        portfolio->setRemote(stateOf(personal).value(QLatin1String("portfolios")).toArray(), true);
    else
        portfolio->setRemote(QJsonArray(), false);
}

void Window::rebuildFolderPicker()
{
    if (!folderPicker)
        return;
    // Emptying and refilling the box would otherwise signal index changes as if the user had
    // picked a folder.
    const QSignalBlocker blocker(folderPicker);
    // Read before clear(), which discards the current entry and its data.
    const QString kept = folderPicker->currentData().toString();
    folderPicker->clear();
    folderPicker->addItem(watchPage->allFoldersText(), QString());
    const QJsonArray folders = stateOf(personal).value(QLatin1String("folders")).toArray();
    for (const QJsonValue& value : folders) {
        const QJsonObject folder = value.toObject();
        folderPicker->addItem(folder.value(QLatin1String("name")).toString(), folder.value(QLatin1String("id")).toString());
    }
    // The choice is restored by id, not by row: if the second of three folders was chosen and the
    // first is gone, it is found again in row 1. A deleted folder gives -1 and falls back to row
    // 0, the entry for all folders.
    const int found = folderPicker->findData(kept, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    folderPicker->setCurrentIndex(found >= 0 ? found : 0);
}

// Works on a copy of the state; personal keeps the old list until the service's reply is accepted,
// so a failed save needs no undoing.
void Window::changeCloudWatch()
{
    const QJsonObject entry = remoteInstrument(currentInstrument());
    if (!personalReady || personalSaving || entry.isEmpty())
        return;
    const QJsonObject state = toggleCloudWatch(stateOf(personal), entry);

    // Set before the button is updated, so that its look already reflects the running save.
    personalSaving = true;
    const int generation = ++personalGeneration;
    const QString account = accountId;
    updateWatchButton();

    const QPointer<Window> self(this);
    api.savePersonal(personalSave(account, personal.value(QLatin1String("revision")), state),
                     [self, generation, account](const TovraResult& result) {
        if (!self || self->personalGeneration != generation || self->accountId != account)
            return;
        // Must be cleared before refreshPersonal() below, which returns at once while a save is
        // marked as running.
        self->personalSaving = false;
        if (result.succeeded() && self->acceptPersonal(result.body)) {
            self->updateWatchButton();
            if (self->currentPage() == WatchPage)
                self->populateMarkets(true);
            return;
        }
        // Never sent again by itself: the user sees the service's list and decides.
        self->personalReady = false;
        self->updateWatchButton();
        self->refreshPersonal();
        // Status 409 is reported as a change made on another device; other failures show the
        // general text followed by the service's message.
        const QString text = result.status == 409
                                 ? QStringLiteral("账户数据已在其他设备更改。正在读取最新列表，请核对后再操作。")
                                 : QStringLiteral("正在重新读取服务器状态。") + result.message;
        plainMessage(self, QMessageBox::Information, QStringLiteral("账户自选"), text);
    });
}

// Without a ready document, or during a save, no dialog opens; a read is requested instead and the
// user has to ask again.
void Window::manageWatchFolders()
{
    if (!personalReady || personalSaving) {
        refreshPersonal();
        return;
    }
    // Account, revision and state are captured as the dialog opens, and its save handler compares
    // them with the window's values at that later time.
    const QString account = accountId;
    const QJsonValue revision = personal.value(QLatin1String("revision"));
    const QJsonObject state = stateOf(personal);

    auto* dialog = new WatchFolderDialog(this, state.value(QLatin1String("folders")).toArray(),
                                         state.value(QLatin1String("watchlist")).toArray());
    const QPointer<WatchFolderDialog> guard(dialog);
    const QPointer<Window> self(this);
    dialog->save = [self, guard, account, revision, state] {
        if (!self || !guard)
            return;
        if (self->accountId != account) {
            guard->reject();
            return;
        }
        // Opened at revision 7 while the account has since reached 8, the dialog stays open with a
        // notice and sends nothing, so the newer state is not overwritten.
        if (self->personal.value(QLatin1String("revision")) != revision || !self->personalReady || self->personalSaving) {
            guard->setStatus(self->tr3(QStringLiteral("账户版本已更新，请重新打开分组。"),
                                       QStringLiteral("帳戶版本已更新，請重新打開分組。"),
                                       QStringLiteral("Account changed. Reopen folders to edit the latest revision.")));
            return;
        }
        // Unchanged folders close the dialog without a request.
        if (guard->folders() == state.value(QLatin1String("folders")).toArray()) {
            guard->accept();
            return;
        }
        // Only "folders" is replaced; the other parts of the state go back as they were read.
        QJsonObject next = state;
        next.insert(QStringLiteral("folders"), guard->folders());
        self->personalSaving = true;
        const int generation = ++self->personalGeneration;
        guard->setSaving(true);
        self->updateWatchButton();
        self->api.savePersonal(personalSave(account, revision, next), [self, guard, account, generation](const TovraResult& result) {
            // The dialog is not tested here: the window must take in the reply even if the dialog
            // was closed meanwhile.
            if (!self || self->accountId != account || self->personalGeneration != generation)
                return;
            self->personalSaving = false;
            if (result.succeeded() && self->acceptPersonal(result.body)) {
                self->updateWatchButton();
                self->populateMarkets(true);
                if (guard)
                    guard->accept();
                return;
            }
            self->refreshPersonal();
            if (guard) {
                // The dialog is usable again but keeps its captured revision, so another try is
                // sent only while personal still carries that one.
                guard->setSaving(false);
                guard->setStatus(self->tr3(QStringLiteral("保存未确认，已请求最新账户状态。"),
                                           QStringLiteral("儲存未確認，已請求最新帳戶狀態。"),
                                           QStringLiteral("Save unconfirmed. Fetching current account state."))
                                 + u' ' + result.message);
            }
        });
    };
    // open() returns at once, so the handler above runs after this method has ended and relies on
    // its captures.
    dialog->open();
}
