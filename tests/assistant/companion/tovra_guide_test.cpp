/*
 * Drives the guided tours by direct calls and by planned commands, and reads the outcome back
 * through observe(). A planned command is applied together with a plan that repeats the command
 * and carries the observation it was based on, the flow and the step indices. perform() builds the
 * plan from the guide's present state, so a refusal there comes from the indices or the guide's
 * rules and not from an outdated observation. Confirmed steps are kept in QSettings and shared
 * between guides, so the store is cleared around each test.
 */
#include "support/test_registry.h"

#include "assistant/companion/tovra_guide.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

QJsonObject command(const char* key, const QJsonObject& args = {})
{
    return {{"canonicalActionKey", key}, {"args", args}};
}

// The plan the service would send for the guide as it is now.
QJsonObject plan(const TovraGuide& guide, const QJsonObject& cmd, int from, int to)
{
    // With no tour running, observe() gives a null flow, but the guide part of the plan carries an
    // empty string instead. expectedBefore keeps the observation unchanged, null included.
    const QJsonObject before = guide.observe();
    return {{"kind", "native-navigation"},
            {"command", cmd},
            {"expectedBefore", before},
            {"guide", QJsonObject{{"flow", before.value("flow").isNull() ? QJsonValue(QString()) : before.value("flow")},
                                  {"from", from},
                                  {"to", to}}}};
}

// The indices are passed on unchecked, so a test can plan a wrong move on purpose. The result
// tells whether apply() accepted the plan.
bool perform(TovraGuide& guide, const char* key, int from, int to, const QJsonObject& args = {})
{
    const QJsonObject cmd = command(key, args);
    return guide.apply(cmd, plan(guide, cmd, from, to));
}

}  // namespace

// The guided tours: steps, confirmations kept in the settings, the observation and the planned
// commands, against a window holding some of the controls the steps point at.
class TovraGuideTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

private slots:
    void init()
    {
        QSettings().clear();
        window = std::make_unique<QWidget>();
        // The search box is the only control here, which gives the first research step something
        // to point at and leaves the next one without a target.
        auto* search = new QLineEdit(window.get());
        search->setObjectName(QStringLiteral("symbolSearch"));
        window->show();
    }

    void cleanup()
    {
        window.reset();
        QSettings().clear();
    }

    void freshObservation()
    {
        TovraGuide guide(window.get());
        const QJsonObject seen = guide.observe();
        QVERIFY(seen.value("flow").isNull());
        QVERIFY(seen.value("step").isNull());
        // The argument of toInt and toBool is returned for a missing or mistyped value. Choosing
        // one that differs from the expected value makes an absent key fail instead of passing as
        // a default.
        QCOMPARE(seen.value("stepCount").toInt(-1), 0);
        QCOMPARE(seen.value("index").toInt(-1), 0);
        QCOMPARE(seen.value("open").toBool(true), false);
        QCOMPARE(seen.value("entry").toBool(true), false);
        QCOMPARE(seen.value("view").toObject(), QJsonObject());
        QCOMPARE(seen.value("schemaVersion").toString(), QStringLiteral("tovra.qt-guide-observation/v1"));
        // The count pins the set of keys, so a field added to the observation has to be counted
        // here as well.
        QCOMPARE(seen.size(), 12);

        // The stub answers only a read_navigation call marked read-only; any other call would
        // leave the view empty and fail the check below.
        guide.nativeCallback = [](const QString& operation, const QJsonObject&, bool readOnly) {
            if (operation != QLatin1String("read_navigation") || !readOnly)
                return QJsonObject();
            return QJsonObject{{"current", QJsonObject{{"workspace", "stocks"}}}};
        };
        QCOMPARE(guide.observe().value("view").toObject(), (QJsonObject{{"workspace", "stocks"}}));
    }

    void confirmedStepsAreKept()
    {
        TovraGuide guide(window.get());
        guide.start(QStringLiteral("data"));
        QVERIFY(guide.isVisible());
        // Moving on without confirming still writes the list, so the key exists although nothing
        // is in it.
        guide.advance(false);
        QCOMPARE(QSettings().value("guide/completed").toStringList(), QStringList());
        QVERIFY(QSettings().contains("guide/completed"));
        // This confirms the tour's last step. The entry joins flow and step with a colon, and the
        // tour ends, which sets the flow to null and the index back to 0.
        guide.advance(true);
        QCOMPARE(QSettings().value("guide/completed").toStringList(), QStringList{"data:empty"});
        QVERIFY(guide.observe().value("flow").isNull());
        QCOMPARE(guide.observe().value("index").toInt(-1), 0);
        // Going through the same tour again must not add a second entry for a step already
        // confirmed.
        guide.start(QStringLiteral("data"));
        guide.advance(false);
        guide.advance(true);
        QCOMPARE(QSettings().value("guide/completed").toStringList(), QStringList{"data:empty"});
        // A new guide reads what was kept.
        TovraGuide again(window.get());
        QCOMPARE(again.observe().value("completed").toArray(), QJsonArray{"data:empty"});
    }

    void pausedGuideRefusesSteps()
    {
        TovraGuide guide(window.get());
        guide.start(QStringLiteral("research"));
        QVERIFY(perform(guide, "terminal-guide:next", 0, 1));
        // The guide stands at index 1, yet 0 and 0 are accepted: a pause moves nothing, so its
        // indices are not held against the position.
        QVERIFY(perform(guide, "terminal-guide:pause", 0, 0, {{"paused", true}}));
        QVERIFY(!guide.findChild<QPushButton*>("guideNext")->isEnabled());
        QVERIFY(!guide.findChild<QPushButton*>("guideBack")->isEnabled());
        QVERIFY(!guide.findChild<QPushButton*>("guideSkip")->isEnabled());
        // Both moves carry the right indices for index 1, so only the pause can be the cause of
        // their refusal. The disabled buttons above close the same way for clicks.
        QVERIFY(!perform(guide, "terminal-guide:next", 1, 2));
        QVERIFY(!perform(guide, "terminal-guide:back", 1, 0));
        QVERIFY(perform(guide, "terminal-guide:pause", 0, 0, {{"paused", false}}));
        QVERIFY(perform(guide, "terminal-guide:back", 1, 0));
        QCOMPARE(guide.observe().value("step").toString(), QStringLiteral("search"));
        // A plan that does not match the guide changes nothing.
        QVERIFY(!perform(guide, "terminal-guide:next", 1, 2));
        // The start index is right, but going from 0 to 2 would pass over a step.
        QVERIFY(!perform(guide, "terminal-guide:skip", 0, 2));
        const QJsonObject cmd = command("terminal-guide:next");
        // The indices are valid for index 0 and only expectedBefore is altered, so this refusal
        // rests on the comparison with the current observation alone.
        QJsonObject stale = plan(guide, cmd, 0, 1);
        stale.insert("expectedBefore", QJsonObject{{"index", 3}});
        QVERIFY(!guide.apply(cmd, stale));
        QCOMPARE(guide.observe().value("index").toInt(), 0);
    }

    void startAndLocate()
    {
        TovraGuide guide(window.get());
        // An unknown flow is accepted as a command but starts nothing, so a true result does not
        // prove that a tour is running.
        QVERIFY(perform(guide, "terminal-guide:start", 0, 0, {{"flow", "other"}}));
        QVERIFY(!guide.isVisible());
        QVERIFY(guide.observe().value("flow").isNull());

        guide.start(QStringLiteral("research"));
        QVERIFY(guide.targetWidget());
        QVERIFY(guide.observe().value("targetAvailable").toBool());
        // Closing also pauses the tour: after it is opened again the pause button offers to
        // continue, and the pause has to be lifted before the steps can move.
        QVERIFY(perform(guide, "terminal-guide:close", 0, 0));
        QVERIFY(!guide.isVisible());
        // Hidden: no locate, even with the control there.
        QVERIFY(!perform(guide, "terminal-guide:locate", 0, 0));
        QVERIFY(perform(guide, "terminal-guide:open", 0, 0));
        QCOMPARE(guide.findChild<QPushButton*>("guidePause")->text(), QStringLiteral("继续"));
        // Without a paused argument the command switches the state, here from paused to running,
        // which the later move to index 1 needs.
        QVERIFY(perform(guide, "terminal-guide:pause", 0, 0));
        QVERIFY(perform(guide, "terminal-guide:locate", 0, 0));
        // Locating gives the control the keyboard focus. The window's focusWidget() is asked
        // because it keeps its answer even when the window is not the active one.
        QCOMPARE(window->focusWidget(), window->findChild<QWidget*>("symbolSearch"));

        // The chart is not in this window: Locate is off for that step.
        QVERIFY(perform(guide, "terminal-guide:next", 0, 1));
        QVERIFY(!guide.targetWidget());
        QVERIFY(!guide.findChild<QPushButton*>("guideLocate")->isEnabled());
        QVERIFY(!perform(guide, "terminal-guide:locate", 0, 0));
    }

    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("next");
        // The cn and tw labels are the same for this button, so only the locale check in the test
        // tells the two apart.
        QTest::newRow("cn") << "cn" << QStringLiteral("下一步");
        QTest::newRow("tw") << "tw" << QStringLiteral("下一步");
        QTest::newRow("en") << "en" << QStringLiteral("Next");
    }

    void languages()
    {
        QFETCH(QString, language);
        QFETCH(QString, next);
        TovraGuide guide(window.get());
        // The language is set after construction, so buttons that already exist have to take on
        // the new text.
        guide.setLanguage(language);
        QCOMPARE(guide.findChild<QPushButton*>("guideNext")->text(), next);
        QCOMPARE(guide.observe().value("locale").toString(), language);
    }
};

TOVRA_TEST(TovraGuideTest)
#include "tovra_guide_test.moc"
