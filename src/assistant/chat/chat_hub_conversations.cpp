// The conversation index, the goal summaries and the selected conversation's turns.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/chat_records.h"

#include <QPointer>
#include <QUrlQuery>

// Reads one page of 40 conversations; a first page also refreshes the goal summaries, while a
// further page continues from indexCursor.
void TovraChatHub::index(bool more)
{
    // With no further page nothing is read, and a first page still on its way stays wanted.
    if (session.account.isEmpty() || (more && indexCursor.isEmpty()))
        return;
    const quint64 member = memberGeneration;
    // Replies to earlier index reads no longer match and are ignored, so an old page cannot be
    // appended to a newer list.
    const quint64 generation = ++indexGeneration;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("40"));
    if (more)
        query.addQueryItem(QStringLiteral("before"), indexCursor);
    QPointer<TovraChatHub> self(this);
    api->workspaceRead(session, QStringLiteral("conversations/index"), query,
                       [self, member, generation, more](const TovraResult& result) {
        if (!self || self->memberGeneration != member || self->indexGeneration != generation)
            return;
        const QJsonValue page = result.body.value(QLatin1String("conversations"));
        if (result.succeeded() && page.isArray()) {
            // Emptied only once a good first page is here, so a failed refresh keeps the old list
            // on screen.
            if (!more)
                self->conversations = QJsonArray{};
            chat::appendIndexPage(self->conversations, page.toArray());
            const QJsonValue cursor = result.body.value(QLatin1String("nextCursor"));
            // A reply without a text cursor marks the last page: the cursor becomes empty and
            // index(true) then reads nothing.
            self->indexCursor = cursor.isString() ? cursor.toString() : QString();
        } else {
            self->status = result.message.isEmpty() ? QStringLiteral("未读到对话目录。") : result.message;
        }
        emit self->changed();
    });
    if (more)
        return;
    QUrlQuery summary;
    summary.addQueryItem(QStringLiteral("view"), QStringLiteral("summary"));
    summary.addQueryItem(QStringLiteral("limit"), QStringLiteral("40"));
    api->workspaceRead(session, QStringLiteral("goals"), summary, [self, member, generation](const TovraResult& result) {
        if (!self || self->memberGeneration != member || self->indexGeneration != generation)
            return;
        const QJsonValue list = result.body.value(QLatin1String("goals"));
        // Failed summaries leave the old goals in place and set no status.
        if (result.succeeded() && list.isArray())
            self->goals = list.toArray();
        emit self->changed();
    });
}

// The reply is taken only if id is still conversationId, so callers set that field before they
// call, as select() does.
void TovraChatHub::load(const QString& id)
{
    if (!chat::validUuid(id) || session.account.isEmpty())
        return;
    // Keeps heartbeatTick() from starting another read until this reply has come.
    reading = true;
    const quint64 member = memberGeneration;
    // Of two loads of the same conversation only the later one's reply counts.
    const quint64 selection = ++selectionGeneration;
    const QString readChannel = channel;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("conversationId"), id);
    query.addQueryItem(QStringLiteral("channel"), readChannel);
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("80"));
    QPointer<TovraChatHub> self(this);
    api->workspaceRead(session, QStringLiteral("conversations"), query,
                       [self, member, selection, id, readChannel](const TovraResult& result) {
        if (!self || self->memberGeneration != member || self->selectionGeneration != selection
            || self->channel != readChannel || self->conversationId != id)
            return;
        self->reading = false;
        const QJsonValue list = result.body.value(QLatin1String("turns"));
        if (result.succeeded() && list.isArray()) {
            self->turns = list.toArray();
            // With a goal selected the timer is left alone, since heartbeatTick() then follows the
            // goal and not the last turn.
            if (self->goalId.isEmpty()) {
                if (!self->turns.isEmpty() && chat::turnInProgress(self->turns.last().toObject()))
                    self->heartbeat.start();
                else
                    self->heartbeat.stop();
            }
            self->status.clear();
            const QString linked = chat::latestGoalId(self->turns);
            // Turns without a goal link keep the link that was already known.
            if (!linked.isEmpty())
                self->linkedGoalId = linked;
        } else {
            self->status = result.message.isEmpty() ? QStringLiteral("未读到对话记录。") : result.message;
        }
        emit self->changed();
    });
}

// Refused while a request is pending or being written, so that its outcome does not land in
// another selection.
void TovraChatHub::select(const QString& id, const QString& kind)
{
    if (!chat::validUuid(id) || !pendingRequestId.isEmpty() || writing)
        return;
    // Raised here as well as in load(), so that choosing a goal also makes a conversation read
    // still under way stale.
    ++selectionGeneration;
    heartbeat.stop();
    if (kind == QLatin1String("goal")) {
        // Choosing the goal already shown keeps its turns visible while it is read again.
        if (goalId != id) {
            turns = QJsonArray{};
            conversationId.clear();
        }
        // A turn carries the goal on screen: the link of the conversation shown before goes,
        // and the goal's own link comes with its read.
        if (linkedGoalId != id)
            linkedGoalId.clear();
        goalId = id;
        goal = QJsonObject{};
        report = QJsonObject{};
        readGoal();
    } else {
        goalId.clear();
        linkedGoalId.clear();
        goal = QJsonObject{};
        report = QJsonObject{};
        turns = QJsonArray{};
        conversationId = id;
        load(id);
    }
    emit changed();
}

// Resets the selection, the draft, the channel and the mode, but keeps the conversation index, the
// goal list and the assistant's own draft.
void TovraChatHub::newChat()
{
    if (!pendingRequestId.isEmpty() || writing)
        return;
    ++selectionGeneration;
    heartbeat.stop();
    turns = QJsonArray{};
    goal = QJsonObject{};
    report = QJsonObject{};
    goalId.clear();
    conversationId.clear();
    linkedGoalId.clear();
    draft.clear();
    status.clear();
    channel = QStringLiteral("main");
    mode = QStringLiteral("research");
    // A read made stale by the raised generation returns before it resets this flag; left set, it
    // would make heartbeatTick() skip its ticks.
    reading = false;
    emit changed();
}
