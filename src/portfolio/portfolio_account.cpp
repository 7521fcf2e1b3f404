/*
 * Binds the page to an account and takes a ledger command through read, check, receipt, save and
 * confirmation. submitCommand applies the command to the document it has just read, stores a
 * receipt on disk and saves under the revision it read; the receipt goes once the outcome is
 * known. Replies compare `generation`, which bindAccount raises, so answers meant for an earlier
 * binding are ignored. `busy` admits one write or check at a time, and `pending` holds the receipt
 * that keeps other commands out. checkPending later looks for a write whose outcome stayed open.
 */
#include "portfolio/portfolio.h"

#include "portfolio/cloud_ledger.h"
#include "portfolio/ledger_read_check.h"
#include "portfolio/portfolio_cells.h"
#include "service/tovra_api.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabWidget>

#include <memory>
#include <utility>

namespace {

// Gives 64 hex digits whatever characters the account id holds, so the result fits both a settings
// key and a file name. The same account must give the same digits in every run, or its stored
// receipt would not be found again.
QString accountHash(const QString& account)
{
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A reply that holds this account's document at a known revision.
bool usable(const TovraResult& result, const QString& account)
{
    return ledgerReadFault(result, account) == LedgerReadFault::None;
}

QJsonObject storedReceipt(const QSettings& settings, const QString& key)
{
    // A missing or unparsable value comes out as an empty object, which callers take as no
    // receipt.
    return QJsonDocument::fromJson(settings.value(key).toByteArray()).object();
}

QString commandId(const QJsonObject& command)
{
    return command.value(QLatin1String("id")).toString();
}

// A fixed Simplified Chinese text of the page or the ledger, in the dictionary's form of the
// interface language when it is shown.
Portfolio::SyncText dictionarySyncText(const QString& cn)
{
    // The text is captured by value, because the closure is run again long after the caller's
    // string is gone.
    return [cn] { return dictionaryText(cn); };
}

// A text given in its three forms, followed by what the code adds (an id, the service's words).
Portfolio::SyncText formsSyncText(const char* cn, const char* tw, const char* en, const QString& tail = {})
{
    // Only the three pointers are captured, not the characters, so callers must pass string
    // literals or other text that outlives the closure.
    return [cn, tw, en, tail] { return tr3(QString::fromUtf8(cn), QString::fromUtf8(tw), QString::fromUtf8(en)) + tail; };
}

Portfolio::SyncText awaitingCheckText(const QString& id)
{
    return formsSyncText("上次写入等待核对 · ", "上次寫入等待核對 · ", "Last write awaits verification · ", id);
}

}  // namespace

void Portfolio::bindAccount(TovraApi* client, const QString& account)
{
    // Binding the same pair again changes nothing, so a write on its way is not cut off by it.
    if (client == api && account == accountId)
        return;
    // From here on, replies to requests of the old binding fail their generation check and return
    // without touching the page.
    ++generation;
    ++benchmarkGeneration;
    benchmark.clear();
    {
        // The reset must not set off the box's handlers while the old client and account are still
        // in place.
        const QSignalBlocker quiet(benchmarkBox);
        benchmarkBox->setCurrentIndex(0);
    }
    analyticsNote->clear();
    api = client;
    accountId = account;
    // May be cleared with a request still out, since its reply no longer passes the generation
    // check.
    busy = false;
    refreshAsked = false;
    saySync({});
    pending = QJsonObject();
    writing = QJsonObject();
    // The form of a write on its way stands for the account that was bound: its answer is
    // ignored from now on, and a stored receipt settles it when that account comes back.
    if (const WriteDone cutOff = std::exchange(writeDone, {}))
        cutOff(WriteEnd::CutOff, QString(), QJsonObject());
    if (!accountId.isEmpty()) {
        // receiptKey hashes accountId, so the new id has to be set by now.
        const QJsonObject stored = storedReceipt(QSettings(), receiptKey());
        if (!stored.isEmpty()) {
            pending = stored;
            saySync(awaitingCheckText(commandId(pending)));
        }
    }
    // Empties the view until the new account's document arrives, and already shows the account tab
    // or the local ones.
    setRemote(QJsonArray(), !accountId.isEmpty());
    // Looks for a write left open earlier. Nobody asked for this check, so it puts no question to
    // the user.
    if (!pending.isEmpty())
        checkPending(false);
}

void Portfolio::setRemote(const QJsonArray& list, bool available)
{
    // A read the user asked for that came back supersedes the outcome said before; a receipt
    // still waiting for its check stays said.
    if (std::exchange(refreshAsked, false) && available && !busy)
        saySync(pending.isEmpty() ? SyncText() : awaitingCheckText(commandId(pending)));
    // A bound account keeps its view even when its document is not available, so the guest's
    // ledger does not appear in its place.
    const bool accountView = available || !accountId.isEmpty();
    // Has to be read before the refill, which drops the current item.
    const QString remembered = picker->currentData().toString();
    portfolios = list;
    {
        const QSignalBlocker quiet(picker);
        picker->clear();
        // This item carries an empty id, for which selectedPortfolio returns an empty object.
        if (accountView)
            picker->addItem(paper::allPortfoliosItem(), QString());
        for (const QJsonValue& value : list) {
            const QJsonObject entry = value.toObject();
            picker->addItem(entry.value(QLatin1String("name")).toString(), entry.value(QLatin1String("id")).toString());
        }
        // If the remembered portfolio is gone, the picker stays on its first item.
        const int again = picker->findData(remembered);
        if (again >= 0)
            picker->setCurrentIndex(again);
    }
    tabs->setTabVisible(0, !accountView);
    tabs->setTabVisible(1, !accountView);
    tabs->setTabVisible(2, accountView);
    if (accountView)
        tabs->setCurrentIndex(2);
    else if (accountId.isEmpty())
        tabs->setCurrentIndex(0);
    // The blocker held back the picker's own signal, so the redraw is called here.
    showCloudPortfolio();
}

QJsonObject Portfolio::selectedPortfolio() const
{
    const QString id = picker->currentData().toString();
    if (id.isEmpty())
        return {};
    for (const QJsonValue& value : portfolios) {
        if (value.toObject().value(QLatin1String("id")).toString() == id)
            return value.toObject();
    }
    return {};
}

QString Portfolio::receiptKey() const
{
    return QStringLiteral("pending-paper/") + accountHash(accountId);
}

// An empty receipt removes the stored one, any other is written in its place. `pending` takes the
// new value only after the settings were written without error, so on false a caller must not
// count on the receipt being stored as asked; submitCommand then does not send its write.
bool Portfolio::setPending(const QJsonObject& receipt)
{
    if (accountId.isEmpty())
        return false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!QDir().mkpath(folder))
        return false;
    // The lock spans the read, the comparison and the write below, which two running instances
    // could otherwise interleave. It waits at most 1.5 seconds and is released when the function
    // returns.
    QLockFile lock(folder + QStringLiteral("/paper-") + accountHash(accountId) + QStringLiteral(".lock"));
    if (!lock.tryLock(1500))
        return false;
    QSettings settings;
    // Brings in what other processes have written, so the comparison sees the receipt stored now
    // and not a cached one.
    settings.sync();
    const QJsonObject stored = storedReceipt(settings, receiptKey());
    // An empty receipt names no command, so the id of the one to remove is taken from `pending`.
    // With A pending and B stored, the removal fails and B stays.
    const QString mine = commandId(receipt.isEmpty() ? pending : receipt);
    if (!stored.isEmpty() && commandId(stored) != mine) {
        // Another instance bound to this account owns that write: take it over, touch nothing.
        pending = stored;
        return false;
    }
    if (receipt.isEmpty())
        settings.remove(receiptKey());
    else
        settings.setValue(receiptKey(), QJsonDocument(receipt).toJson(QJsonDocument::Compact));
    // Forces the write now, because status() can report a failed write only after it was tried.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    pending = receipt;
    return true;
}

void Portfolio::saySync(SyncText text)
{
    syncText = std::move(text);
    syncStatus->setText(syncText ? syncText() : QString());
}

void Portfolio::completeSubmit(int started, const SyncText& text, WriteEnd end, const QJsonObject& current)
{
    // The page was bound anew since this write began, and bindAccount has already told its form.
    if (started != generation)
        return;
    busy = false;
    // A receipt of the command still kept means nobody knows whether it landed.
    if (end == WriteEnd::Failed && !pending.isEmpty() && commandId(pending) == commandId(writing))
        end = WriteEnd::Unconfirmed;
    // Cleared only after the comparison above, which needs its id.
    writing = QJsonObject();
    // Moved out of the member before it is called, so a callback that starts another submit can
    // store its own there without losing it.
    const WriteDone done = std::exchange(writeDone, {});
    saySync(text);
    showCloudPortfolio();
    if (refreshPersonal)
        refreshPersonal();
    // Called last, with `busy` already off and the status line set: the form may submit again from
    // inside it, and it gets the very text the page shows.
    if (done)
        done(end, syncStatus->text(), current);
}

bool Portfolio::submitCommand(QJsonObject command, QJsonObject base, WriteDone done)
{
    if (busy || accountId.isEmpty() || !api)
        return false;
    if (!pending.isEmpty() && commandId(pending) != commandId(command))
        return false;
    busy = true;
    // A refresh asked for earlier must not wipe this write's status when its reply comes in.
    refreshAsked = false;
    writing = command;
    writeDone = std::move(done);
    showCloudPortfolio();
    saySync(dictionarySyncText(QStringLiteral("正在校验账户和账本版本…")));
    // The page may be destroyed while a request is out, which turns this pointer null; the
    // generation covers a page that lives on with another account.
    const QPointer<Portfolio> page(this);
    const int started = generation;
    const QString id = commandId(command);

    api->getPersonal([page, started, command, base, id](const TovraResult& read) {
        if (!page || page->generation != started)
            return;
        Portfolio* self = page.data();
        const LedgerReadFault fault = ledgerReadFault(read, self->accountId);
        if (fault != LedgerReadFault::None) {
            // Nothing was sent this time, but a command sent again still has its receipt, and then
            // completeSubmit turns Failed into Unconfirmed.
            self->completeSubmit(started, [fault, message = read.message] { return ledgerReadProblem(fault, message, desktopLanguage()); },
                                 WriteEnd::Failed);
            return;
        }
        const QJsonObject state = read.body.value(QLatin1String("state")).toObject();
        const qint64 revision = read.body.value(QLatin1String("revision")).toInteger();
        // Has to come before the comparison with the form's copy: a command that landed has itself
        // changed the portfolio and would look like an edit from elsewhere.
        if (CloudLedger::recorded(state, command)) {
            // A command sent again after an unknown outcome had landed the first time.
            if (commandId(self->pending) == id)
                self->setPending({});
            self->completeSubmit(started, dictionarySyncText(QStringLiteral("已核实账户当前状态。")), WriteEnd::Taken);
            return;
        }
        const QJsonArray current = state.value(QLatin1String("portfolios")).toArray();
        const QString portfolioId = command.value(QLatin1String("portfolioId")).toString();
        // A create has no earlier portfolio to compare with, so it counts as unchanged from the
        // start.
        bool unchanged = command.value(QLatin1String("type")).toString() == QLatin1String("create");
        QJsonObject held;
        for (const QJsonValue& value : current) {
            if (value.toObject().value(QLatin1String("id")).toString() == portfolioId) {
                held = value.toObject();
                // The whole object is compared, so one field changed elsewhere is enough to stop
                // the write. A portfolio that is no longer in the document is not found at all,
                // which leaves this false and `held` empty.
                unchanged = unchanged || held == base;
                break;
            }
        }
        if (!unchanged && commandId(self->pending) == id) {
            // Sent before under a revision the document has moved past, and not in it: that
            // write can no longer land, and this one may not go as another. Only the check of
            // its receipt, or a new form, goes on from here.
            self->completeSubmit(started,
                                 formsSyncText("组合已在其他设备更新，未确认的记录不能再次提交。请点击“核对未确认记录”后重新填写。",
                                               "組合已在其他裝置更新，未確認的記錄不能再次提交。請點選「核對未確認記錄」後重新填寫。",
                                               "The portfolio changed on another device, so the unconfirmed write cannot be submitted again. "
                                               "Use “Verify unconfirmed write”, then fill it in anew."),
                                 WriteEnd::Stranded);
            return;
        }
        if (!unchanged) {
            self->completeSubmit(started, dictionarySyncText(QStringLiteral("组合已在其他设备更新，请核对最新持仓后重新提交。")),
                                 WriteEnd::Failed, held);
            return;
        }
        // Applied to the state just read and not to the form's copy, so changes made meanwhile to
        // other portfolios are carried along. An error returns before a receipt is stored, so
        // there is none to take back.
        const CloudLedger::Result applied = CloudLedger::apply(state, command);
        if (!applied.error.isEmpty()) {
            self->completeSubmit(started, dictionarySyncText(applied.error), WriteEnd::Failed);
            return;
        }
        QJsonObject receipt = command;
        // Lets checkPending ask for a later revision than the one this write started from.
        receipt.insert(QStringLiteral("baseRevision"), revision);
        if (command.value(QLatin1String("type")).toString() == QLatin1String("settings")) {
            // A settings receipt carries the digest of the portfolio as it should be after the
            // write, hence the applied document and not the state read. The holdings are then left
            // out of the receipt.
            const QJsonArray next = applied.document.value(QLatin1String("portfolios")).toArray();
            for (const QJsonValue& value : next) {
                if (value.toObject().value(QLatin1String("id")).toString() == portfolioId)
                    receipt.insert(QStringLiteral("targetDigest"), CloudLedger::portfolioDigest(value.toObject()));
            }
            receipt.remove(QStringLiteral("holdings"));
        }
        // The receipt must be stored before the request leaves. If the program ends while the save
        // is on its way, the next bindAccount finds the receipt and checks it; the other order
        // would leave a write that nothing tracks.
        if (!self->setPending(receipt)) {
            self->completeSubmit(started, dictionarySyncText(QStringLiteral("无法保存本机核对编号，请检查本机存储后重试。")), WriteEnd::Failed);
            return;
        }
        self->saySync(dictionarySyncText(QStringLiteral("正在写入账户账本…")));
        // The document goes out whole, so it must be paired with the revision it was built from: a
        // later one would let it replace changes it does not contain.
        const QJsonObject body{{QStringLiteral("accountId"), self->accountId},
                               {QStringLiteral("expectedRevision"), revision},
                               {QStringLiteral("state"), applied.document}};
        self->api->savePersonal(body, [page, started, command, id, revision](const TovraResult& saved) {
            if (!page || page->generation != started)
                return;
            Portfolio* self = page.data();
            // Success needs this account, the very next revision and the command itself in the
            // returned state. Read at 7, the reply must say 8; any other number goes on to the
            // second read.
            if (usable(saved, self->accountId) && saved.body.value(QLatin1String("revision")).toInteger() == revision + 1
                && CloudLedger::recorded(saved.body.value(QLatin1String("state")).toObject(), command)) {
                self->setPending({});
                self->completeSubmit(started, formsSyncText("服务器已确认记录 · ", "伺服器已確認記錄 · ", "Confirmed by the service · ", id),
                                     WriteEnd::Taken);
                return;
            }
            // A reply that does not prove success does not prove failure either: the connection
            // may break after the service has stored the document. The document is read again
            // before anything is decided.
            self->api->getPersonal([page, started, command, id, revision, saved](const TovraResult& reread) {
                if (!page || page->generation != started)
                    return;
                Portfolio* self = page.data();
                // Any later revision will do here, since others may have written in between: read
                // at 7, both 8 and 10 pass as long as the command is found in the state.
                if (usable(reread, self->accountId) && reread.body.value(QLatin1String("revision")).toInteger() > revision
                    && CloudLedger::recorded(reread.body.value(QLatin1String("state")).toObject(), command)) {
                    self->setPending({});
                    self->completeSubmit(started, formsSyncText("已在服务器核实目标状态 · ", "已在伺服器核實目標狀態 · ", "Verified on the service · ", id),
                                         WriteEnd::Taken);
                    return;
                }
                // The client answers 409 itself, with no body, when the session changed while the
                // write was on its way; that write may still have landed, so only a conflict the
                // service itself reported ends tracking.
                const bool conflict = saved.status == 409 && !saved.body.isEmpty();
                // Another 4xx answer means that the request was turned down, so its receipt can
                // go. A 422 ends tracking, while a 503 or a broken connection falls through to the
                // last branch and keeps it.
                const bool refused = saved.status >= 400 && saved.status <= 499 && saved.status != 409;
                if (conflict) {
                    self->setPending({});
                    self->completeSubmit(started, dictionarySyncText(QStringLiteral("版本冲突。请核对最新账本后再操作。")), WriteEnd::Failed);
                } else if (refused) {
                    self->setPending({});
                    self->completeSubmit(started, formsSyncText("服务器拒绝了此操作。", "伺服器拒絕了此操作。", "The service refused this operation. ", saved.message),
                                         WriteEnd::Failed);
                } else {
                    // Handed over as Failed, but the receipt is still kept, so completeSubmit
                    // reports it to the form as Unconfirmed.
                    self->completeSubmit(started,
                                         formsSyncText("写入结果未确认。请刷新并核对流水，记录编号 ", "寫入結果未確認。請重新整理並核對流水，記錄編號 ",
                                                       "The write is unconfirmed. Refresh and check the journal, entry ", id),
                                         WriteEnd::Failed);
                }
            });
        });
    });
    // Says only that the command was taken on; how it ended comes later through `done`.
    return true;
}

// Looks for the pending command in the document and drops its receipt when it is there. It only
// reads and does not send the command again.
void Portfolio::checkPending(bool userAsked)
{
    if (!api || accountId.isEmpty() || busy || pending.isEmpty())
        return;
    busy = true;
    showCloudPortfolio();
    // Copied because `pending` can change before the reply comes, and the check concerns the
    // receipt as it is now.
    const QJsonObject receipt = pending;
    const QPointer<Portfolio> page(this);
    const int started = generation;
    api->getPersonal([page, started, receipt, userAsked](const TovraResult& read) {
        if (!page || page->generation != started)
            return;
        Portfolio* self = page.data();
        // Cleared ahead of each path below, so the view is redrawn as idle and setRemote may
        // update the status line.
        self->busy = false;
        const QString id = commandId(receipt);
        // A reply that cannot be used says nothing about the write, so the receipt stays for a
        // later check.
        if (!usable(read, self->accountId)) {
            self->saySync(formsSyncText("暂时无法核对原记录 · ", "暫時無法核對原記錄 · ", "Cannot verify the original write yet · ", id));
            self->showCloudPortfolio();
            return;
        }
        const QJsonObject state = read.body.value(QLatin1String("state")).toObject();
        self->setRemote(state.value(QLatin1String("portfolios")).toArray(), true);
        // A document still at the base revision cannot hold the write: with base 7 it takes 8 or
        // more. A receipt without a base reads as -1, below any valid revision, which leaves the
        // decision to the search in the state.
        if (receipt.value(QLatin1String("baseRevision")).toInteger(-1) < read.body.value(QLatin1String("revision")).toInteger()
            && CloudLedger::recorded(state, receipt)) {
            self->setPending({});
            self->saySync(formsSyncText("已在服务器核对原记录 · ", "已在伺服器核對原記錄 · ", "Original write found on the service · ", id));
        } else {
            self->saySync(formsSyncText("当前服务器流水中未找到原记录 · ", "目前伺服器流水中未找到原記錄 · ",
                                        "Original write not found in the service's journal · ", id));
            // Not finding the write does not drop the receipt by itself. Only a user who asked for
            // the check is offered that, so the check made while binding opens no dialog.
            if (userAsked) {
                auto* question = plainQuestion(self, QStringLiteral("核对未确认记录"),
                                               QStringLiteral("已读取最新账户流水。结束跟踪原编号并允许新建操作？原请求不会被再次发送。"),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                question->setObjectName(QStringLiteral("paperStopTracking"));
                connect(question, &QMessageBox::finished, self, [page, started, question](int) {
                    // The answer can come much later, so the page and its binding are tested
                    // again. Closing the dialog in any way but Yes keeps the receipt and goes on
                    // blocking other commands.
                    if (!page || page->generation != started
                        || question->standardButton(question->clickedButton()) != QMessageBox::Yes)
                        return;
                    // Frees the page for new commands without a request to the service. If the
                    // stored receipt belongs to another command by now, setPending leaves it there
                    // and takes it over.
                    page->setPending({});
                    page->showCloudPortfolio();
                });
            }
        }
        self->showCloudPortfolio();
    });
}
