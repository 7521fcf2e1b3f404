/*
 * Turns search texts and search replies into instruments, suggestion lines and command strings,
 * keeping no results between calls. A list from localMatches can be extended by withRemoteRows,
 * which reads each row through searchRowInstrument, and then laid out by suggestionLines.
 * directCommand, searchWordMatch and the ticker functions answer for a text as a whole, while
 * searchResultInstruments maps reply rows back onto known instruments. Symbols are compared
 * through tickerKey in several of these, so the keys of searchTexts must be made with it too.
 */
#include "quote/security_search.h"
#include "market/json_member.h"

#include "market/terminal_catalog.h"
#include "market/whole_text.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace {

// suggestionLines writes this and suggestionSymbol cuts at it, so the two must share the exact
// text, spaces included.
const QString lineSeparator = QStringLiteral("   ·   ");

// The first of the keys whose value is a text.
std::optional<QString> firstString(const QJsonObject& row, std::initializer_list<const char*> keys)
{
    // Missing keys and values of another type are passed over, but an empty text counts as found
    // and stops the search.
    for (const char* key : keys) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

QString rowSymbol(const QJsonObject& row)
{
    // ts_code wins whenever it is a text. When neither key holds a text the result is empty, which
    // the callers use to skip the row.
    const QJsonValue code = row.value(QLatin1String("ts_code"));
    return code.isString() ? code.toString() : row.value(QLatin1String("symbol")).toString();
}

bool contains(const TerminalNames& names, const QString& code, const QString& text)
{
    // Names in all three languages are searched, whichever one the lines are shown in. An empty
    // text matches everything.
    return (code + names.cn + names.tw + names.en).contains(text, Qt::CaseInsensitive);
}

QString listingId(const Instrument& instrument)
{
    // Empty when the JSON form has no text id; searchResultInstruments leaves such an instrument
    // out.
    return remoteInstrument(instrument).value(QLatin1String("id")).toString();
}

}  // namespace

QString quoteTypeAsset(const QString& quoteType)
{
    // The comparisons are case-sensitive, so these upper-case types are separate from the
    // lower-case names that normalisedAsset takes.
    if (quoteType == QLatin1String("INDEX"))
        return QStringLiteral("index");
    if (quoteType == QLatin1String("ETF") || quoteType == QLatin1String("MUTUALFUND"))
        return QStringLiteral("fund");
    if (quoteType == QLatin1String("CRYPTOCURRENCY"))
        return QStringLiteral("crypto");
    if (quoteType == QLatin1String("CURRENCY"))
        return QStringLiteral("fx");
    if (quoteType == QLatin1String("FUTURE"))
        return QStringLiteral("fut");
    return QStringLiteral("stock");
}

QString normalisedAsset(const QString& asset)
{
    if (asset == QLatin1String("us-stock") || asset == QLatin1String("hk-stock") || asset == QLatin1String("equity"))
        return QStringLiteral("stock");
    if (asset == QLatin1String("global-index"))
        return QStringLiteral("index");
    if (asset == QLatin1String("etf"))
        return QStringLiteral("fund");
    if (asset == QLatin1String("future"))
        return QStringLiteral("fut");
    // Other names pass through unchanged, so a kind that is already normalised, such as "fund",
    // stays as it is.
    return asset;
}

Instrument searchRowInstrument(const QJsonObject& row)
{
    Instrument instrument;
    // Set before the name, which falls back to the symbol when the row has no name text.
    instrument.symbol = rowSymbol(row);
    // The outside service cuts its short names at 32 characters, mid-word: the long name first.
    instrument.name = firstString(row, {"name", "longname", "shortname"}).value_or(instrument.symbol);
    instrument.market = firstStringMember(row, {"marketId", "market_id", "exchDisp", "exchange"});
    instrument.currency = firstStringMember(row, {"currency"});
    // The kind comes from asset, then asset_class, then quoteType. An asset of "etf" becomes
    // "fund"; a row with just the quoteType "FUTURE" becomes "fut", which normalisedAsset leaves
    // alone; a row with none of the three becomes "stock".
    const QJsonValue asset = row.value(QLatin1String("asset"));
    const QJsonValue assetClass = row.value(QLatin1String("asset_class"));
    instrument.asset = normalisedAsset(asset.isString()        ? asset.toString()
                                       : assetClass.isString() ? assetClass.toString()
                                                               : quoteTypeAsset(row.value(QLatin1String("quoteType")).toString()));
    return instrument;
}

QList<Instrument> localMatches(const QList<Instrument>& instruments, const QHash<QString, QString>& searchTexts,
                               const QString& text)
{
    QList<Instrument> matches;
    // An instrument with no entry in searchTexts gets an empty search text there, so a typed text
    // can find it just by name or symbol.
    for (const Instrument& instrument : instruments) {
        if (instrument.name.contains(text, Qt::CaseInsensitive) || instrument.symbol.contains(text, Qt::CaseInsensitive)
            || searchTexts.value(tickerKey(instrument.symbol)).contains(text, Qt::CaseInsensitive))
            matches.append(instrument);
    }
    return matches;
}

QList<Instrument> withRemoteRows(QList<Instrument> matches, const QJsonArray& rows)
{
    // Starting with the local symbols means a remote row for the same ticker is dropped and the
    // local instrument kept.
    QSet<QString> seen;
    for (const Instrument& match : std::as_const(matches))
        seen.insert(tickerKey(match.symbol));
    // With 16 local matches, the second new row brings the list to 18 and ends the loop; repeated
    // rows add nothing to the count.
    for (const QJsonValue& value : rows) {
        const Instrument instrument = searchRowInstrument(value.toObject());
        const QString key = tickerKey(instrument.symbol);
        // A value that is not an object reads as an empty row, has no symbol and is skipped here.
        if (!instrument.symbol.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            matches.append(instrument);
        }
        // Local matches are never cut: the limit, checked after each row, only stops reading
        // further rows, so a long local list still takes the first remote row.
        if (matches.size() >= suggestionLimit)
            break;
    }
    return matches;
}

SuggestionLines suggestionLines(const QList<Instrument>& instruments, const QString& text, const QString& language)
{
    SuggestionLines result;
    // Instrument lines have no entry in commands. After three instruments, the line at index 3
    // belongs to the command at index 0, so a reader must subtract the instrument count.
    for (const Instrument& instrument : instruments)
        result.lines.append(instrument.symbol + lineSeparator + instrument.name);
    for (const TerminalArea& area : terminalAreas()) {
        const QString areaTitle = area.names.text(language);
        if (contains(area.names, area.code, text)) {
            result.lines.append(area.code + lineSeparator + areaTitle);
            result.commands.append(area.id);
        }
        // Functions are tested even when their area did not match, so a function can be listed
        // without it. Each hit appends to both lists, which keeps them paired.
        for (const TerminalFunction& function : area.functions) {
            if (!contains(function.names, function.code, text))
                continue;
            result.lines.append(function.code + lineSeparator + function.names.text(language) + QStringLiteral("   /   ")
                                + areaTitle);
            // Commands take three forms: an area id, area/function, and an exclamation mark before
            // a feature id. directCommand returns the same forms.
            result.commands.append(area.id + u'/' + function.id);
        }
    }
    for (const TerminalFeature& feature : terminalFeatures()) {
        // The research library is not open yet; Return on its exact title still reaches it.
        if (feature.id == QLatin1String("reports") || !contains(feature.names, QString(), text))
            continue;
        result.lines.append(feature.names.text(language));
        result.commands.append(u'!' + feature.id);
    }
    return result;
}

QString directCommand(const QString& text, const QString& language)
{
    // Codes match in any case, but a title must equal the text exactly in the given language. The
    // first hit wins: an area comes before its own functions, and features come last.
    for (const TerminalArea& area : terminalAreas()) {
        if (area.code.compare(text, Qt::CaseInsensitive) == 0 || area.names.text(language) == text)
            return area.id;
        for (const TerminalFunction& function : area.functions) {
            if (function.code.compare(text, Qt::CaseInsensitive) == 0 || function.names.text(language) == text)
                return area.id + u'/' + function.id;
        }
    }
    for (const TerminalFeature& feature : terminalFeatures()) {
        if (feature.names.text(language) == text)
            return u'!' + feature.id;
    }
    return {};
}

QString suggestionSymbol(const QString& text)
{
    // "ABC   ·   Name" gives "ABC", and a text without the separator comes back whole, so a typed
    // symbol passes unchanged.
    const qsizetype at = text.indexOf(lineSeparator);
    return at < 0 ? text : text.left(at);
}

Instrument searchWordMatch(const QList<Instrument>& instruments, const QHash<QString, QString>& searchTexts,
                           const QString& text)
{
    // Only the typed text is lowered, so searchTexts must hold lower-case words. Words are
    // compared whole: "ab" does not find "abc", and a text with a space in it finds nothing.
    const QString word = text.toLower();
    for (const Instrument& instrument : instruments) {
        const QStringList words = searchTexts.value(tickerKey(instrument.symbol)).split(u' ', Qt::SkipEmptyParts);
        if (words.contains(word))
            return instrument;
    }
    return {};
}

bool isTickerText(const QString& text)
{
    // Static, so the pattern is built once. It allows 1 to 26 characters, the first a letter,
    // digit or caret: "^ABC" fits, while ".A", "A B" and an empty text do not.
    static const QRegularExpression pattern = wholePattern("[A-Za-z0-9^][A-Za-z0-9.^=/_-]{0,25}");
    return matchesWhole(pattern, text);
}

QString tickerAsset(const QString& ticker)
{
    // The caret is tested first and outranks a suffix. Suffixes are case-sensitive: "ABC=F" gives
    // "fut", but "abc=f" gives "stock".
    if (ticker.startsWith(u'^'))
        return QStringLiteral("index");
    if (ticker.endsWith(QLatin1String("=X")))
        return QStringLiteral("fx");
    if (ticker.endsWith(QLatin1String("=F")))
        return QStringLiteral("fut");
    if (ticker.endsWith(QLatin1String("-USD")))
        return QStringLiteral("crypto");
    return QStringLiteral("stock");
}

Instrument outsideTickerInstrument(const QJsonObject& body, const QString& ticker)
{
    const QString key = tickerKey(ticker);
    for (const QJsonValue& value : body.value(QLatin1String("quotes")).toArray()) {
        const QJsonObject row = value.toObject();
        if (tickerKey(row.value(QLatin1String("symbol")).toString()) != key)
            continue;
        const QString quoteType = row.value(QLatin1String("quoteType")).toString();
        // The instrument keeps the ticker as it was passed in, not the row's spelling. Just ETF
        // and INDEX are taken from quoteType; otherwise the ticker's form decides, so "ABC=X"
        // becomes "fx" by its suffix.
        return {ticker, firstString(row, {"longname", "shortname"}).value_or(ticker),
                quoteType == QLatin1String("ETF")     ? QStringLiteral("fund")
                : quoteType == QLatin1String("INDEX") ? QStringLiteral("index")
                                                      : tickerAsset(ticker),
                row.value(QLatin1String("currency")).toString(), row.value(QLatin1String("exchDisp")).toString()};
    }
    return {};
}

QList<Instrument> searchResultInstruments(const QJsonArray& rows, const QList<Instrument>& instruments)
{
    QList<Instrument> results;
    QSet<QString> seen;
    for (const QJsonValue& value : rows) {
        // Trimmed and upper-cased for the lookup, so " abc " in a row is looked up as "ABC".
        const QString symbol = rowSymbol(value.toObject()).trimmed().toUpper();
        const Instrument instrument = findInstrument(instruments, symbol);
        const QString id = listingId(instrument);
        // Repeats are judged by listing id and not by symbol, so two rows that resolve to one
        // listing give one result, at the place of the first.
        if (instrument.symbol.isEmpty() || id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        results.append(instrument);
    }
    return results;
}
