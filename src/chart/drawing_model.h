#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What a chart drawing is: the tool table and the checks every drawing list passes through
// before it is stored, adopted or sent. Pure functions over JSON; no widget.
namespace DrawingModel {

struct Tool {
    QString key;
    QString label;
    QString group;
    int minimumPoints = 0;
};

// The 23 drawing tools, grouped, in menu order; one list for the life of the process.
const QList<Tool>& tools();
// Anchor points a type needs at least; 0 for a text that is no drawing type.
int minimum(const QString& type);
// The tool's label, or the key itself for a key that is no tool.
QString label(const QString& type);
// Whether a whole drawing list may be stored or adopted.
bool valid(const QJsonArray& objects);
// {"add", "update", "removeIds"} turning `before` into `after` by id; {} when nothing changed.
QJsonObject patch(const QJsonArray& before, const QJsonArray& after);
// Whether `objects` already reflects every part of `patch`.
bool matches(const QJsonObject& patch, const QJsonArray& objects);
// Index of the first object with this id; -1 when none has it.
int indexOf(const QJsonArray& objects, const QString& id);
// Lower-case hex SHA-256 of the compact JSON of {"id", "points", "type"}: how an observer
// recognises a drawing it saw being drawn.
QString draftHash(const QString& id, const QString& type, const QJsonArray& points);

}  // namespace DrawingModel
