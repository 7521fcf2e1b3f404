/*
 * Checks the translations between the symbol forms an instrument can have and the listing identity
 * built from them. One direction yields service symbols and asset names, the other yields provider
 * symbols and lookup keys, and findInstrument has to reach the same entry from either form.
 * remoteInstrument then combines market, asset and service symbol into an id, or gives an empty
 * object when the instrument has no listing. The last slot checks the bundled list of securities,
 * including how its search texts are composed.
 */
#include "support/test_registry.h"

#include "instrument_metatype.h"
#include "market/market_model.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

// The arguments are ordered by how often the tests need them, not as in Instrument, whose order is
// symbol, name, asset, currency, market. Passing them straight through would swap name and asset.
Instrument make(const QString& symbol, const QString& asset, const QString& market = QString(),
                const QString& name = QString(), const QString& currency = QString())
{
    return Instrument{symbol, name, asset, currency, market};
}

}  // namespace

class SymbolMappingTest : public QObject {
    Q_OBJECT

private slots:
    void serviceSymbol_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("expected");
        // Index codes come from an alias table, and the next row shows that the lookup ignores
        // case.
        QTest::newRow("alias index") << "^GSPC" << "index" << "SPX";
        QTest::newRow("alias index lower case") << "^axjo" << "index" << "AS51";
        QTest::newRow("index outside alias table") << "^STOXX50E" << "index" << "^STOXX50E";
        // The suffix .SS turns into .SH for a stock, as in the "shanghai" row, but an index keeps
        // it.
        QTest::newRow("index keeps .SS") << "000001.SS" << "index" << "000001.SS";
        // The same symbol that maps to SPX as an index stays as it is under another asset.
        QTest::newRow("alias needs index asset") << "^GSPC" << "fund" << "^GSPC";
        // Hong Kong numbers are filled up with zeros to five digits: 700 and 0700 both become
        // 00700, and 09988 is already long enough. Letters before .HK are left alone.
        QTest::newRow("hk padded") << "700.hk" << "stock" << "00700.HK";
        QTest::newRow("hk four digits") << "0700.HK" << "stock" << "00700.HK";
        QTest::newRow("hk five digits") << "09988.HK" << "stock" << "09988.HK";
        QTest::newRow("hk not a number") << "ABC.HK" << "stock" << "ABC.HK";
        QTest::newRow("shanghai") << "600519.ss" << "stock" << "600519.SH";
        QTest::newRow("plain") << "nvda" << "stock" << "NVDA";
    }
    void serviceSymbol()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, asset);
        QFETCH(QString, expected);
        QCOMPARE(tovraSymbol(make(symbol, asset)), expected);
    }

    void serviceAsset_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("continuous");
        // Both rows are indices, and the symbol decides: a caret symbol is global, while one
        // ending in .SH keeps the plain name.
        QTest::newRow("global index") << "^GSPC" << "index" << "global-index" << false;
        QTest::newRow("mainland index") << "000001.SH" << "index" << "index" << false;
        // The Hong Kong suffix outweighs the fund type here; the US fund in the next row becomes
        // "etf".
        QTest::newRow("hk fund") << "02800.HK" << "fund" << "hk-stock" << false;
        QTest::newRow("us fund") << "SPY" << "fund" << "etf" << false;
        QTest::newRow("us stock") << "NVDA" << "stock" << "us-stock" << false;
        QTest::newRow("mainland stock") << "600519.SH" << "stock" << "stock" << false;
        QTest::newRow("continuous future") << "GC=F" << "fut" << "future" << true;
        // In a regular expression, $ also matches just before a final line break. This row makes
        // sure the whole symbol has to fit, not just the part before the break.
        QTest::newRow("continuous future with a line end") << "GC=F\n" << "fut" << "future" << false;
        QTest::newRow("dated future") << "GCZ24.CMX" << "fut" << "future" << false;
        // The =F ending means a continuous future only together with the asset "fut".
        QTest::newRow("=F as fund") << "GC=F" << "fund" << "etf" << false;
        QTest::newRow("fx") << "EURUSD=X" << "fx" << "fx" << false;
        QTest::newRow("crypto") << "BTC-USD" << "crypto" << "crypto" << false;
    }
    void serviceAsset()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, asset);
        QFETCH(QString, expected);
        QFETCH(bool, continuous);
        QCOMPARE(tovraAsset(make(symbol, asset)), expected);
        QCOMPARE(isContinuousFuture(make(symbol, asset)), continuous);
    }

    // The provider symbol and the lookup key have to agree on each row, so one expected column
    // serves both.
    void providerAndKey_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("alias code trimmed") << "  spx " << "^GSPC";
        // A symbol already in provider form maps to itself, so applying the mapping twice does no
        // harm.
        QTest::newRow("alias provider symbol") << "^GSPC" << "^GSPC";
        QTest::newRow("us suffix") << "AAPL.US" << "AAPL";
        // The provider form has at least four digits: 00700 and 700 both give 0700, 09988 loses
        // its zero and gives 9988, and 12345 keeps all five because none of them is a leading
        // zero.
        QTest::newRow("hk five to four") << "00700.HK" << "0700.HK";
        QTest::newRow("hk short") << "700.HK" << "0700.HK";
        QTest::newRow("hk leading zero dropped") << "09988.HK" << "9988.HK";
        QTest::newRow("hk five significant") << "12345.HK" << "12345.HK";
        QTest::newRow("hk word") << "ABC.HK" << "ABC.HK";
        // This is the reverse of the service mapping, which turns .SS into .SH for stocks.
        QTest::newRow("shanghai") << "600519.SH" << "600519.SS";
        QTest::newRow("shanghai provider form") << "600519.ss" << "600519.SS";
        QTest::newRow("shenzhen") << "300750.SZ" << "300750.SZ";
        QTest::newRow("empty") << "" << "";
    }
    void providerAndKey()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        QCOMPARE(providerSymbol(symbol), expected);
        QCOMPARE(tickerKey(symbol), expected);
    }

    void findInList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case symbol") << "aapl" << "AAPL";
        QTest::newRow("us suffix") << "AAPL.US" << "AAPL";
        QTest::newRow("name ignoring case") << "苹果 apple" << "AAPL";
        // 700.HK and 00700.HK share the key 0700.HK in the table above. The result carries the
        // symbol as the list spells it, not as it was typed.
        QTest::newRow("hk short") << "700.HK" << "00700.HK";
        QTest::newRow("service index code") << "SPX" << "^GSPC";
        QTest::newRow("provider shanghai") << "600519.SS" << "600519.SH";
        QTest::newRow("unknown") << "NOTHING" << "";
        // An empty expectation stands for "not found"; blank text counts as that too.
        QTest::newRow("empty text") << "" << "";
        QTest::newRow("blank text") << "   " << "";
    }
    void findInList()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Instrument found = findInstrument(universe(), text);
        QCOMPARE(found.symbol, expected);
        // An entry with an empty symbol but other fields filled would pass the comparison above,
        // so the whole value is compared with a default one.
        if (expected.isEmpty())
            QCOMPARE(found, Instrument{});
    }

    void blankTextFindsNoNamelessEntry()
    {
        // The first entry has neither symbol nor name, so both are equal to the empty search text.
        // A search without a check for blank text would return it.
        const QList<Instrument> list{make(QString(), QStringLiteral("stock")),
                                     make(QStringLiteral("X"), QStringLiteral("stock"))};
        QCOMPARE(findInstrument(list, QString()), Instrument{});
    }

    // The id has the form workspace|market|asset|symbol. An empty id in a row means that no
    // identity may be produced at all.
    void listingIdentity_data()
    {
        QTest::addColumn<Instrument>("instrument");
        QTest::addColumn<QString>("id");
        const QList<Instrument> all = universe();
        // Taking the instrument from the built-in list tests the asset, market and currency stored
        // there, whereas the rows with make() set just the fields they name.
        auto builtIn = [&all](const char* symbol) { return findInstrument(all, QString::fromLatin1(symbol)); };
        QTest::newRow("NVDA") << builtIn("NVDA") << "stocks|us|stock|NVDA";
        // The id carries the service symbol, so ^GSPC appears as SPX.
        QTest::newRow("^GSPC") << builtIn("^GSPC") << "stocks|us|index|SPX";
        QTest::newRow("SPY") << builtIn("SPY") << "etf|us|etf|SPY";
        QTest::newRow("GLD") << builtIn("GLD") << "etf|us|etf|GLD";
        QTest::newRow("00700.HK") << builtIn("00700.HK") << "stocks|hk|stock|00700.HK";
        QTest::newRow("600519.SH") << builtIn("600519.SH") << "stocks|cn|stock|600519.SH";
        QTest::newRow("GC=F") << builtIn("GC=F") << "derivatives|us|future|GC=F";
        // The listing calls this fund "etf", although tovraAsset names the same kind of instrument
        // "hk-stock". The two vocabularies are separate and must not be exchanged.
        QTest::newRow("02800.HK") << builtIn("02800.HK") << "etf|hk|etf|02800.HK";
        QTest::newRow("EURUSD=X") << builtIn("EURUSD=X") << "";
        QTest::newRow("BTC-USD") << builtIn("BTC-USD") << "";
        QTest::newRow("^STOXX50E") << builtIn("^STOXX50E") << "";
        // The asset is empty, so "debt", "us" and "rate" cannot be read from the instrument's own
        // fields.
        QTest::newRow("treasury from the local list") << make("UST10Y", "") << "debt|us|rate|UST10Y";
        QTest::newRow("tokyo suffix") << make("7203.T", "stock") << "stocks|jp|stock|7203.T";
        // An exchange label stands for its country here: NASDAQ gives the market "us".
        QTest::newRow("us exchange label") << make("AMD", "stock", "NASDAQ") << "stocks|us|stock|AMD";
        QTest::newRow("provider shanghai") << make("601318.ss", "stock") << "stocks|cn|stock|601318.SH";
        QTest::newRow("hk padded") << make("941.HK", "stock") << "stocks|hk|stock|00941.HK";
        // The asset "rate" alone does not fix the workspace: this one belongs to "money", while
        // UST10Y above belongs to "debt".
        QTest::newRow("rate outside debt workspace") << make("SHIBOR", "rate", "CN") << "money|cn|rate|SHIBOR";
        QTest::newRow("unknown market") << make("XYZ", "stock", "Mars") << "";
        QTest::newRow("unknown asset") << make("XYZ", "crypto", "us") << "";
        QTest::newRow("symbol the service cannot list") << make("A B", "stock", "us") << "";
        QTest::newRow("continuous future outside us") << make("ZZ=F", "fut", "hk") << "";
        // The symbol must be refused whole. If the line break got through, it would end up inside
        // the id.
        QTest::newRow("symbol with a line end") << make("AAPL\n", "stock", "us") << "";
        QTest::newRow("us future with a line end") << make("GC=F\n", "fut", "us") << "";
    }
    void listingIdentity()
    {
        QFETCH(Instrument, instrument);
        QFETCH(QString, id);
        const QJsonObject identity = remoteInstrument(instrument);
        // Rows without a listing end here, because the checks below would read parts that an empty
        // id does not have.
        if (id.isEmpty()) {
            QVERIFY(identity.isEmpty());
            return;
        }
        QCOMPARE(identity.value("id").toString(), id);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // full list also rules out additional keys.
        QCOMPARE(identity.keys(), (QStringList{"asset", "currency", "id", "marketId", "name", "symbol", "workspace"}));
        // The id repeats four of the fields, and each part has to match its field. For
        // "stocks|us|index|SPX" the parts are workspace, marketId, asset and symbol.
        const QStringList parts = id.split(QLatin1Char('|'));
        QCOMPARE(identity.value("workspace").toString(), parts.at(0));
        QCOMPARE(identity.value("marketId").toString(), parts.at(1));
        QCOMPARE(identity.value("asset").toString(), parts.at(2));
        QCOMPARE(identity.value("symbol").toString(), parts.at(3));
    }

    void listingNameAndCurrency()
    {
        // The currency is given in lower case and has to come out in upper case.
        const QJsonObject named = remoteInstrument(make("AMD", "stock", "NASDAQ", "超威", "usd"));
        QCOMPARE(named.value("name").toString(), QStringLiteral("超威"));
        QCOMPARE(named.value("currency").toString(), QStringLiteral("USD"));
        const QJsonObject nameless = remoteInstrument(make("AMD", "stock", "NASDAQ"));
        // Without a name the symbol takes its place, while a missing currency stays empty.
        QCOMPARE(nameless.value("name").toString(), QStringLiteral("AMD"));
        QCOMPARE(nameless.value("currency").toString(), QString());
    }

    void localSecurityList()
    {
        // The list is read from the Qt resources compiled into the program, so the test does not
        // depend on the working directory.
        QFile file(QStringLiteral(":/assets/securities.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray list = document.array();
        // The count together with the first and last symbol catches entries that were lost, added
        // or moved at either end. A deliberate change to the list has to update these numbers and
        // the set size below.
        QCOMPARE(list.size(), 61);
        QCOMPARE(list.first().toObject().value("symbol").toString(), QStringLiteral("KS11"));
        QCOMPARE(list.last().toObject().value("symbol").toString(), QStringLiteral("000660.KS"));

        // Single spaces between words matter: the split below would otherwise yield empty words,
        // and group.at(0) needs at least one character.
        static const QRegularExpression lowerWords(QStringLiteral("^[a-z0-9]+( [a-z0-9]+)*$"));
        QSet<QString> symbols;
        for (const QJsonValue& value : list) {
            const QJsonObject entry = value.toObject();
            const QString symbol = entry.value("symbol").toString();
            QVERIFY2(!symbol.isEmpty(), "every entry has a symbol");
            symbols.insert(symbol);
            const QJsonObject names = entry.value("names").toObject();
            QVERIFY2(!names.value("cn").toString().isEmpty() && !names.value("tw").toString().isEmpty(),
                     qPrintable(symbol));
            for (const char* key : {"workspace", "marketId", "asset"})
                QVERIFY2(!entry.value(QLatin1String(key)).toString().isEmpty(), qPrintable(symbol));

            // Syllable groups, then the same letters run together, then the group initials.
            const QString search = entry.value("search").toString();
            QVERIFY2(lowerWords.match(search).hasMatch(), qPrintable(search));
            QStringList words = search.split(QLatin1Char(' '));
            // Two words are taken off the end next, so three is the least that leaves a syllable
            // group.
            QVERIFY2(words.size() >= 3, qPrintable(search));
            // The initials stand last and have to be taken first. For "han guo kospi hanguokospi
            // hgk" this takes "hgk", then "hanguokospi", and leaves han, guo and kospi, which join
            // to the second and whose first letters give h, g, k.
            const QString initials = words.takeLast();
            const QString joined = words.takeLast();
            QCOMPARE(joined, words.join(QString()));
            QString expectedInitials;
            for (const QString& group : words)
                expectedInitials += group.at(0);
            QCOMPARE(initials, expectedInitials);
        }
        // A repeated symbol would be stored once in the set and make it smaller than the list.
        QCOMPARE(symbols.size(), 61);

        // An unknown symbol gives an empty string, so a removed entry shows up as a failed
        // comparison below.
        auto searchOf = [&list](const char* symbol) {
            for (const QJsonValue& value : list) {
                if (value.toObject().value("symbol").toString() == QLatin1String(symbol))
                    return value.toObject().value("search").toString();
            }
            return QString();
        };
        // The loop checks only the form of the search texts; these samples fix the actual words,
        // including Latin ones such as "etf" and "sk" that count as groups of their own.
        QCOMPARE(searchOf("KS11"), QStringLiteral("han guo kospi hanguokospi hgk"));
        QCOMPARE(searchOf("00700.HK"), QStringLiteral("teng xun kong gu tengxunkonggu txkg"));
        QCOMPARE(searchOf("TLT"), QStringLiteral("chang qi mei zhai etf changqimeizhaietf cqmze"));
        QCOMPARE(searchOf("000660.KS"), QStringLiteral("sk hai li shi skhailishi shls"));
    }
};

TOVRA_TEST(SymbolMappingTest)
#include "symbol_mapping_test.moc"
