/*
 * Checks how TerminalControls turns a requested control change into a target object, and when it
 * refuses. Helpers build an observation that is accepted, and with() alters single fields of it,
 * so a refusal can be traced to one cause. A target comes out only if the command, the observed
 * control and the route fit together; otherwise it is an empty object. Selectors and the search
 * control follow different rules and have their own slots. The digest is tested against fixed
 * hashes, one of which the observations use for their options.
 */
#include "support/test_registry.h"

#include "market/terminal_controls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// This is the digest of the array ["2023","2024"], which the "options" row in digestVectors
// confirms.
const QString optionsHash = QStringLiteral("2002c933be652d488c1181950c3562bef2abbc2ebc10469a8342957739f4d181");

// A route has exactly these five keys; the refusal rows show that one more or one less is not
// accepted.
QJsonObject route(const QString& workspace, const QString& symbol = QStringLiteral("600519.SH"))
{
    return QJsonObject{{"asset", "stock"}, {"functionId", "core"}, {"marketId", "cn"},
                       {"symbol", symbol}, {"workspace", workspace}};
}

// The control shows 2023 both as its value and as rendered, while 2024 is requested. That is a
// settled control about to change, which is the state target() accepts for the core selectors.
QJsonObject selectorObservation(const QString& field, const QString& workspace,
                                const QJsonValue& requested = QStringLiteral("2024"))
{
    const QJsonObject control{{"field", field}, {"value", "2023"}, {"renderedValue", "2023"},
                              {"requestedValue", requested}, {"available", true},
                              {"optionsHash", optionsHash}};
    return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"}, {"accountId", "a1"},
                       {"route", route(workspace)}, {"ready", true}, {"control", control}};
}

QJsonObject searchObservation(const QJsonObject& search)
{
    return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"},
                       {"route", route("stocks")}, {"ready", true}, {"search", search}};
}

// Returns a changed copy, since the object is passed by value and the caller's stays as it was.
// The path is followed one key at a time: for "route.marketId" the inner call changes marketId in
// a copy of the route, and the outer call puts that copy back under "route". An undefined value
// removes the last key.
QJsonObject with(QJsonObject object, const QString& path, const QJsonValue& value)
{
    const QStringList keys = path.split(QLatin1Char('.'));
    if (keys.size() == 1) {
        if (value.isUndefined())
            object.remove(keys.first());
        else
            object.insert(keys.first(), value);
        return object;
    }
    // A key missing on the way reads as an empty object, so the path is created as needed.
    object.insert(keys.first(), with(object.value(keys.first()).toObject(), keys.mid(1).join('.'), value));
    return object;
}

}  // namespace

class TerminalControlsTest : public QObject {
    Q_OBJECT

private slots:
    void fieldNames_data()
    {
        QTest::addColumn<QString>("controlId");
        QTest::addColumn<QString>("field");
        // The field names follow no common pattern: core-year gets the ending "Key", core-section
        // does not, and supply-node becomes "entityId". They cannot be derived from the id.
        QTest::newRow("core year") << "tovra-search-and-data:core-year" << "coreYearKey";
        QTest::newRow("core period") << "tovra-search-and-data:core-period" << "corePeriodKey";
        QTest::newRow("core section") << "tovra-search-and-data:core-section" << "coreSection";
        QTest::newRow("core function") << "tovra-search-and-data:core-function" << "coreFunction";
        QTest::newRow("core subsection") << "tovra-search-and-data:core-subsection" << "coreSubsection";
        QTest::newRow("supply year") << "tovra-search-and-data:supply-year" << "year";
        QTest::newRow("supply node") << "tovra-search-and-data:supply-node" << "entityId";
        // The id must match as a whole, so trailing text, another case or a missing prefix gives
        // an empty field.
        QTest::newRow("extra section") << "tovra-search-and-data:core-year:x" << "";
        QTest::newRow("prefix case") << "Tovra-search-and-data:core-year" << "";
        // This control is known to target(), but it belongs to the search and has no selector
        // field.
        QTest::newRow("search return") << "tovra-search-and-data:search-return" << "";
        QTest::newRow("bare name") << "core-year" << "";
        QTest::newRow("empty") << "" << "";
    }
    void fieldNames()
    {
        QFETCH(QString, controlId);
        QFETCH(QString, field);
        QCOMPARE(TerminalControls::field(controlId), field);
    }

    void digestVectors_data()
    {
        // Hashes of the compact JSON texts, computed with sha256sum.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("hash");
        // The hashed text is {"a":"x","b":1}, whatever the order in which the members were
        // written.
        QTest::newRow("object, keys sorted")
            << QJsonValue(QJsonObject{{"b", 1}, {"a", "x"}})
            << "cdab067e9f3beb32d1252cfd63e492592fecbf591b0d08cadb24bb17f3864246";
        // The quotes belong to the hashed text, so this differs from the hash of the three letters
        // alone.
        QTest::newRow("bare string with quotes") << QJsonValue("abc")
            << "6cc43f858fbb763301637b5af970e2a46b46f461f27e5a0f41e009c59b827b25";
        // The text is the two quote characters, not zero bytes.
        QTest::newRow("empty string") << QJsonValue(QString())
            << "12ae32cb1ec02d01eda3581b127c1fee3b0dc53572ed6baf239721a03d82e126";
        QTest::newRow("array, raw UTF-8") << QJsonValue(QJsonArray{1, 2.5, QStringLiteral("é")})
            << "444271acaa0a89dc8b13324ccb82c8980dfe2959f3482b10abcdafa8092d7ed6";
        QTest::newRow("nested")
            << QJsonValue(QJsonObject{{"z", QJsonObject{{"y", QStringLiteral("中文")}}},
                                      {"k", QJsonArray{true, QJsonValue::Null, 0.1}}})
            << "0a9b1b11418bd8b0668b7a55e813f91c362423d19082194202248dbcda0801d2";
        // The line break is hashed as a backslash followed by n, as JSON writes it.
        QTest::newRow("escaped newline") << QJsonValue(QStringLiteral("line\nbreak"))
            << "318bf1a24e5e010b278233e72172c9e6bfc5a2bb44a2d452a3de31460848093c";
        QTest::newRow("options") << QJsonValue(QJsonArray{"2023", "2024"}) << optionsHash;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null)
            << "74234e98afe7498fb5daf1f36ac2d78acc339464f950703b8c019892f982b90b";
    }
    void digestVectors()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, hash);
        QCOMPARE(TerminalControls::digest(value), hash);
    }

    void coreSelector()
    {
        const QString id = QStringLiteral("tovra-search-and-data:core-year");
        const QJsonObject command{{"value", "2024"}};
        const QJsonObject observation = selectorObservation("coreYearKey", "stocks");
        // The new value comes from the command, the old value and the hash from the observed
        // control, and the origin is the whole route. Comparing complete objects also shows that
        // nothing else, such as accountId, is passed on.
        const QJsonObject expected{
            {"kind", "native-terminal-action"}, {"action", id}, {"origin", route("stocks")},
            {"control", QJsonObject{{"field", "coreYearKey"}, {"value", "2024"},
                                    {"beforeValue", "2023"}, {"optionsHash", optionsHash}}}};
        QCOMPARE(TerminalControls::target(id, command, observation), expected);
    }

    // The rows that use with() change one field of an observation that coreSelector shows to be
    // accepted, so that field alone causes the refusal.
    void selectorRefusals_data()
    {
        QTest::addColumn<QString>("controlId");
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QJsonObject>("observation");
        const QString core = QStringLiteral("tovra-search-and-data:core-year");
        const QString year = QStringLiteral("tovra-search-and-data:supply-year");
        const QJsonObject command{{"value", "2024"}};
        const QJsonObject good = selectorObservation("coreYearKey", "stocks");
        // Given to with(), this removes the key, which is a different case from an empty or null
        // value.
        const QJsonValue gone = QJsonValue(QJsonValue::Undefined);
        QTest::newRow("schema") << core << command << with(good, "schemaVersion", "tovra.other/v1");
        QTest::newRow("not ready") << core << command << with(good, "ready", false);
        // Only the boolean true counts as ready; a number is refused even if it is 1.
        QTest::newRow("ready as number") << core << command << with(good, "ready", 1);
        QTest::newRow("sixth route key") << core << command << with(good, "route.extra", "x");
        QTest::newRow("route without marketId") << core << command << with(good, "route.marketId", gone);
        QTest::newRow("route not an object") << core << command << with(good, "route", "stocks");
        // Command and observation hold the same number, so the two do agree. The refusal comes
        // from the type alone.
        QTest::newRow("value as number") << core << QJsonObject{{"value", 2024}}
                                         << selectorObservation("coreYearKey", "stocks", 2024);
        // The observation says that 2024 was requested, so a command for 2022 does not belong to
        // it.
        QTest::newRow("requested differs") << core << QJsonObject{{"value", "2022"}} << good;
        QTest::newRow("not available") << core << command << with(good, "control.available", false);
        QTest::newRow("other field") << core << command << with(good, "control.field", "corePeriodKey");
        QTest::newRow("value not text") << core << command << with(good, "control.value", 2023);
        // The hash has to be 64 lower-case hex digits with nothing after them: this row breaks the
        // case, the next the length, and the one after adds a line end that a pattern closing with
        // $ would let through.
        QTest::newRow("upper-case hash") << core << command << with(good, "control.optionsHash", optionsHash.toUpper());
        QTest::newRow("short hash") << core << command << with(good, "control.optionsHash", optionsHash.left(63));
        QTest::newRow("hash with a line end") << core << command << with(good, "control.optionsHash", optionsHash + "\n");
        // The value and its rendering disagree, so the display has not caught up. The supply node,
        // tested below, is exempt from this.
        QTest::newRow("rendered differs") << core << command << with(good, "control.renderedValue", "2022");
        // Core controls need the stocks workspace and a symbol, supply controls the supply
        // workspace. The observation is otherwise consistent, field name included.
        QTest::newRow("core on supply route") << core << command << selectorObservation("coreYearKey", "supply");
        QTest::newRow("core without symbol") << core << command << with(good, "route.symbol", "");
        QTest::newRow("supply year on stocks route") << year << command << selectorObservation("year", "stocks");
        QTest::newRow("unknown control") << QStringLiteral("tovra-search-and-data:other") << command << good;
    }
    void selectorRefusals()
    {
        QFETCH(QString, controlId);
        QFETCH(QJsonObject, command);
        QFETCH(QJsonObject, observation);
        QVERIFY(TerminalControls::target(controlId, command, observation).isEmpty());
    }

    void supplySelectors()
    {
        const QJsonObject command{{"value", "宁德时代"}};
        QJsonObject observation = selectorObservation("entityId", "supply", "宁德时代");
        // For the node the rendered text may differ from the value, which would be refused for a
        // core selector.
        observation = with(observation, "control.renderedValue", "something else");
        // The requested value is a display name, and the target has to carry this materialized
        // value in its place.
        observation = with(observation, "control.materializedValue", "entity-42");
        // Choosing a node can change the symbol: the route still has 600519.SH as origin, and the
        // target announces 300750.SZ as the expected one.
        observation = with(observation, "control.symbolAfter", "300750.SZ");
        const QString node = QStringLiteral("tovra-search-and-data:supply-node");

        const QJsonObject target = TerminalControls::target(node, command, observation);
        QCOMPARE(target.value("expectedSymbol").toString(), QStringLiteral("300750.SZ"));
        QCOMPARE(target.value("control").toObject().value("value").toString(), QStringLiteral("entity-42"));
        QCOMPARE(target.value("control").toObject().value("beforeValue").toString(), QStringLiteral("2023"));
        QCOMPARE(target.value("origin").toObject(), observation.value("route").toObject());

        // The node needs a usable materialized value; it does not fall back to the requested name.
        QVERIFY(TerminalControls::target(node, command, with(observation, "control.materializedValue", "")).isEmpty());
        // A symbolAfter that is present has to be text. A number is refused rather than ignored.
        QVERIFY(TerminalControls::target(node, command, with(observation, "control.symbolAfter", 5)).isEmpty());

        // The year has no materialized value, so the requested 2024 goes into the target, and no
        // change of symbol is announced.
        const QJsonObject yearObservation = selectorObservation("year", "supply");
        const QJsonObject yearTarget = TerminalControls::target(
            QStringLiteral("tovra-search-and-data:supply-year"), QJsonObject{{"value", "2024"}}, yearObservation);
        QCOMPARE(yearTarget.value("control").toObject().value("value").toString(), QStringLiteral("2024"));
        QVERIFY(!yearTarget.contains("expectedSymbol"));
    }

    void searchReturn()
    {
        const QString id = QStringLiteral("tovra-search-and-data:search-return");
        // An active search with a query and nothing running permits both modes; the cases below
        // take one condition away at a time, or two for the busy state.
        const QJsonObject idle{{"active", true}, {"queryHash", "q"}, {"hasQuery", true}, {"pending", false}};
        const QJsonObject returned = TerminalControls::target(id, {{"mode", "return"}}, searchObservation(idle));
        // Only the mode and the hash of the query are passed on, not the flags that were checked.
        QCOMPARE(returned.value("search").toObject(), (QJsonObject{{"mode", "return"}, {"queryHash", "q"}}));
        QCOMPARE(returned.value("action").toString(), id);
        QVERIFY(!TerminalControls::target(id, {{"mode", "retry"}}, searchObservation(idle)).isEmpty());

        // "return" looks at neither the query nor a running search.
        const QJsonObject busy = with(with(idle, "pending", true), "hasQuery", false);
        QVERIFY(!TerminalControls::target(id, {{"mode", "return"}}, searchObservation(busy)).isEmpty());
        QVERIFY(TerminalControls::target(id, {{"mode", "retry"}}, searchObservation(busy)).isEmpty());
        // A missing "pending" is not taken as false: a retry needs the explicit statement that no
        // search is running.
        QVERIFY(TerminalControls::target(id, {{"mode", "retry"}},
                                         searchObservation(with(idle, "pending", QJsonValue(QJsonValue::Undefined)))).isEmpty());
        // Nothing is running here, so the lack of a query is what stops the retry.
        QVERIFY(TerminalControls::target(id, {{"mode", "retry"}},
                                         searchObservation(with(idle, "hasQuery", false))).isEmpty());
        // Modes are compared exactly, and the next check shows that there is no default for a
        // missing one.
        QVERIFY(TerminalControls::target(id, {{"mode", "Return"}}, searchObservation(idle)).isEmpty());
        QVERIFY(TerminalControls::target(id, {}, searchObservation(idle)).isEmpty());
        // An active search is the one flag that "return" does depend on.
        QVERIFY(TerminalControls::target(id, {{"mode", "return"}},
                                         searchObservation(with(idle, "active", false))).isEmpty());
    }
};

TOVRA_TEST(TerminalControlsTest)
#include "terminal_controls_test.moc"
