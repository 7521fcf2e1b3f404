// Binding the member's chat session, and the heartbeat that follows a running turn or goal.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat/chat_hub_timing.h"
#include "assistant/chat_data/chat_records.h"

#include <QPointer>

// May be called freely: it returns without a member, during a running attempt or while the session
// is still current. Reply and timeout race, and the first to arrive settles the attempt.
void TovraChatHub::auth()
{
    if (memberId.isEmpty() || connecting || api->chatSessionCurrent(session))
        return;
    connecting = true;
    // Ties reply and timer to this attempt: when attempt 3 times out the counter goes to 4, and a
    // late reply to 3 is ignored.
    const qint64 attempt = ++connectAttempt;
    armConnectTimeout(attempt);
    sayStatus(QStringLiteral("正在连接研究工作区…"), QStringLiteral("Connecting to workspace…"),
              QStringLiteral("正在連接研究工作區…"));
    emit changed();
    QPointer<TovraChatHub> self(this);
    const quint64 generation = memberGeneration;
    api->chatSession([self, generation, attempt](const TovraResult& result, const TovraChatSession& bound) {
        if (!self || self->memberGeneration != generation || self->connectAttempt != attempt)
            return;
        self->bound(result, bound);
    });
}

void TovraChatHub::armConnectTimeout(qint64 attempt)
{
    QTimer::singleShot(chatHubTiming().connectTimeoutMs, Qt::CoarseTimer, this, [this, attempt] {
        if (!connecting || connectAttempt != attempt)
            return;
        // The client holds a binding that the user's sign-out cut off until the sign-out ends,
        // and binds again once it failed: the binding has its full time from that end on.
        const QPointer<TovraChatHub> self(this);
        // A true result leaves the attempt open; the callback then starts a fresh timeout,
        // provided the same attempt is still waiting.
        if (api->whenSignOutEnds([self, attempt] {
                if (self && self->connecting && self->connectAttempt == attempt)
                    self->armConnectTimeout(attempt);
            }))
            return;
        connecting = false;
        ++connectAttempt;
        sayStatus(QStringLiteral("连接超时，可重新连接研究工作区。"),
                  QStringLiteral("Connection timed out. Reconnect to the workspace."), QString());
        emit changed();
    });
}

// Fails on a status outside 200 to 299, on a message even with a good status, and on a session of
// another account. A failure leaves the previous session in place.
void TovraChatHub::bound(const TovraResult& result, const TovraChatSession& boundSession)
{
    connecting = false;
    const QString unverified = QStringLiteral("Tovra 账户无法核对。");
    QString failure;
    if (result.status < 200 || result.status > 299)
        failure = result.message.isEmpty() ? unverified : result.message;
    else if (!result.message.isEmpty())
        failure = result.message;
    else if (boundSession.account != memberId)
        failure = unverified;
    if (!failure.isEmpty()) {
        status = failure;
        emit changed();
        return;
    }
    // Stored first, because index() below returns at once while the session has no account.
    session = boundSession;
    if (assistant)
        assistant->bind(session);
    status.clear();
    index(false);
    if (!pendingRequestId.isEmpty())
        recover();
    emit changed();
}

void TovraChatHub::startHeartbeat()
{
    heartbeat.setInterval(chatHubTiming().heartbeatMs);
    connect(&heartbeat, &QTimer::timeout, this, &TovraChatHub::heartbeatTick);
}

// A busy or unbound hub skips the tick but keeps the timer running. A selected goal goes before
// the conversation, and with neither to follow the timer stops until something starts it again.
void TovraChatHub::heartbeatTick()
{
    if (reading || writing || session.account.isEmpty())
        return;
    if (!goalId.isEmpty()) {
        readGoal();
        return;
    }
    if (!conversationId.isEmpty() && !turns.isEmpty() && chat::turnInProgress(turns.last().toObject())) {
        load(conversationId);
        return;
    }
    heartbeat.stop();
}
