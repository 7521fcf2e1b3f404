/*
 * Checks, with Qt Test, the fixed list of operation keys and the functions that read, group and
 * interpret a key. Apart from the list test, each slot has a partner ending in _data that fills a
 * table; Qt calls the slot once per row, and the slot fetches the columns by name. A key is first
 * pulled out of a command, then sorted into a feature family or a yes/no class, and for news keys
 * turned into a field name. No state passes between slots or rows.
 */
#include "support/test_registry.h"

#include "native/operation_keys.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

class OperationKeysTest : public QObject {
    Q_OBJECT

private slots:
    void listIsFixedOrderedAndUnique()
    {
        const QStringList& list = TovraNative::keys();
        // The size is compared first because a failed QCOMPARE leaves the slot at once; with 117
        // entries, the highest index read below, 116, is in range.
        QCOMPARE(list.size(), 117);
        // A set drops duplicates, so finding 117 again proves that no key occurs twice.
        QCOMPARE(QSet<QString>(list.cbegin(), list.cend()).size(), 117);
        // Sampled positions pin the order: a key inserted at index 30 would push help from 52 to
        // 53 and fail here.
        QCOMPARE(list.at(0), QStringLiteral("tovra:navigate-workspace"));
        QCOMPARE(list.at(19), QStringLiteral("tovra:open-feature"));
        QCOMPARE(list.at(52), QStringLiteral("tovra-search-and-data:help"));
        QCOMPARE(list.at(70), QStringLiteral("chart-object-edit:finish"));
        QCOMPARE(list.at(94), QStringLiteral("ipo-page:export-ics"));
        QCOMPARE(list.at(115), QStringLiteral("news-page:instrument"));
        QCOMPARE(list.at(116), QStringLiteral("news-page:tag"));
        QVERIFY(TovraNative::knownKey(QStringLiteral("hot-page:desk")));
        // Lookup is case-sensitive, and a null string counts as unknown rather than as an error.
        QVERIFY(!TovraNative::knownKey(QStringLiteral("hot-page:Desk")));
        QVERIFY(!TovraNative::knownKey(QString()));
    }

    void keyOfCommand_data()
    {
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("key");
        QTest::newRow("navigation") << nativeCommand("chart:display") << "chart:display";
        QTest::newRow("appearance") << nativeCommand("chart:display", {}, "appearance") << "chart:display";
        // The inner command is still valid here; the capital letter in the category alone must
        // yield an empty key.
        QTest::newRow("category in capitals") << nativeCommand("chart:display", {}, "Navigation") << "";
        QTest::newRow("other category") << nativeCommand("chart:display", {}, "data") << "";
        // Built by hand to show the shape: category sits beside the command object, and the key
        // sits inside it. A wrong type or a missing object gives an empty key.
        QTest::newRow("category not a text")
            << QJsonObject{{"category", 1}, {"command", QJsonObject{{"canonicalActionKey", "chart:display"}}}} << "";
        QTest::newRow("key a number")
            << QJsonObject{{"category", "navigation"}, {"command", QJsonObject{{"canonicalActionKey", 5}}}} << "";
        QTest::newRow("no inner command") << QJsonObject{{"category", "navigation"}} << "";
    }
    void keyOfCommand()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QString, key);
        QCOMPARE(TovraNative::key(command), key);
    }

    // Columns: feature family, guide, market, news, personal, pet.
    void classes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("family");
        // One letter per class, with T for pet because P is personal. A missing letter is asserted
        // as false too, so "GM" also demands that news, personal and pet say no.
        QTest::addColumn<QString>("flags");
        QTest::newRow("help is guide and market") << "tovra-search-and-data:help" << "" << "GM";
        QTest::newRow("core year is market only") << "tovra-search-and-data:core-year" << "" << "M";
        QTest::newRow("hot page") << "hot-page:desk" << "" << "M";
        QTest::newRow("guide") << "terminal-guide:back" << "" << "G";
        // The prefix alone doesn't decide the family: source and export-ics belong to ipo, while
        // month under the same prefix has none.
        QTest::newRow("ipo source") << "ipo-page:source" << "ipo" << "";
        QTest::newRow("ipo export") << "ipo-page:export-ics" << "ipo" << "";
        QTest::newRow("ipo month") << "ipo-page:month" << "" << "";
        QTest::newRow("ipo alternate") << "ipo-alternate-modal:view" << "ipo" << "";
        QTest::newRow("open feature") << "tovra:open-feature" << "" << "";
        QTest::newRow("quant") << "quant-workspaces:compare" << "quant" << "";
        QTest::newRow("data") << "feature-modal-data:retry" << "data" << "";
        QTest::newRow("briefing") << "market-briefing-page:ranking" << "briefing" << "";
        QTest::newRow("news") << "news-page:tag" << "" << "N";
        QTest::newRow("analysis") << "analysis-page:filter" << "" << "N";
        QTest::newRow("personal") << "personal:open-watchlist" << "" << "P";
        QTest::newRow("personal details") << "personal-list-details:open-asset" << "" << "P";
        QTest::newRow("pet move") << "compact-additional:pet-move" << "" << "T";
        QTest::newRow("other compact additional") << "compact-additional:pet-size" << "" << "";
        QTest::newRow("pet grow") << "companion-and-floating-window:pet-grow" << "" << "T";
        QTest::newRow("compact panel") << "compact-ui:open" << "" << "";
    }
    void classes()
    {
        QFETCH(QString, key);
        QFETCH(QString, family);
        QFETCH(QString, flags);
        // Qt treats null and empty strings as equal, so either one passes for "no family".
        QCOMPARE(TovraNative::featureFamily(key), family);
        QCOMPARE(TovraNative::guideKey(key), flags.contains('G'));
        QCOMPARE(TovraNative::marketKey(key), flags.contains('M'));
        QCOMPARE(TovraNative::newsKey(key), flags.contains('N'));
        QCOMPARE(TovraNative::personalKey(key), flags.contains('P'));
        QCOMPARE(TovraNative::petKey(key), flags.contains('T'));
    }

    void newsFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("search is query") << "news-page:search" << QJsonObject() << "query" << true;
        QTest::newRow("library") << "analysis-page:library" << QJsonObject() << "library" << true;
        QTest::newRow("instrument") << "news-page:instrument" << QJsonObject() << "instrument" << true;
        QTest::newRow("filter names publisher") << "analysis-page:filter" << QJsonObject{{"field", "publisher"}}
                                                << "publisher" << true;
        // newsField hands back the name unchecked; refusing "colour" is the job of
        // newsFieldAllowed, so a caller needs both.
        QTest::newRow("filter names unknown") << "analysis-page:filter" << QJsonObject{{"field", "colour"}}
                                              << "colour" << false;
        QTest::newRow("filter field in capitals") << "analysis-page:filter" << QJsonObject{{"field", "Sort"}}
                                                  << "Sort" << false;
        QTest::newRow("filter without field") << "analysis-page:filter" << QJsonObject() << "" << false;
        QTest::newRow("filter field a number") << "analysis-page:filter" << QJsonObject{{"field", 3}} << "" << false;
        // The cut is made at the first colon, giving "a:b" and not "b".
        QTest::newRow("rest after first colon") << "news-page:a:b" << QJsonObject() << "a:b" << false;
    }
    void newsFields()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QString, field);
        QFETCH(bool, allowed);
        QCOMPARE(TovraNative::newsField(key, args), field);
        QCOMPARE(TovraNative::newsFieldAllowed(field), allowed);
    }
};

// The moc output is included after the class because Q_OBJECT stands in a .cpp, and the generated
// code needs the full class definition.
TOVRA_TEST(OperationKeysTest)
#include "operation_keys_test.moc"
