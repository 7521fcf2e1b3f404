/*
 * Checks how TovraNative::observe turns the state reported by the personal panel page into an
 * observation, and which states it turns down with an empty object. Each test hands a panel state
 * to a recording callback as the reply to read_personal_panel and looks at what observe returns.
 * Some tests vary the state itself; others keep it fixed and vary the folder, portfolio or
 * instrument that the command asks for, to see how that is matched against the page's lists.
 */
#include "support/test_registry.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QTest>

namespace {

// A state that is accepted as it stands, with lists made to collide. Folders f3 and f4 differ only
// in case and outer spaces, the text Tech is the label of f1 and the id of another folder, and two
// instruments share the id dup.
QJsonObject panelState()
{
    return QJsonObject{
        {"accountId", "acct-1"},
        {"revision", 4},
        {"ready", true},
        {"open", true},
        {"formOpen", false},
        {"hasDraft", false},
        {"tab", "watchlist"},
        {"folderId", "f1"},
        {"folders", QJsonArray{QJsonObject{{"id", "f1"}, {"label", "Tech"}},
                               QJsonObject{{"id", "f2"}, {"label", "Banks"}},
                               QJsonObject{{"id", "f3"}, {"label", "Twins"}},
                               QJsonObject{{"id", "f4"}, {"label", " twins "}},
                               QJsonObject{{"id", "Tech"}, {"label", "Other"}},
                               QJsonObject{{"id", ""}, {"label", "Unnamed"}}}},
        {"portfolios", QJsonArray{QJsonObject{{"id", "p1"}, {"label", "Main"}}}},
        {"instruments", QJsonArray{QJsonObject{{"id", "i1"}, {"workspace", "stocks"}, {"marketId", "cn"},
                                               {"symbol", "600519.SH"}, {"asset", "stock"}, {"label", "Moutai"}},
                                   QJsonObject{{"id", "dup"}}, QJsonObject{{"id", "dup"}}}},
        {"activeInstrument", QJsonObject{{"id", "i9"}}},
    };
}

QJsonObject observed(const QJsonObject& state, const QString& key, const QJsonObject& args = {},
                     const TovraChatSession& who = signedInSession)
{
    RecordingCallback pages;
    pages.replies.insert("read_personal_panel", state);
    const QJsonObject observation = TovraNative::observe(pages.callback(), who, "i", nativeCommand(key, args), "e");
    // The page must be read exactly once, read-only and without arguments, so the command's
    // arguments never reach it. Otherwise a marker is returned that is not empty, which keeps a
    // missing read from passing for a refused state.
    if (pages.calls.size() != 1 || pages.calls.first().arguments != QJsonObject() || !pages.calls.first().readOnly)
        return QJsonObject{{"unexpected", "read"}};
    return observation;
}

}  // namespace

class PersonalObservationTest : public QObject {
    Q_OBJECT

private slots:
    void observationOfTheAccount()
    {
        // This key selects nothing, so neither candidate nor activeInstrument appears. The whole
        // object is compared, so a member copied from the page by mistake, such as the folder
        // list, would fail the test.
        const QJsonObject observation = observed(panelState(), "personal:open-watchlist");
        // printf '%s' '{"formOpen":false,"hasDraft":false}' | sha256sum
        QCOMPARE(observation,
                 (QJsonObject{{"schemaVersion", "tovra.native-personal-panel-observation/v1"},
                              {"scope", "account"},
                              {"status", "ready"},
                              {"draftHash", "38b7925afb1f784b7ae8ea079e960f5d5deb6b7c7fdb9199741092c4d3c83992"},
                              {"accountId", "acct-1"},
                              {"revision", 4},
                              {"formOpen", false},
                              {"open", true},
                              {"tab", "watchlist"},
                              {"folderId", "f1"}}));
    }

    void acceptance_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("settled") << panelState() << true;
        QTest::newRow("no formOpen") << with(panelState(), "formOpen", QJsonValue::Undefined) << false;
        QTest::newRow("form open") << with(panelState(), "formOpen", true) << false;
        // The two flags are not treated alike: hasDraft may be absent, while an absent formOpen is
        // refused above. A true value refuses the state for either.
        QTest::newRow("no hasDraft") << with(panelState(), "hasDraft", QJsonValue::Undefined) << true;
        QTest::newRow("draft") << with(panelState(), "hasDraft", true) << false;
        QTest::newRow("no open") << with(panelState(), "open", QJsonValue::Undefined) << false;
        QTest::newRow("closed") << with(panelState(), "open", false) << true;
        QTest::newRow("open as text") << with(panelState(), "open", "true") << false;
        QTest::newRow("empty tab") << with(panelState(), "tab", "") << false;
        QTest::newRow("other tab") << with(panelState(), "tab", "close") << false;
        // A revision is a whole number from 0 up, held as a JSON number. Doubles represent every
        // integer only up to 2^53, so 1e300 is refused although it has no fraction.
        QTest::newRow("revision 0") << with(panelState(), "revision", 0) << true;
        QTest::newRow("revision -1") << with(panelState(), "revision", -1) << false;
        QTest::newRow("revision as text") << with(panelState(), "revision", "4") << false;
        QTest::newRow("revision beyond exact integers") << with(panelState(), "revision", 1e300) << false;
        QTest::newRow("not ready") << with(panelState(), "ready", false) << false;
        QTest::newRow("other account") << with(panelState(), "accountId", "acct-2") << false;
        QTest::newRow("page error") << QJsonObject{{"error", "TARGET_UNAVAILABLE"}} << false;
    }
    void acceptance()
    {
        QFETCH(QJsonObject, state);
        QFETCH(bool, accepted);
        // observe reports a refusal as an empty object, so emptiness is the verdict.
        QCOMPARE(!observed(state, "personal:open-portfolios").isEmpty(), accepted);
    }

    void signedOutNeverObserved()
    {
        // An empty result also shows that the page was still read once, since observed() would
        // return its marker otherwise.
        QCOMPARE(observed(with(panelState(), "accountId", ""), "personal:open-watchlist", {}, TovraChatSession{}),
                 QJsonObject());
    }

    void selectionCandidates_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("id");
        QTest::newRow("by id") << "personal-list-details:folder-select" << QJsonValue("f2") << true << "f2";
        // Leading space, full-width letters and capitals are all evened out before labels are
        // compared, so this text finds Banks and gives its id f2.
        QTest::newRow("by label, other case and width") << "personal-list-details:folder-select"
                                                        << QJsonValue(QStringLiteral(" ＢＡＮＫＳ")) << true << "f2";
        QTest::newRow("two labels clean alike") << "personal-list-details:folder-select" << QJsonValue("TWINS") << false << "";
        // Tech hits two different folders, one by label and one by id. The id gets no precedence;
        // the request counts as ambiguous.
        QTest::newRow("id of one, label of another") << "personal-list-details:folder-select" << QJsonValue("Tech")
                                                     << false << "";
        QTest::newRow("empty value matches only the empty id") << "personal-list-details:folder-select" << QJsonValue("")
                                                               << true << "";
        QTest::newRow("portfolio") << "personal-list-details:portfolio-select" << QJsonValue("main") << true << "p1";
        QTest::newRow("folder names no portfolio") << "personal-list-details:portfolio-select" << QJsonValue("f1")
                                                   << false << "";
    }
    void selectionCandidates()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, available);
        QFETCH(QString, id);
        const QJsonObject observation = observed(panelState(), key, {{"value", value}});
        // requested keeps the text as it was sent, not the evened-out form used for matching.
        QCOMPARE(observation.value("candidate"),
                 QJsonValue(QJsonObject{{"requested", value.toString()}, {"available", available}, {"id", id}}));
        QVERIFY(!observation.contains("activeInstrument"));
    }

    void instrumentCandidates()
    {
        QJsonObject observation = observed(panelState(), "personal-list-details:open-asset", {{"targetId", "i1"}});
        // The route takes the four members that locate the instrument and leaves its label out.
        // Unlike a folder or portfolio selection, this key also brings activeInstrument along.
        QCOMPARE(observation.value("candidate"),
                 QJsonValue(QJsonObject{{"requested", "i1"}, {"available", true}, {"id", "i1"},
                                        {"route", QJsonObject{{"workspace", "stocks"}, {"marketId", "cn"},
                                                              {"symbol", "600519.SH"}, {"asset", "stock"}}}}));
        QCOMPARE(observation.value("activeInstrument"), QJsonValue(QJsonObject{{"id", "i9"}}));

        // Labels are not matched; two instruments with one id are ambiguous.
        for (const char* requested : {"Moutai", "dup", "nothing"}) {
            observation = observed(panelState(), "personal-list-details:open-asset", {{"targetId", requested}});
            // A failed instrument lookup repeats the requested text as id, where a failed folder
            // or portfolio selection gives an empty one.
            QCOMPARE(observation.value("candidate"),
                     QJsonValue(QJsonObject{{"requested", requested}, {"available", false}, {"id", requested},
                                            {"route", QJsonObject()}}));
        }
    }
};

TOVRA_TEST(PersonalObservationTest)
#include "personal_observation_test.moc"
