#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Record helpers of the research workspace: turns, goals and the identity of a submission.
// Pure functions over JSON, shared by the hub and the panes that draw its state.
namespace chat {

// The text of the interface language: "en", "tw" (the simplified text where no traditional one is
// given) or simplified Chinese.
QString byLanguage(const QString& language, const QString& cn, const QString& en, const QString& tw);

// True when the text names a UUID (braces allowed) other than the null one.
bool validUuid(const QString& text);

// A turn the service still answers: "RUNNING", "QUEUED" or "PENDING", exactly.
bool turnInProgress(const QJsonObject& turn);

// A goal the service still works on, so the hub keeps polling it.
bool goalInProgress(const QJsonObject& goal);

// The first of the keys whose value is a non-empty string; empty when none is.
QString field(const QJsonObject& object, const QStringList& keys);

// The goal's open question, or an empty object.
QJsonObject question(const QJsonObject& goal);

// The assistant's answer text of a turn.
QString reply(const QJsonObject& turn);

// The companion's animation for the assistant's run: "working" while an open run waits for a
// tool, "thinking" while it is otherwise open; once closed "done", "error" or "idle" by its state.
QString companionStateOf(bool runOpen, const QJsonObject& run);

// Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
QString sha256Hex(const QString& text);

// The settings key of the main hub's unconfirmed submission for a member.
QString recoveryKey(const QString& memberId);

// Appends an index page to the held entries, each "id" once, at its first position.
void appendIndexPage(QJsonArray& held, const QJsonArray& page);

// The "researchGoalId" of the latest turn that names a valid one; empty when none does.
QString latestGoalId(const QJsonArray& turns);

// The "id" of the turn a new turn continues; empty when none qualifies.
QString parentTurnId(const QJsonArray& turns);

// The request body without its message, with the message's digest: what is stored for
// recovery and what a returned turn is checked against.
QJsonObject submissionIdentity(const QJsonObject& body);

// Whether a turn returned for `requestId` is the submission the identity describes: its ids,
// a settled or running status and every echoed identity field. The digest is checked apart.
bool turnMatches(const QJsonObject& turn, const QString& requestId, const QJsonObject& identity);

// Whether the identity holds a digest that the turn's message does not have.
bool digestDiffers(const QJsonObject& turn, const QJsonObject& identity);

}  // namespace chat
