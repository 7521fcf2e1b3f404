// The selected research goal: reading and polling it, answering its question, cancelling it.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat/goal_answer_prompt.h"
#include "service/uuid_check.h"
#include "service/write_outcome.h"

#include <QPointer>
#include <QUrlQuery>

#include <memory>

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
    // An answer whose outcome is unknown: the only one the box may send again, as it was.
    const auto unsettled = std::make_shared<QJsonObject>();
    askGoalAnswer(window, label, waiting, [self, member, selection, id, asked, questionId, unsettled](
                                              const QString& text, const GoalAnswerOutcome& outcome) {
        if (!self)
            return;
        if (text.trimmed().isEmpty()) {
            outcome(self->trText(QStringLiteral("请填写回复。"), QStringLiteral("Enter an answer."), QStringLiteral("請填寫回覆。")),
                    false);
            return;
        }
        // An answer to a question no longer on screen is not sent; the user hears why.
        if (self->memberGeneration != member || self->selectionGeneration != selection || self->goalId != id
            || self->session.account.isEmpty()) {
            self->sayStatus(QStringLiteral("所选研究已变更，回复未发送。"),
                            QStringLiteral("The selected research changed; the answer was not sent."),
                            QStringLiteral("所選研究已變更，回覆未發送。"));
            emit self->changed();
            outcome(self->status, !unsettled->isEmpty());
            return;
        }
        if (self->writing) {
            self->sayStatus(QStringLiteral("上一个请求尚未完成，回复未发送。"),
                            QStringLiteral("The previous request is still open; the answer was not sent."),
                            QStringLiteral("上一個請求尚未完成，回覆未發送。"));
            emit self->changed();
            outcome(self->status, !unsettled->isEmpty());
            return;
        }
        const bool again = !unsettled->isEmpty();
        QJsonObject answer = *unsettled;
        if (!again) {
            answer = asked;
            answer.insert(QStringLiteral("clientRequestId"), newUuid());
            answer.insert(QStringLiteral("questionId"), questionId);
            answer.insert(QStringLiteral("input"), text.left(6000));
        }
        self->postGoalWrite(QStringLiteral("goals/") + id + QStringLiteral("/answers"), answer,
                            [unsettled, answer, outcome](const QString& failure, bool unknown) {
                                *unsettled = unknown ? answer : QJsonObject();
                                outcome(failure, unknown);
                            },
                            again);
    });
}

void TovraChatHub::postGoalWrite(const QString& path, const QJsonObject& body,
                                 const std::function<void(const QString&, bool)>& outcome, bool again)
{
    writing = true;
    emit changed();
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    const quint64 selection = selectionGeneration;
    const QString id = goalId;
    // Said in the language of the moment the write was sent.
    const QString refusedWords = trText(QStringLiteral("回复未被接受："), QStringLiteral("The answer was not taken: "),
                                        QStringLiteral("回覆未被接受："));
    const QString unknownWords = trText(QStringLiteral("未确认回复是否已送达："), QStringLiteral("Whether the answer arrived is not confirmed: "),
                                        QStringLiteral("未確認回覆是否已送達："));
    const QString againWords = trText(QStringLiteral("\n再按“确定”会以同一请求编号重发这次回复，不会另答一次。"),
                                      QStringLiteral("\nOK sends this very answer again under its first request id, never a second one."),
                                      QStringLiteral("\n再按「確定」會以同一請求編號重發這次回覆，不會另答一次。"));
    api->workspaceWrite(session, path, body, [self, member, selection, id, outcome, again, refusedWords, unknownWords,
                                              againWords](const TovraResult& result) {
        const QJsonObject written = result.body.value(QLatin1String("goal")).toObject();
        const bool taken = result.succeeded() && written.value(QLatin1String("id")) == QJsonValue(id);
        const bool refused = !taken && writeRefused(result, again);
        // A reply cut off by a sign-out holds no word of the service's: what it did is not known.
        const QString message = result.message.isEmpty() || result.sessionLeft() ? QStringLiteral("未核对原请求。") : result.message;
        // An answer's failure says what did not happen before the service's word; a cancel's
        // is the service's word alone.
        const QString failure = taken ? QString()
                                : !outcome ? message
                                : refused ? refusedWords + message
                                          : unknownWords + message;
        // Whoever gave the write hears how it ended, whatever the hub shows by now.
        if (outcome)
            outcome(taken || refused ? failure : failure + againWords, !taken && !refused);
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
