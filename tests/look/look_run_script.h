#pragma once

#include "support/fixture_personal.h"
#include "support/fixture_service.h"
#include "support/loopback_server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Plays the assistant service's side of one scripted run, so the operator can be watched
// claiming, authorising, performing and reporting real tool calls in the window. Any message
// sent in the assistant placement starts the run again. Its calls, one after another: open
// 贵州茅台, read the chart's controls, switch the chart to three months, add the security to
// the watchlist, go to the IPO calendar and export the shown month through a native UI
// operation, then open the personal panel's watchlist through a second one. A call is proposed
// only once the previous result is recorded and `paceMs` has passed, so each step stays on
// screen; every step is told on standard error.
//
// Answers the run, tool-call and watchlist routes itself; the assistant session (given the
// native UI capability of this build) starts from the fixture files, and the watchlist action
// writes to the personal document the look keeps. Everything else is left to the fixtures.
class LookRunScript {
public:
    LookRunScript(const FixtureService& files, FixturePersonal& personal, int paceMs);

    std::optional<LoopbackServer::Reply> answer(const LoopbackServer::Request& request);

private:
    struct Step {
        QString name;
        QJsonObject arguments;
        QString text;
    };

    LoopbackServer::Reply start(const LoopbackServer::Request& request);
    LoopbackServer::Reply tool(const QString& callId, const QString& phase, const QJsonObject& body);
    LoopbackServer::Reply authorizeNative(qsizetype index, const QJsonObject& input);
    LoopbackServer::Reply recordResult(qsizetype index, const QJsonObject& body);
    LoopbackServer::Reply watch(const QJsonObject& body);
    LoopbackServer::Reply session(const LoopbackServer::Request& request) const;

    // The run as the service shows it now; proposes the next call when its time has come.
    QJsonObject record();
    QJsonObject recordReply(const QJsonObject& extra = {});
    qsizetype callIndex(const QString& callId) const;
    void setStatus(qsizetype index, const char* status);
    void fail(const QString& error);
    // The step after `done`, built from what the run learnt so far.
    std::optional<Step> stepAfter(qsizetype done) const;
    static QJsonObject nativeCommand(const QString& key);
    static QJsonObject watchlistTarget(const QJsonObject& snapshot);

    const FixtureService& files;
    FixturePersonal& personal;
    int paceMs = 0;
    QString runId;
    QString status;
    QString text;
    QString error;
    QJsonArray calls;
    QJsonObject nativeUI;
    // The claim token granted for each call id.
    QHash<QString, QString> tokens;
    // The chart control the read of the controls named for the three-month range.
    QString rangeControl;
    QElapsedTimer sinceRecorded;
};
