/*
 * Turns a JSON value into tree items by recursion: each object member or array element becomes a
 * child of the given item, and containers are descended into with the depth raised by one. A
 * scalar passed in adds nothing, since its text is already on the item made by the level above.
 */
#include "ui/record_tree.h"

#include "market/terminal_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTreeWidgetItem>

#include <algorithm>

void appendRecordTree(QTreeWidgetItem* parent, const QJsonValue& value, const QString& language, int depth)
{
    // Starting from depth 0, levels 0 to 8 get items; a container at level 8 still shows its
    // one-line text but stays without children.
    if (!parent || depth >= 9)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue member = it.value();
            auto* item = new QTreeWidgetItem(
                parent, QStringList{TerminalRecords::heading(it.key(), language), TerminalRecords::scalar(member, language)});
            if (member.isObject() || member.isArray())
                appendRecordTree(item, member, language, depth + 1);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Elements past the cap are left out without a marker.
        const qsizetype count = std::min<qsizetype>(array.size(), 1000);
        for (qsizetype i = 0; i < count; ++i) {
            const QJsonValue element = array.at(i);
            auto* item = new QTreeWidgetItem(
                parent, QStringList{QString::number(i + 1), TerminalRecords::scalar(element, language)});
            appendRecordTree(item, element, language, depth + 1);
        }
    }
}
