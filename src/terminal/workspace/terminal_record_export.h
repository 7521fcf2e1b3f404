#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

// The CSV export of the shown records. No widgets here.

// A text as one CSV field: double quotes doubled, always enclosed.
QString csv(const QString& text);
// The file of the records whose `visible` flag is set (a row without a flag counts as shown):
// the shared CSV columns, headings in the language, CRLF lines, UTF-8 without byte-order mark.
QByteArray csvBytes(const QJsonArray& records, const QList<bool>& visible, const QString& language);
// The proposed file name: "tovra-" + tool, or area "-" function, + ".csv".
QString exportName(const QString& tool, const QString& area, const QString& function);
// Writes the bytes atomically; the error text of the file, or empty on success. A failure
// leaves any earlier file at the path as it was.
QString writeExport(const QString& path, const QByteArray& bytes);
