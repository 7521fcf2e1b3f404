/*
 * Keeps the watchlist in two forms: a list on this computer while no one is signed in, and the
 * account's personal document for a member; an account without a name counts as signed out. The
 * document is filled only from replies that acceptPersonal finds valid, and a write carries the
 * revision it was edited from. Each read, save and reset raises personalGeneration, so that
 * replies to older requests are dropped, while personalSaving admits one save at a time. Folders
 * are edited in a dialog, and after a failed save a fresh read settles, through readBack, what
 * becomes of it.
 */
#include "app/watchlist_flow.h"

#include "app/account_flow.h"
#include "app/watch_folder_dialog.h"
#include "app/watchlists.h"
#include "app/window.h"
#include "quote/market_table_page.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

#include <utility>

namespace {

// A missing state, or one that is not an object, becomes an empty object, so readers find empty
// arrays in it.
QJsonObject stateOf(const QJsonObject& document)
{
    return document.value(QLatin1String("state")).toObject();
}

}  // namespace

WatchlistFlow::WatchlistFlow(Window& window)
    : window(window)
{
    // A missing or unreadable setting parses to an empty array, and the local list then starts
    // empty.
    const QJsonArray entries =
        QJsonDocument::fromJson(QSettings().value(QStringLiteral("watch/instruments")).toByteArray()).array();
    for (const QJsonValue& value : entries) {
        const Instrument entry = decodeInstrument(value.toObject());
        // An empty symbol means "not found" in the lookups below, so an entry without one could
        // not be told from no match.
        if (!entry.symbol.isEmpty())
            localWatch.append(entry);
    }
}

void WatchlistFlow::attachWatchButton(QPushButton* button)
{
    watchToggle = button;
}

void WatchlistFlow::attachWatchPage(MarketTablePage* page)
{
    watchPage = page;
    folderPicker = page->folderBox();
    // Shown to members only, with the folders of the personal document once it is read.
    folderPicker->setVisible(!window.account()->name().isEmpty());
    // The document may be read before or after the page is attached. If it came first,
    // acceptPersonal found no picker to fill, and that is made up for here.
    if (personalReady)
        rebuildFolderPicker();
}

void WatchlistFlow::populateShownWatchlist()
{
    if (window.currentPage() == Window::WatchPage)
        window.watchTablePage()->populate();
}

void WatchlistFlow::toggleWatch()
{
    if (!window.account()->name().isEmpty()) {
        changeCloudWatch();
        return;
    }
    const Instrument& shown = window.currentInstrument();
    // findInstrument answers with a blank instrument when nothing matches, hence the test of its
    // symbol.
    const bool watched = !findInstrument(localWatch, shown.symbol).symbol.isEmpty();
    const LocalWatchChange change = toggleLocalWatch(shown, watched);
    const QString title = QStringLiteral("自选列表");
    switch (change.result) {
    case LocalWatchResult::Busy:
        plainMessage(&window, QMessageBox::Information, title, QStringLiteral("其他窗口正在写入，请重试。"));
        return;
    case LocalWatchResult::Unreadable:
        plainMessage(&window, QMessageBox::Warning, title, QStringLiteral("本机自选文件无法读取。"));
        return;
    case LocalWatchResult::WriteFailed:
        plainMessage(&window, QMessageBox::Warning, title, QStringLiteral("本机自选设置写入失败。"));
        return;
    case LocalWatchResult::Changed:
        // The new list comes back with the result of the write; the other three results leave the
        // list in memory as it was.
        localWatch = change.list;
        updateWatchButton();
        populateShownWatchlist();
        return;
    }
}

void WatchlistFlow::updateWatchButton()
{
    if (!window.account()->name().isEmpty()) {
        updateRemoteButton();
        return;
    }
    if (!watchToggle)
        return;
    const WatchButtonLook look =
        localWatchLook(!findInstrument(localWatch, window.currentInstrument().symbol).symbol.isEmpty());
    watchToggle->setEnabled(look.enabled);
    watchToggle->setText(look.text);
    watchToggle->setToolTip(look.toolTip);
    // The button is already shown, so its new text is relabelled here.
    relabelWidgetTree(watchToggle);
}

void WatchlistFlow::updateRemoteButton()
{
    if (!watchToggle)
        return;
    // The look depends on personalReady and personalSaving as well as on the instrument, so a
    // change of any of them calls for another update.
    const QString key = remoteInstrument(window.currentInstrument()).value(QLatin1String("id")).toString();
    const WatchButtonLook look = cloudWatchLook(personalReady, personalSaving, key, cloudWatched(personal, key));
    watchToggle->setEnabled(look.enabled);
    watchToggle->setText(look.text);
    watchToggle->setToolTip(look.toolTip);
    relabelWidgetTree(watchToggle);
}

void WatchlistFlow::refreshPersonal()
{
    // No read starts during a save: it would raise the generation, the save's reply would be
    // dropped, and personalSaving would stay set.
    if (window.account()->name().isEmpty() || personalSaving)
        return;
    // If two reads overlap as generations 5 and 6, the reply to 5 finds 6 and is ignored,
    // whichever arrives first.
    const int generation = ++personalGeneration;
    const QString account = window.account()->id();
    const QPointer<WatchlistFlow> self(this);
    window.client()->getPersonal([self, generation, account](const TovraResult& result) {
        // The pointer is tested first because the other tests read through it. The account is
        // compared too, so that one account's document is not shown under another.
        if (!self || self->personalGeneration != generation || self->window.account()->id() != account
            || self->window.account()->name().isEmpty())
            return;
        // A failed read or an invalid document leaves no document at all, rather than the previous
        // one. On success acceptPersonal has already fed the portfolios.
        if (!result.succeeded() || !self->acceptPersonal(result.body)) {
            self->personalReady = false;
            self->personal = QJsonObject();
            self->feedPortfolios();
        }
        self->updateWatchButton();
        self->populateShownWatchlist();
        // Emptied before it is called, so that it runs once. It also runs after a failed read,
        // where settleFolders finds personalReady false and leaves the dialog alone.
        if (const std::function<void()> check = std::exchange(self->readBack, {}))
            check();
    });
}

// Returns false without changing anything when the reply is not a valid document of this account;
// each caller decides what a refusal means.
bool WatchlistFlow::acceptPersonal(const QJsonObject& reply)
{
    if (window.account()->name().isEmpty() || !validPersonal(reply, window.account()->id()))
        return false;
    personal = reply;
    // Set before feedPortfolios, which would otherwise report the document as unread.
    personalReady = true;
    rebuildFolderPicker();
    feedPortfolios();
    return true;
}

void WatchlistFlow::resetPersonal(bool member)
{
    // Replies still on their way are ignored from here on. That includes the one that would have
    // cleared personalSaving, so it is cleared below.
    ++personalGeneration;
    personal = QJsonObject();
    personalReady = false;
    personalSaving = false;
    readBack = {};
    // The folders being edited are the previous account's; a save on its way is no longer
    // heard.
    if (folderEditor)
        folderEditor->done(QDialog::Rejected);
    feedPortfolios();
    if (folderPicker)
        folderPicker->setVisible(member);
}

// The paper-trading page shows the account's portfolios of the personal document once it is
// read, and none while it is not.
void WatchlistFlow::feedPortfolios()
{
    if (!portfoliosChanged)
        return;
    // The flag tells an account without portfolios from a document that is not read, since both
    // give an empty array.
    if (personalReady)
        portfoliosChanged(stateOf(personal).value(QLatin1String("portfolios")).toArray(), true);
    else
        portfoliosChanged(QJsonArray(), false);
}

void WatchlistFlow::rebuildFolderPicker()
{
    // watchPage is set together with the picker, so this test covers its use below as well.
    if (!folderPicker)
        return;
    // Clearing and refilling change the current index, which must not look like a choice by the
    // user.
    const QSignalBlocker blocker(folderPicker);
    // The choice is kept by folder id, so it survives a rename or a new order.
    const QString kept = folderPicker->currentData().toString();
    folderPicker->clear();
    folderPicker->addItem(watchPage->allFoldersText(), QString());
    const QJsonArray folders = stateOf(personal).value(QLatin1String("folders")).toArray();
    for (const QJsonValue& value : folders) {
        const QJsonObject folder = value.toObject();
        folderPicker->addItem(folder.value(QLatin1String("name")).toString(), folder.value(QLatin1String("id")).toString());
    }
    // Entry 0 shows all folders, so the second folder is found at index 2. A folder that no longer
    // exists gives -1 and falls back to entry 0.
    const int found = folderPicker->findData(kept, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    folderPicker->setCurrentIndex(found >= 0 ? found : 0);
}

void WatchlistFlow::changeCloudWatch()
{
    const QJsonObject entry = remoteInstrument(window.currentInstrument());
    if (!personalReady || personalSaving || entry.isEmpty())
        return;
    // The change is made on a copy. The document in memory stays as the service last confirmed it
    // until the reply is accepted.
    const QJsonObject state = toggleCloudWatch(stateOf(personal), entry);

    personalSaving = true;
    // This also drops a read still under way, whose reply could show the list as it was before the
    // save.
    const int generation = ++personalGeneration;
    const QString account = window.account()->id();
    updateWatchButton();

    const QPointer<WatchlistFlow> self(this);
    window.client()->savePersonal(personalSave(account, personal.value(QLatin1String("revision")), state),
                                  [self, generation, account](const TovraResult& result) {
        if (!self || self->personalGeneration != generation || self->window.account()->id() != account)
            return;
        self->personalSaving = false;
        if (result.succeeded() && self->acceptPersonal(result.body)) {
            self->updateWatchButton();
            self->populateShownWatchlist();
            return;
        }
        // Never sent again by itself: the user sees the service's list and decides.
        self->personalReady = false;
        self->updateWatchButton();
        // Works only because personalSaving was cleared above; refreshPersonal returns at once
        // during a save. Until the read succeeds, personalReady keeps further changes out.
        self->refreshPersonal();
        const QString text = result.status == 409
                                 ? QStringLiteral("账户数据已在其他设备更改。正在读取最新列表，请核对后再操作。")
                                 : QStringLiteral("正在重新读取服务器状态。") + result.message;
        plainMessage(&self->window, QMessageBox::Information, QStringLiteral("账户自选"), text);
    });
}

void WatchlistFlow::manageFolders()
{
    // Without a document this only asks for one, and the user has to open the folders again.
    // During a save refreshPersonal does nothing either.
    if (!personalReady || personalSaving) {
        refreshPersonal();
        return;
    }
    const QJsonObject state = stateOf(personal);
    // Account, revision and state are recorded as they are on opening, because the document may be
    // replaced while the dialog is open. The save callback and the reply handlers share the
    // record.
    auto edit = std::make_shared<FolderEdit>();
    edit->account = window.account()->id();
    edit->revision = personal.value(QLatin1String("revision"));
    edit->state = state;
    auto* dialog = new WatchFolderDialog(&window, state.value(QLatin1String("folders")).toArray(),
                                         state.value(QLatin1String("watchlist")).toArray());
    edit->dialog = dialog;
    folderEditor = dialog;
    const QPointer<WatchlistFlow> self(this);
    dialog->save = [self, edit] {
        if (self)
            self->saveFolders(edit);
    };
    dialog->open();
}

void WatchlistFlow::saveFolders(const std::shared_ptr<FolderEdit>& edit)
{
    WatchFolderDialog* dialog = edit->dialog;
    if (!dialog)
        return;
    // Folders edited for one account must not be written to another.
    if (window.account()->id() != edit->account) {
        dialog->reject();
        return;
    }
    // A document that could not be read again after a failed save does not stop a second
    // press: the write carries the revision the dialog edited, which the service refuses
    // when the document has moved on, so a save that landed unseen is never made twice.
    const bool moved = personalReady && personal.value(QLatin1String("revision")) != edit->revision;
    // With folders opened at revision 7 and a document now at 8, the save is not sent, and the
    // dialog stays open with its edits. While the document is unread, `moved` is false and the
    // press goes through.
    if (moved || personalSaving) {
        dialog->say(reopenFoldersText());
        return;
    }
    const QJsonArray folders = dialog->folders();
    // Unchanged folders close the dialog without a request.
    if (folders == edit->state.value(QLatin1String("folders")).toArray()) {
        dialog->accept();
        return;
    }
    // Starts from the state as opened and replaces only the folders, so the rest of it is sent
    // back unchanged.
    QJsonObject next = edit->state;
    next.insert(QStringLiteral("folders"), folders);
    personalSaving = true;
    const int generation = ++personalGeneration;
    // A read-back of an earlier save is overtaken by this one.
    readBack = {};
    // Held until the reply. The other places that raise the generation wait for personalSaving,
    // except resetPersonal, and that closes the editor itself.
    dialog->hold(window.tr3(QStringLiteral("正在保存…"), QStringLiteral("正在儲存…"), QStringLiteral("Saving…")));
    updateWatchButton();
    const QPointer<WatchlistFlow> self(this);
    window.client()->savePersonal(personalSave(edit->account, edit->revision, next),
                                  [self, edit, generation, folders](const TovraResult& result) {
        // A reply after a change of account finds the dialog closed by it.
        if (!self || self->window.account()->id() != edit->account || self->personalGeneration != generation)
            return;
        self->personalSaving = false;
        if (result.succeeded() && self->acceptPersonal(result.body)) {
            self->updateWatchButton();
            self->window.watchTablePage()->populate();
            if (edit->dialog)
                edit->dialog->accept();
            return;
        }
        // Refused by the service itself: nothing was written. Anything else may have landed.
        const bool refused = result.status >= 400 && result.status <= 499 && !result.sessionLeft();
        // The user may have closed the dialog meanwhile. A 422 normally counts as refused and
        // gives all controls back; a 503, or a success whose document was not accepted, counts as
        // unknown and keeps the edits locked.
        if (WatchFolderDialog* dialog = edit->dialog) {
            if (!refused)
                dialog->keepSent(self->window.tr3(QStringLiteral("保存未确认，已请求最新账户状态。"),
                                                  QStringLiteral("儲存未確認，已請求最新帳戶狀態。"),
                                                  QStringLiteral("Save unconfirmed. Fetching current account state."))
                                 + u' ' + result.message);
            else if (result.status == 409)
                dialog->release(self->window.tr3(QStringLiteral("账户已在其他设备更新，未保存。请重新打开分组。"),
                                                 QStringLiteral("帳戶已在其他裝置更新，未儲存。請重新打開分組。"),
                                                 QStringLiteral("The account changed on another device; nothing was saved. Reopen folders to edit the latest revision.")));
            else
                dialog->release(self->window.tr3(QStringLiteral("服务器拒绝了此次保存。"), QStringLiteral("伺服器拒絕了此次儲存。"),
                                                 QStringLiteral("The service refused this save. "))
                                + result.message);
        }
        const QPointer<WatchlistFlow> flow(self);
        // Set before the read is requested, since its reply takes the callback. It carries the
        // folders as sent, to compare with what the service holds and what the dialog shows by
        // then.
        self->readBack = [flow, edit, folders] {
            if (flow)
                flow->settleFolders(*edit, folders);
        };
        self->refreshPersonal();
    });
}

// The document read after a failed save tells what became of it: written (an earlier press
// of unknown outcome, seen now or refused as stale on the next), not written, or overtaken by
// another device.
void WatchlistFlow::settleFolders(const FolderEdit& edit, const QJsonArray& sent)
{
    WatchFolderDialog* dialog = edit.dialog;
    // If the read failed too, the dialog stays as the save's reply left it, and Save can be
    // pressed again.
    if (!dialog || !personalReady || personalSaving)
        return;
    const QJsonArray held = stateOf(personal).value(QLatin1String("folders")).toArray();
    // The same revision as on opening, say still 7, means that the save was not written.
    if (personal.value(QLatin1String("revision")) == edit.revision) {
        // Only a dialog still held over the sent folders is released. After a refusal it already
        // was, and the reason it shows is not overwritten.
        if (dialog->folders() == sent && dialog->isHeld())
            dialog->release(window.tr3(QStringLiteral("未保存：账户仍是打开分组时的版本，可修改后再次保存。"),
                                       QStringLiteral("未儲存：帳戶仍是打開分組時的版本，可修改後再次儲存。"),
                                       QStringLiteral("Not saved: the account is still at the revision these folders were opened at. Edit or save again.")));
        return;
    }
    // Closed only over what was sent: folders changed since stay for the user to reopen.
    if (held == sent && dialog->folders() == sent) {
        dialog->accept();
        return;
    }
    // The revision has moved, but the service's folders or the dialog's differ from those sent.
    // Another save would carry the old revision, so the user is told to reopen.
    dialog->say(reopenFoldersText());
}

QString WatchlistFlow::reopenFoldersText() const
{
    return window.tr3(QStringLiteral("账户版本已更新，请重新打开分组。"), QStringLiteral("帳戶版本已更新，請重新打開分組。"),
                      QStringLiteral("Account changed. Reopen folders to edit the latest revision."));
}
