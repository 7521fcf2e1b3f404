/*
 * Checks the search functions without a window or a server: telling ticker text from other text,
 * turning service rows into instruments, merging them with local matches, and mapping typed text
 * to suggestions and commands. Rows are built by hand in the shapes of the own and the outside
 * service, and the two table-driven tests take their cases from the function of the same name
 * ending in _data. The other tests work on the program's own instrument and area lists, so they
 * take ids and titles from those lists where they can.
 */
#include "support/test_registry.h"

#include "quote/security_search.h"
#include "market/market_model.h"
#include "market/terminal_catalog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a row as the outside service sends it. Without a name the shortname key is left out
// altogether, which is how the fallback to the symbol is reached.
QJsonObject quoteRow(const QString& symbol, const QString& name = {}, const QString& quoteType = QStringLiteral("EQUITY"))
{
    QJsonObject row{{"symbol", symbol}, {"quoteType", quoteType}, {"exchDisp", "NASDAQ"}, {"currency", "USD"}};
    if (!name.isEmpty())
        row.insert("shortname", name);
    return row;
}

QStringList symbols(const QList<Instrument>& list)
{
    QStringList out;
    for (const Instrument& instrument : list)
        out.append(instrument.symbol);
    return out;
}

}  // namespace

class SecuritySearchTest : public QObject {
    Q_OBJECT

private slots:
    void tickerPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ticker");
        QTest::addColumn<QString>("asset");
        QTest::newRow("stock") << "aapl" << true << "stock";
        QTest::newRow("index") << "^gspc" << true << "index";
        QTest::newRow("fx lower case") << "eurusd=x" << true << "fx";
        QTest::newRow("future lower case") << "gc=f" << true << "fut";
        QTest::newRow("crypto") << "btc-usd" << true << "crypto";
        QTest::newRow("class share with slash") << "BRK/B" << true << "stock";
        // The longest text taken as a ticker; the next row is one character over the limit.
        QTest::newRow("26 characters") << QString(26, u'A') << true << "stock";
        QTest::newRow("27 characters") << QString(27, u'A') << false << "";
        QTest::newRow("blank inside") << "apple inc" << false << "";
        QTest::newRow("leading dot") << ".AAPL" << false << "";
        QTest::newRow("Chinese name") << "腾讯" << false << "";
        // A pattern that ends in $ can also match just before a last line feed, so this row makes
        // sure that the whole text is compared.
        QTest::newRow("final line feed") << "aapl\n" << false << "";
    }

    void tickerPattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, ticker);
        QCOMPARE(isTickerText(text), ticker);
        // Rejected texts have no asset class, so their empty column is not compared. The text is
        // put in upper case first, because the rows include lower case such as "eurusd=x".
        if (ticker)
            QTEST(tickerAsset(text.toUpper()), "asset");
    }

    void searchRows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("market");
        // The own service's row: ts_code is the symbol, the market prefix drops off "hk-stock",
        // and marketId is kept as it stands.
        QTest::newRow("service row") << QJsonObject{{"ts_code", "0700.HK"}, {"name", "腾讯"}, {"asset", "hk-stock"}, {"marketId", "hk"}}
                                     << "0700.HK" << "腾讯" << "stock" << "hk";
        QTest::newRow("outside ETF") << quoteRow("SPY", "SPDR", "ETF") << "SPY" << "SPDR" << "fund" << "NASDAQ";
        QTest::newRow("outside future") << quoteRow("GC=F", "Gold", "FUTURE") << "GC=F" << "Gold" << "fut" << "NASDAQ";
        QTest::newRow("no name gives the symbol") << quoteRow("ABC") << "ABC" << "ABC" << "stock" << "NASDAQ";
        QTest::newRow("asset class") << QJsonObject{{"symbol", "X"}, {"asset_class", "global-index"}, {"exchange", "IDX"}} << "X"
                                     << "X" << "index" << "IDX";
        // Values of the wrong type are passed over, not converted: ts_code 700 gives way to symbol
        // and name 5 to longname. With no asset and no market given, the result is a stock with an
        // empty market.
        QTest::newRow("numbers are not texts") << QJsonObject{{"ts_code", 700}, {"symbol", "0700.HK"}, {"name", 5}, {"longname", "Tencent"}}
                                               << "0700.HK" << "Tencent" << "stock" << "";
        // The outside service cuts a short name mid-word at 32 characters; the long one is whole.
        QJsonObject cut = quoteRow("AAPU", "Direxion Daily AAPL Bull 2X Shar", "ETF");
        cut.insert("longname", "Direxion Daily AAPL Bull 2X Shares");
        QTest::newRow("long name before the cut short one") << cut << "AAPU" << "Direxion Daily AAPL Bull 2X Shares" << "fund" << "NASDAQ";
    }

    void searchRows()
    {
        QFETCH(QJsonObject, row);
        const Instrument instrument = searchRowInstrument(row);
        QTEST(instrument.symbol, "symbol");
        QTEST(instrument.name, "name");
        QTEST(instrument.asset, "asset");
        QTEST(instrument.market, "market");
    }

    // Local matches are never cut; the remote rows fill up to 18 and skip known tickers.
    void remoteRowsFillUpToTheLimit()
    {
        QList<Instrument> local;
        for (int i = 0; i < 16; ++i)
            local.append({QStringLiteral("L%1").arg(i), QStringLiteral("local"), QStringLiteral("stock"), {}, {}});
        local.append({QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), {}, {}});
        // The 17 local rows leave one place below the limit of 18. "aapl" is already known
        // whatever its case, MSFT takes the place, and the rest is left out.
        const QJsonArray rows{quoteRow("aapl"), quoteRow("MSFT"), quoteRow("MSFT"), quoteRow("NVDA"), quoteRow("TSLA")};
        QCOMPARE(symbols(withRemoteRows(local, rows)).mid(16), (QStringList{"AAPL", "MSFT"}));

        QList<Instrument> many = local + local;
        // 34 local entries are far past the limit, yet all stay, repeats included. The first
        // remote row is the known AAPL, so nothing is added.
        const QList<Instrument> merged = withRemoteRows(many, rows);
        QCOMPARE(merged.size(), many.size());

        // Past the limit the first row is still read, and added when new; then reading stops.
        const QJsonArray fresh{quoteRow("NVDA"), quoteRow("TSLA")};
        QCOMPARE(symbols(withRemoteRows(many, fresh)).mid(many.size()), QStringList{"NVDA"});
    }

    void localMatchesSearchTexts()
    {
        const QList<Instrument> list = universe();
        // Extra search words are stored under the ticker key, here pinyin, initials and names, so
        // an instrument can be found by words that its own fields lack.
        QHash<QString, QString> texts{{tickerKey(QStringLiteral("00700.HK")), QStringLiteral("tengxun txkg 腾讯控股 tencent")}};
        QCOMPARE(symbols(localMatches(list, texts, QStringLiteral("TENGX"))), QStringList{"00700.HK"});
        QVERIFY(symbols(localMatches(list, texts, QStringLiteral("aap"))).contains(QStringLiteral("AAPL")));
        // localMatches accepts part of a word, as TENGX shows, while this one needs a whole word:
        // "txkg" finds the listing and "txk" finds nothing.
        QCOMPARE(searchWordMatch(list, texts, QStringLiteral("TXKG")).symbol, QStringLiteral("00700.HK"));
        QVERIFY(searchWordMatch(list, texts, QStringLiteral("txk")).symbol.isEmpty());
    }

    void suggestionLinesPairCommandsWithLines()
    {
        const QList<Instrument> list{{QStringLiteral("AAPL"), QStringLiteral("苹果 Apple"), QStringLiteral("stock"), {}, {}}};
        const TerminalArea& area = terminalAreas().constFirst();
        const SuggestionLines lines = suggestionLines(list, area.code, QStringLiteral("en"));
        QCOMPARE(lines.lines.constFirst(), QStringLiteral("AAPL   ·   苹果 Apple"));
        // Instrument lines come first and have no command, so the command at index i belongs to
        // the line at i plus the number of instruments, here i + 1. Code that handles a chosen
        // line depends on this offset.
        QCOMPARE(lines.lines.size(), 1 + lines.commands.size());
        QCOMPARE(lines.commands.constFirst(), area.id);
        QCOMPARE(lines.lines.at(1), area.code + QStringLiteral("   ·   ") + area.names.en);

        // The research library is never offered, though its title matches.
        const TerminalFeature* reports = nullptr;
        for (const TerminalFeature& feature : terminalFeatures()) {
            if (feature.id == QLatin1String("reports"))
                reports = &feature;
        }
        QVERIFY(reports);
        QVERIFY(!suggestionLines({}, reports->names.cn, QStringLiteral("cn")).commands.contains(QStringLiteral("!reports")));
        // Typed in full, the title still leads to the library; it is only kept out of the
        // suggestions.
        QCOMPARE(directCommand(reports->names.cn, QStringLiteral("cn")), QStringLiteral("!reports"));
    }

    void directCommandsMatchCodesAndTitles()
    {
        const TerminalArea& area = terminalAreas().at(1);
        const TerminalFunction& function = area.functions.constLast();
        QCOMPARE(directCommand(area.code.toLower(), QStringLiteral("cn")), area.id);
        // A function's command is its area id and its own id joined by a slash, while an area's
        // command is the id alone.
        QCOMPARE(directCommand(function.names.tw, QStringLiteral("tw")), area.id + u'/' + function.id);
        QVERIFY(directCommand(QStringLiteral("no such thing"), QStringLiteral("cn")).isEmpty());
        // Undoes the format of a suggestion line by taking what stands before the separator. A
        // plain symbol has none and comes back whole.
        QCOMPARE(suggestionSymbol(QStringLiteral("AAPL   ·   苹果 Apple")), QStringLiteral("AAPL"));
        QCOMPARE(suggestionSymbol(QStringLiteral("AAPL")), QStringLiteral("AAPL"));
    }

    void outsideReplyOfADirectSearch()
    {
        const QJsonObject body{{"quotes", QJsonArray{quoteRow("AAPB", "Other"), quoteRow("SPY", "SPDR S&P 500", "ETF")}}};
        // SPY is the second row, so the match goes by symbol and not by position. When no row
        // fits, the result is an instrument with an empty symbol, which callers have to test for.
        const Instrument found = outsideTickerInstrument(body, QStringLiteral("SPY"));
        QCOMPARE(found, (Instrument{"SPY", "SPDR S&P 500", "fund", "USD", "NASDAQ"}));
        QCOMPARE(outsideTickerInstrument(body, QStringLiteral("AAPB")).asset, QStringLiteral("stock"));
        QVERIFY(outsideTickerInstrument(body, QStringLiteral("QQQ")).symbol.isEmpty());
        QVERIFY(outsideTickerInstrument(QJsonObject(), QStringLiteral("QQQ")).symbol.isEmpty());
    }

    // Every row resolves through the window's list; a listing shows once, unknown rows not at all.
    void resultsResolveOnePerListing()
    {
        QList<Instrument> list = universe();
        const QJsonObject body{{"data", QJsonArray{
                                            QJsonObject{{"ts_code", "AAPL.US"}, {"name", "Apple"}, {"asset", "us-stock"}, {"marketId", "us"}},
                                            QJsonObject{{"symbol", "aapl"}},
                                            QJsonObject{{"ts_code", "9999.XX"}},
                                            QJsonObject{{"ts_code", "ZZZZ"}, {"display_name", "Zed Corp"}, {"asset", "us-stock"},
                                                        {"marketId", "us"}, {"currency", "USD"}},
                                        }}};
        // The window takes a reply's new listings into its list before the table resolves them.
        list.append(Instrument{"ZZZZ", "Zed Corp", "stock", "USD", "us"});
        // "AAPL.US" and "aapl" resolve to the same listing and give one entry, 9999.XX is in no
        // list and falls out, and ZZZZ is found only because it was appended above.
        QCOMPARE(symbols(searchResultInstruments(tovraRows(body), list)), (QStringList{"AAPL", "ZZZZ"}));
    }
};

// The class has Q_OBJECT in a source file, so the moc output has to be included after it for the
// test to link.
TOVRA_TEST(SecuritySearchTest)

#include "security_search_test.moc"
