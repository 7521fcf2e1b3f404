#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The stock screener's request and the checks of what the assistant service answers, free of
// widgets: the research prompt, the receipt record kept in the settings, the check of the
// service's receipt, the reading of the research goal and of its report snapshot.
namespace screener {

// Lower-case hex SHA-256 of the text's UTF-8 bytes.
QString digest(const QString& text);

// Whether a status ends a request: exactly "FAILED", "REJECTED", "CANCELLED", "CANCELED" or
// "SUCCEEDED".
bool finalStatus(const QString& status);

// What the user asked for, as the form shows it.
struct Screen {
    QString market;
    QString universe;
    QString symbols;
    QString criteria;
    int candidates = 5;
};

// The eleven-line research prompt; the language changes its title and output language.
QString prompt(const Screen& screen, const QString& language, QDate today);

// The pending request as the settings keep it: four texts.
struct Receipt {
    QString clientRequestId;
    QString researchGoalId;
    QString messageHash;
    QString status;
};
QStringList encodeReceipt(const Receipt& receipt);
// A list of exactly four texts whose first is a UUID; nothing for anything else.
std::optional<Receipt> decodeReceipt(const QVariant& stored);

// The error code of a failed reply: "error"."code", else the top-level "code".
QString errorCode(const QJsonObject& body);

// The service's receipt ("turn") checked against the pending request.
struct TurnCheck {
    bool consistent = false;
    QString goalId;       // the receipt's goal id, possibly empty
    QString status;       // the status the request takes when consistent
    QString reply;
};
TurnCheck checkTurn(const QJsonObject& turn, const Receipt& pending);

// The research goal read back: its status, the text for the result view and whether its
// series report is to be read.
struct GoalRead {
    bool valid = false;
    QString status;
    QString text;
    bool readReport = false;
};
GoalRead readGoal(const QJsonObject& goal, const QString& goalId);

// A report snapshot: valid only with the schema, hash, cursor and provenance expected.
struct Snapshot {
    bool valid = false;
    QString reportHash;
    bool delivered = false;  // the summary reports a complete, succeeded delivery
    QString paragraph;       // appended to the result view
};
Snapshot readSnapshot(const QJsonObject& body, const QString& goalId);

// "sorvanel-report-" + the first 12 characters of the goal id + ".md".
QString reportFileName(const QString& goalId);

}  // namespace screener
