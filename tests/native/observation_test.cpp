/*
 * Feeds canned page answers to TovraNative::observe through a recording callback, then checks
 * which reads went out, with what arguments, and what observation came back. The builders at the
 * top make answers that pass, and the tests break one member at a time to show where acceptance
 * ends. A refused observation is an empty QJsonObject, so refusal tests compare with that and, in
 * places, also count the reads made. Most tests are table-driven: Qt Test runs the slot ending in
 * _data first, then the test slot once per row. The route parser, the protected-feature check and
 * the comparison of prepared with fresh state are also called directly.
 */
#include "support/test_registry.h"

#include "native/feature_observation.h"
#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Smallest answer that is bound to an account. The default acct-1 is the account the signed-in
// session is expected to carry, so passing another id makes a page that belongs to somebody else.
QJsonObject page(const char* schema, const QString& account = QStringLiteral("acct-1"))
{
    return QJsonObject{{"schemaVersion", schema}, {"accountId", account}, {"ready", true}};
}

// Every page of the window answering as it would for the signed-in account.
RecordingCallback allPages()
{
    RecordingCallback pages;
    // Keyed by operation name. The guide, compact and companion answers carry no accountId and
    // dispatch still expects them back unchanged, so those reads are not tied to the account. The
    // companion answer has no schemaVersion either.
    pages.replies = {
        {"read_guide_native", QJsonObject{{"schemaVersion", "tovra.qt-guide-observation/v1"}}},
        {"read_compact_native", QJsonObject{{"schemaVersion", "tovra.qt-compact-observation/v1"}}},
        {"read_companion_native", QJsonObject{{"petControlsAvailable", true}}},
        {"read_hot_native", page("tovra.native-hot-observation/v1")},
        {"read_terminal_native", page("tovra.native-terminal-observation/v1")},
        {"read_news_native", page("tovra.native-news-observation/v1")},
        {"read_ipo_native", page("tovra.native-ipo-observation/v1")},
        {"read_quant_native", page("tovra.native-quant-navigation-observation/v1")},
        {"read_data_native", page("tovra.native-data-ui-observation/v1")},
        {"read_briefing_native", page("tovra.native-briefing-observation/v1")},
    };
    return pages;
}

// A chart answer that passes acceptance as it stands; other tests change one member of it. The
// foreign accountId is there to be overwritten by the session's account, and zoom is an extra
// member that has to survive. It has no connected member, which is allowed.
QJsonObject chartRead()
{
    return QJsonObject{{"ready", true},
                       {"busy", false},
                       {"chartId", "quote-main"},
                       {"instrumentKey", "stocks|cn|600519.SH|stock"},
                       {"state", QJsonObject{{"range", "1y"}, {"granularity", "1d"}}},
                       {"paintEpoch", 7},
                       {"sequence", 3},
                       {"accountId", "someone-else"},
                       {"zoom", 1.5}};
}

// Four entries for three rules: range:5y belongs to another chart and must be dropped, while a
// missing supported and the text "true" must both come out as false.
QJsonObject controlRead()
{
    return QJsonObject{{"entries", QJsonArray{
        QJsonObject{{"id", "range:1y"}, {"chartId", "quote-main"}, {"supported", true}},
        QJsonObject{{"id", "range:5y"}, {"chartId", "side"}, {"supported", true}},
        QJsonObject{{"id", "toggle:snap"}, {"chartId", "quote-main"}},
        QJsonObject{{"id", "action:reset"}, {"chartId", "quote-main"}, {"supported", "true"}},
    }}};
}

// Navigation answer whose current workspace can be changed, or emptied to make it unusable. The
// targets written with "current" in the tests are resolved against this workspace.
QJsonObject navigationRead(const QString& workspace = QStringLiteral("stocks"))
{
    // The supported parameter is a QJsonValue rather than a bool so that an entry can carry the
    // text "true" and prove that text is not taken for a boolean.
    const auto entry = [](const char* id, const char* kind, const char* ws, const QJsonValue& supported,
                          const char* label = "") {
        return QJsonObject{{"id", id}, {"kind", kind}, {"label", label}, {"supported", supported},
                           {"workspace", ws}, {"functionId", ""}, {"marketId", ""}, {"current", false}};
    };
    // The order of entries sharing an id matters. For function:stocks:dup the unsupported one
    // comes first, and for function:stocks:mixed a supported market precedes a supported function.
    // The twin labels differ in case and outer spaces only, so they become equal once folded.
    return QJsonObject{
        {"schemaVersion", "tovra.navigation/v1"},
        {"current", QJsonObject{{"workspace", workspace}, {"symbol", "600519.SH"}, {"asset", "stock"}}},
        {"entries", QJsonArray{
            entry("workspace:funds", "workspace", "funds", true),
            entry("function:stocks:core", "function", "stocks", true),
            entry("market:stocks:hk", "market", "stocks", true),
            entry("function:stocks:dup", "function", "stocks", false),
            entry("function:stocks:dup", "function", "stocks", true),
            entry("function:stocks:mixed", "market", "stocks", true),
            entry("function:stocks:mixed", "function", "stocks", true),
            entry("function:stocks:nowhere", "function", "", true),
            entry("feature:screener", "feature", "stocks", true, "Stock screener"),
            entry("feature:twin-a", "feature", "stocks", true, "Twins"),
            entry("feature:twin-b", "feature", "stocks", true, " twins "),
            entry("feature:texty", "feature", "stocks", "true", "Texty"),
        }},
    };
}

}  // namespace

// The tests that observe build their own RecordingCallback, so recorded calls and replaced replies
// do not carry over from one row to the next.
class ObservationTest : public QObject {
    Q_OBJECT

private slots:
    // Which read each key class sends, and whether the page's answer is passed on.
    void dispatch_data()
    {
        // Column names and types have to match the QFETCH calls in the test slot. A plain string
        // literal streamed into a row is stored as a QString, which is why it fits a QString
        // column.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("operation");
        // The prefix alone does not decide the read: this help key goes to the guide, while
        // core-year under the same prefix goes to the terminal.
        QTest::newRow("help is a guide read") << "tovra-search-and-data:help" << QJsonObject() << "read_guide_native";
        QTest::newRow("guide") << "terminal-guide:next" << QJsonObject() << "read_guide_native";
        QTest::newRow("compact") << "compact-ui:open" << QJsonObject() << "read_compact_native";
        QTest::newRow("core year") << "tovra-search-and-data:core-year" << QJsonObject() << "read_terminal_native";
        QTest::newRow("hot page") << "hot-page:desk" << QJsonObject() << "read_hot_native";
        QTest::newRow("news search") << "news-page:search" << QJsonObject() << "read_news_native";
        // The field argument takes part in the decision. With "sort" the news page is read,
        // whereas the refused table shows that "colour" sends no read at all.
        QTest::newRow("analysis filter") << "analysis-page:filter" << QJsonObject{{"field", "sort"}} << "read_news_native";
        QTest::newRow("pet") << "compact-additional:pet-move" << QJsonObject() << "read_companion_native";
        QTest::newRow("ipo month") << "ipo-page:month" << QJsonObject() << "read_ipo_native";
        // Exporting is observed through the same read as the month view, and the answer must have
        // the calendar schema too.
        QTest::newRow("ipo export is the family") << "ipo-page:export-ics" << QJsonObject() << "read_ipo_native";
        QTest::newRow("quant") << "quant-workspaces:mode" << QJsonObject() << "read_quant_native";
        QTest::newRow("data") << "feature-modal-data:query" << QJsonObject() << "read_data_native";
        QTest::newRow("briefing") << "market-briefing-page:market" << QJsonObject() << "read_briefing_native";
    }
    void dispatch()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QString, operation);
        // With every page ready to answer, a key sent to the wrong read would get a plausible
        // answer, so the operation list has to be checked as well as the result.
        RecordingCallback pages = allPages();
        const QJsonObject observation = TovraNative::observe(pages.callback(), signedInSession, "inst", nativeCommand(key, args), "exec-9");
        // Comparing the whole list also fails on a second read, not just on a wrong first one.
        QCOMPARE(pages.operations(), QStringList{operation});
        // An observation must not act on the page, so the call has to be marked read-only.
        QVERIFY(pages.calls.first().readOnly);
        // These answers come back exactly as the page gave them, with nothing added or removed,
        // unlike charts, which are stamped.
        QCOMPARE(observation, pages.replies.value(operation));
    }

    // The arguments differ by page, and the exact comparisons fail on an extra member as well as
    // on a missing one. The callback is reused throughout, so last() picks the newest call.
    void readArguments()
    {
        RecordingCallback pages = allPages();
        const QJsonObject args{{"value", " chips "}};
        TovraNative::observe(pages.callback(), signedInSession, "inst", nativeCommand("news-page:search", args), "exec-9");
        // The news read is given the execution id as well as key and args. The value " chips "
        // keeps its spaces, so nothing is trimmed on the way to the page.
        QCOMPARE(pages.calls.last().arguments,
                 (QJsonObject{{"key", "news-page:search"}, {"args", args}, {"executionId", "exec-9"}}));

        // The hot read gets key and args but no executionId, although observe was given one.
        TovraNative::observe(pages.callback(), signedInSession, "inst", nativeCommand("hot-page:kind", args), "exec-9");
        QCOMPARE(pages.calls.last().arguments, (QJsonObject{{"key", "hot-page:kind"}, {"args", args}}));

        // The guide read takes no arguments, even when the command carries some.
        TovraNative::observe(pages.callback(), signedInSession, "inst", nativeCommand("terminal-guide:open", args), "exec-9");
        QCOMPARE(pages.calls.last().arguments, QJsonObject());

        // The compact read passes the command's parameters whatever their type, and nothing when absent.
        QJsonObject compact = nativeCommand("compact-ui:receipt");
        TovraNative::observe(pages.callback(), signedInSession, "inst", compact, "exec-9");
        QCOMPARE(pages.calls.last().arguments, (QJsonObject{{"key", "compact-ui:receipt"}}));
        // toObject() returns a copy, so the changed inner object has to be inserted back into the
        // command for the next call to see it.
        QJsonObject inner = compact.value("command").toObject();
        inner.insert("parameters", QJsonArray{"run-1"});
        compact.insert("command", inner);
        TovraNative::observe(pages.callback(), signedInSession, "inst", compact, "exec-9");
        QCOMPARE(pages.calls.last().arguments,
                 (QJsonObject{{"key", "compact-ui:receipt"}, {"args", QJsonArray{"run-1"}}}));
    }

    // Observations that must come back empty, with the reads they may make.
    void refused_data()
    {
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("reply");
        // The count tells two kinds of refusal apart: 0 means the command was turned away before
        // any page was asked, 1 means the page answered and its answer was rejected.
        QTest::addColumn<int>("reads");
        const QJsonObject none;
        // The key itself is one that can be observed: chartIsStamped gets a chart for
        // chart:display under the category "appearance". Here the category alone causes the
        // refusal.
        QTest::newRow("other category") << nativeCommand("chart:display", {}, "data") << "" << none << 0;
        QTest::newRow("unknown key") << nativeCommand("chart:rotate") << "" << none << 0;
        QTest::newRow("news field outside the fourteen")
            << nativeCommand("analysis-page:filter", {{"field", "colour"}}) << "" << none << 0;
        QTest::newRow("hot page of another account")
            << nativeCommand("hot-page:desk") << "read_hot_native" << page("tovra.native-hot-observation/v1", "acct-2") << 1;
        // The error object has no accountId and is refused here, whereas the guide read hands the
        // same kind of object on to the caller.
        QTest::newRow("terminal error object")
            << nativeCommand("tovra-search-and-data:core-year") << "read_terminal_native"
            << QJsonObject{{"error", "TOOL_UNSUPPORTED"}} << 1;
        QTest::newRow("account id as a number")
            << nativeCommand("hot-page:desk") << "read_hot_native"
            << QJsonObject{{"schemaVersion", "x"}, {"accountId", 1}} << 1;
        // The version suffix is part of the schema: the account matches and the page is ready, yet
        // v2 is refused where v1 is expected.
        QTest::newRow("news with another schema")
            << nativeCommand("news-page:more") << "read_news_native" << page("tovra.native-news-observation/v2") << 1;
        // Opening the protected feature accepts an alternate entry schema, but a page command such
        // as month does not accept the alternate observation schema.
        QTest::newRow("ipo page with the alternate schema")
            << nativeCommand("ipo-page:month") << "read_ipo_native" << page("tovra.native-ipo-alternate-observation/v1") << 1;
        QTest::newRow("quant with the data schema")
            << nativeCommand("quant-workspaces:mode") << "read_quant_native" << page("tovra.native-data-ui-observation/v1") << 1;
        // This row and the next mirror each other. Both keys use read_ipo_native, so the schema is
        // what tells a calendar answer from a source answer, and each key must refuse the other's.
        QTest::newRow("ipo export expects the calendar")
            << nativeCommand("ipo-page:export-ics") << "read_ipo_native" << page("tovra.native-ipo-source-observation/v1") << 1;
        QTest::newRow("ipo source expects the source")
            << nativeCommand("ipo-page:source") << "read_ipo_native" << page("tovra.native-ipo-observation/v1") << 1;
    }
    void refused()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QString, operation);
        QFETCH(QJsonObject, reply);
        QFETCH(int, reads);
        RecordingCallback pages;
        // An empty operation registers no reply. If observe asked a page after all, the call would
        // still be recorded and the read count below would fail.
        if (!operation.isEmpty())
            pages.replies.insert(operation, reply);
        QCOMPARE(TovraNative::observe(pages.callback(), signedInSession, "inst", command, "exec"), QJsonObject());
        QCOMPARE(pages.calls.size(), reads);
    }

    void acceptedPagesAreUnchecked()
    {
        // A terminal observation with the right account is accepted whatever its schema; its schema
        // is a matter for the plan check. Guide answers, error objects included, are passed on.
        RecordingCallback pages;
        pages.replies.insert("read_terminal_native", QJsonObject{{"accountId", "acct-1"}, {"schemaVersion", "any"}});
        pages.replies.insert("read_guide_native", QJsonObject{{"error", "TOOL_UNSUPPORTED"}});
        QCOMPARE(TovraNative::observe(pages.callback(), signedInSession, "i", nativeCommand("tovra-search-and-data:supply-node"), "e")
                     .value("schemaVersion"),
                 QJsonValue("any"));
        QCOMPARE(TovraNative::observe(pages.callback(), signedInSession, "i", nativeCommand("terminal-guide:open"), "e"),
                 (QJsonObject{{"error", "TOOL_UNSUPPORTED"}}));
    }

    void signedOutSessionIsNeverObserved()
    {
        RecordingCallback pages;
        // The pages answer with an empty accountId, so merely comparing it with a session that has
        // no account could count as a match. The result must be empty all the same.
        pages.replies.insert("read_hot_native", page("tovra.native-hot-observation/v1", ""));
        pages.replies.insert("read_quant_native", page("tovra.native-quant-navigation-observation/v1", ""));
        const TovraChatSession signedOut;
        QCOMPARE(TovraNative::observe(pages.callback(), signedOut, "i", nativeCommand("hot-page:desk"), "e"), QJsonObject());
        QCOMPARE(TovraNative::observe(pages.callback(), signedOut, "i", nativeCommand("quant-workspaces:mode"), "e"),
                 QJsonObject());
        // The session is fine here but the callback is default-constructed; the outcome is again
        // the empty object.
        QCOMPARE(TovraNative::observe(NativeCallback(), signedInSession, "i", nativeCommand("hot-page:desk"), "e"), QJsonObject());
    }

    void protectedFeatureIsTheIpoFamily_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("isProtected");
        // The feature matches by its full id or by one of its titles. Titles are compared after
        // folding case, outer spaces and character width, and both Chinese scripts are covered.
        QTest::newRow("id") << "feature:ipo-subscription" << true;
        QTest::newRow("English in capitals") << "A-SHARE SUBSCRIPTION CALENDAR" << true;
        QTest::newRow("spaces around") << "  A-share subscription calendar " << true;
        // The first letter is the full-width form of A, a different code point that has to be
        // folded before the comparison.
        QTest::newRow("full-width") << QStringLiteral("Ａ-share subscription calendar") << true;
        QTest::newRow("Traditional title") << QStringLiteral("A股申購日曆") << true;
        QTest::newRow("Simplified title") << QStringLiteral("A股申购日历") << true;
        // The bare id is not enough: without the "feature:" prefix it is treated as an ordinary
        // target and goes to navigation.
        QTest::newRow("id without prefix") << "ipo-subscription" << false;
        QTest::newRow("empty") << "" << false;
    }
    void protectedFeatureIsTheIpoFamily()
    {
        QFETCH(QString, target);
        QFETCH(bool, isProtected);
        QCOMPARE(TovraNative::protectedFeature(target), isProtected);

        RecordingCallback pages = allPages();
        // Replaces the calendar answer from allPages(), because opening the feature is checked
        // against the entry schema instead.
        pages.replies.insert("read_ipo_native", page("tovra.native-ipo-alternate-entry/v1"));
        pages.replies.insert("read_navigation", navigationRead());
        const QJsonObject observation =
            TovraNative::observe(pages.callback(), signedInSession, "i", nativeCommand("tovra:open-feature", {{"targetId", target}}), "e");
        // Ties the check above to its effect: a target that protectedFeature accepts must be
        // observed through the IPO page, and other targets through navigation.
        QCOMPARE(pages.operations().first(), isProtected ? QStringLiteral("read_ipo_native") : QStringLiteral("read_navigation"));
        if (isProtected) {
            QCOMPARE(observation.value("schemaVersion"), QJsonValue("tovra.native-ipo-alternate-entry/v1"));
            // The page is told the key of the command being run, not one of its own ipo-page keys.
            QCOMPARE(pages.calls.first().arguments.value("key"), QJsonValue("tovra:open-feature"));
        }
    }

    void featureRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("step");
        // The segment after the view is a mode if it is "studio" or "easy", and the one after that
        // is the step. Otherwise the mode is guided and the segment is itself the step, as with
        // "#quant/statistical".
        QTest::newRow("studio") << "#quant/studio/universe" << "studio" << "universe";
        QTest::newRow("easy is guided") << "#quant/easy/universe" << "guided" << "universe";
        QTest::newRow("no mode") << "#quant/statistical" << "guided" << "statistical";
        // Of "datasets/source" the first part alone becomes the step, while the hash still holds
        // the whole route.
        QTest::newRow("later segments dropped") << "#quant/studio/datasets/source" << "studio" << "datasets";
        QTest::newRow("view only") << "#quant" << "guided" << "";
        QTest::newRow("easy without step") << "#quant/easy" << "guided" << "";
        QTest::newRow("empty") << "" << "guided" << "";
    }
    void featureRoutes()
    {
        QFETCH(QString, route);
        QFETCH(QString, mode);
        QFETCH(QString, step);
        // The hash repeats the input untouched and the view is "quant" even for an empty route, so
        // an empty route still yields a complete object.
        QCOMPARE(TovraNative::featureRoute(route),
                 (QJsonObject{{"hash", route}, {"view", "quant"}, {"mode", mode}, {"step", step}}));
    }

    void navigationCandidates_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("targetId");
        QTest::addColumn<QString>("resolved");  // empty: no observation
        // The middle part "current" stands for the workspace the page reports. With "stocks"
        // there, function:current:core becomes function:stocks:core before the entries are
        // searched.
        QTest::newRow("relative function") << "tovra:navigate-function" << "function:current:core" << "function:stocks:core";
        QTest::newRow("relative market") << "tovra:select-market" << "market:current:hk" << "market:stocks:hk";
        // The list does have market:stocks:hk, but the prefix of the request is kept, so the
        // search is for function:stocks:hk, which does not exist.
        QTest::newRow("function prefix never a market") << "tovra:select-market" << "function:current:hk" << "";
        QTest::newRow("workspace") << "tovra:navigate-workspace" << "workspace:funds" << "workspace:funds";
        // An unsupported entry does not end the search; the supported one with the same id behind
        // it is used.
        QTest::newRow("unsupported first, supported second") << "tovra:navigate-function" << "function:stocks:dup"
                                                             << "function:stocks:dup";
        // The search settles on the first supported entry, here a market. Its kind is then wrong
        // for this key, and the function entry behind it is not tried.
        QTest::newRow("first supported has the wrong kind") << "tovra:navigate-function" << "function:stocks:mixed" << "";
        QTest::newRow("entry without workspace") << "tovra:navigate-function" << "function:stocks:nowhere" << "";
        QTest::newRow("kind of another key") << "tovra:navigate-workspace" << "function:stocks:core" << "";
        QTest::newRow("unknown id") << "tovra:navigate-function" << "function:stocks:zzz" << "";
    }
    void navigationCandidates()
    {
        QFETCH(QString, key);
        QFETCH(QString, targetId);
        QFETCH(QString, resolved);
        RecordingCallback pages;
        pages.replies.insert("read_navigation", navigationRead());
        const QJsonObject observation =
            TovraNative::observe(pages.callback(), signedInSession, "i", nativeCommand(key, {{"targetId", targetId}}), "e");
        // Holds for the failing rows too: even a wrong kind or an unknown id is found out after
        // one navigation read, with no second attempt.
        QCOMPARE(pages.operations(), QStringList{"read_navigation"});
        if (resolved.isEmpty()) {
            QCOMPARE(observation, QJsonObject());
            return;
        }
        // The answer read was tovra.navigation/v1, but the observation built from it takes the
        // terminal schema.
        QCOMPARE(observation.value("schemaVersion"), QJsonValue("tovra.native-terminal-observation/v1"));
        // The route describes where the page is now, not the target. The navigation answer has no
        // marketId or functionId under current, so these are filled in as empty strings.
        QCOMPARE(observation.value("route"),
                 QJsonValue(QJsonObject{{"asset", "stock"}, {"symbol", "600519.SH"}, {"workspace", "stocks"},
                                        {"marketId", ""}, {"functionId", ""}}));
        const QJsonObject candidate = observation.value("candidate").toObject();
        // The candidate keeps both the id as requested and the one it resolved to, for example
        // function:current:core and function:stocks:core, so the caller can still match it to its
        // command.
        QCOMPARE(candidate.value("requestedTargetId"), QJsonValue(targetId));
        QCOMPARE(candidate.value("id"), QJsonValue(resolved));
        QCOMPARE(candidate.value("supported"), QJsonValue(true));
        QCOMPARE(candidate.value("current"), QJsonValue(false));
    }

    void navigationNeedsACurrentWorkspace()
    {
        RecordingCallback pages;
        // The target workspace:funds is absolute and its entry is supported, so it could be found
        // without a current workspace. The observation is refused even so.
        pages.replies.insert("read_navigation", navigationRead(QString()));
        QCOMPARE(TovraNative::observe(pages.callback(), signedInSession, "i",
                                      nativeCommand("tovra:navigate-workspace", {{"targetId", "workspace:funds"}}), "e"),
                 QJsonObject());
        // Inserting under the same name replaces the earlier reply. The workspace is valid again,
        // which leaves the schema version as the sole reason for refusal.
        pages.replies.insert("read_navigation", with(navigationRead(), "schemaVersion", "tovra.navigation/v2"));
        QCOMPARE(TovraNative::observe(pages.callback(), signedInSession, "i",
                                      nativeCommand("tovra:navigate-workspace", {{"targetId", "workspace:funds"}}), "e"),
                 QJsonObject());
    }

    void featureCandidates_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("id");  // empty: no observation
        QTest::newRow("by id") << "feature:screener" << "feature:screener";
        // Full-width letters, capitals and outer spaces are folded, so this meets the label "Stock
        // screener".
        QTest::newRow("by label in other case and width") << QStringLiteral(" ＳＴＯＣＫ screener ") << "feature:screener";
        // Both twin entries are supported and fold to the same label. An ambiguous name gives no
        // observation rather than the first match.
        QTest::newRow("two entries match") << "twins" << "";
        QTest::newRow("supported as text") << "Texty" << "";
        // Several navigation entries have an empty label, so an empty target must not be allowed
        // to match by label.
        QTest::newRow("empty target") << "" << "";
    }
    void featureCandidates()
    {
        QFETCH(QString, target);
        QFETCH(QString, id);
        RecordingCallback pages;
        pages.replies.insert("read_navigation", navigationRead());
        const QJsonObject observation =
            TovraNative::observe(pages.callback(), signedInSession, "i", nativeCommand("tovra:open-feature", {{"targetId", target}}), "e");
        if (id.isEmpty()) {
            QCOMPARE(observation, QJsonObject());
            return;
        }
        QCOMPARE(observation.value("schemaVersion"), QJsonValue("tovra.qt-feature-observation/v1"));
        QCOMPARE(observation.value("candidate").toObject().value("id"), QJsonValue(id));
        // The label is the entry's own spelling, not the text the user asked with. Both rows that
        // resolve lead to the same entry, so one constant serves them.
        QCOMPARE(observation.value("candidate").toObject().value("label"), QJsonValue("Stock screener"));
    }

    void chartIsStamped()
    {
        RecordingCallback pages;
        pages.replies.insert("read_chart_native", chartRead());
        pages.replies.insert("read_controls", controlRead());
        const QJsonObject observation =
            TovraNative::observe(pages.callback(), signedInSession, "inst-1", nativeCommand("chart:display", {}, "appearance"), "e");
        // The chart is read before its controls, and the controls are then filtered by the chart's
        // own chartId.
        QCOMPARE(pages.operations(), (QStringList{"read_chart_native", "read_controls"}));
        QCOMPARE(observation.value("schemaVersion"), QJsonValue("tovra.native-chart-observation/v1"));
        // The chart answer had no connected member; the stamp adds it. Likewise accountId below
        // comes from the session and replaces "someone-else", and instanceId comes from the
        // argument.
        QCOMPARE(observation.value("connected"), QJsonValue(true));
        QCOMPARE(observation.value("accountId"), QJsonValue("acct-1"));
        QCOMPARE(observation.value("instanceId"), QJsonValue("inst-1"));
        QCOMPARE(observation.value("zoom"), QJsonValue(1.5));
        // printf '%s' '{"granularity":"1d","range":"1y"}' | sha256sum
        QCOMPARE(observation.value("stateHash"),
                 QJsonValue("493726cf213558c795eaaa83a095bd469cbbbdb26ef86870c7b845cae6eb8295"));
        // The binding covers account, principal and desktop instance together, so a change in any
        // of the three gives another hash.
        QCOMPARE(observation.value("ownerBindingHash"),
                 QJsonValue(TovraNative::digest(QJsonObject{{"accountId", "acct-1"}, {"principalId", "principal-1"},
                                                            {"instanceId", "inst-1"}})));
        // range:5y is gone because its chartId is "side". The remaining entries keep their order,
        // lose the chartId, and have supported reduced to a strict boolean.
        QCOMPARE(observation.value("controls"),
                 QJsonValue(QJsonArray{QJsonObject{{"id", "range:1y"}, {"supported", true}},
                                       QJsonObject{{"id", "toggle:snap"}, {"supported", false}},
                                       QJsonObject{{"id", "action:reset"}, {"supported", false}}}));

        // The same chart seen by another desktop instance: same state, another owner binding.
        const QJsonObject elsewhere =
            TovraNative::observe(pages.callback(), signedInSession, "inst-2", nativeCommand("chart:zoom-in"), "e");
        // The state hash covers the chart state alone, so it can be compared across instances,
        // while the owner binding cannot.
        QCOMPARE(elsewhere.value("stateHash"), observation.value("stateHash"));
        QVERIFY(elsewhere.value("ownerBindingHash") != observation.value("ownerBindingHash"));
    }

    void chartAcceptance_data()
    {
        QTest::addColumn<QJsonObject>("chart");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("complete") << chartRead() << true;
        // Passing an undefined value leaves the member out. A missing busy is refused just like
        // true: the chart has to say explicitly that it is idle.
        QTest::newRow("no busy member") << with(chartRead(), "busy", QJsonValue::Undefined) << false;
        QTest::newRow("busy") << with(chartRead(), "busy", true) << false;
        // Unlike busy, connected may be absent and counts against the chart when it is explicitly
        // false.
        QTest::newRow("no connected member") << with(chartRead(), "connected", QJsonValue::Undefined) << true;
        QTest::newRow("disconnected") << with(chartRead(), "connected", false) << false;
        QTest::newRow("not ready") << with(chartRead(), "ready", QJsonValue::Undefined) << false;
        QTest::newRow("key of three parts") << with(chartRead(), "instrumentKey", "stocks|cn|600519.SH") << false;
        QTest::newRow("key of five parts") << with(chartRead(), "instrumentKey", "a|b|c|d|e") << false;
        // What counts is the number of parts, not their content: splitting at the bars gives
        // "stocks", "", "600519.SH" and "stock", which is still four.
        QTest::newRow("key with an empty part") << with(chartRead(), "instrumentKey", "stocks||600519.SH|stock") << true;
        QTest::newRow("state not an object") << with(chartRead(), "state", "1y") << false;
        // The counters must be JSON numbers; digits held as text are not converted.
        QTest::newRow("paint epoch as text") << with(chartRead(), "paintEpoch", "7") << false;
        QTest::newRow("sequence as text") << with(chartRead(), "sequence", "3") << false;
        QTest::newRow("chart not mounted") << QJsonObject{{"error", "CHART_NOT_MOUNTED"}} << false;
    }
    void chartAcceptance()
    {
        QFETCH(QJsonObject, chart);
        QFETCH(bool, accepted);
        RecordingCallback pages;
        pages.replies.insert("read_chart_native", chart);
        const QJsonObject observation = TovraNative::observe(pages.callback(), signedInSession, "i", nativeCommand("drawing:eye"), "e");
        QCOMPARE(!observation.isEmpty(), accepted);
        // No read_controls reply was registered, so an accepted chart must still come back with a
        // controls array, just an empty one.
        if (accepted)
            QCOMPARE(observation.value("controls"), QJsonValue(QJsonArray()));
    }

    void preparedState_data()
    {
        QTest::addColumn<QJsonObject>("prepared");
        QTest::addColumn<QJsonObject>("fresh");
        QTest::addColumn<bool>("same");
        // For charts, paintEpoch is the one member that may differ, and it may only stay or rise.
        // The rest must be equal. Other pages must be equal in full.
        const QJsonObject chart{{"schemaVersion", "tovra.native-chart-observation/v1"}, {"paintEpoch", 7},
                                {"sequence", 3}, {"state", QJsonObject{{"range", "1y"}}}};
        const QJsonObject news = page("tovra.native-news-observation/v1");
        // Parsed from text to get the extreme values in as JSON numbers: both ends of the signed
        // 64-bit range and one far beyond it.
        const QJsonArray huge = QJsonDocument::fromJson("[-9223372036854775808, 9223372036854775807, 1e300]").array();
        QTest::newRow("equal pages") << news << news << true;
        QTest::newRow("page member changed") << news << with(news, "ready", false) << false;
        QTest::newRow("page member added") << news << with(news, "busy", false) << false;
        QTest::newRow("same number, other form") << with(news, "n", 3) << with(news, "n", 3.0) << true;
        // An empty object means that nothing was observed, so two of them being equal is no proof
        // that the state is unchanged.
        QTest::newRow("both empty") << QJsonObject() << QJsonObject() << false;
        QTest::newRow("fresh empty") << news << QJsonObject() << false;
        QTest::newRow("repainted") << chart << with(chart, "paintEpoch", 9) << true;
        QTest::newRow("same epoch") << chart << chart << true;
        QTest::newRow("epoch went back") << with(chart, "paintEpoch", 9) << chart << false;
        // The epoch rises from -1 to 0 and everything else is equal, yet a negative prepared epoch
        // is refused.
        QTest::newRow("negative prepared epoch") << with(chart, "paintEpoch", -1) << with(chart, "paintEpoch", 0) << false;
        QTest::newRow("epoch as text") << chart << with(chart, "paintEpoch", "9") << false;
        QTest::newRow("epoch missing") << chart << with(chart, "paintEpoch", QJsonValue::Undefined) << false;
        // The epoch moves forward from 7 to 9 as allowed, so the sequence going from 3 to 4 is
        // what makes this fail.
        QTest::newRow("sequence moved") << chart << with(with(chart, "paintEpoch", 9), "sequence", 4) << false;
        QTest::newRow("state moved") << chart << with(chart, "state", QJsonObject{{"range", "5y"}}) << false;
        QTest::newRow("member added") << chart << with(chart, "extra", 1) << false;
        QTest::newRow("smallest 64-bit epoch") << with(chart, "paintEpoch", huge.at(0)) << chart << false;
        // Both this value and the next one are larger than 7, so a plain "not smaller" test would
        // pass them. They must be refused.
        QTest::newRow("largest 64-bit fresh epoch") << chart << with(chart, "paintEpoch", huge.at(1)) << false;
        QTest::newRow("huge fresh epoch") << chart << with(chart, "paintEpoch", huge.at(2)) << false;
        // A fraction reads as 0, so it never passes a positive prepared epoch.
        QTest::newRow("fractional fresh epoch") << chart << with(chart, "paintEpoch", 8.5) << false;
    }
    void preparedState()
    {
        QFETCH(QJsonObject, prepared);
        QFETCH(QJsonObject, fresh);
        QFETCH(bool, same);
        // The order of the arguments matters, prepared first: epoch 7 then 9 is a repaint and
        // passes, while 9 then 7 is a step back and fails.
        QCOMPARE(TovraNative::samePreparedState(prepared, fresh), same);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included here, after
// the class definition; without it the meta-object code would be missing at link time.
TOVRA_TEST(ObservationTest)
#include "observation_test.moc"
