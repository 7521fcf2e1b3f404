#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The report of a research goal as the hub holds it: the open reply with the loaded pages
// under "pages". Pure functions, shared by the hub and the panes.
namespace chat {

// Index of the first chunk that the loaded pages do not cover. Pages without a usable offset
// cover nothing.
qint64 missingReportOffset(const QJsonObject& report);

// The report's Markdown text: section headings and block texts in chunk order, then the
// sources; `material` of the whole record when no chunk is usable.
QString reportContent(const QJsonObject& report);

// A readable text of any JSON value, bounded in depth and length.
QString material(const QJsonValue& value, int depth);

// Whether a report hash has the form the page cursor needs.
bool validReportHash(const QString& hash);

}  // namespace chat
