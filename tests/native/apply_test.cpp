/*
 * Checks TovraNative::apply, which picks a page operation from a command's key and target, calls
 * it through a callback and decides from the reply whether the command was performed. The
 * recording callback holds a reply per operation and keeps the calls, so tests can examine both
 * the arguments sent and the verdict. The tests go from choosing the operation, through the plain
 * "acted" replies, to the stricter rules for personal panels, navigation and chart controls.
 */
#include "support/test_registry.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QTest>

namespace {

const QJsonObject acted{{"acted", true}};

// Pairs the verdict of apply with the callback that recorded its calls, so a test can read the
// arguments after the call has returned.
struct Applied {
    bool performed = false;
    RecordingCallback pages;
};

// Runs one command against one prepared reply. The reply is stored under the operation's name
// before apply runs, because apply calls the callback and judges the answer within that one call.
// Every command carries the value "x".
Applied applied(const QString& key, const QJsonObject& target, const QString& operation, const QJsonObject& reply)
{
    Applied result;
    result.pages.replies.insert(operation, reply);
    result.performed = TovraNative::apply(result.pages.callback(), target, nativeCommand(key, {{"value", "x"}}));
    return result;
}

}  // namespace

class ApplyTest : public QObject {
    Q_OBJECT

private slots:
    // Rows of the dispatch, in their order: each key goes to one operation, called once, not read-only.
    void dispatch_data()
    {
        // The numbers in the row names give the rule's place in the dispatch. The last column
        // tells whether the operation receives exactly the command and the target; the others
        // build their own arguments.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("commandAndTarget");
        const QJsonObject plain{{"kind", "native-data-control"}};
        QTest::newRow("1 quant") << "quant-workspaces:mode" << plain << "apply_quant_native" << true;
        QTest::newRow("1 data") << "feature-modal-data:export" << plain << "apply_data_native" << true;
        QTest::newRow("1 briefing") << "market-briefing-page:refresh" << plain << "apply_briefing_native" << true;
        QTest::newRow("1 ipo source") << "ipo-page:source" << plain << "apply_ipo_native" << true;
        QTest::newRow("1 ipo export") << "ipo-page:export-ics" << plain << "apply_ipo_native" << true;
        // Here the target's feature decides, not the key: the same key with a plain navigation
        // target goes to navigate_tovra in the last row.
        QTest::newRow("1 protected feature") << "tovra:open-feature" << QJsonObject{{"feature", "ipo-alternate"}}
                                             << "apply_ipo_native" << true;
        // The part before the colon is not enough to choose. Help goes to the guide, while
        // core-year with the same prefix goes to the terminal operation in rule 4.
        QTest::newRow("2 help is the guide") << "tovra-search-and-data:help" << plain << "apply_guide_native" << true;
        QTest::newRow("2 guide") << "terminal-guide:next" << plain << "apply_guide_native" << true;
        QTest::newRow("3 compact") << "compact-ui:hide" << plain << "apply_compact_native" << true;
        QTest::newRow("4 core year") << "tovra-search-and-data:core-year" << plain << "apply_terminal_native" << true;
        QTest::newRow("4 hot page") << "hot-page:desk" << plain << "apply_hot_native" << true;
        QTest::newRow("5 news") << "news-page:tag" << plain << "apply_news_native" << true;
        QTest::newRow("5 analysis") << "analysis-page:filter" << plain << "apply_news_native" << true;
        QTest::newRow("6 personal") << "personal:open-watchlist" << plain << "open_personal_panel" << false;
        QTest::newRow("7 pet") << "compact-additional:pet-move" << plain << "apply_companion_native" << false;
        // Reaches the same operation as the ipo rows of rule 1, but through a later rule.
        QTest::newRow("8 ipo month") << "ipo-page:month" << plain << "apply_ipo_native" << true;
        QTest::newRow("9 navigation") << "tovra:select-market" << QJsonObject{{"kind", "native-terminal-action"}}
                                      << "navigate_tovra" << false;
        QTest::newRow("10 chart") << "chart:range" << plain << "perform_control" << false;
        QTest::newRow("10 chart with navigation kind is still a control") << "drawing:magnet"
                                                                          << QJsonObject{{"kind", "native-data-control"}}
                                                                          << "perform_control" << false;
        QTest::newRow("11 open feature") << "tovra:open-feature" << QJsonObject{{"kind", "native-terminal-action"}}
                                         << "navigate_tovra" << false;
    }
    void dispatch()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, target);
        QFETCH(QString, operation);
        QFETCH(bool, commandAndTarget);
        const QJsonObject command = nativeCommand(key, {{"value", "x"}});
        RecordingCallback pages;
        TovraNative::apply(pages.callback(), target, command);
        // Comparing the whole list proves that the operation was chosen and also that nothing else
        // was called before or after it.
        QCOMPARE(pages.operations(), QStringList{operation});
        QVERIFY(!pages.calls.first().readOnly);
        if (commandAndTarget) {
            // The operation gets the inner "command" object, not the envelope that nativeCommand
            // returns and apply receives.
            QCOMPARE(pages.calls.first().arguments,
                     (QJsonObject{{"command", command.value("command")}, {"target", target}}));
        }
        // The companion gets the target alone, so the command's value "x" must not appear in its
        // arguments.
        if (operation == QLatin1String("apply_companion_native"))
            QCOMPARE(pages.calls.first().arguments, (QJsonObject{{"target", target}}));
    }

    void actedMustBeTheBooleanTrue_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("performed");
        QTest::newRow("true") << acted << true;
        // JSON keeps numbers, texts and booleans apart, so 1 and "true" don't count as true. A
        // loose conversion would report an action that the page never confirmed.
        QTest::newRow("one") << QJsonObject{{"acted", 1}} << false;
        QTest::newRow("text") << QJsonObject{{"acted", "true"}} << false;
        QTest::newRow("false") << QJsonObject{{"acted", false}} << false;
        QTest::newRow("empty") << QJsonObject() << false;
        QTest::newRow("error") << QJsonObject{{"error", "TOOL_UNSUPPORTED"}} << false;
    }
    void actedMustBeTheBooleanTrue()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, performed);
        // The same replies go through two operations, one that receives command and target and one
        // that receives the target alone, to show that both follow the same rule.
        QCOMPARE(applied("news-page:refresh", {}, "apply_news_native", reply).performed, performed);
        QCOMPARE(applied("compact-additional:pet-move", {}, "apply_companion_native", reply).performed, performed);
    }

    void personalArguments_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("arguments");
        // The selected pair becomes one argument: field "folderId" with id "f2" is sent as
        // folderId: "f2". The origin is not passed on.
        QTest::newRow("folder select")
            << QJsonObject{{"accountId", "a1"}, {"revision", 4}, {"tab", "watchlist"},
                           {"selected", QJsonObject{{"field", "folderId"}, {"id", "f2"}}}, {"origin", QJsonObject()}}
            << QJsonObject{{"accountId", "a1"}, {"revision", 4}, {"tab", "watchlist"}, {"folderId", "f2"}};
        // Without a usable tab the panel is asked to close, and the next row shows that a tab that
        // isn't text is treated the same way.
        QTest::newRow("no tab closes") << QJsonObject{{"accountId", "a1"}}
                                       << QJsonObject{{"accountId", "a1"}, {"tab", "close"}};
        QTest::newRow("tab not a text closes") << QJsonObject{{"tab", 3}} << QJsonObject{{"tab", "close"}};
        // An empty pair adds no argument, rather than one with an empty name. The missing
        // accountId is likewise left out.
        QTest::newRow("empty selected names nothing")
            << QJsonObject{{"tab", "portfolios"}, {"selected", QJsonObject()}} << QJsonObject{{"tab", "portfolios"}};
        // The selection travels unchanged as its own object beside the argument built from the
        // selected pair.
        QTest::newRow("instrument with selection")
            << QJsonObject{{"tab", "watchlist"}, {"selected", QJsonObject{{"field", "instrumentId"}, {"id", "i1"}}},
                           {"selection", QJsonObject{{"symbol", "600519.SH"}}}}
            << QJsonObject{{"tab", "watchlist"}, {"instrumentId", "i1"}, {"selection", QJsonObject{{"symbol", "600519.SH"}}}};
    }
    void personalArguments()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, arguments);
        const Applied result = applied("personal-list-details:folder-select", target, "open_personal_panel", {});
        QCOMPARE(result.pages.calls.first().arguments, arguments);
    }

    // Success needs all of this at once: the account of the target, ready as the boolean true, and
    // no error. Each failing row breaks a single condition.
    void personalSuccess_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("performed");
        QTest::newRow("fresh state") << QJsonObject{{"accountId", "a1"}, {"ready", true}} << true;
        // Account and readiness both fit, so the error alone must turn the result into a failure.
        QTest::newRow("with an error") << QJsonObject{{"accountId", "a1"}, {"ready", true}, {"error", "FORM_OPEN"}} << false;
        QTest::newRow("other account") << QJsonObject{{"accountId", "a2"}, {"ready", true}} << false;
        QTest::newRow("not ready") << QJsonObject{{"accountId", "a1"}, {"ready", false}} << false;
        QTest::newRow("ready as text") << QJsonObject{{"accountId", "a1"}, {"ready", "true"}} << false;
    }
    void personalSuccess()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, performed);
        QCOMPARE(applied("personal:open-portfolios", {{"accountId", "a1"}}, "open_personal_panel", reply).performed,
                 performed);
        // Neither side naming an account is no agreement.
        QVERIFY(!applied("personal:open-portfolios", {}, "open_personal_panel", {{"ready", true}}).performed);
    }

    void navigation()
    {
        const QJsonObject target{{"kind", "native-terminal-action"}, {"navigation", QJsonObject{{"id", "market:stocks:hk"}}}};
        // The id is taken from the target's navigation and sent as targetId. The reply must
        // confirm the request and repeat that same id.
        Applied result = applied("tovra:select-market", target, "navigate_tovra",
                                 {{"navigationRequested", true}, {"id", "market:stocks:hk"}});
        QVERIFY(result.performed);
        QCOMPARE(result.pages.calls.first().arguments, (QJsonObject{{"targetId", "market:stocks:hk"}}));
        // The request was accepted but for the us market instead of hk, so it doesn't count as
        // performed.
        QVERIFY(!applied("tovra:select-market", target, "navigate_tovra",
                         {{"navigationRequested", true}, {"id", "market:stocks:us"}}).performed);
        QVERIFY(!applied("tovra:select-market", target, "navigate_tovra", {{"error", "NAVIGATION_NOT_OBSERVED"}}).performed);

        // The target offers two ids. For open-feature the candidate under expectedBefore wins over
        // the navigation id, both in what is sent and in what the reply must repeat.
        const QJsonObject feature{{"expectedBefore", QJsonObject{{"candidate", QJsonObject{{"id", "feature:screener"}}}}},
                                  {"navigation", QJsonObject{{"id", "feature:other"}}}};
        result = applied("tovra:open-feature", feature, "navigate_tovra",
                         {{"navigationRequested", true}, {"id", "feature:screener"}});
        QVERIFY(result.performed);
        QCOMPARE(result.pages.calls.first().arguments, (QJsonObject{{"targetId", "feature:screener"}}));
    }

    void chartControls()
    {
        // The control id joins both parts with a colon: "quote-main" and "range:1y" give
        // "quote-main:range:1y".
        const QJsonObject target{{"chartId", "quote-main"}, {"controlKey", "range:1y"}};
        Applied result = applied("chart:range", target, "perform_control", {{"acted", true}, {"id", "quote-main:range:1y"}});
        QVERIFY(result.performed);
        QCOMPARE(result.pages.calls.first().arguments, (QJsonObject{{"controlId", "quote-main:range:1y"}}));

        // Two checks in one call: an explicit null value is still sent, since it differs from
        // having no value, and a reply that names another control is a failure even though it says
        // acted.
        result = applied("drawing:magnet", with(target, "value", QJsonValue::Null), "perform_control",
                         {{"acted", true}, {"id", "quote-main:toggle:snap"}});
        QVERIFY(!result.performed);
        QCOMPARE(result.pages.calls.first().arguments,
                 (QJsonObject{{"controlId", "quote-main:range:1y"}, {"value", QJsonValue::Null}}));

        // The reverse case: the id matches, but the control did not act. Both parts of the reply
        // must hold.
        QVERIFY(!applied("chart:range", target, "perform_control", {{"acted", false}, {"id", "quote-main:range:1y"}}).performed);
    }

    // Where the plan check leaves the target's value free, the control id alone names the choice:
    // a value of the service's never reaches the chart.
    void unplannedChartValuesStayBehind_data()
    {
        QTest::addColumn<QString>("key");
        // Tells whether the target's value is expected among the arguments sent to the chart.
        QTest::addColumn<bool>("passed");
        QTest::newRow("range") << "chart:range" << false;
        QTest::newRow("display") << "chart:display" << false;
        QTest::newRow("drawing tool") << "chart:select-drawing-tool" << false;
        QTest::newRow("finish drawing") << "chart-object-edit:finish" << false;
        QTest::newRow("zoom") << "chart:zoom-in" << false;
        // For this key and the two below, the value is part of the command, since the control id
        // alone can't say which dates or settings are meant.
        QTest::newRow("dates") << "chart:date-range" << true;
        QTest::newRow("indicator") << "chart:configure-indicator" << true;
        QTest::newRow("eye") << "drawing:eye" << true;
    }
    void unplannedChartValuesStayBehind()
    {
        QFETCH(QString, key);
        QFETCH(bool, passed);
        // Every row uses this same target with an object as its value, so the key alone accounts
        // for the different outcomes.
        const QJsonObject target{{"chartId", "quote-main"}, {"controlKey", "c"}, {"value", QJsonObject{{"script", 1}}}};
        const Applied result = applied(key, target, "perform_control", {{"acted", true}, {"id", "quote-main:c"}});
        // The command succeeds in every row, so leaving the value out is not treated as a failure.
        QVERIFY(result.performed);
        QCOMPARE(result.pages.calls.first().arguments.contains("value"), passed);
    }
};

TOVRA_TEST(ApplyTest)
#include "apply_test.moc"
