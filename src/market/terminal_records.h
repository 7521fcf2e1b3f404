#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class QTreeWidgetItem;

// Turns service replies of any shape into record lists, columns, cells and trees.
class TerminalRecords {
public:
    static QJsonArray collect(const QJsonValue& reply);
    // At most 12 keys, preferred keys first.
    static QStringList columns(const QJsonArray& records);
    static QString heading(const QString& key, const QString& language);
    // One-line text of a value; objects show their preferredKey text when they hold one.
    static QString scalar(const QJsonValue& value, const QString& preferredKey);
    // Adds the value below parent as two-column items, nine levels and 1000 items per array at most.
    static void appendTree(QTreeWidgetItem* parent, const QJsonValue& value,
                           const QString& language, int depth);
};
