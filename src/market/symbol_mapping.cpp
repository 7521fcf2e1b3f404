/*
 * Translates instruments between the own service's symbols and asset names, the quote provider's
 * symbols and the record that remoteInstrument builds. tovraSymbol gives the service's spelling,
 * on which tovraAsset, isContinuousFuture and remoteInstrument rest. providerSymbol goes the other
 * way, and through tickerKey it also gives findInstrument one key for different spellings. The
 * tables and the bundled list of securities are built on first use and only read afterwards.
 */
#include "market/market_model.h"
#include "market/whole_text.h"

#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>

namespace {

// The own service's code of a world index and the quote provider's symbol of the same index.
const QMap<QString, QString>& globalIndices()
{
    static const QMap<QString, QString> table{
        {QStringLiteral("SPX"), QStringLiteral("^GSPC")},  {QStringLiteral("IXIC"), QStringLiteral("^IXIC")},
        {QStringLiteral("DJI"), QStringLiteral("^DJI")},   {QStringLiteral("HSI"), QStringLiteral("^HSI")},
        {QStringLiteral("N225"), QStringLiteral("^N225")}, {QStringLiteral("FTSE"), QStringLiteral("^FTSE")},
        {QStringLiteral("GDAXI"), QStringLiteral("^GDAXI")}, {QStringLiteral("FCHI"), QStringLiteral("^FCHI")},
        {QStringLiteral("TWII"), QStringLiteral("^TWII")}, {QStringLiteral("AS51"), QStringLiteral("^AXJO")},
        {QStringLiteral("KS11"), QStringLiteral("^KS11")},
    };
    return table;
}

// The service code of a provider index symbol, or empty.
QString serviceIndexCode(const QString& providerIndex)
{
    const QMap<QString, QString>& table = globalIndices();
    // The map is keyed by service code, so the reverse lookup walks it. The provider symbols are
    // all different, so the first hit is the only one.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value() == providerIndex)
            return it.key();
    }
    return {};
}

// Exchange suffix after the last "." and the market id it implies.
const QMap<QString, QString>& suffixMarkets()
{
    // HK, SH, SZ and SS are not listed here: remoteInstrument handles them in a later step,
    // together with the symbol's spelling.
    static const QMap<QString, QString> table{
        {QStringLiteral("KS"), QStringLiteral("kr")},  {QStringLiteral("KQ"), QStringLiteral("kr")},
        {QStringLiteral("T"), QStringLiteral("jp")},   {QStringLiteral("AX"), QStringLiteral("au")},
        {QStringLiteral("L"), QStringLiteral("uk")},   {QStringLiteral("TW"), QStringLiteral("tw")},
        {QStringLiteral("TWO"), QStringLiteral("tw")}, {QStringLiteral("BJ"), QStringLiteral("cn")},
        {QStringLiteral("CFX"), QStringLiteral("cn")}, {QStringLiteral("SHF"), QStringLiteral("cn")},
        {QStringLiteral("DCE"), QStringLiteral("cn")}, {QStringLiteral("ZCE"), QStringLiteral("cn")},
        {QStringLiteral("INE"), QStringLiteral("cn")},
    };
    return table;
}

// The form of a continuous future, for example GC=F.
const QRegularExpression& continuation()
{
    static const QRegularExpression pattern = wholePattern("[A-Z0-9]{1,12}=F");
    return pattern;
}

// A Hong Kong symbol's number padded to at least `digits` digits, or empty when the part
// before the first "." is not a whole number.
QString paddedHongKong(const QString& symbol, int digits)
{
    bool ok = false;
    // Reading the part as a number drops its leading zeros, so 700.HK and 00700.HK come out the
    // same.
    const int number = symbol.section(QLatin1Char('.'), 0, 0).toInt(&ok, 10);
    if (!ok)
        return {};
    // Widened before the sign is changed, because the smallest int has no positive counterpart in
    // an int.
    const qint64 magnitude = number < 0 ? -qint64(number) : qint64(number);
    const QString sign = number < 0 ? QStringLiteral("-") : QString();
    // Padding never shortens: 700 becomes 00700 with five digits and 0700 with four, while 89988
    // stays whole with either. The sign is added afterwards so that no zeros come before it.
    return sign + QString::number(magnitude).rightJustified(digits, QLatin1Char('0'))
        + QStringLiteral(".HK");
}

// The comparison is case-sensitive. remoteInstrument lower-cases the market before testing it but
// tests the asset as it stands.
bool oneOf(const QString& value, std::initializer_list<const char*> list)
{
    for (const char* entry : list) {
        if (value == QLatin1String(entry))
            return true;
    }
    return false;
}

}  // namespace

// Read once, on the first call. If the resource cannot be opened or is not a JSON array, the list
// stays empty for the rest of the run, and remoteInstrument works from the instrument's own
// fields.
const QJsonArray& localSecurities()
{
    static const QJsonArray list = [] {
        QFile file(QStringLiteral(":/assets/securities.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(file.readAll()).array();
    }();
    return list;
}

QString tovraSymbol(const Instrument& instrument)
{
    const QString symbol = instrument.symbol.toUpper();
    // An index leaves before the suffix rules below: ^GSPC becomes SPX, and an index outside the
    // table keeps its upper-cased symbol.
    if (instrument.asset == QLatin1String("index")) {
        const QString code = serviceIndexCode(symbol);
        return code.isEmpty() ? symbol : code;
    }
    if (symbol.endsWith(QLatin1String(".HK"))) {
        const QString padded = paddedHongKong(symbol, 5);
        // A part that is not a number cannot be padded, and the symbol then passes through
        // unchanged.
        if (!padded.isEmpty())
            return padded;
    }
    // 600519.SS becomes 600519.SH; providerSymbol turns it back.
    if (symbol.endsWith(QLatin1String(".SS")))
        return symbol.chopped(3) + QStringLiteral(".SH");
    return symbol;
}

QString tovraAsset(const Instrument& instrument)
{
    const QString symbol = tovraSymbol(instrument);
    const QString& asset = instrument.asset;
    // The table is keyed by service code, which is why the converted symbol is tested and not the
    // instrument's own.
    if (asset == QLatin1String("index") && globalIndices().contains(symbol))
        return QStringLiteral("global-index");
    // Must come before the fund test below, or a Hong Kong fund would be given as "etf".
    if ((asset == QLatin1String("stock") || asset == QLatin1String("fund"))
        && symbol.endsWith(QLatin1String(".HK")))
        return QStringLiteral("hk-stock");
    // A stock without a suffix counts as a US one. A stock with another suffix, such as 7203.T,
    // falls through and stays "stock".
    if (asset == QLatin1String("stock") && !symbol.contains(QLatin1Char('.')))
        return QStringLiteral("us-stock");
    if (asset == QLatin1String("fund"))
        return QStringLiteral("etf");
    if (asset == QLatin1String("fut"))
        return QStringLiteral("future");
    return asset;
}

// Both conditions use the converted values, so an asset given as "fut" counts as well as one
// already named "future".
bool isContinuousFuture(const Instrument& instrument)
{
    return tovraAsset(instrument) == QLatin1String("future")
        && matchesWhole(continuation(), tovraSymbol(instrument));
}

QString providerSymbol(const QString& symbol)
{
    const QString text = symbol.trimmed().toUpper();
    // Tried before the suffix rules; an entry such as "spx" is upper-cased first and gives ^GSPC.
    const auto alias = globalIndices().constFind(text);
    if (alias != globalIndices().cend())
        return alias.value();
    if (text.endsWith(QLatin1String(".HK"))) {
        // Four digits here against five in tovraSymbol: 00700.HK becomes 0700.HK.
        const QString padded = paddedHongKong(text, 4);
        if (!padded.isEmpty())
            return padded;
    }
    if (text.endsWith(QLatin1String(".SH")))
        return text.chopped(3) + QStringLiteral(".SS");
    if (text.endsWith(QLatin1String(".US")))
        return text.chopped(3);
    return text;
}

// Reducing both sides to the provider's spelling makes them comparable: 700.HK, 0700.HK and
// 00700.HK share one key, as do AAPL.US and AAPL.
QString tickerKey(const QString& symbol)
{
    return providerSymbol(symbol);
}

Instrument findInstrument(const QList<Instrument>& list, const QString& text)
{
    // A blank text names nothing; without this guard it would match any nameless or
    // symbol-less entry.
    const QString key = tickerKey(text);
    if (key.isEmpty())
        return {};
    for (const Instrument& instrument : list) {
        // The name is compared with the text as typed, ignoring case but not outer spaces. The
        // first entry that fits by symbol or by name wins, so the order of the list matters.
        if (tickerKey(instrument.symbol) == key
            || instrument.name.compare(text, Qt::CaseInsensitive) == 0)
            return instrument;
    }
    return {};
}

// Settles the market, the asset and the symbol in turn, then derives the workspace from the asset.
// An empty object means that the instrument cannot be expressed in these terms, so callers must
// test for it.
QJsonObject remoteInstrument(const Instrument& instrument)
{
    QString symbol = tovraSymbol(instrument);
    QString market = instrument.market.toLower();
    QString asset = instrument.asset;
    QString workspace;

    for (const QJsonValue& value : localSecurities()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue entrySymbol = entry.value(QLatin1String("symbol"));
        if (!entrySymbol.isString() || entrySymbol.toString() != symbol)
            continue;
        // The listed market replaces the instrument's own, while the listed asset only fills a
        // gap.
        market = entry.value(QLatin1String("marketId")).toString().toLower();
        workspace = entry.value(QLatin1String("workspace")).toString();
        if (asset.isEmpty())
            asset = entry.value(QLatin1String("asset")).toString();
        break;
    }

    // A known suffix outweighs both the instrument's market and the listed one: 7203.T is "jp"
    // whatever they say.
    const qsizetype dot = symbol.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const auto implied = suffixMarkets().constFind(symbol.mid(dot + 1));
        if (implied != suffixMarkets().cend())
            market = implied.value();
    }

    // From here on the various asset names are folded into one set, which the workspace choice
    // below relies on.
    if (oneOf(asset, {"us-stock", "hk-stock", "equity", "a-stock"}))
        asset = QStringLiteral("stock");
    // Needs the folding above: a listed "us-stock" in the "etf" workspace is "stock" by now and so
    // becomes "etf".
    if (workspace == QLatin1String("etf") && oneOf(asset, {"stock", "fund"}))
        asset = QStringLiteral("etf");
    if (asset == QLatin1String("futures"))
        asset = QStringLiteral("future");
    if (asset == QLatin1String("options"))
        asset = QStringLiteral("option");
    if (asset == QLatin1String("global-index"))
        asset = QStringLiteral("index");
    if (asset == QLatin1String("bond"))
        asset = QStringLiteral("debt");
    if (asset == QLatin1String("fut"))
        asset = QStringLiteral("future");

    if (symbol.endsWith(QLatin1String(".HK"))) {
        market = QStringLiteral("hk");
        const QString padded = paddedHongKong(symbol, 5);
        if (!padded.isEmpty())
            symbol = padded;
    } else if (symbol.endsWith(QLatin1String(".SH")) || symbol.endsWith(QLatin1String(".SZ"))
               || symbol.endsWith(QLatin1String(".SS"))) {
        market = QStringLiteral("cn");
        // Still needed after tovraSymbol, which leaves the suffix of an index alone.
        if (symbol.endsWith(QLatin1String(".SS")))
            symbol = symbol.chopped(3) + QStringLiteral(".SH");
    } else if (oneOf(market, {"nasdaq", "nyse", "nyse arca", "nms", "nyq", "nasdaqgs"})) {
        market = QStringLiteral("us");
    }

    // Tested only now because "fut" and "futures" have become "future" by this point.
    const bool continuousFuture =
        asset == QLatin1String("future") && matchesWhole(continuation(), symbol);
    // These exchange names count as "us" for continuous futures only; with any other instrument
    // they fail the market check that follows.
    if (continuousFuture && oneOf(market, {"comex", "nymex", "cme", "cbot"}))
        market = QStringLiteral("us");

    if (!oneOf(market, {"us", "hk", "cn", "kr", "jp", "uk", "eu", "tw", "au", "global"}))
        return {};

    // Keeps the listed workspace, since the variable is overwritten below and a rate needs the old
    // value to choose between "debt" and "money".
    const QString localWorkspace = workspace;
    if (asset == QLatin1String("stock") || asset == QLatin1String("index")) {
        workspace = QStringLiteral("stocks");
    } else if (asset == QLatin1String("fund") || asset == QLatin1String("etf")) {
        workspace = QStringLiteral("etf");
        asset = QStringLiteral("etf");
    } else if (asset == QLatin1String("future") || asset == QLatin1String("option")) {
        workspace = QStringLiteral("derivatives");
    } else if (asset == QLatin1String("debt")) {
        workspace = QStringLiteral("debt");
    } else if (asset == QLatin1String("rate")) {
        workspace = localWorkspace == QLatin1String("debt") ? QStringLiteral("debt")
                                                            : QStringLiteral("money");
    } else if (asset == QLatin1String("fx")) {
        workspace = QStringLiteral("money");
    } else {
        // An asset outside the known set, an empty one included, has no workspace.
        return {};
    }

    // One to 64 characters, with "^" allowed in front for index symbols. "=" is not in the set, so
    // a continuous future such as GC=F needs the exception below, which holds only for the "us"
    // market.
    static const QRegularExpression listing = wholePattern("[A-Z0-9^][A-Z0-9._^/-]{0,63}");
    if (!matchesWhole(listing, symbol) && !(continuousFuture && market == QLatin1String("us")))
        return {};

    // A stock 700.HK that the local list does not hold gives "stocks|hk|stock|00700.HK".
    const QString id = workspace + QLatin1Char('|') + market + QLatin1Char('|') + asset
        + QLatin1Char('|') + symbol;
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("workspace"), workspace},
        {QStringLiteral("marketId"), market},
        {QStringLiteral("asset"), asset},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("currency"), instrument.currency.toUpper()},
        {QStringLiteral("name"), instrument.name.isEmpty() ? symbol : instrument.name},
    };
}
