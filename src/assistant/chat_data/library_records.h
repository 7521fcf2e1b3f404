#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading the chat library's replies: memories, history, credits and usage, and whether a
// memory write did what was asked. Pure functions over the service's JSON.
namespace chat {

// The first value among the keys that is not blank, as it came.
QString textField(const QJsonObject& object, const QStringList& keys);

// A memory's list row: a removed mark or a kept mark, then its title or content.
QString memoryRow(const QJsonObject& memory);

// A history entry's list row.
QString historyRow(const QJsonObject& entry);

// The credits value of a credits reply, or -1 when it names none.
double creditsValue(const QJsonObject& body);

// The token counts of a usage reply, one "key: value" line each. Counts are read as 64-bit
// whole numbers; a count that is not one shows a dash.
QStringList usageLines(const QJsonObject& body);

// Whether a memory write's reply proves the outcome: a create or edit returns the memory with
// the content sent (and the id, when editing); a remove or restore names the memory.
bool memoryWriteConfirmed(const QJsonObject& body, const QString& expectedId, const QString& expectedContent);

// The lines of a run's detail: status, text, then each tool call as name and status.
QStringList runLines(const QJsonObject& run);

}  // namespace chat
