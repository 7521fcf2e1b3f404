#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The terminal controls that the assistant may operate, read from a page's
// "tovra.native-terminal-observation/v1" observation.
class TerminalControls {
public:
    // The observation field of a control id, or empty.
    static QString field(const QString& controlId);
    // What a command is expected to change, or the empty object when the observation
    // cannot vouch for it.
    static QJsonObject target(const QString& controlId, const QJsonObject& command,
                              const QJsonObject& observation);
    // The form in which a value the assistant asks for is compared with what a control offers:
    // compatibility-normalised, trimmed and case-folded.
    static QString folded(const QString& text);
    // Lower-case hex SHA-256 of the value's compact JSON text.
    static QString digest(const QJsonValue& value);
};
