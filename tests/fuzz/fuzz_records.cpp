// Feeds arbitrary bytes, as a service reply, through the record helpers and the inspector tree.
#include "market/terminal_controls.h"
#include "market/terminal_records.h"
#include "ui/record_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidgetItem>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Wrapped so that a bare scalar reply reaches the helpers too.
    const QJsonArray wrapper = QJsonDocument::fromJson("[" + bytes + "]").array();
    const QJsonValue reply = wrapper.isEmpty() ? QJsonValue() : wrapper.first();

    const QJsonArray records = TerminalRecords::collect(reply);
    const QStringList columns = TerminalRecords::columns(records);
    if (columns.size() > 12)
        __builtin_trap();
    for (const QJsonValue& record : records) {
        for (const QString& column : columns) {
            TerminalRecords::heading(column, QStringLiteral("cn"));
            TerminalRecords::heading(column, QStringLiteral("en"));
            TerminalRecords::scalar(record.toObject().value(column), QStringLiteral("cn"));
        }
    }

    QTreeWidgetItem root;
    appendRecordTree(&root, reply, QStringLiteral("tw"), 0);

    // The same bytes as an observation of a terminal control.
    const QJsonObject observation = reply.toObject();
    for (const char* control : {"tovra-search-and-data:core-year", "tovra-search-and-data:supply-node",
                                "tovra-search-and-data:search-return"}) {
        TerminalControls::target(QLatin1String(control), observation.value(QLatin1String("command")).toObject(),
                                 observation);
    }
    if (TerminalControls::digest(reply).size() != 64)
        __builtin_trap();
    return 0;
}
