#pragma once

#include "assistant/operator/status_text.h"
#include "native/native_callback.h"
#include "service/tovra_api.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

// The desktop's client of one server-side assistant run at a time. It submits the user's
// message, re-reads the run 1800 ms after each handled reply, claims each client-side tool call
// the run proposes at most once, performs it against the pages through `nativeCallback` and
// posts its result. A write whose outcome it cannot confirm is never sent again: it stops with a
// status text and lets the user check the run.
//
// Every reply carries the generation and run id of its request and is dropped once `current`
// no longer holds them, or once the operator is gone.
class TovraOperator : public QObject {
    Q_OBJECT
public:
    // A posted result kept until the run shows it recorded.
    struct Receipt {
        QJsonObject call;
        QJsonObject body;
    };
    // Times of the run client; the program's values. The clock gives ms since the epoch (UTC);
    // tests set their own, so no deadline depends on the machine's speed.
    struct Timing {
        int pollMs = 1800;
        int tickMs = 45;
        qint64 confirmMs = 12000;
        std::function<qint64()> now;
    };

    TovraOperator(TovraApi* api, QObject* parent);

    void bind(TovraChatSession session);
    // False when the submission was not taken: nothing was sent and nothing of it is kept.
    bool submit(QString text, QJsonObject context, QJsonArray images);
    void check();
    void stop();
    // The user asked to sign out: from here until `resume` nothing more is submitted, claimed,
    // authorised, performed or sent, whichever identity is bound meanwhile. A step on its way
    // stops where it stands and is held (a receipt it earns is kept unsent); replies about the
    // run itself are let go. After a failed sign-out a check reads the run, and a held step the
    // service still shows open goes on from where it stood; one the service settled is let go.
    // The client's sign-out cuts off every reply on its way: a step held at a read asks it
    // again, one held at a write ends as unconfirmed.
    void suspend();
    void resume();

    // Read by the hub and its pane.
    StatusText status;
    QJsonObject run;
    QJsonArray messages;

    // Hooks, set by the hub.
    NativeCallback nativeCallback;
    std::function<void()> afterRun;
    std::function<void(QJsonObject, std::function<void(bool)>)> prepareOriginal;
    std::function<void(QJsonObject, QString, std::function<void(bool)>)> prepareNativeTarget;

    TovraApi* api = nullptr;
    TovraChatSession session;
    quint64 generation = 0;
    QTimer timer;
    QString runId;
    QString message;
    QString instanceId;
    bool busy = false;
    bool suspended = false;
    bool stopping = false;
    bool stopAccepted = false;
    QSet<QString> claimed;
    QSet<QString> searched;
    QHash<QString, Receipt> receipts;
    Timing timing;
    // The step held while the user signs out, its call, and the status it showed then (put
    // back in its place among the statuses, not set anew).
    std::function<void()> heldStep;
    QString heldCallId;
    StatusText statusBeforeSignOut;

    // Shared steps of the run, the tool calls and the native operations.
    void schedule();
    void problem(const QString& text);
    bool current(quint64 generation, const QString& runId) const;
    void receive(const TovraResult& result);
    void report(QJsonObject call, QString claimToken, QJsonObject result, QString error);
    void post(QString callId);
    void claim(QJsonObject call);
    void execute(QJsonObject call, QString claimToken, QDateTime expiresAt);
    void original(QJsonObject call);
    void originalReady(QJsonObject call);
    void originalPrepared(QJsonObject call, bool ready);

    qint64 now() const;
    // One reply handler bound to this operator, its generation and run id: runs only while
    // the operator lives and `current` holds, and is let go while the user signs out.
    TovraCallback bound(std::function<void(const TovraResult&)> handler);
    // The same for a reply within the step of a tool call, which is held while the user signs
    // out instead. A write's reply cut off by the sign-out reaches its handler as it came: the
    // service may have done the write, so the step ends as for any unconfirmed reply.
    TovraCallback stepBound(const QString& callId, std::function<void(const TovraResult&)> handler);
    // A read within the step of a tool call, which changes nothing at the service: sent through
    // `ask` and answered as `stepBound` answers, except that a reply cut off by the user's own
    // sign-out is no answer. The read is asked again once the sign-out has failed, and the step
    // goes on with what the service says then.
    void stepRead(const QString& callId, std::function<void(TovraCallback)> ask,
                  std::function<void(const TovraResult&)> handler);
    // While the user signs out: keeps `next`, the rest of the step of that call, for the check
    // after a failed sign-out, and returns true. Returns false otherwise: the step goes on now.
    bool hold(const QString& callId, std::function<void()> next);

signals:
    void changed();

private:
    QString runKeyOf() const;
    void forgetRun();
    // Goes on with the held step when the run shows its call still open; lets it go otherwise.
    bool takeHeldStep(const QJsonObject& record);
    void submitted(const TovraResult& result);
    void posted(const QString& callId, const TovraResult& result);
};
