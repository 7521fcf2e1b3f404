/*
 * Turns records into CSV text and puts the bytes on disk. The header row and the data rows are
 * built from one column list, so their fields line up, and each field goes through the same
 * quoting. Building the bytes and writing them are separate steps, joined by the caller.
 */
#include "terminal/workspace/terminal_record_export.h"

#include "market/terminal_records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

QString csv(const QString& text)
{
    // Doubling keeps an inner quote from ending the field: a"b becomes "a""b". Commas and line
    // breaks need no further care inside the enclosing quotes.
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QByteArray csvBytes(const QJsonArray& records, const QList<bool>& visible, const QString& language)
{
    // Columns come from the whole list, hidden rows included, so hiding rows does not change the
    // layout of the file.
    const QStringList columns = TerminalRecords::columns(records);
    QStringList lines;
    QStringList header;
    for (const QString& column : columns)
        header.append(csv(TerminalRecords::heading(column, language)));
    lines.append(header.join(QLatin1Char(',')));
    for (qsizetype row = 0; row < records.size(); ++row) {
        if (row < visible.size() && !visible.at(row))
            continue;
        const QJsonObject record = records.at(row).toObject();
        QStringList cells;
        for (const QString& column : columns) {
            const QJsonValue value = record.value(column);
            QString text;
            if (value.isObject())
                text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
            else if (value.isArray())
                text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
            else
                text = TerminalRecords::scalar(value, language);
            cells.append(csv(text));
        }
        lines.append(cells.join(QLatin1Char(',')));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QString exportName(const QString& tool, const QString& area, const QString& function)
{
    const QString stem = tool.isEmpty() ? area + QLatin1Char('-') + function : tool;
    return QStringLiteral("tovra-") + stem + QStringLiteral(".csv");
}

QString writeExport(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // The error text is taken before cancelWriting, so that call cannot affect what is
        // reported.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
