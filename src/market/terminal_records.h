#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// Turns service replies of any shape into record lists, columns, and cells.
class TerminalRecords {
public:
    static QJsonArray collect(const QJsonValue& reply);
    // At most 12 keys, preferred keys first.
    static QStringList columns(const QJsonArray& records);
    static QString heading(const QString& key, const QString& language);
    // One-line text of a value; objects show their preferredKey text when they hold one.
    static QString scalar(const QJsonValue& value, const QString& preferredKey);
};
