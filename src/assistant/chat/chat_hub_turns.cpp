// Sending a turn, settling its reply, and the recovery record of a submission whose outcome
// is not yet known. A turn is posted at most once: the record holding its request id is on
// disk before the post leaves, and an unknown outcome is only ever looked up by that id.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/chat_records.h"
#include "service/uuid_check.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QUrlQuery>

namespace {

// Sets the words only; the caller still has to emit changed().
void sayUnconfirmed(TovraChatHub& hub)
{
    hub.sayStatus(QStringLiteral("原请求尚未确认。请核对原请求；不会再次发送。"),
                  QStringLiteral("The original request is unconfirmed. Check its status without sending again."),
                  QStringLiteral("原請求尚未確認。請核對原請求；不會再次發送。"));
}

}  // namespace

// Turns the draft into a pending request, records it, posts it and leaves the outcome to accept().
// The early returns leave the draft untouched.
void TovraChatHub::send()
{
    if (!memberId.isEmpty() && !api->chatSessionCurrent(session)) {
        auth();
        return;
    }
    // A pending id blocks a new turn until accept() settles it, including an id brought back by
    // restoreRecovery().
    if (!pendingRequestId.isEmpty() || reading || writing || memberId.isEmpty() || session.account != memberId)
        return;
    if (draft.trimmed().isEmpty() || draft.size() > 6000)
        return;
    const QString parent = chat::parentTurnId(turns);
    // A side turn needs something to attach to: an earlier turn or a linked goal.
    if (channel == QLatin1String("side") && parent.isEmpty() && linkedGoalId.isEmpty()) {
        sayStatus(QStringLiteral("请先在主对话中完成一轮研究。"),
                  QStringLiteral("Complete the first turn in the main conversation."),
                  QStringLiteral("請先在主對話中完成一輪研究。"));
        emit changed();
        return;
    }
    const QString requestId = newUuid();
    pendingRequestId = requestId;
    pendingMessage = draft;

    QJsonObject body{
        {QStringLiteral("clientRequestId"), requestId},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("model"), mode == QLatin1String("research") ? QStringLiteral("sorvanel")
                                                                     : QStringLiteral("sorvanel-preview")},
        {QStringLiteral("reasoningProfile"), reasoningProfile},
        {QStringLiteral("message"), draft},
    };
    if (chat::validUuid(parent))
        body.insert(QStringLiteral("parentTurnId"), parent);
    if (chat::validUuid(linkedGoalId))
        body.insert(QStringLiteral("goalId"), linkedGoalId);

    // The identity is taken from the finished body, after the optional ids are in, because
    // accept() compares the returned turn with it.
    recoveryIdentity = chat::submissionIdentity(body);
    saveRecovery();

    writing = true;
    draft.clear();
    sayStatus(QStringLiteral("正在提交研究…"), QStringLiteral("Submitting…"), QStringLiteral("正在提交研究…"));
    emit changed();

    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    api->workspaceWrite(session, QStringLiteral("conversations/turns"), body,
                        [self, member, requestId](const TovraResult& result) {
        if (!self || self->memberGeneration != member)
            return;
        self->accept(result, requestId, true);
    });
}

// Settles a pending request from either the post's reply or a lookup by recover(). Confirmed, the
// turn is stored and the record removed; rejected, the text returns to the draft; otherwise the id
// and record stay, so send() keeps refusing until a lookup settles it.
void TovraChatHub::accept(const TovraResult& result, const QString& requestId, bool fromSend)
{
    // A reply for a request that is no longer pending changes nothing, so settling the same id
    // twice has no effect.
    if (pendingRequestId != requestId)
        return;
    writing = false;
    const QJsonObject turn = result.body.value(QLatin1String("turn")).toObject();
    const bool success = result.status >= 200 && result.status <= 299;
    const bool confirmed = success && result.message.isEmpty() && !chat::digestDiffers(turn, recoveryIdentity)
        && chat::turnMatches(turn, requestId, recoveryIdentity);
    // Only the post's own reply can reject. A 422 does; 408, 409, 429 and 5xx leave the outcome
    // open, and so does a 404 to a lookup. A lookup may also follow a restored record, which holds
    // no message text to give back.
    const bool rejected = !success && fromSend && result.status >= 400 && result.status <= 499
        && result.status != 408 && result.status != 409 && result.status != 429;

    if (confirmed) {
        // The turn may already be in the list under this request id; it is then replaced in place
        // so that it does not appear twice.
        bool replaced = false;
        for (qsizetype i = 0; i < turns.size(); ++i) {
            if (turns.at(i).toObject().value(QLatin1String("clientRequestId")) == QJsonValue(requestId)) {
                turns.replace(i, turn);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            turns.append(turn);
        conversationId = turn.value(QLatin1String("conversationId")).toString();
        // The hub follows the confirmed turn's channel; a turn that names none counts as main.
        const QJsonValue turnChannel = turn.value(QLatin1String("channel"));
        channel = turnChannel.isString() ? turnChannel.toString() : QStringLiteral("main");
        pendingRequestId.clear();
        pendingMessage.clear();
        saveRecovery();
        status.clear();
        index(false);
        const QString researchGoal = turn.value(QLatin1String("researchGoalId")).toString();
        // A turn with a goal is followed through readGoal(), which starts or stops the heartbeat
        // itself; one without a goal needs it started here while in progress.
        if (chat::validUuid(researchGoal)) {
            linkedGoalId = researchGoal;
            goalId = researchGoal;
            readGoal();
        } else if (chat::turnInProgress(turn)) {
            heartbeat.start();
        }
        emit changed();
        return;
    }
    if (rejected) {
        // What the user typed while the post was out stays; the refused text comes back first.
        draft = draft.isEmpty() ? pendingMessage : pendingMessage + QStringLiteral("\n\n") + draft;
        pendingRequestId.clear();
        pendingMessage.clear();
        saveRecovery();
        status = result.message;
        emit changed();
        return;
    }
    sayUnconfirmed(*this);
    emit changed();
}

// Index 0 uses the plain key. Other windows move the part after "chat/pending/" below
// "chat/window-pending/" and add their index, so window 2 ends in "/2". openIndependentChat()
// lists that group by the member's hash, so the two paths have to agree.
QString TovraChatHub::recoveryPath() const
{
    const QString key = chat::recoveryKey(memberId);
    if (windowIndex == 0)
        return key;
    return QStringLiteral("chat/window-pending/") + key.mid(QStringLiteral("chat/pending/").size())
        + QLatin1Char('/') + QString::number(windowIndex);
}

// Makes the stored record match pendingRequestId: a valid id is written with its identity, and a
// cleared one removes the record.
void TovraChatHub::saveRecovery()
{
    if (memberId.isEmpty())
        return;
    QSettings settings;
    const QString path = recoveryPath();
    if (chat::validUuid(pendingRequestId)) {
        settings.setValue(path, pendingRequestId);
        settings.setValue(path + QStringLiteral("/identity"), QJsonDocument(recoveryIdentity).toJson(QJsonDocument::Compact));
    } else {
        // remove() also takes the keys below the path, so the identity goes with the id.
        settings.remove(path);
    }
    // Written out at once instead of at some later moment, because send() posts right after this
    // returns.
    settings.sync();
}

// Brings back the id and identity but not the message text. Setting the id is enough to make
// send() refuse and to give recover() something to look up.
void TovraChatHub::restoreRecovery()
{
    QSettings settings;
    const QString path = recoveryPath();
    const QString stored = settings.value(path).toString();
    if (!chat::validUuid(stored))
        return;
    pendingRequestId = stored;
    recoveryIdentity = QJsonDocument::fromJson(settings.value(path + QStringLiteral("/identity")).toByteArray()).object();
}

// Asks for the turn by its request id with a read, so nothing is posted again. writing stays set
// until accept() clears it, which keeps a second lookup from starting.
void TovraChatHub::recover()
{
    if (pendingRequestId.isEmpty() || writing || session.account.isEmpty())
        return;
    writing = true;
    emit changed();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("clientRequestId"), pendingRequestId);
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    const QString requestId = pendingRequestId;
    api->workspaceRead(session, QStringLiteral("conversations/turns"), query,
                       [self, member, requestId](const TovraResult& result) {
        if (!self || self->memberGeneration != member)
            return;
        self->accept(result, requestId, false);
    });
}
