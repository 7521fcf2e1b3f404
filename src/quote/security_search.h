#pragma once

#include "market/market_model.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Pure steps of the header search: matching, suggestion lines, tickers and search rows.

// Suggestions stop growing at this many instruments (what the outside search asks for).
inline constexpr int suggestionLimit = 18;

// Asset kind of a search row's "quoteType"; "stock" for any other or none.
QString quoteTypeAsset(const QString& quoteType);
// The service's asset names in the window's kinds ("us-stock" -> "stock", "etf" -> "fund" ...).
QString normalisedAsset(const QString& asset);
// A suggestion instrument from one service or outside search row.
Instrument searchRowInstrument(const QJsonObject& row);

// Instruments whose name, symbol or search text contains the text, ignoring case, in list order.
QList<Instrument> localMatches(const QList<Instrument>& instruments, const QHash<QString, QString>& searchTexts,
                               const QString& text);
// The local matches followed by new remote rows, until the list holds `suggestionLimit`.
QList<Instrument> withRemoteRows(QList<Instrument> matches, const QJsonArray& rows);

// The lines of the suggestion popup: instrument lines, then command lines paired with commands.
struct SuggestionLines {
    QStringList lines;
    QStringList commands;
};
SuggestionLines suggestionLines(const QList<Instrument>& instruments, const QString& text, const QString& language);

// The command that Return runs for a text naming an area, function or feature; empty if none.
QString directCommand(const QString& text, const QString& language);
// The part of a box text before a suggestion line's separator.
QString suggestionSymbol(const QString& text);
// The first instrument whose search text has a word equal to the lower-cased text.
Instrument searchWordMatch(const QList<Instrument>& instruments, const QHash<QString, QString>& searchTexts,
                           const QString& text);

// Whether a text can be a ticker for a direct search.
bool isTickerText(const QString& text);
// The asset kind a ticker's form implies: index, fx, fut, crypto or stock.
QString tickerAsset(const QString& ticker);
// The instrument of an outside search reply's row of exactly this ticker; empty when none.
Instrument outsideTickerInstrument(const QJsonObject& body, const QString& ticker);

// The instruments of a results table: each row resolved in `instruments`, one per listing.
QList<Instrument> searchResultInstruments(const QJsonArray& rows, const QList<Instrument>& instruments);
