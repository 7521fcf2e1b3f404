/*
 * Checks two compactPanel functions with table-driven tests. The first turns an account id, a chat
 * session, the panel's shown state, a run and the run id named by a command into one JSON
 * observation, compared as a whole. The second decides whether a planned target matches an action
 * key and its parameters. A _data method fills the table, and Qt Test then calls the method of the
 * same name once per row, so column names and types must agree with the QFETCH lines.
 */
#include "support/test_registry.h"

#include "assistant/chat_data/compact_panel.h"
#include "native/receiver_capability.h"

#include <QJsonArray>
#include <QTest>

// The compact assistant's observation and the check of a planned compact command.
class CompactPanelTest : public QObject {
    Q_OBJECT

    static inline const QString runId = QStringLiteral("d0000000-0000-4000-8000-00000000000d");

private slots:
    // The last three columns say whether the loaded run may serve as the source and, if so,
    // whether it offers receipts and a memory context. Values are streamed in the order of the
    // addColumn calls.
    void observesTheLoadedRunOnlyWhenTheCommandNamesIt_data()
    {
        QTest::addColumn<QJsonObject>("run");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("receipts");
        QTest::addColumn<bool>("memory");

        // The two calls differ in having a result: a finished call gives receipts, a running one
        // alone does not.
        const QJsonObject result{{"name", "read_chart"}, {"result", QJsonObject{{"ok", true}}}};
        const QJsonObject pending{{"name", "read_chart"}, {"status", "RUNNING"}};
        QTest::newRow("no run loaded") << QJsonObject() << runId << false << false << false;
        // The run has a result, yet naming another id turns all three flags off. The next row
        // shows that an empty name does not fall back to the loaded run either.
        QTest::newRow("another run named")
            << QJsonObject{{"id", runId}, {"toolCalls", QJsonArray{result}}} << "e0000000-0000-4000-8000-00000000000e"
            << false << false << false;
        QTest::newRow("no run named") << QJsonObject{{"id", runId}, {"toolCalls", QJsonArray{result}}} << QString() << false
                                      << false << false;
        // The pending call stands first, so looking only at the first tool call would fail this
        // row.
        QTest::newRow("a recorded result")
            << QJsonObject{{"id", runId}, {"toolCalls", QJsonArray{pending, result}}} << runId << true << true << false;
        // Recorded outcomes count even while the only tool call is still running; the next row
        // shows that an empty outcome array does not.
        QTest::newRow("outcomes only")
            << QJsonObject{{"id", runId}, {"toolCalls", QJsonArray{pending}}, {"executionOutcomes", QJsonArray{1}}} << runId
            << true << true << false;
        QTest::newRow("nothing executed")
            << QJsonObject{{"id", runId}, {"toolCalls", QJsonArray{pending}}, {"executionOutcomes", QJsonArray{}}} << runId
            << true << false << false;
        // An empty object is enough for a memory context, but an array or a string under the same
        // key is not. The run stays a valid source in all three cases.
        QTest::newRow("memory object")
            << QJsonObject{{"id", runId}, {"memoryContext", QJsonObject{}}} << runId << true << false << true;
        QTest::newRow("memory array") << QJsonObject{{"id", runId}, {"memoryContext", QJsonArray{}}} << runId << true
                                      << false << false;
        QTest::newRow("memory text") << QJsonObject{{"id", runId}, {"memoryContext", "m"}} << runId << true << false
                                     << false;
    }

    void observesTheLoadedRunOnlyWhenTheCommandNamesIt()
    {
        QFETCH(QJsonObject, run);
        QFETCH(QString, target);
        QFETCH(bool, source);
        QFETCH(bool, receipts);
        QFETCH(bool, memory);

        TovraChatSession session{QStringLiteral("acc-1"), QStringLiteral("p-1"), QStringLiteral("csrf"), {}};
        compactPanel::Shown shown;
        shown.compactMode = QStringLiteral("research");
        shown.researchWindowOpen = true;
        shown.inspectionKind = QStringLiteral("memory");
        shown.inspectionRunId = runId;
        const QJsonObject seen = compactPanel::observation(QStringLiteral("acc-1"), session, shown, run, target);
        // targetRunId and sourceHash are blank together when the run is no source, while the mode
        // and inspection fields pass through regardless. The hash is taken over the whole run
        // object.
        const QJsonObject expected{
            {"schemaVersion", "tovra.qt-compact-observation/v1"},
            {"accountId", "acc-1"},
            {"principalId", "p-1"},
            {"compactMode", "research"},
            {"compactOpen", false},
            {"researchAvailable", true},
            {"researchWindowOpen", true},
            {"answerOpen", false},
            {"sourceAvailable", source},
            {"targetRunId", source ? target : QString()},
            {"sourceHash", source ? TovraNative::digest(run) : QString()},
            {"receiptsAvailable", receipts},
            {"memoryAvailable", memory},
            {"inspectionKind", "memory"},
            {"inspectionRunId", runId},
        };
        // QJsonObject ignores insertion order, but an extra key fails the row, which also keeps
        // the session's csrf token out of the observation.
        QCOMPARE(seen, expected);
    }

    void acceptsOnlyTheTargetTheCommandImplies_data()
    {
        QTest::addColumn<QJsonValue>("parameters");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("accepted");

        const QJsonObject params{{"targetRunId", runId}};
        // An undefined value leaves the parameters key out of the target, which the rows on
        // missing parameters rely on.
        const auto target = [](const QString& kind, const QString& key, const QJsonValue& parameters) {
            QJsonObject made{{"kind", kind}, {"canonicalActionKey", key}};
            if (!parameters.isUndefined())
                made.insert("parameters", parameters);
            return made;
        };
        QTest::newRow("planned") << QJsonValue(params) << target("command", "compact-ui:receipt", params) << true;
        QTest::newRow("both without parameters") << QJsonValue(QJsonValue::Undefined)
                                                 << target("command", "compact-ui:receipt", QJsonValue::Undefined) << true;
        QTest::newRow("other kind") << QJsonValue(params) << target("native-navigation", "compact-ui:receipt", params)
                                    << false;
        QTest::newRow("other key") << QJsonValue(params) << target("command", "compact-ui:memory-replay", params) << false;
        QTest::newRow("other run") << QJsonValue(params)
                                   << target("command", "compact-ui:receipt", QJsonObject{{"targetRunId", "x"}}) << false;
        // The run id matches here, so only the additional tab causes the refusal: parameters must
        // be equal, not merely contained.
        QTest::newRow("extra parameter")
            << QJsonValue(params)
            << target("command", "compact-ui:receipt", QJsonObject{{"targetRunId", runId}, {"tab", 1}}) << false;
        QTest::newRow("parameters missing from the target")
            << QJsonValue(params) << target("command", "compact-ui:receipt", QJsonValue::Undefined) << false;
    }

    void acceptsOnlyTheTargetTheCommandImplies()
    {
        QFETCH(QJsonValue, parameters);
        QFETCH(QJsonObject, target);
        QFETCH(bool, accepted);
        QCOMPARE(compactPanel::plannedTarget(QStringLiteral("compact-ui:receipt"), parameters, target), accepted);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so the moc output named after it has to be
// included below, or its meta-object code would not be built.
TOVRA_TEST(CompactPanelTest)
#include "compact_panel_test.moc"
