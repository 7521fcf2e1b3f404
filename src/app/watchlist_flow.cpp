#include "app/watchlist_flow.h"

#include "app/account_flow.h"
#include "app/watch_folder_dialog.h"
#include "app/watchlists.h"
#include "app/window.h"
#include "quote/market_table_page.h"
#include "ui/desktop_labels.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

namespace {

QJsonObject stateOf(const QJsonObject& document)
{
    return document.value(QLatin1String("state")).toObject();
}

}  // namespace

WatchlistFlow::WatchlistFlow(Window& window)
    : window(window)
{
    const QJsonArray entries =
        QJsonDocument::fromJson(QSettings().value(QStringLiteral("watch/instruments")).toByteArray()).array();
    for (const QJsonValue& value : entries) {
        const Instrument entry = decodeInstrument(value.toObject());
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
    const QString key = remoteInstrument(window.currentInstrument()).value(QLatin1String("id")).toString();
    const WatchButtonLook look = cloudWatchLook(personalReady, personalSaving, key, cloudWatched(personal, key));
    watchToggle->setEnabled(look.enabled);
    watchToggle->setText(look.text);
    watchToggle->setToolTip(look.toolTip);
    relabelWidgetTree(watchToggle);
}

void WatchlistFlow::refreshPersonal()
{
    if (window.account()->name().isEmpty() || personalSaving)
        return;
    const int generation = ++personalGeneration;
    const QString account = window.account()->id();
    const QPointer<WatchlistFlow> self(this);
    window.client()->getPersonal([self, generation, account](const TovraResult& result) {
        if (!self || self->personalGeneration != generation || self->window.account()->id() != account
            || self->window.account()->name().isEmpty())
            return;
        if (!result.succeeded() || !self->acceptPersonal(result.body)) {
            self->personalReady = false;
            self->personal = QJsonObject();
            self->feedPortfolios();
        }
        self->updateWatchButton();
        self->populateShownWatchlist();
    });
}

bool WatchlistFlow::acceptPersonal(const QJsonObject& reply)
{
    if (window.account()->name().isEmpty() || !validPersonal(reply, window.account()->id()))
        return false;
    personal = reply;
    personalReady = true;
    rebuildFolderPicker();
    feedPortfolios();
    return true;
}

void WatchlistFlow::resetPersonal(bool member)
{
    ++personalGeneration;
    personal = QJsonObject();
    personalReady = false;
    personalSaving = false;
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
    if (personalReady)
        portfoliosChanged(stateOf(personal).value(QLatin1String("portfolios")).toArray(), true);
    else
        portfoliosChanged(QJsonArray(), false);
}

void WatchlistFlow::rebuildFolderPicker()
{
    if (!folderPicker)
        return;
    const QSignalBlocker blocker(folderPicker);
    const QString kept = folderPicker->currentData().toString();
    folderPicker->clear();
    folderPicker->addItem(watchPage->allFoldersText(), QString());
    const QJsonArray folders = stateOf(personal).value(QLatin1String("folders")).toArray();
    for (const QJsonValue& value : folders) {
        const QJsonObject folder = value.toObject();
        folderPicker->addItem(folder.value(QLatin1String("name")).toString(), folder.value(QLatin1String("id")).toString());
    }
    const int found = folderPicker->findData(kept, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    folderPicker->setCurrentIndex(found >= 0 ? found : 0);
}

void WatchlistFlow::changeCloudWatch()
{
    const QJsonObject entry = remoteInstrument(window.currentInstrument());
    if (!personalReady || personalSaving || entry.isEmpty())
        return;
    const QJsonObject state = toggleCloudWatch(stateOf(personal), entry);

    personalSaving = true;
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
        self->refreshPersonal();
        const QString text = result.status == 409
                                 ? QStringLiteral("账户数据已在其他设备更改。正在读取最新列表，请核对后再操作。")
                                 : QStringLiteral("正在重新读取服务器状态。") + result.message;
        plainMessage(&self->window, QMessageBox::Information, QStringLiteral("账户自选"), text);
    });
}

void WatchlistFlow::manageFolders()
{
    if (!personalReady || personalSaving) {
        refreshPersonal();
        return;
    }
    const QString account = window.account()->id();
    const QJsonValue revision = personal.value(QLatin1String("revision"));
    const QJsonObject state = stateOf(personal);

    auto* dialog = new WatchFolderDialog(&window, state.value(QLatin1String("folders")).toArray(),
                                         state.value(QLatin1String("watchlist")).toArray());
    const QPointer<WatchFolderDialog> guard(dialog);
    const QPointer<WatchlistFlow> self(this);
    dialog->save = [self, guard, account, revision, state] {
        if (!self || !guard)
            return;
        Window& window = self->window;
        if (window.account()->id() != account) {
            guard->reject();
            return;
        }
        // A document that could not be read again after a failed save does not stop a second
        // press: the write carries the revision the dialog edited, which the service refuses
        // when the document has moved on.
        const bool moved = self->personalReady && self->personal.value(QLatin1String("revision")) != revision;
        if (moved || self->personalSaving) {
            guard->say(window.tr3(QStringLiteral("账户版本已更新，请重新打开分组。"),
                                  QStringLiteral("帳戶版本已更新，請重新打開分組。"),
                                  QStringLiteral("Account changed. Reopen folders to edit the latest revision.")));
            return;
        }
        if (guard->folders() == state.value(QLatin1String("folders")).toArray()) {
            guard->accept();
            return;
        }
        QJsonObject next = state;
        next.insert(QStringLiteral("folders"), guard->folders());
        self->personalSaving = true;
        const int generation = ++self->personalGeneration;
        guard->hold();
        self->updateWatchButton();
        window.client()->savePersonal(personalSave(account, revision, next), [self, guard, account, generation](const TovraResult& result) {
            if (!self)
                return;
            // The account changed while the write was out: the dialog's folders are no longer
            // the signed-in account's to save.
            if (self->window.account()->id() != account || self->personalGeneration != generation) {
                // Closed even while held.
                if (guard)
                    guard->done(QDialog::Rejected);
                return;
            }
            self->personalSaving = false;
            if (result.succeeded() && self->acceptPersonal(result.body)) {
                self->updateWatchButton();
                self->window.watchTablePage()->populate();
                if (guard)
                    guard->accept();
                return;
            }
            self->refreshPersonal();
            if (guard)
                guard->release(self->window.tr3(QStringLiteral("保存未确认，已请求最新账户状态。"),
                                                QStringLiteral("儲存未確認，已請求最新帳戶狀態。"),
                                                QStringLiteral("Save unconfirmed. Fetching current account state."))
                               + u' ' + result.message);
        });
    };
    dialog->open();
}
