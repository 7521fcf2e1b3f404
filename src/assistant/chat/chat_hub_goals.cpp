// The selected research goal: reading and polling it, answering its question, cancelling it.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat/goal_answer_prompt.h"
#include "service/uuid_check.h"

#include <QPointer>
#include <QUrlQuery>

void TovraChatHub::readGoal()
{
    if (!chat::validUuid(goalId) || session.account.isEmpty())
        return;
    reading = true;
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    const quint64 selection = selectionGeneration;
    const QString id = goalId;
    api->workspaceRead(session, QStringLiteral("goals/") + id, QUrlQuery(),
                       [self, member, selection, id](const TovraResult& result) {
        if (!self || self->memberGeneration != member || self->selectionGeneration != selection || self->goalId != id)
            return;
        self->reading = false;
        const QJsonObject read = result.body.value(QLatin1String("goal")).toObject();
        if (result.succeeded() && read.value(QLatin1String("id")) == QJsonValue(id)) {
            self->goal = read;
            self->linkedGoalId = id;
            if (chat::goalInProgress(read))
                self->heartbeat.start();
            else
                self->heartbeat.stop();
        } else {
            self->status = result.message.isEmpty() ? QStringLiteral("未核对研究任务。") : result.message;
            self->heartbeat.stop();
        }
        emit self->changed();
    });
}

void TovraChatHub::goalWrite(bool cancel)
{
    if (!chat::validUuid(goalId) || !goal.value(QLatin1String("revision")).isDouble() || writing
        || session.account.isEmpty())
        return;
    // Each write names the revision the goal has now: an answer given later is still one to
    // the goal as it was when asked.
    const QJsonObject asked{{QStringLiteral("expectedRevision"), goal.value(QLatin1String("revision"))}};
    if (cancel) {
        QJsonObject body = asked;
        body.insert(QStringLiteral("clientRequestId"), newUuid());
        postGoalWrite(QStringLiteral("goals/") + goalId + QStringLiteral("/cancel"), body, {});
        return;
    }
    const QJsonObject open = chat::question(goal);
    const QJsonValue questionId = open.value(QLatin1String("id"));
    if (!questionId.isString() || questionId.toString().isEmpty()) {
        status = QStringLiteral("没有可回复的问题。");
        emit changed();
        return;
    }
    // The answer comes later, maybe more than once: it is sent only for the member, selection
    // and goal it was asked for, each time as a write of its own.
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    const quint64 selection = selectionGeneration;
    const QString id = goalId;
    const QString label = chat::field(open, {QStringLiteral("question"), QStringLiteral("text"), QStringLiteral("prompt")});
    const QString waiting = trText(QStringLiteral("正在发送，服务答复前此窗口保持打开。"),
                                   QStringLiteral("Sending; this stays open until the service answers."),
                                   QStringLiteral("正在發送，服務答覆前此視窗保持開啟。"));
    askGoalAnswer(window, label, waiting, [self, member, selection, id, asked, questionId](const QString& text,
                                                                                          const GoalAnswerOutcome& outcome) {
        if (!self)
            return;
        if (text.trimmed().isEmpty()) {
            outcome(self->trText(QStringLiteral("请填写回复。"), QStringLiteral("Enter an answer."), QStringLiteral("請填寫回覆。")));
            return;
        }
        // An answer to a question no longer on screen is not sent; the user hears why.
        if (self->memberGeneration != member || self->selectionGeneration != selection || self->goalId != id
            || self->session.account.isEmpty()) {
            self->sayStatus(QStringLiteral("所选研究已变更，回复未发送。"),
                            QStringLiteral("The selected research changed; the answer was not sent."),
                            QStringLiteral("所選研究已變更，回覆未發送。"));
            emit self->changed();
            outcome(self->status);
            return;
        }
        if (self->writing) {
            self->sayStatus(QStringLiteral("上一个请求尚未完成，回复未发送。"),
                            QStringLiteral("The previous request is still open; the answer was not sent."),
                            QStringLiteral("上一個請求尚未完成，回覆未發送。"));
            emit self->changed();
            outcome(self->status);
            return;
        }
        QJsonObject answer = asked;
        answer.insert(QStringLiteral("clientRequestId"), newUuid());
        answer.insert(QStringLiteral("questionId"), questionId);
        answer.insert(QStringLiteral("input"), text.left(6000));
        self->postGoalWrite(QStringLiteral("goals/") + id + QStringLiteral("/answers"), answer, outcome);
    });
}

void TovraChatHub::postGoalWrite(const QString& path, const QJsonObject& body, const std::function<void(const QString&)>& outcome)
{
    writing = true;
    emit changed();
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    const quint64 selection = selectionGeneration;
    const QString id = goalId;
    api->workspaceWrite(session, path, body, [self, member, selection, id, outcome](const TovraResult& result) {
        const QJsonObject written = result.body.value(QLatin1String("goal")).toObject();
        const bool taken = result.succeeded() && written.value(QLatin1String("id")) == QJsonValue(id);
        // A reply cut off by a sign-out holds no word of the service's: what it did is not known.
        const QString failure = taken ? QString()
                                : result.message.isEmpty() || result.sessionLeft() ? QStringLiteral("未核对原请求。")
                                                                                   : result.message;
        // Whoever gave the write hears how it ended, whatever the hub shows by now.
        if (outcome)
            outcome(failure);
        if (!self || self->memberGeneration != member || self->selectionGeneration != selection || self->goalId != id)
            return;
        self->writing = false;
        // Taken, an earlier failure of the goal's writes no longer stands.
        if (taken) {
            self->goal = written;
            self->status.clear();
        } else {
            self->status = failure;
        }
        self->readGoal();
        emit self->changed();
    });
}
