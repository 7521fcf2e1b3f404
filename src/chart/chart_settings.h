#pragma once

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

// Whether drawings of a symbol are shown (default true).
bool readDrawingsVisible(const QString& prefix);
void writeDrawingsVisible(const QString& prefix, bool visible);

// Whether drawing anchors snap to candle prices (default false).
bool readMagnet();
void writeMagnet(bool on);
