/*
 * Turns records into CSV bytes, writes finished export bytes to disk and supplies the folder and
 * language that exports use. A value is first made into text, then guarded against being run as a
 * formula and quoted last, so the added apostrophe lies inside the quotes. Writing is separate
 * from building and takes bytes of any format; its record is filled only after the commit
 * succeeded. No count is kept here, so the caller provides the export's number.
 */
#include "terminal/ipo/terminal_ipo_export.h"

#include "market/terminal_records.h"
#include "service/uuid_check.h"
#include "ui/dialogs/save_path.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

namespace {

QString quoted(QString text)
{
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Spreadsheets run a cell that starts with one of these signs, also after blanks or a BOM.
QString guarded(const QString& text)
{
    // Blanks before the sign are matched too, but the apostrophe goes in front of them: " =1+1"
    // becomes "' =1+1".
    static const QRegularExpression formula(QStringLiteral("^[ \\t\\n\\x{000B}\\f\\r\\x{FEFF}]*[=+@-]"));
    return formula.match(text).hasMatch() ? QLatin1Char('\'') + text : text;
}

QString cell(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return quoted(QString());
    const QString text = TerminalRecords::scalar(value, QStringLiteral("cn"));
    // A negative number starts with a guarded sign, so numbers skip the guard; otherwise -5 would
    // turn into a text.
    return quoted(value.isDouble() ? text : guarded(text));
}

}  // namespace

const QStringList& ipoSubscriptionColumns()
{
    static const QStringList columns{
        QStringLiteral("name"),   QStringLiteral("ts_code"),       QStringLiteral("sub_code"),
        QStringLiteral("ipo_date"), QStringLiteral("issue_date"),  QStringLiteral("price"),
        QStringLiteral("pe"),     QStringLiteral("amount"),        QStringLiteral("market_amount"),
        QStringLiteral("limit_amount"), QStringLiteral("ballot"),  QStringLiteral("market")};
    return columns;
}

QByteArray ipoCsv(const QJsonArray& records, const QStringList& columns)
{
    QStringList lines;
    QStringList header;
    for (const QString& key : columns)
        header << cell(QJsonValue(key));
    lines << header.join(QLatin1Char(','));
    for (const QJsonValue& value : records) {
        // An entry that is not an object counts as an empty one and gives a line of empty cells,
        // which keeps the line count equal to the record count.
        const QJsonObject record = value.toObject();
        QStringList cells;
        for (const QString& key : columns)
            cells << cell(record.value(key));
        lines << cells.join(QLatin1Char(','));
    }
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
}

IpoExportWrite writeIpoExport(const QString& path, const QByteArray& bytes, QJsonObject fields, int sequence)
{
    IpoExportWrite outcome;
    QSaveFile file(path);
    // A short write counts as a failure and never reaches `commit`, which is what puts the new
    // content in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        outcome.error = file.errorString();
        file.cancelWriting();
        return outcome;
    }
    // These members replace any of the same name that the caller passed in.
    fields.insert(QStringLiteral("sequence"), sequence);
    fields.insert(QStringLiteral("filename"), QFileInfo(path).fileName());
    fields.insert(QStringLiteral("path"), path);
    fields.insert(QStringLiteral("bytes"), bytes.size());
    fields.insert(QStringLiteral("sha256"),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    outcome.ok = true;
    outcome.record = fields;
    return outcome;
}

QString ipoCalendarLanguage()
{
    return QSettings().value(QStringLiteral("appearance/language"), QStringLiteral("cn")).toString();
}

QString ipoAssistantExportFolder()
{
    const QString folder = documentsFolder() + QStringLiteral("/Tovra Exports/") + newUuid();
    return QDir().mkpath(folder) ? folder : QString();
}
