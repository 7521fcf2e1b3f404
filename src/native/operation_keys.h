#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The operation keys this desktop knows, in the order it advertises them, and the classes by
// which observation, validation and apply dispatch. All comparisons are exact and case-sensitive.
namespace TovraNative {

// The 117 keys, in advertised order.
const QStringList& keys();
bool knownKey(const QString& key);

// The operation key of a command: "command"."canonicalActionKey" when the command's "category"
// is the text "navigation" or "appearance"; otherwise empty.
QString key(const QJsonObject& command);

// "quant", "data", "briefing", "ipo" or empty. Dispatchers test this before the "ipo-page:"
// prefix: two "ipo-page:" keys belong to the family "ipo".
QString featureFamily(const QString& key);
// Tested before marketKey: "tovra-search-and-data:help" is both.
bool guideKey(const QString& key);
bool marketKey(const QString& key);
bool newsKey(const QString& key);
bool personalKey(const QString& key);
bool petKey(const QString& key);

// The news field a news or analysis key addresses: the part after the first colon, "query" for
// "search", the "field" argument for "filter".
QString newsField(const QString& key, const QJsonObject& args);
// One of the fourteen fields the news and analysis tools have.
bool newsFieldAllowed(const QString& field);

}  // namespace TovraNative
