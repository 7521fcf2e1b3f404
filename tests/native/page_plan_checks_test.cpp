/*
 * Checks that a planned action is accepted only when it fits the state observed beforehand, for
 * the IPO page, the personal panel, the guide and compact panels, and the pet. Helper functions
 * build a matching observation and target, and a row then changes one or a few members to show
 * which difference must turn acceptance into refusal. The tables are filled by the _data slots,
 * and the slot of the same name passes each row to one validator and compares the boolean result.
 * The fixtures are constants or fresh objects, so rows can't affect one another.
 */
#include "support/test_registry.h"

#include "native/plan_checks.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Shared by observations and targets so that their hashes agree by default; rows that need a
// mismatch put in a short text such as "x" instead.
const QString stateHash = QString(64, QLatin1Char('b'));

// The defaults are chosen for the rows: December makes "next" cross a year, revision 6 makes an
// announced read 7, and today lies in a different month from the one shown.
QJsonObject ipoObservation(const QString& month = QStringLiteral("2024-12"))
{
    return QJsonObject{{"schemaVersion", "tovra.native-ipo-observation/v1"},
                       {"ready", true},
                       {"loading", false},
                       {"accountId", "acct-1"},
                       {"stateHash", stateHash},
                       {"month", month},
                       {"requestRevision", 6},
                       {"today", "2024-03-15"}};
}

QJsonObject ipoTarget(const QString& key, const QJsonObject& extra)
{
    QJsonObject target{{"kind", "native-data-control"}, {"feature", "ipo"}, {"action", key},
                       {"beforeHash", stateHash}, {"accountId", "acct-1"}};
    // insert replaces a member that already exists, so extra can override a default such as
    // feature or beforeHash as well as add new members.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        target.insert(it.key(), it.value());
    return target;
}

QJsonObject personalObservation(const QJsonObject& candidate = {})
{
    QJsonObject observation{{"schemaVersion", "tovra.native-personal-panel-observation/v1"},
                            {"accountId", "acct-1"},
                            {"revision", 4},
                            {"draftHash", stateHash},
                            {"formOpen", false},
                            {"open", true},
                            {"tab", "watchlist"},
                            {"folderId", "f1"}};
    // Without a candidate the member is left out altogether instead of being an empty object,
    // which is how the panel looks in the rows that look nothing up.
    if (!candidate.isEmpty())
        observation.insert("candidate", candidate);
    return observation;
}

// Repeats the account, revision and draft hash of personalObservation, and puts its open, tab and
// folderId under origin. A change to the defaults there has to be made here too, or the rows
// expected to pass will fail.
QJsonObject personalTarget(const QString& key, const QJsonObject& extra)
{
    QJsonObject target{{"kind", "native-personal-panel"},
                       {"action", key},
                       {"accountId", "acct-1"},
                       {"revision", 4},
                       {"draftHash", stateHash},
                       {"origin", QJsonObject{{"open", true}, {"tab", "watchlist"}, {"folderId", "f1"}}}};
    // The merge is shallow: a row that passes its own origin replaces the whole object, so it must
    // list each origin member it wants to keep.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        target.insert(it.key(), it.value());
    return target;
}

// The id is a QJsonValue and not a string so that rows can also offer null or a number.
QJsonObject selected(const QString& field, const QJsonValue& id)
{
    return QJsonObject{{"field", field}, {"id", id}};
}

// Used both as the route of the observed candidate and as the planned selection, so the two are
// equal unless a row alters one.
const QJsonObject route{{"workspace", "stocks"}, {"marketId", "cn"}, {"symbol", "600519.SH"}, {"asset", "stock"}};

// The guide observation of the guided tours and the compact panel's observation, as fixtures.
QJsonObject guideSnapshot(const QJsonValue& flow = QStringLiteral("lists"), const QJsonValue& index = 2)
{
    // Both arguments are JSON values, which lets a row set the flow to null. The default step 2
    // leaves room to move either way.
    return QJsonObject{{"schemaVersion", "tovra.qt-guide-observation/v1"}, {"flow", flow}, {"index", index},
                       {"running", true}, {"targetAvailable", true}};
}

// Differs from the guide snapshot in its schema version, and rows below offer each snapshot to the
// other kind of key to show that they can't be exchanged.
const QJsonObject compactSnapshot{{"schemaVersion", "tovra.qt-compact-observation/v1"}, {"accountId", "acct-1"},
                                  {"open", true}, {"mode", "assistant"}};

// Undefined, the default, means that the command gets no parameters member added, which is
// different from adding an empty or null one.
QJsonObject panelCommand(const QString& key, const QJsonValue& parameters = QJsonValue::Undefined)
{
    QJsonObject command = nativeCommand(key, {{"step", 1}});
    if (!parameters.isUndefined()) {
        // toObject returns a copy, so the changed inner object has to be inserted again; without
        // the second insert the parameters would be lost.
        QJsonObject inner = command.value("command").toObject();
        inner.insert("parameters", parameters);
        command.insert("command", inner);
    }
    return command;
}

// Copies the inner command and the whole snapshot into the target, which makes them match by
// construction. A row gets a mismatch by passing another command or snapshot here than the one
// given to the validator.
QJsonObject guideTarget(const QJsonObject& command, const QJsonObject& snapshot, const QJsonValue& guide = QJsonValue::Undefined)
{
    QJsonObject target{{"kind", "native-navigation"}, {"command", command.value("command")}, {"expectedBefore", snapshot}};
    if (!guide.isUndefined())
        target.insert("guide", guide);
    return target;
}

// The companion observation, as a fixture.
QJsonObject petSnapshot(int size = 150, int maximum = 320)
{
    // The lower bound of y is 10 and not 0, so a point clamped with real bounds can be told from
    // one clamped with bounds that are missing.
    return QJsonObject{{"petControlsAvailable", true},
                       {"petSize", size},
                       {"petMaximumSize", maximum},
                       {"petMotionBounds", QJsonObject{{"minX", 0}, {"minY", 10}, {"maxX", 800}, {"maxY", 600}}}};
}

}  // namespace

class PagePlanChecksTest : public QObject {
    Q_OBJECT

private slots:
    // A null value in the table stands for "no argument", as ipo() then leaves it out. The target
    // column holds the plan to be judged, and accepted the verdict.
    void ipo_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonObject>("observation");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("accepted");
        // Builds the plan for keys that change or reload the month: the month to be shown and the
        // request revision expected afterwards.
        const auto months = [](const char* key, const char* month, int revision) {
            return ipoTarget(key, {{"month", month}, {"requestRevision", revision}});
        };
        // From 2024-12 one month on is 2025-01, and the move needs a read, so the revision goes
        // from 6 to 7.
        QTest::newRow("next across the year") << "ipo-page:month" << QJsonValue("next") << ipoObservation()
                                              << months("ipo-page:month", "2025-01", 7) << true;
        QTest::newRow("previous across the year") << "ipo-page:month" << QJsonValue("previous") << ipoObservation("2024-01")
                                                  << months("ipo-page:month", "2023-12", 7) << true;
        // The month is right, but it differs from the one shown, so a plan that leaves the
        // revision at 6 hides the read and is refused.
        QTest::newRow("next without the read") << "ipo-page:month" << QJsonValue("next") << ipoObservation()
                                               << months("ipo-page:month", "2025-01", 6) << false;
        // Choosing the month on display reads nothing, so the revision must stay at 6; the next
        // row shows that announcing 7 is refused.
        QTest::newRow("month already shown") << "ipo-page:month" << QJsonValue("2024-12") << ipoObservation()
                                             << months("ipo-page:month", "2024-12", 6) << true;
        QTest::newRow("month already shown, read announced") << "ipo-page:month" << QJsonValue("2024-12") << ipoObservation()
                                                             << months("ipo-page:month", "2024-12", 7) << false;
        QTest::newRow("other month") << "ipo-page:month" << QJsonValue("2024-05") << ipoObservation()
                                     << months("ipo-page:month", "2024-05", 7) << true;
        // The number isn't read as 2024-05: a month has to be given as text. The planned month is
        // empty, so an unusable argument must not match an empty result.
        QTest::newRow("numeric month") << "ipo-page:month" << QJsonValue(202405) << ipoObservation()
                                       << months("ipo-page:month", "", 7) << false;
        // With "Dec" as the month shown there is nothing to count from, and again an empty planned
        // month must not pass as the answer.
        QTest::newRow("next of an unreadable month") << "ipo-page:month" << QJsonValue("next") << ipoObservation("Dec")
                                                     << months("ipo-page:month", "", 7) << false;
        QTest::newRow("revision as text") << "ipo-page:month" << QJsonValue("next") << ipoObservation()
                                          << ipoTarget("ipo-page:month", {{"month", "2025-01"}, {"requestRevision", "7"}})
                                          << false;
        // This is the largest signed 64-bit value, so the usual step of one up for a read would
        // overflow. The plan must be refused and not compared with a wrapped or replaced number.
        QTest::newRow("largest 64-bit revision")
            << "ipo-page:refresh" << QJsonValue() << with(ipoObservation(), "requestRevision",
                                                        QJsonDocument::fromJson("[9223372036854775807]").array().at(0))
            << months("ipo-page:refresh", "2024-12", 0) << false;
        QTest::newRow("refresh") << "ipo-page:refresh" << QJsonValue() << ipoObservation()
                                 << months("ipo-page:refresh", "2024-12", 7) << true;
        // JSON has one number type, so 7.0 and 7 are the same revision; text such as "7" is not,
        // as the earlier row shows.
        QTest::newRow("refresh 7.0") << "ipo-page:refresh" << QJsonValue() << ipoObservation()
                                     << ipoTarget("ipo-page:refresh", {{"month", "2024-12"}, {"requestRevision", 7.0}}) << true;
        // The month is the first part of the observed today, 2024-03-15 giving 2024-03, and the
        // full date must be planned as the selected day.
        QTest::newRow("today") << "ipo-page:today" << QJsonValue() << ipoObservation("2023-11")
                               << ipoTarget("ipo-page:today", {{"month", "2024-03"}, {"requestRevision", 7},
                                                               {"selectedDay", "2024-03-15"}}) << true;
        // Unlike picking a month already shown, today reads even when its month is on display, so
        // the unchanged revision 6 is refused.
        QTest::newRow("today in the month shown still reads") << "ipo-page:today" << QJsonValue() << ipoObservation("2024-03")
                               << ipoTarget("ipo-page:today", {{"month", "2024-03"}, {"requestRevision", 6},
                                                               {"selectedDay", "2024-03-15"}}) << false;
        QTest::newRow("today without the day") << "ipo-page:today" << QJsonValue() << ipoObservation()
                                               << months("ipo-page:today", "2024-03", 7) << false;
        // The field is the name of the page's state, not the last part of the key: event becomes
        // eventType, and day becomes selectedDay further down.
        QTest::newRow("event") << "ipo-page:event" << QJsonValue("listing") << ipoObservation()
                               << ipoTarget("ipo-page:event", {{"field", "eventType"}, {"value", "listing"}}) << true;
        QTest::newRow("event named as such") << "ipo-page:event" << QJsonValue("listing") << ipoObservation()
                                             << ipoTarget("ipo-page:event", {{"field", "event"}, {"value", "listing"}}) << false;
        QTest::newRow("day") << "ipo-page:day" << QJsonValue("2024-12-03") << ipoObservation()
                             << ipoTarget("ipo-page:day", {{"field", "selectedDay"}, {"value", "2024-12-03"}}) << true;
        // The search text must be carried over exactly, outer spaces included; a plan that trims "
        // 688 " to "688" no longer matches the argument.
        QTest::newRow("search untrimmed") << "ipo-page:search" << QJsonValue(" 688 ") << ipoObservation()
                                          << ipoTarget("ipo-page:search", {{"field", "search"}, {"value", " 688 "}}) << true;
        QTest::newRow("search trimmed") << "ipo-page:search" << QJsonValue(" 688 ") << ipoObservation()
                                        << ipoTarget("ipo-page:search", {{"field", "search"}, {"value", "688"}}) << false;
        QTest::newRow("loading") << "ipo-page:view" << QJsonValue("list") << with(ipoObservation(), "loading", true)
                                 << ipoTarget("ipo-page:view", {{"field", "view"}, {"value", "list"}}) << false;
        // The loading flag has to be present and false. Treating an absent flag as false would
        // accept an observation that doesn't say whether the page is at rest.
        QTest::newRow("loading absent") << "ipo-page:view" << QJsonValue("list")
                                        << with(ipoObservation(), "loading", QJsonValue::Undefined)
                                        << ipoTarget("ipo-page:view", {{"field", "view"}, {"value", "list"}}) << false;
        QTest::newRow("not ready") << "ipo-page:view" << QJsonValue("list") << with(ipoObservation(), "ready", false)
                                   << ipoTarget("ipo-page:view", {{"field", "view"}, {"value", "list"}}) << false;
        // Passing feature in extra overwrites the default "ipo", so everything but the feature is
        // as in a plan that could pass.
        QTest::newRow("subscription feature") << "ipo-page:view" << QJsonValue("list") << ipoObservation()
                                              << ipoTarget("ipo-page:view", {{"field", "view"}, {"value", "list"}, {"feature", "ipo-alternate"}})
                                              << false;
        QTest::newRow("other state") << "ipo-page:view" << QJsonValue("list") << ipoObservation()
                                     << ipoTarget("ipo-page:view", {{"field", "view"}, {"value", "list"}, {"beforeHash", "x"}})
                                     << false;
        // The plan has the same field and value form as the accepted rows, yet the key is refused.
        // OperationKeysTest places this key in the ipo feature family, while ipo-page:month, which
        // is handled here, has no family.
        QTest::newRow("family key") << "ipo-page:source" << QJsonValue("list") << ipoObservation()
                                    << ipoTarget("ipo-page:source", {{"field", "source"}, {"value", "list"}}) << false;
    }
    void ipo()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QJsonObject, observation);
        QFETCH(QJsonObject, target);
        QFETCH(bool, accepted);
        QJsonObject args;
        // Leaves args empty for refresh and today, which take no value, instead of passing an
        // explicit null.
        if (!value.isNull())
            args.insert("value", value);
        QCOMPARE(TovraNative::validateIpo(key, args, observation, target), accepted);
    }

    // The validator gets no arguments of the command; what was asked for reaches it only through
    // the candidate inside the observation.
    void personal_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("observation");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("accepted");
        // The requested name and the id differ on purpose: a plan has to select "f2", the id
        // found, and not "banks", the text asked for.
        const QJsonObject folder{{"requested", "banks"}, {"available", true}, {"id", "f2"}};
        const QJsonObject noFolder{{"requested", "twins"}, {"available", false}, {"id", ""}};
        const QJsonObject asset{{"requested", "i1"}, {"available", true}, {"id", "i1"}, {"route", route}};

        // Opening a list selects no folder, which is written as an empty text. The next rows
        // refuse null in its place, and refuse portfolioId on the watchlist tab.
        QTest::newRow("open watchlist") << "personal:open-watchlist" << personalObservation()
                                        << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", "")}})
                                        << true;
        QTest::newRow("open watchlist, id null") << "personal:open-watchlist" << personalObservation()
                                                 << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", QJsonValue::Null)}})
                                                 << false;
        QTest::newRow("open watchlist, portfolio field") << "personal:open-watchlist" << personalObservation()
                                                         << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("portfolioId", "")}})
                                                         << false;
        QTest::newRow("open portfolios") << "personal:open-portfolios" << personalObservation()
                                         << personalTarget("personal:open-portfolios", {{"tab", "portfolios"}, {"selected", selected("portfolioId", "")}})
                                         << true;
        QTest::newRow("folder select") << "personal-list-details:folder-select" << personalObservation(folder)
                                       << personalTarget("personal-list-details:folder-select", {{"tab", "watchlist"}, {"selected", selected("folderId", "f2")}})
                                       << true;
        // The planned empty id equals the candidate's empty id, so comparing ids alone would
        // accept this; the available flag has to be checked as well.
        QTest::newRow("folder select, candidate unavailable") << "personal-list-details:folder-select" << personalObservation(noFolder)
                                       << personalTarget("personal-list-details:folder-select", {{"tab", "watchlist"}, {"selected", selected("folderId", "")}})
                                       << false;
        // Both sides hold the number 7 and would compare equal, but an id must be text.
        QTest::newRow("portfolio select, numeric id") << "personal-list-details:portfolio-select"
                                                      << personalObservation({{"available", true}, {"id", 7}})
                                                      << personalTarget("personal-list-details:portfolio-select", {{"tab", "portfolios"}, {"selected", selected("portfolioId", 7)}})
                                                      << false;
        // Closing selects nothing and changes no tab, so the bare target is complete. A tab added
        // to it, as two rows further down, makes the plan invalid.
        QTest::newRow("dialog close") << "personal-list-details:dialog-close" << personalObservation()
                                      << personalTarget("personal-list-details:dialog-close", {}) << true;
        // Origin is changed along with the observation so that the two still agree; what is left
        // to refuse is closing a panel that isn't open.
        QTest::newRow("dialog close while closed") << "personal-list-details:dialog-close"
                                                   << with(personalObservation(), "open", false)
                                                   << personalTarget("personal-list-details:dialog-close", {{"origin", QJsonObject{{"open", false}, {"tab", "watchlist"}, {"folderId", "f1"}}}})
                                                   << false;
        QTest::newRow("dialog close naming a tab") << "personal-list-details:dialog-close" << personalObservation()
                                                   << personalTarget("personal-list-details:dialog-close", {{"tab", "close"}}) << false;
        // Needs two matches at once: the selection equals the candidate's whole route, and the
        // selected field instrumentId holds the candidate's id.
        QTest::newRow("open asset") << "personal-list-details:open-asset" << personalObservation(asset)
                                    << personalTarget("personal-list-details:open-asset", {{"selection", route}, {"selected", selected("instrumentId", "i1")}})
                                    << true;
        QTest::newRow("open asset, other symbol") << "personal-list-details:open-asset" << personalObservation(asset)
                                                  << personalTarget("personal-list-details:open-asset", {{"selection", with(route, "symbol", "000001.SZ")}, {"selected", selected("instrumentId", "i1")}})
                                                  << false;
        // Route and id still match the candidate, so the refusal has to come from its
        // availability.
        QTest::newRow("open asset unavailable") << "personal-list-details:open-asset"
                                                << personalObservation(with(asset, "available", false))
                                                << personalTarget("personal-list-details:open-asset", {{"selection", route}, {"selected", selected("instrumentId", "i1")}})
                                                << false;
        // The origin given here replaces the default one and lacks folderId, while the panel
        // reports "f1". A missing member must not be read as "don't care".
        QTest::newRow("origin lacks folder the panel has") << "personal:open-watchlist" << personalObservation()
                                        << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", "")},
                                                                                      {"origin", QJsonObject{{"open", true}, {"tab", "watchlist"}}}})
                                        << false;
        // Absent on both sides counts as equal, so a panel without a folder can still be planned
        // for.
        QTest::newRow("origin and panel both without folder") << "personal:open-watchlist"
                                        << with(personalObservation(), "folderId", QJsonValue::Undefined)
                                        << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", "")},
                                                                                      {"origin", QJsonObject{{"open", true}, {"tab", "watchlist"}}}})
                                        << true;
        // The observed revision is 4, so a plan made for 5 belongs to another state of the panel,
        // though all else matches.
        QTest::newRow("other revision") << "personal:open-watchlist" << personalObservation()
                                        << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", "")}, {"revision", 5}})
                                        << false;
        QTest::newRow("other form state") << "personal:open-watchlist" << personalObservation()
                                          << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", "")}, {"draftHash", "c"}})
                                          << false;
        QTest::newRow("other kind") << "personal:open-watchlist" << personalObservation()
                                    << personalTarget("personal:open-watchlist", {{"tab", "watchlist"}, {"selected", selected("folderId", "")}, {"kind", "command"}})
                                    << false;
    }
    // The key goes in next to the target, which also names it as its action, so a new row must
    // keep the two alike unless the difference is the point.
    void personal()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, observation);
        QFETCH(QJsonObject, target);
        QFETCH(bool, accepted);
        QCOMPARE(TovraNative::validatePersonal(key, observation, target), accepted);
    }

    // Covers two plan shapes: compact keys use kind "command" with key and parameters at the top,
    // while guide keys use "native-navigation" with the command and the expected snapshot nested.
    void panel_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("accepted");
        const QJsonObject open = panelCommand("compact-ui:open", QJsonObject{{"placement", "corner"}});
        // The placement must be the same "corner" that panel() puts into the command; if one is
        // changed without the other, the accepted row fails.
        const QJsonObject compactPlan{{"kind", "command"}, {"canonicalActionKey", "compact-ui:open"},
                                      {"parameters", QJsonObject{{"placement", "corner"}}}};
        QTest::newRow("compact") << "compact-ui:open" << compactSnapshot << compactPlan << true;
        QTest::newRow("compact as navigation") << "compact-ui:open" << compactSnapshot
                                               << with(compactPlan, "kind", "native-navigation") << false;
        QTest::newRow("compact other parameters") << "compact-ui:open" << compactSnapshot
                                                  << with(compactPlan, "parameters", QJsonObject{{"placement", "dock"}}) << false;
        QTest::newRow("compact against a guide snapshot") << "compact-ui:open" << guideSnapshot() << compactPlan << false;

        const QJsonObject guideOpen = panelCommand("terminal-guide:open");
        QTest::newRow("guide open without guide") << "terminal-guide:open" << guideSnapshot()
                                                  << guideTarget(guideOpen, guideSnapshot()) << true;
        // The expected snapshot differs from the present one only in targetAvailable, which shows
        // that it is compared beyond flow and index.
        QTest::newRow("guide expected other availability") << "terminal-guide:open" << guideSnapshot()
                                                            << guideTarget(guideOpen, with(guideSnapshot(), "targetAvailable", false)) << false;
        QTest::newRow("guide other command") << "terminal-guide:open" << guideSnapshot()
                                             << guideTarget(panelCommand("terminal-guide:close"), guideSnapshot()) << false;
        // Expected and present snapshot are identical here, so equality isn't enough: a guide key
        // also needs an observation of the guide kind.
        QTest::newRow("guide against a compact snapshot") << "terminal-guide:open" << compactSnapshot
                                                          << guideTarget(guideOpen, compactSnapshot) << false;
        const QJsonObject back = panelCommand("terminal-guide:back");
        // Back goes down by one from the observed index, 2 to 1. The same flow has to be named,
        // and from must equal the index in the snapshot.
        QTest::newRow("back 2 to 1") << "terminal-guide:back" << guideSnapshot()
                                     << guideTarget(back, guideSnapshot(), QJsonObject{{"flow", "lists"}, {"from", 2}, {"to", 1}}) << true;
        QTest::newRow("back 2 to 1.0") << "terminal-guide:back" << guideSnapshot()
                                       << guideTarget(back, guideSnapshot(), QJsonObject{{"flow", "lists"}, {"from", 2.0}, {"to", 1.0}}) << true;
        QTest::newRow("back 2 to 3") << "terminal-guide:back" << guideSnapshot()
                                     << guideTarget(back, guideSnapshot(), QJsonObject{{"flow", "lists"}, {"from", 2}, {"to", 3}}) << false;
        // The step isn't held at zero: 0 less 1 gives -1, and that is what the plan must state.
        // Clamping in the validator would break this row.
        QTest::newRow("back from 0 to -1") << "terminal-guide:back" << guideSnapshot("lists", 0)
                                           << guideTarget(back, guideSnapshot("lists", 0), QJsonObject{{"flow", "lists"}, {"from", 0}, {"to", -1}}) << true;
        const QJsonObject skip = panelCommand("terminal-guide:skip");
        // Skip counts as a single step forward, just like next, so 2 leads to 3 and not to the end
        // of the flow.
        QTest::newRow("skip 2 to 3") << "terminal-guide:skip" << guideSnapshot()
                                     << guideTarget(skip, guideSnapshot(), QJsonObject{{"flow", "lists"}, {"from", 2}, {"to", 3}}) << true;
        QTest::newRow("to as text") << "terminal-guide:skip" << guideSnapshot()
                                    << guideTarget(skip, guideSnapshot(), QJsonObject{{"flow", "lists"}, {"from", 2}, {"to", "3"}}) << false;
        const QJsonObject next = panelCommand("terminal-guide:next");
        QTest::newRow("next in another flow") << "terminal-guide:next" << guideSnapshot()
                                              << guideTarget(next, guideSnapshot(), QJsonObject{{"flow", "data"}, {"from", 2}, {"to", 3}}) << false;
        // The flow is compared as a JSON value, so null on both sides is a match and needs no
        // text.
        QTest::newRow("null flows match") << "terminal-guide:next" << guideSnapshot(QJsonValue::Null)
                                          << guideTarget(next, guideSnapshot(QJsonValue::Null), QJsonObject{{"flow", QJsonValue::Null}, {"from", 2}, {"to", 3}}) << true;
        // The key lacks the terminal-guide prefix but is still handled as a guide key, in line
        // with its G flag in OperationKeysTest.
        QTest::newRow("help is a guide key") << "tovra-search-and-data:help" << guideSnapshot()
                                             << guideTarget(panelCommand("tovra-search-and-data:help"), guideSnapshot()) << true;
        // The plan is well formed and matches its snapshot, so it is the key itself, neither
        // compact nor guide, that must be refused.
        QTest::newRow("not a panel key") << "hot-page:desk" << guideSnapshot()
                                         << guideTarget(panelCommand("hot-page:desk"), guideSnapshot()) << false;
    }
    void panel()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, snapshot);
        QFETCH(QJsonObject, target);
        QFETCH(bool, accepted);
        // The table has no command column, so the command is built again from the key. Compact
        // keys get the parameters that compactPlan in panel_data expects; guide keys get none.
        const QJsonObject command = key.startsWith("compact-ui:") ? panelCommand(key, QJsonObject{{"placement", "corner"}})
                                                                  : panelCommand(key);
        QCOMPARE(TovraNative::validatePanel(key, command, snapshot, target), accepted);
    }

    // Parameters matter for move and drag; the grow, shrink and reset rows pass an empty object
    // because their result follows from the snapshot.
    void pet_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("accepted");
        // The planned size and the rendered one are separate because a reset may plan more than
        // the present maximum can show.
        const auto size = [](int planned, int rendered) {
            return QJsonObject{{"kind", "pet-size"}, {"size", planned}, {"renderedSize", rendered}};
        };
        // Takes JSON values so that a row can plan a fraction or put text where a number belongs.
        const auto point = [](const QJsonValue& x, const QJsonValue& y) {
            return QJsonObject{{"kind", "pet-point"}, {"x", x}, {"y", y}};
        };
        // One step is 12: 316 and 12 make 328, which is cut to the maximum of 320 given by the
        // snapshot.
        QTest::newRow("grow to the largest") << "companion-and-floating-window:pet-grow" << QJsonObject() << petSnapshot(316)
                                             << size(320, 320) << true;
        QTest::newRow("grow by 12") << "companion-and-floating-window:pet-grow" << QJsonObject() << petSnapshot(150)
                                    << size(162, 162) << true;
        // 130 less 12 is 118, below the smallest size, so the plan must say 128.
        QTest::newRow("shrink to the smallest") << "companion-and-floating-window:pet-shrink" << QJsonObject() << petSnapshot(130)
                                                << size(128, 128) << true;
        QTest::newRow("reset") << "companion-and-floating-window:pet-size-reset" << QJsonObject() << petSnapshot(300)
                               << size(220, 220) << true;
        // Reset plans 220 whatever the present size. With a maximum of 200 the planned size stays
        // 220 while the rendered size is limited to 200; the next row refuses 220 for both.
        QTest::newRow("reset rendered within the maximum") << "companion-and-floating-window:pet-size-reset" << QJsonObject()
                                                           << petSnapshot(150, 200) << size(220, 200) << true;
        QTest::newRow("reset rendered beyond the maximum") << "companion-and-floating-window:pet-size-reset" << QJsonObject()
                                                           << petSnapshot(150, 200) << size(220, 220) << false;
        QTest::newRow("controls unavailable") << "companion-and-floating-window:pet-size-reset" << QJsonObject()
                                              << with(petSnapshot(), "petControlsAvailable", false) << size(220, 220) << false;
        // As with the IPO loading flag, a missing flag doesn't count as permission: the controls
        // have to be reported as available.
        QTest::newRow("controls availability absent") << "companion-and-floating-window:pet-size-reset" << QJsonObject()
                                                      << with(petSnapshot(), "petControlsAvailable", QJsonValue::Undefined)
                                                      << size(220, 220) << false;
        // The size would be right for a reset, but a drag needs a plan of kind "pet-point", so the
        // numbers don't help.
        QTest::newRow("drag as a size") << "companion-and-floating-window:pet-drag" << QJsonObject{{"x", 5}, {"y", 20}}
                                        << petSnapshot() << size(220, 220) << false;
        // x is raised from -50 to the lower bound 0, while y, at 20, lies between 10 and 600 and
        // stays as it is.
        QTest::newRow("move clamped to the left") << "compact-additional:pet-move" << QJsonObject{{"x", -50}, {"y", 20}}
                                                  << petSnapshot() << point(0, 20) << true;
        QTest::newRow("move unclamped") << "compact-additional:pet-move" << QJsonObject{{"x", -50}, {"y", 20}}
                                        << petSnapshot() << point(-50, 20) << false;
        // Coordinates keep their fraction, so 10.5 must be planned as 10.5; the next row refuses
        // the rounded 10.
        QTest::newRow("move to a fraction") << "compact-additional:pet-move" << QJsonObject{{"x", 10.5}, {"y", 20}}
                                            << petSnapshot() << point(10.5, 20) << true;
        QTest::newRow("move rounded") << "compact-additional:pet-move" << QJsonObject{{"x", 10.5}, {"y", 20}}
                                      << petSnapshot() << point(10, 20) << false;
        // Text isn't turned into a number on either side: "10" fails as a parameter here, and "0"
        // fails as a planned value in the next row.
        QTest::newRow("move x as text") << "compact-additional:pet-move" << QJsonObject{{"x", "10"}, {"y", 20}}
                                        << petSnapshot() << point(10, 20) << false;
        QTest::newRow("planned x as text") << "compact-additional:pet-move" << QJsonObject{{"x", 0}, {"y", 20}}
                                           << petSnapshot() << point("0", 20) << false;
        // With minX 100 above maxX 50 the order of clamping shows: 5 is first limited by 50 and
        // stays 5, then raised to 100. Applying the upper bound last would give 50.
        QTest::newRow("crossed bounds, lower wins") << "companion-and-floating-window:pet-drag" << QJsonObject{{"x", 5}, {"y", 20}}
                                                    << with(petSnapshot(), "petMotionBounds", QJsonObject{{"minX", 100}, {"maxX", 50}, {"minY", 0}, {"maxY", 600}})
                                                    << point(100, 20) << true;
        // All four bounds become 0, which squeezes the point from 5, 20 to 0, 0. A y of 10 would
        // mean that the fixture's own bounds were still in use.
        QTest::newRow("missing bounds count as 0") << "companion-and-floating-window:pet-drag" << QJsonObject{{"x", 5}, {"y", 20}}
                                                   << with(petSnapshot(), "petMotionBounds", QJsonValue::Undefined)
                                                   << point(0, 0) << true;
        // 1e300 is far outside the integer range, so the size is unusable. Clamping it would give
        // just the planned 320, which is why the row offers that value and expects a refusal.
        QTest::newRow("size beyond exact integers") << "companion-and-floating-window:pet-grow" << QJsonObject()
                                                    << with(petSnapshot(), "petSize", 1e300) << size(320, 320) << false;
    }
    void pet()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, parameters);
        QFETCH(QJsonObject, snapshot);
        QFETCH(QJsonObject, target);
        QFETCH(bool, accepted);
        // The key picks the rule, and the other three inputs are handed over unchanged, so what a
        // row states is exactly what gets judged.
        QCOMPARE(TovraNative::validatePet(key, parameters, snapshot, target), accepted);
    }
};

// Stays below the class together with the moc include, since both need PagePlanChecksTest to be
// fully declared.
TOVRA_TEST(PagePlanChecksTest)
#include "page_plan_checks_test.moc"
