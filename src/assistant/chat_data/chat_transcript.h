#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

// What a chat pane shows in its two content areas, built from the hub's state alone: the rail's
// list of conversations and goals, and the transcript as one HTML document. Every text from the
// service or the user is escaped into a fixed frame; the only links are the pane's own goal links.
namespace chat {

struct ListEntry {
    QString text;  // kind prefix and title
    QString id;    // as written in the entry
    QString kind;  // "conversation" or "goal"
};

// The key that tells whether the list must be rebuilt: compact JSON of [conversations, goals].
QByteArray listKey(const QJsonArray& conversations, const QJsonArray& goals);

// Conversations first, then goals; entries without a valid id are left out.
QList<ListEntry> listEntries(const QJsonArray& conversations, const QJsonArray& goals);

// The escaped text with line breaks kept.
QString plain(const QString& text);

// Everything the transcript is drawn from. Kept by a pane to skip building the HTML again when
// none of it changed: held replies share their data, so the comparison is cheap then.
struct TranscriptSource {
    QJsonArray turns;
    QJsonObject goal;
    QJsonObject report;
    QString goalId;
    QString pendingMessage;
    QString language;
    bool dark = false;
    // The assistant placement's: the run client's messages, its run and whether it is open.
    QJsonArray messages;
    QJsonObject run;
    bool runOpen = false;

    bool operator==(const TranscriptSource&) const = default;
};

// The transcript of a placement: in the assistant placement the run client's messages, its
// run's tool calls and the open run's text; otherwise the hub's turns, goal and unconfirmed
// submission. The theme's colours go into the frame written here; the escaped texts are never
// touched by it.
QString transcriptHtml(const TranscriptSource& source, bool assistant);

// The goal a transcript link selects: the canonical UUID text of a "tovra-goal:" link whose
// decoded path is a UUID; empty for any other link.
QString goalLinkTarget(const QUrl& link);

// Whether a transcript link may be handed to the desktop: http and https only.
bool openableLink(const QUrl& link);

}  // namespace chat
