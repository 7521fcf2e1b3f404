#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <limits>

// Pure readings of the assistant service's run and tool-call records, and the bounded texts
// the run client sends: no state, no widgets, no network.
namespace runRecords {

// The run record of a reply: its member "run" when the body has one (whatever its value), else
// the body itself.
QJsonObject packet(const QJsonObject& body);
// The run's first tool call with that id; the empty object when none.
QJsonObject item(const QJsonObject& run, const QString& callId);
// The same call: equal "id", "name" and "arguments" as JSON values (absent equals only absent).
bool same(const QJsonObject& a, const QJsonObject& b);
// "SUCCEEDED", "FAILED" or "CANCELLED".
bool finalStatus(const QString& status);
// A run state the client goes on with: a final one, "RUNNING" or "WAITING_TOOL".
bool liveOrFinal(const QString& status);
// A tool call whose result the service recorded: "COMPLETED", "FAILED" or "CANCELLED".
bool recordedCall(const QString& status);
// A call the service performs itself, never claimed here.
bool serverCall(const QJsonObject& call);

// The settings key of the open run of an identity.
QString runKey(const QString& account, const QString& principalId);

// The client's conversation memory: appends one entry and keeps the newest twelve.
void remember(QJsonArray& messages, const QString& role, const QString& content);
// The history sent with a submission: the newest entries, each content cut to 2000
// characters, together at most 21000 bytes of compact JSON, oldest first.
QJsonArray historySlice(const QJsonArray& messages);

// A result bounded for posting: the listed arrays are cut from their ends to 14500 bytes and
// marked "truncated"; a result still over 15000 bytes becomes {} with "TOOL_RESULT_TOO_LARGE".
struct BoundedResult {
    QJsonObject result;
    QString error;
};
BoundedResult bounded(QJsonObject result, const QString& error);
// The body of the "result" phase: claim token, result and the error's first 160 characters.
QJsonObject resultBody(const QString& claimToken, const QJsonObject& result, const QString& error);

// A non-nil UUID, with or without braces: claim tokens and stored memory ids.
bool nonNilUuid(const QString& token);
// An ISO 8601 date-time as ms since the epoch; none (the smallest value) when absent or not one.
qint64 instantOf(const QJsonValue& value);
inline constexpr qint64 noInstant = std::numeric_limits<qint64>::min();

// The id a native operation must carry: "native_ui_" + cursor + "_" + the first 16 hex digits
// of the digest of its arguments.
QString nativeCallId(qint64 cursor, const QJsonObject& arguments);
// The cursor of a run's native block, -1 when absent or not a whole number.
qint64 nativeCursor(const QJsonObject& nativeUI);
// The end of the confirmation loop: the earlier of the operation's limit and `window` ms after
// the apply.
qint64 confirmBy(qint64 appliedAt, qint64 limit, qint64 window);

// The explicit-request gates over the user's own message.
bool asksToRemember(const QString& message);
bool asksForNewChat(const QString& message);

}  // namespace runRecords
