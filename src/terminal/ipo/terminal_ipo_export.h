#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The IPO page's export files, free of widgets.

// The twelve fixed columns of the A-share subscription CSV.
const QStringList& ipoSubscriptionColumns();

// CSV of the records: UTF-8 with a byte order mark, every cell quoted, CR LF between lines and
// none after the last. Texts that a spreadsheet would run as a formula get a leading apostrophe.
QByteArray ipoCsv(const QJsonArray& records, const QStringList& columns);

// The outcome of writing one export file.
struct IpoExportWrite {
    bool ok = false;
    QString error;       // the file's error text when not ok
    QJsonObject record;  // the caller's fields plus sequence, filename, path, bytes, sha256
};

// Writes the bytes atomically to path; an existing file keeps its content unless the whole
// new content was written. `sequence` is the number this export receives when it succeeds.
IpoExportWrite writeIpoExport(const QString& path, const QByteArray& bytes, QJsonObject fields, int sequence);

// The interface language the calendar export labels its event types in ("cn" when unset).
QString ipoCalendarLanguage();

// A new folder of its own under the documents folder's "Tovra Exports" for one export the
// assistant asked for; empty when it cannot be made.
QString ipoAssistantExportFolder();
