#pragma once

#include <QJsonValue>
#include <QString>

class QTreeWidgetItem;

// Adds a service value below parent as two-column items (heading or index, one-line text), nine
// levels and 1000 items per array at most: the inspector tree of any record.
void appendRecordTree(QTreeWidgetItem* parent, const QJsonValue& value, const QString& language, int depth);
