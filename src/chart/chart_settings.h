#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Where the chart keeps its preferences in the application's settings.

// "chart/" + the percent-encoded UTF-8 bytes of the symbol key + "/".
QString chartSettingsPrefix(const QString& symbolKey);

// The study defaults with every stored member of the symbol applied one by one; a member that
// is refused keeps its study's defaults, an unreadable value gives the defaults alone.
QJsonObject readStudySettings(const QString& prefix);
// Stores the study settings of a symbol as compact JSON.
void writeStudySettings(const QString& prefix, const QJsonObject& studies);

// The symbol's local drawing list. Objects are taken as stored; an entry of the older form
// [horizontal, t1, p1, t2, p2] becomes a horizontal or trend line with a new id; anything
// else is dropped. Nothing is validated here.
QJsonArray readLocalDrawings(const QString& prefix);
void writeLocalDrawings(const QString& prefix, const QJsonArray& objects);

// Whether drawings of a symbol are shown (default true).
bool readDrawingsVisible(const QString& prefix);
void writeDrawingsVisible(const QString& prefix, bool visible);

// Whether drawing anchors snap to candle prices (default false).
bool readMagnet();
void writeMagnet(bool on);
