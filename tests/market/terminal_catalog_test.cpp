/*
 * Pins the fixed catalog of terminal areas, their functions and the separate feature list. Order
 * is part of what is checked, for the areas, for the functions within an area and for the
 * features. The lookups terminalArea and terminalFunction return pointers, null when nothing
 * matches, and a function is found only through its area. Further slots check rules that hold
 * across entries and the choice of a name by language.
 */
#include "support/test_registry.h"

#include "market/terminal_catalog.h"

#include <QSet>
#include <QTest>

class TerminalCatalogTest : public QObject {
    Q_OBJECT

private slots:
    void areasAndCounts()
    {
        const QList<TerminalArea>& areas = terminalAreas();
        // Comparing addresses shows that repeated calls return the same list, not an equal copy,
        // so pointers into it refer to one set of entries.
        QCOMPARE(&areas, &terminalAreas());
        QStringList ids;
        QList<int> counts;
        int total = 0;
        for (const TerminalArea& area : areas) {
            ids << area.id;
            counts << int(area.functions.size());
            total += int(area.functions.size());
        }
        QCOMPARE(ids, (QStringList{"market", "stocks", "debt", "supply", "etf", "derivatives", "money"}));
        // The counts follow the order of the ids above and add up to the total: 8 + 16 + 9 + 8 + 9
        // + 10 + 9 = 69. A new function changes its area's count, the total and the list in
        // functionOrder.
        QCOMPARE(counts, (QList<int>{8, 16, 9, 8, 9, 10, 9}));
        QCOMPARE(total, 69);
        QCOMPARE(areas.at(0).code, QStringLiteral("MKT"));
        QCOMPARE(areas.at(6).names.tw, QStringLiteral("貨幣與外匯"));
        QCOMPARE(areas.at(6).names.en, QStringLiteral("Money & Currency"));
    }

    void functionOrder()
    {
        // The result of terminalArea is used without a null check, so pass only ids that
        // areasAndCounts lists.
        auto idsOf = [](const char* area) {
            QStringList ids;
            for (const TerminalFunction& function : terminalArea(QLatin1String(area))->functions)
                ids << function.id;
            return ids;
        };
        QCOMPARE(idsOf("market"), (QStringList{"overview", "indices", "movers", "sectors", "breadth",
                                               "cross-asset", "calendar", "status"}));
        QCOMPARE(idsOf("stocks"), (QStringList{"overview", "core", "news", "research", "financials", "model",
                                               "supply-chain", "quote", "chart", "price-history", "valuation",
                                               "estimates", "ownership", "events", "vwap", "avat"}));
        QCOMPARE(idsOf("debt"), (QStringList{"overview", "sovereign", "curves", "credit", "spreads",
                                             "convertibles", "issuance", "calendar", "status"}));
        QCOMPARE(idsOf("supply"), (QStringList{"overview", "chain", "network", "xray", "flows", "evidence",
                                               "coverage", "status"}));
        QCOMPARE(idsOf("etf"), (QStringList{"overview", "screener", "quote", "chart", "holdings", "flows",
                                            "premium", "composition", "status"}));
        QCOMPARE(idsOf("derivatives"), (QStringList{"overview", "futures", "options", "volatility",
                                                    "term-structure", "open-interest", "positioning",
                                                    "quote", "chart", "status"}));
        QCOMPARE(idsOf("money"), (QStringList{"overview", "fx", "rates", "curves", "central-banks",
                                              "liquidity", "macro", "money-supply", "status"}));
    }

    void invariants()
    {
        int needsSecurity = 0;
        int modules = 0;
        for (const TerminalArea& area : terminalAreas()) {
            // The set starts anew for each area because ids are unique only within one: "overview"
            // and "status" occur in several.
            QSet<QString> ids;
            for (const TerminalFunction& function : area.functions) {
                QVERIFY2(!ids.contains(function.id), qPrintable(area.id + "/" + function.id));
                ids.insert(function.id);
                QVERIFY(!function.code.isEmpty() && !function.names.tw.isEmpty()
                        && !function.names.cn.isEmpty() && !function.names.en.isEmpty());
                // This works in both directions: a module needs the source "warehouse-module", and
                // that source needs a module.
                QCOMPARE(!function.module.isEmpty(), function.source == QLatin1String("warehouse-module"));
                modules += function.module.isEmpty() ? 0 : 1;
                needsSecurity += function.needsSecurity ? 1 : 0;
                // Functions in the stocks area all work on a chosen security; elsewhere it depends
                // on the function.
                if (area.id == QLatin1String("stocks"))
                    QVERIFY(function.needsSecurity);
            }
        }
        // Of these 22, the stocks area supplies 16, which leaves 6 for the other areas. Two of
        // those are checked by name below.
        QCOMPARE(needsSecurity, 22);
        // The rule about modules would also hold if no function had one, so the number is fixed as
        // well.
        QCOMPARE(modules, 6);
        QVERIFY(terminalFunction("etf", "holdings")->needsSecurity);
        QVERIFY(terminalFunction("derivatives", "chart")->needsSecurity);
        QVERIFY(!terminalFunction("etf", "flows")->needsSecurity);
        QCOMPARE(terminalFunction("stocks", "supply-chain")->module, QStringLiteral("supply"));
    }

    void lookups()
    {
        // The lookup returns the element of the shared list itself, hence the comparison of
        // addresses.
        QCOMPARE(terminalArea("market"), &terminalAreas().first());
        // Ids have to match exactly: another case, an empty id and a mere beginning of an id find
        // nothing.
        QVERIFY(!terminalArea("Market"));
        QVERIFY(!terminalArea(QString()));
        QVERIFY(!terminalArea("marke"));

        const TerminalFunction* description = terminalFunction("stocks", "overview");
        QVERIFY(description);
        QCOMPARE(description->code, QStringLiteral("DES"));
        QCOMPARE(description->source, QStringLiteral("detail"));
        // "core" exists in the stocks area but not in this one, so the search must not go on to
        // other areas.
        QVERIFY(!terminalFunction("market", "core"));
        // An unknown area gives null from this lookup too, so callers need only one check.
        QVERIFY(!terminalFunction("nowhere", "overview"));
        // The id "status" has a different source in "supply" and in "debt", which shows that the
        // area picks the entry.
        QCOMPARE(terminalFunction("supply", "status")->source, QStringLiteral("tovra"));
        QCOMPARE(terminalFunction("debt", "status")->source, QStringLiteral("status"));
        QCOMPARE(terminalFunction("supply", "xray")->names.cn, QStringLiteral("公司 X-Ray"));
        QCOMPARE(terminalFunction("money", "macro")->names.tw, QStringLiteral("宏觀發布"));
    }

    void names()
    {
        const TerminalNames etf = terminalArea("etf")->names;
        // The name is the same in all three languages, so even an empty or unknown language code
        // must give it.
        for (const char* language : {"cn", "tw", "en", "", "EN"})
            QCOMPARE(etf.text(QLatin1String(language)), QStringLiteral("ETF"));
        const TerminalNames debt = terminalArea("debt")->names;
        QCOMPARE(debt.text("en"), QStringLiteral("Debt"));
        QCOMPARE(debt.text("tw"), QStringLiteral("債券"));
        QCOMPARE(debt.text("cn"), QStringLiteral("债券"));
        // Codes are case-sensitive, and anything that is neither "en" nor "tw" falls back to the
        // "cn" name, the empty code included.
        QCOMPARE(debt.text("EN"), QStringLiteral("债券"));
        QCOMPARE(debt.text(QString()), QStringLiteral("债券"));
    }

    void features()
    {
        const QList<TerminalFeature>& list = terminalFeatures();
        QCOMPARE(&list, &terminalFeatures());
        QStringList ids;
        for (const TerminalFeature& feature : list)
            ids << feature.id;
        // The checks below address features by position, so a change to this order has to move
        // their indices too.
        QCOMPARE(ids, (QStringList{"briefing", "hot", "news", "analysis", "quant", "ipo", "data", "picker", "reports"}));
        QCOMPARE(list.at(2).path, QStringLiteral("/news/"));
        QCOMPARE(list.at(3).names.cn, QStringLiteral("AI 分析"));
        QCOMPARE(list.at(8).path, QStringLiteral("/terminal/research-library"));
        QCOMPARE(list.at(8).names.text("tw"), QStringLiteral("研報庫"));
    }
};

TOVRA_TEST(TerminalCatalogTest)
#include "terminal_catalog_test.moc"
