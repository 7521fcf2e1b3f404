/*
 * Publishes a factor definition to the service once and keeps a journal of the attempt in
 * QSettings until its outcome is settled. publish() asks for confirmation, checks the account and
 * workspace, records which factors already exist, writes the journal and only then posts. A
 * returned id is read back by checkPublished(), and confirmPublished() drops the journal once the
 * definition matches. An unclear outcome leaves pendingRecord in place, which blocks publish() and
 * leaves recover(), which only reads. Replies are matched to the account through generation, and
 * after the post to the attempt through its requestId.
 */
#include "quant/factor_publication.h"

#include "market/json_member.h"
#include "quant/terminal_quant_community.h"

#include "service/service_config.h"
#include "service/tovra_api.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/desktop_labels.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>

QString TerminalQuantCommunity::failureLine(const QString& words, const QString& message)
{
    if (message.isEmpty())
        return words;
    return words + tr3(QStringLiteral("服务答复："), QStringLiteral("服務答覆："), QStringLiteral(" The service said: ")) + message;
}

// The key depends on accountId, so the account must be set before the journal is read or written.
QString TerminalQuantCommunity::journalKey() const
{
    return FactorPublication::journalKey(accountId);
}

// Makes the stored journal equal to pendingRecord: an empty record removes the key, anything else
// replaces it. Returns false when the settings could not be written. Only publish() acts on that
// result, because there it decides whether the request may be sent at all.
bool TerminalQuantCommunity::journal()
{
    QSettings settings;
    if (pendingRecord.isEmpty())
        settings.remove(journalKey());
    else
        settings.setValue(journalKey(), QJsonDocument(pendingRecord).toJson(QJsonDocument::Compact));
    // setValue() may only change the copy in memory; sync() forces the write, so that status()
    // reports its result.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// The generation shows that the account is still the same, the requestId that the same publication
// is still pending. The second is needed because one account can finish an attempt and start
// another before an old reply arrives.
bool TerminalQuantCommunity::sameAttempt(unsigned long long attemptGeneration, const QString& requestId) const
{
    return attemptGeneration == generation && !pendingRecord.isEmpty() && stringMember(pendingRecord, "requestId") == requestId;
}

// Raising both counters makes the replies and confirmation boxes of the previous account stale.
// pendingRecord is cleared without calling journal(), so the previous account's stored record
// survives and is loaded again when that account comes back.
void TerminalQuantCommunity::setAccount(const QString& id)
{
    if (id == accountId)
        return;
    ++generation;
    ++dialogSerial;
    if (dialog)
        dialog->close();
    accountId = id;
    busy = false;
    pendingRecord = {};
    keptDraft = {};
    keptStatus.clear();
    if (accountId.isEmpty())
        return;
    // A missing or unreadable entry parses to an empty object. pendingRecord stays empty unless
    // acceptable() takes the stored one; once loaded, it blocks publish() until the attempt is
    // settled.
    const QJsonObject stored = QJsonDocument::fromJson(QSettings().value(journalKey()).toByteArray()).object();
    if (FactorPublication::acceptable(stored))
        pendingRecord = stored;
}

void TerminalQuantCommunity::publish()
{
    // A pending record means an earlier request may have reached the service, so a second one is
    // not started here; recover() has to settle the first.
    if (busy || !pendingRecord.isEmpty() || accountId.isEmpty() || !api)
        return;
    const QJsonObject body = draft();
    const QString refusal = FactorPublication::validate(body);
    if (!refusal.isEmpty()) {
        renderState(refusal);
        return;
    }
    // Both counters are noted before the question opens. The box does not block, so the form or
    // the account can change while it is up.
    const unsigned long long serial = dialogSerial;
    const unsigned long long account = generation;
    const QStringList lines{
        QStringLiteral("将公开发布「%1」的公式与说明。").arg(stringMember(body, "name")),
        QStringLiteral("作者：%1").arg(stringMember(body, "author")),
        QStringLiteral("许可证：%1").arg(stringMember(body, "license")),
        forkBase.isEmpty() ? QStringLiteral("这是一项新的社区贡献。") : QStringLiteral("Fork 来源：") + forkBase,
        QStringLiteral("请确认有权以此许可证公开这份定义。"),
    };
    QWidget* parent = dialog ? static_cast<QWidget*>(dialog.data()) : owner;
    auto* question = plainQuestion(parent, QStringLiteral("确认公开发布"), lines.join(QLatin1Char('\n')),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    question->setObjectName(QStringLiteral("factorPublishConfirm"));
    const QPointer<TerminalQuantCommunity> self(this);
    // The body is captured by value, so what is sent is what the question described, even if the
    // form is edited meanwhile. The guards from the top of publish() are repeated because another
    // attempt may have begun since.
    connect(question, &QMessageBox::finished, this, [self, question, serial, account, body](int) {
        if (!self || question->standardButton(question->clickedButton()) != QMessageBox::Yes
            || self->dialogSerial != serial || self->generation != account || self->busy || !self->pendingRecord.isEmpty())
            return;
        self->busy = true;
        self->renderState(QStringLiteral("正在核对账户与现有定义…"));
        self->identity([self, serial, account, body](const QString& workspaceId) {
            // No clean-up is needed on this path: setAccount() has already reset busy and
            // pendingRecord for the new account.
            if (!self || self->generation != account)
                return;
            // The account is the same but the form is gone or replaced, and nothing has been sent
            // yet. busy is still set from above, so this ends through staleEnded() instead of a
            // bare return.
            if (self->dialogSerial != serial || !self->dialog || !self->dialog->isVisible()) {
                self->staleEnded();
                return;
            }
            self->api->terminalRead(QStringLiteral("/quant/api/factors"), {}, [self, serial, account, body, workspaceId](
                                                                                 const TovraResult& list) {
                if (!self || self->generation != account)
                    return;
                if (self->dialogSerial != serial || !self->dialog || !self->dialog->isVisible()) {
                    self->staleEnded();
                    return;
                }
                const QJsonValue items = list.body.value(QLatin1String("items"));
                if (!list.succeeded() || !items.isArray()) {
                    self->busy = false;
                    self->renderState(failureLine(tr3(QStringLiteral("无法读取现有因子，尚未发布。"),
                                                                       QStringLiteral("無法讀取現有因子，尚未發布。"),
                                                                       QStringLiteral("The existing factors could not be read; nothing was published.")),
                                                                   list.message));
                    return;
                }
                // Ids that exist before the post. With f1 and f2 in the list the baseline is [f1,
                // f2]; it goes into the journal that recover() later hands to candidates().
                QJsonArray baseline;
                for (const QJsonValue& item : items.toArray())
                    baseline.append(item.toObject().value(QLatin1String("id")));
                self->pendingRecord = FactorPublication::newJournal(body, baseline, workspaceId);
                // The journal must be on disk before the post. If the program ended between
                // sending and the reply, the next setAccount() would otherwise know nothing of the
                // request.
                if (!self->journal()) {
                    // Nothing was sent: the form stays editable for another attempt.
                    self->pendingRecord = {};
                    // With pendingRecord empty this call removes the key, so a record of a request
                    // that was never sent is not loaded later.
                    self->journal();
                    self->busy = false;
                    self->renderState(QStringLiteral("无法保存发布核对记录，尚未发送。请检查本地存储。"));
                    return;
                }
                self->renderState(QStringLiteral("正在发布一次，请等待回执…"));
                const QString requestId = stringMember(self->pendingRecord, "requestId");
                self->api->terminalQuantPost(QStringLiteral("/quant/api/factors"), body, [self, account, requestId](
                                                                                            const TovraResult& result) {
                    if (!self || !self->sameAttempt(account, requestId))
                        return;
                    const QString id = result.body.value(QLatin1String("item")).toObject().value(QLatin1String("id")).toString();
                    switch (FactorPublication::outcome(result.status, result.message, result.body.isEmpty(), id)) {
                    case FactorPublication::Outcome::Created:
                        // The id is stored before the read-back. If that read fails or the program
                        // ends, recover() finds a valid id and goes straight to checkPublished()
                        // without searching the list. busy stays set until the check ends.
                        self->pendingRecord.insert(QStringLiteral("id"), id);
                        self->pendingRecord.insert(QStringLiteral("state"), QStringLiteral("verifying"));
                        self->journal();
                        self->checkPublished();
                        return;
                    case FactorPublication::Outcome::Refused: {
                        const QString refusal = failureLine(
                            tr3(QStringLiteral("发布被拒绝，未确认任何新定义。"), QStringLiteral("發布被拒絕，未確認任何新定義。"),
                                QStringLiteral("The publication was refused; no new definition was confirmed.")),
                            result.message);
                        // A form closed meanwhile opens again with what was sent, and says why.
                        if (!self->formOpen() || !self->dialog->isVisible()) {
                            // The draft is taken out of pendingRecord, so this has to come before
                            // the record is cleared below.
                            self->keptDraft = self->pendingRecord.value(QLatin1String("body")).toObject();
                            self->keptStatus = refusal;
                        }
                        self->pendingRecord = {};
                        self->journal();
                        self->busy = false;
                        self->renderState(refusal);
                        return;
                    }
                    case FactorPublication::Outcome::Unknown:
                        self->uncertain(failureLine(
                            tr3(QStringLiteral("发布结果未知，已保留原请求内容。请核对结果，不要重新发布。"),
                                QStringLiteral("發布結果未知，已保留原請求內容。請核對結果，不要重新發布。"),
                                QStringLiteral("The outcome of the publication is unknown; what was sent is kept. Check the "
                                               "result; do not publish again.")),
                            result.message));
                        return;
                    }
                });
            });
        });
    });
    question->open();
}

// Calls then only with a confirmed, non-empty workspace id. Otherwise it clears busy and shows
// why, leaving pendingRecord as it was so that recover() can be tried again. Callers set busy
// first, and from then on their continuation has to end it.
void TerminalQuantCommunity::identity(std::function<void(const QString&)> then)
{
    // Taken before the request, so the reply is compared with the workspace the page was on when
    // the check began.
    const QString pageWorkspace = workspace ? workspace() : QString();
    const unsigned long long account = generation;
    const QPointer<TerminalQuantCommunity> self(this);
    api->terminalRead(QStringLiteral("/quant/api/session"), {}, [self, account, pageWorkspace, then](const TovraResult& result) {
        if (!self || self->generation != account)
            return;
        const QString workspaceId = result.succeeded()
            ? FactorPublication::verifiedWorkspace(result.body, self->accountId, serviceConfig().identityIssuer,
                                                   pageWorkspace, self->pendingRecord)
            : QString();
        if (!workspaceId.isEmpty()) {
            then(workspaceId);
            return;
        }
        self->busy = false;
        // Without a message there is no service error to quote, so the text speaks of a changed
        // account or workspace.
        self->renderState(result.message.isEmpty()
                              ? QStringLiteral("当前账户或工作区已变化，请回到原工作区后核对。")
                              : failureLine(tr3(QStringLiteral("未能核对账户与工作区。"), QStringLiteral("未能核對帳戶與工作區。"),
                                                QStringLiteral("The account and workspace could not be checked.")),
                                            result.message));
    });
}

// Reads the definition back by the id in pendingRecord and ends in confirmPublished() or
// uncertain(), both of which clear busy. Nothing is posted, so it can be repeated.
void TerminalQuantCommunity::checkPublished()
{
    const QString id = stringMember(pendingRecord, "id");
    const QString requestId = stringMember(pendingRecord, "requestId");
    // The id becomes part of the request path below, so it is checked before use.
    if (!FactorPublication::validId(id)) {
        uncertain(QStringLiteral("发布编号尚未确认，请核对结果。"));
        return;
    }
    const unsigned long long account = generation;
    const QPointer<TerminalQuantCommunity> self(this);
    api->terminalRead(QStringLiteral("/quant/api/factors/") + id, {}, [self, account, requestId, id](const TovraResult& result) {
        if (!self || !self->sameAttempt(account, requestId))
            return;
        const QJsonObject item = result.body.value(QLatin1String("item")).toObject();
        // A successful status is not enough: the returned id must be the one asked for and the
        // content must match the body kept in the journal.
        if (result.succeeded() && item.value(QLatin1String("id")) == QJsonValue(id)
            && FactorPublication::matches(item, self->pendingRecord.value(QLatin1String("body")).toObject(), true)) {
            self->confirmPublished(item);
            return;
        }
        self->uncertain(failureLine(tr3(QStringLiteral("已收到发布编号，但定义尚未完成核对。请再次核对；不会重复发布。"),
                                        QStringLiteral("已收到發布編號，但定義尚未完成核對。請再次核對；不會重複發布。"),
                                        QStringLiteral("A publication id came back, but the definition is not checked yet. "
                                                       "Check again; nothing is published twice.")),
                                    result.message));
    });
}

// Keeps the record with its body, requestId and any id, and marks it unknown. It needs a non-empty
// pendingRecord, since the insert would otherwise create a record holding nothing but a state.
void TerminalQuantCommunity::uncertain(const QString& status)
{
    pendingRecord.insert(QStringLiteral("state"), QStringLiteral("unknown"));
    journal();
    busy = false;
    renderState(status);
}

void TerminalQuantCommunity::confirmPublished(const QJsonObject& item)
{
    pendingRecord = {};
    journal();
    busy = false;
    // published() is outside code that may delete this object, hence the check of self after the
    // call. The journal and busy are settled before it, so the attempt is already closed if the
    // object goes away.
    const QPointer<TerminalQuantCommunity> self(this);
    if (published)
        published(item);
    if (!self)
        return;
    showDetail(item, true);
    // The service holds the definition now: nothing of the form is kept.
    keptDraft = {};
    keptStatus.clear();
    if (statusLabel)
        statusLabel->setText(QStringLiteral("发布已完成并回读核对。社区贡献未经审阅。"));
}

// Settles a pending publication by reading only. With a stored id it checks that definition;
// without one it looks in the factor list for the definition that fits the record.
void TerminalQuantCommunity::recover()
{
    if (busy || pendingRecord.isEmpty() || !api)
        return;
    busy = true;
    renderState(QStringLiteral("只读取原发布结果，不重新提交…"));
    const unsigned long long account = generation;
    const QString requestId = stringMember(pendingRecord, "requestId");
    const QPointer<TerminalQuantCommunity> self(this);
    // The workspace id is not needed here: identity() has already weighed the session against
    // pendingRecord, and reaching this point is the answer.
    identity([self, account, requestId](const QString&) {
        if (!self || !self->sameAttempt(account, requestId))
            return;
        if (FactorPublication::validId(stringMember(self->pendingRecord, "id"))) {
            self->checkPublished();
            return;
        }
        self->api->terminalRead(QStringLiteral("/quant/api/factors"), {}, [self, account, requestId](const TovraResult& list) {
            if (!self || !self->sameAttempt(account, requestId))
                return;
            // A failed read yields an empty list and so ends like a search without a match: the
            // record is kept for another try.
            const QList<QJsonObject> found = list.succeeded()
                ? FactorPublication::candidates(list.body.value(QLatin1String("items")).toArray(), self->pendingRecord)
                : QList<QJsonObject>{};
            // Exactly one match is required. None may mean the definition is not listed yet, and
            // with two it cannot be told which one this request made.
            if (found.size() != 1) {
                self->uncertain(QStringLiteral(
                    "尚未找到唯一可核对的新定义，原发布仍待确认。可稍后继续核对，不会重新发送。"));
                return;
            }
            self->pendingRecord.insert(QStringLiteral("id"), found.first().value(QLatin1String("id")));
            self->journal();
            self->checkPublished();
        });
    });
}
