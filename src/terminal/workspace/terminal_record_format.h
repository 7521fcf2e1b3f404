#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

// How the record table turns a record list into columns and cell texts, and the helpers the
// loading code uses to shape records. No widgets here.

// The keys shown as columns: readable keys only, technical and redundant keys left out,
// preferred keys first, at most seven. `numericKeys`, when given, gains every key holding a
// number in some record.
QStringList presentationKeys(const QJsonArray& rows, QSet<QString>* numericKeys = nullptr);
// The display text of one value under its key, on one line when the service wrote it as a JSON
// object of sections.
QString recordText(const QString& key, const QJsonValue& value, const QString& language);
// The records of a reply section, each with "section" set to the section name.
QJsonArray group(const QString& section, const QJsonValue& value);
// The security code of a record, or empty.
QString stockCode(const QJsonObject& record);
// The provenance line of a reply.
QString sourceLine(const QJsonObject& reply);
// The filter: the record's compact JSON (keys as well as values) holds the text, ignoring case.
bool recordMatches(const QJsonValue& record, const QString& filter);
