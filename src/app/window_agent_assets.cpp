/*
 * Finds the one security a request means, and takes in search results so that later requests can
 * find more. Both sides meet in the search box: ingestSearch adds to its list of instruments and
 * its search words, and resolveAsset looks through them together with the current suggestions.
 * Securities are compared by the id that remoteInstrument gives them, and one without an id is
 * skipped. A request ends in an error, a list of candidates to choose from, a description of the
 * single match, or that match opened in the window.
 */
#include "app/window_agent.h"

#include "app/window.h"
#include "market/market_model.h"
#include "market/whole_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Words outside the table come back trimmed and in lower case, so " USA " and "US" both give "us",
// and a code the table lacks still works as a filter. An empty word stays empty, which
// resolveAsset takes as no market filter.
QString marketOf(const QString& word)
{
    static const QHash<QString, QString> markets = {
        {QStringLiteral("美国"), QStringLiteral("us")},   {QStringLiteral("美國"), QStringLiteral("us")},
        {QStringLiteral("美股"), QStringLiteral("us")},   {QStringLiteral("usa"), QStringLiteral("us")},
        {QStringLiteral("united states"), QStringLiteral("us")},
        {QStringLiteral("香港"), QStringLiteral("hk")},   {QStringLiteral("港股"), QStringLiteral("hk")},
        {QStringLiteral("hong kong"), QStringLiteral("hk")},
        {QStringLiteral("中国内地"), QStringLiteral("cn")}, {QStringLiteral("中國內地"), QStringLiteral("cn")},
        {QStringLiteral("a股"), QStringLiteral("cn")},    {QStringLiteral("中国"), QStringLiteral("cn")},
        {QStringLiteral("中國"), QStringLiteral("cn")},   {QStringLiteral("china"), QStringLiteral("cn")},
        {QStringLiteral("台湾"), QStringLiteral("tw")},   {QStringLiteral("台灣"), QStringLiteral("tw")},
        {QStringLiteral("日本"), QStringLiteral("jp")},   {QStringLiteral("日本股市"), QStringLiteral("jp")},
        {QStringLiteral("韩国"), QStringLiteral("kr")},   {QStringLiteral("韓國"), QStringLiteral("kr")},
        {QStringLiteral("英国"), QStringLiteral("uk")},   {QStringLiteral("英國"), QStringLiteral("uk")},
        {QStringLiteral("欧洲"), QStringLiteral("eu")},   {QStringLiteral("歐洲"), QStringLiteral("eu")},
        {QStringLiteral("澳洲"), QStringLiteral("au")},
    };
    const QString key = word.trimmed().toLower();
    return markets.value(key, key);
}

// The ticker inside a phrase such as "0700.HK 的行情页面".
QString tickerOf(const QString& text)
{
    // One of the listed nouns is required after the ticker. In "0700.HK 的行情页面" the group takes
    // "0700.HK", then the space, 的, 行情 and 页面 are used up. A bare "0700.HK" or a plain name does
    // not match and is returned unchanged.
    static const QRegularExpression qualifiedTicker = wholePattern(
        "([A-Za-z0-9^][A-Za-z0-9.^=_-]{0,30})\\s*(?:的\\s*)?(?:证券|證券|股票|行情|图表|圖表|页面|頁面)(?:页面|頁面)?");
    const QRegularExpressionMatch match = qualifiedTicker.match(text);
    return match.hasMatch() ? match.captured(1) : text;
}

// The first of `keys` that holds a text, else `last` as text (empty when it is none).
QString firstText(const QJsonObject& row, std::initializer_list<const char*> keys, const char* last = nullptr)
{
    // The test is for type, not content: an empty string ends the search, while a number or null
    // is passed over.
    for (const char* key : keys) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return last ? row.value(QLatin1String(last)).toString() : QString();
}

}  // namespace

// Narrows a pool of known securities by id, market, text and asset, and acts only when exactly one
// is left. An "instrumentId" or "current" replaces the text match, but the market and asset
// filters still apply.
QJsonObject WindowAgent::resolveAsset(const QString& operation, const QJsonObject& arguments, bool readOnly)
{
    // "symbol" goes before "query", and "name" is the fallback when neither gave a text.
    QString text;
    for (const char* key : {"symbol", "query"}) {
        if (arguments.value(QLatin1String(key)).isString()) {
            text = arguments.value(QLatin1String(key)).toString();
            break;
        }
    }
    if (text.isNull())
        text = arguments.value(QLatin1String("name")).toString();
    text = text.trimmed();
    const QString identity = arguments.value(QLatin1String("instrumentId")).toString();
    const QJsonValue marketValue = arguments.value(QLatin1String("marketId")).isString()
        ? arguments.value(QLatin1String("marketId"))
        : arguments.value(QLatin1String("market"));
    const QString market = marketOf(marketValue.toString());
    // Company suffixes go first, so that 某某股份有限公司 is looked up as 某某. The match starts at the
    // leftmost possible place, so the long suffix is removed whole and not just its last two
    // characters. A text that is only 公司 becomes empty and matches nothing by text.
    text.remove(QRegularExpression(QStringLiteral("(?:股份有限公司|有限公司|公司)$")));
    text = tickerOf(text);

    // Only a JSON true counts; the string "true" or the number 1 does not.
    const bool current = arguments.value(QLatin1String("current")) == QJsonValue(true);
    QList<Instrument> pool;
    if (current) {
        if (window.routes()->context().value(QLatin1String("instrument")).toObject().isEmpty())
            return {{QStringLiteral("error"), QStringLiteral("INSTRUMENT_NOT_RESOLVED")}};
        pool << window.currentInstrument();
    } else {
        // This is a new list, apart from the search box's own. Known instruments come first, so
        // when a suggestion has the same id and both pass the filters, the known one is kept.
        pool = window.searchBox()->instruments() + window.searchBox()->suggestionList();
    }
    const QHash<QString, QString>& words = window.searchBox()->searchWords();
    const QString asset = arguments.value(QLatin1String("asset")).toString();
    QSet<QString> seen;
    QList<Instrument> candidates;
    QJsonArray identities;
    for (const Instrument& instrument : std::as_const(pool)) {
        const QJsonObject listing = remoteInstrument(instrument);
        const QString id = listing.value(QLatin1String("id")).toString();
        if (id.isEmpty() || seen.contains(id) || (!identity.isEmpty() && id != identity))
            continue;
        if (!market.isEmpty() && listing.value(QLatin1String("marketId")).toString().compare(market, Qt::CaseInsensitive) != 0)
            continue;
        // The ticker must be equal by its key, while the name and the search words only need to
        // contain the text. The test for an empty text is needed because every string contains the
        // empty one, so the whole pool would match.
        if (!current && identity.isEmpty()) {
            const QString key = tickerKey(instrument.symbol);
            const bool matches = !text.isEmpty()
                && (tickerKey(text) == key || instrument.name.contains(text, Qt::CaseInsensitive)
                    || words.value(key).contains(text, Qt::CaseInsensitive));
            if (!matches)
                continue;
        }
        if (!asset.isEmpty() && listing.value(QLatin1String("asset")) != arguments.value(QLatin1String("asset")))
            continue;
        // The id is marked only after all filters have passed. A copy that failed on its name
        // therefore does not hide a later copy of the same security whose name does match.
        seen.insert(id);
        candidates << instrument;
        identities << listing;
    }
    if (candidates.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("INSTRUMENT_NOT_RESOLVED")}};
    // The caller gets all the matches and can ask again with the "instrumentId" of one, which
    // skips the text match.
    if (candidates.size() > 1)
        return {{QStringLiteral("clarificationRequired"), true}, {QStringLiteral("candidates"), identities}};
    const QJsonObject listing = identities.first().toObject();
    // Under the read-only flag, open_asset stops here and answers just as resolve_asset does.
    if (operation == QLatin1String("resolve_asset") || readOnly)
        return {{QStringLiteral("instrument"), listing}, {QStringLiteral("targetId"), listing.value(QLatin1String("id"))}};
    window.choose(candidates.first());
    // The instrument is read back from the route context after choose(), not copied from the
    // match. "viewSettled" is false because the reply tells only that the page was asked for, not
    // that it has finished loading.
    return {{QStringLiteral("navigationRequested"), true},
            {QStringLiteral("instrument"), window.routes()->context().value(QLatin1String("instrument"))},
            {QStringLiteral("viewSettled"), false}};
}

// Writes straight into the search box's list and words through references, so the new securities
// can be found by the next resolveAsset call.
QJsonObject WindowAgent::ingestSearch(const QJsonObject& arguments)
{
    QList<Instrument>& known = window.searchBox()->instruments();
    QHash<QString, QString>& words = window.searchBox()->searchWords();
    QSet<QString> listed;
    for (const Instrument& instrument : std::as_const(known))
        listed.insert(remoteInstrument(instrument).value(QLatin1String("id")).toString());
    int accepted = 0;
    for (const QJsonValue& value : tovraRows(arguments.value(QLatin1String("packet")))) {
        // The limit counts accepted rows, including those already listed; rows without an id use
        // up none of the 40.
        if (accepted >= 40)
            break;
        const QJsonObject row = value.toObject();
        Instrument instrument;
        instrument.symbol = firstText(row, {"ts_code"}, "symbol").trimmed().toUpper();
        instrument.name = firstText(row, {"display_name", "name", "security_name"});
        if (instrument.name.isEmpty())
            instrument.name = instrument.symbol;
        instrument.name.truncate(120);
        instrument.asset = firstText(row, {"asset", "asset_class"}, "type");
        instrument.market = firstText(row, {"marketId", "market_id", "exchange"}, "market").toLower();
        // The market has to be derived before the asset is reduced to "stock" below, which drops
        // the country. A row with only symbol "abc" and asset_class "us-stock" becomes symbol and
        // name "ABC", market "us", asset "stock".
        if (instrument.market.isEmpty() && instrument.asset == QLatin1String("us-stock"))
            instrument.market = QStringLiteral("us");
        if (instrument.market.isEmpty() && instrument.asset == QLatin1String("hk-stock"))
            instrument.market = QStringLiteral("hk");
        instrument.currency = firstText(row, {"currency"}, "curr_type");
        // Comes after the market is derived, so a "us-stock" row from the "etf" workspace still
        // gets market "us" while its asset becomes "fund".
        if (row.value(QLatin1String("workspace")) == QJsonValue(QStringLiteral("etf")))
            instrument.asset = QStringLiteral("fund");
        if (instrument.asset == QLatin1String("us-stock") || instrument.asset == QLatin1String("hk-stock")
            || instrument.asset == QLatin1String("equity"))
            instrument.asset = QStringLiteral("stock");
        else if (instrument.asset == QLatin1String("global-index"))
            instrument.asset = QStringLiteral("index");
        const QString id = remoteInstrument(instrument).value(QLatin1String("id")).toString();
        if (id.isEmpty())
            continue;
        // A security already listed keeps its existing entry, but its search words are still
        // extended below.
        if (!listed.contains(id)) {
            listed.insert(id);
            known.append(instrument);
        }
        // The index operator creates an empty entry for a new ticker. The spaces keep the initials
        // and full pinyin of separate rows from running together, which would allow matches across
        // their borders.
        QString& entry = words[tickerKey(instrument.symbol)];
        entry += u' ' + row.value(QLatin1String("pinyin_initials")).toString() + u' '
            + row.value(QLatin1String("pinyin_full")).toString();
        ++accepted;
    }
    return {{QStringLiteral("ok"), accepted > 0}, {QStringLiteral("accepted"), accepted}};
}
