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
    void submit(QString text, QJsonObject context, QJsonArray images);
    void check();
    void stop();
    // The user asked to sign out: from here nothing more is claimed, authorised, performed or
    // sent for this session, and steps on their way are dropped, until the next binding of
    // another identity or `resume` (the sign-out failed). The run stays recorded for a check.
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

    qint64 now() const;
    // One reply handler bound to this operator, its generation and run id: runs only while
    // the operator lives and `current` holds.
    TovraCallback bound(std::function<void(const TovraResult&)> handler);

signals:
    void changed();

private:
    QString runKeyOf() const;
    void forgetRun();
    void submitted(const TovraResult& result);
    void posted(const QString& callId, const TovraResult& result);
};
