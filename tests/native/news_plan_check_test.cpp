/*
 * Table-driven checks of TovraNative::validateNews, which judges a planned target against a
 * command key, its arguments and an observation of the page. The helpers build a NewsCase whose
 * parts agree, starting from simple or valueCase, and rows then adjust one part through changed or
 * a small lambda. plans_data pairs each case with the expected verdict, and plans runs the check
 * once per row. The observation and target baselines are tied by shared values such as the
 * account, the state hash and the revisions 12 and 13, so they have to be edited together.
 */
#include "support/test_registry.h"

#include "native/plan_checks.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// One plan to check: the command's key and arguments, the snapshot and the planned target.
struct NewsCase {
    // The helpers fill this by position. The last three members have the same type, so swapping
    // two of them would still compile and quietly mix up the inputs.
    QString key;
    QJsonObject args;
    QJsonObject observation;
    QJsonObject target;
};
// Lets Qt Test hold a NewsCase in a data column. The macro specialises a Qt template and so has to
// stand outside the anonymous namespace below.
Q_DECLARE_METATYPE(NewsCase)

namespace {

// Used both as the observation's stateHash and as the target's beforeHash, which must be equal for
// a plan to stand.
const QString newsStateHash = QString(64, QLatin1Char('a'));

// Baseline page that is ready, connected and idle. Planned revisions are counted from the numbers
// here: readRevision 12 makes 13 the next read, and catalogRevision 4 makes 5 the next catalogue
// read.
QJsonObject newsObservation(const QJsonObject& control, const QString& mode = QStringLiteral("news"))
{
    return QJsonObject{{"schemaVersion", "tovra.native-news-observation/v1"},
                       {"mode", mode},
                       {"ready", true},
                       {"connected", true},
                       {"busy", false},
                       {"accountId", "acct-1"},
                       {"stateHash", newsStateHash},
                       {"control", control},
                       {"readRevision", 12},
                       {"catalogRevision", 4},
                       {"directoryLoaded", false},
                       {"catalogLoading", false},
                       {"library", false},
                       {"moreAvailable", true},
                       {"cursorHash", "c"},
                       {"filterHash", "f"},
                       {"pages", 2},
                       {"recordCount", 100},
                       {"scopeHash", "scope-1"},
                       {"desk", ""}};
}

// The planned readRevision is one past the observation's 12. filters removes it again, because
// that command plans a catalogue revision instead.
QJsonObject newsTarget(const QString& key, const QString& field, const QString& feature = QStringLiteral("news"))
{
    return QJsonObject{{"kind", "native-data-control"}, {"action", key},        {"feature", feature},
                       {"accountId", "acct-1"},         {"beforeHash", newsStateHash}, {"field", field},
                       {"readRevision", 13}};
}

// requested is the text the page was asked to resolve and value is the option it found, so the two
// may differ, as with "Wire" and "pub-7".
QJsonObject optionControl(const QString& field, const QJsonValue& requested, const QJsonValue& value)
{
    return QJsonObject{{"field", field}, {"requestedValue", requested}, {"available", true},
                       {"ambiguous", false}, {"value", value}};
}

// Case for a command without arguments: the control names just the field, and the target must name
// the same one.
NewsCase simple(const QString& key, const QString& field)
{
    return NewsCase{key, {}, newsObservation({{"field", field}}), newsTarget(key, field)};
}

// Case for a command that picks an option. The raw value goes into args and into requestedValue,
// while the resolved option goes into the control and the target.
NewsCase valueCase(const QString& key, const QString& field, const QJsonValue& value, const QJsonValue& option)
{
    NewsCase c{key, {{"value", value}}, newsObservation(optionControl(field, value, option)), newsTarget(key, field)};
    c.target.insert("value", option);
    return c;
}

// The tag is passed in rather than worked out here, so that the rows spell out the expected form
// for each mix of desk and value.
NewsCase market(const QString& desk, const QString& value, const QString& tag)
{
    NewsCase c = valueCase("news-page:market", "market", value, value);
    c.observation.insert("desk", desk);
    c.target.insert("tag", tag);
    return c;
}

// The planned lookup hash and the page's own are separate so that a row can make them differ.
// lookupScopeHash equals the scopeHash of the baseline observation.
NewsCase instrument(const QString& planned, const QString& pageLookup)
{
    NewsCase c = valueCase("news-page:instrument", "instrument", "贵州茅台", "tag-42");
    // toObject returns a copy, so the edited control has to be put back into the observation
    // below.
    QJsonObject control = c.observation.value("control").toObject();
    control.insert("lookupHash", pageLookup);
    control.insert("lookupScopeHash", "scope-1");
    c.observation.insert("control", control);
    c.target.insert("tag", "tag-42");
    c.target.insert("lookupHash", planned);
    return c;
}

// planned is the catalogRevision in the target. The observation has 4, so 5 plans a read of the
// catalogue and 4 plans none.
NewsCase filters(const QJsonValue& planned, const QJsonValue& loaded, const QJsonValue& loading)
{
    NewsCase c = simple("news-page:filters", "filters");
    c.target.remove("readRevision");
    c.target.insert("catalogRevision", planned);
    c.observation.insert("directoryLoaded", loaded);
    c.observation.insert("catalogLoading", loading);
    return c;
}

// Takes the case by value, so calls can be nested to alter several parts and the caller's case
// stays as it was. A part name other than "observation" or "target" selects the arguments.
NewsCase changed(NewsCase c, const char* part, const QString& name, const QJsonValue& value)
{
    QJsonObject& object = QLatin1String(part) == QLatin1String("observation") ? c.observation
        : QLatin1String(part) == QLatin1String("target")                    ? c.target
                                                                             : c.args;
    object = with(object, name, value);
    return c;
}

}  // namespace

class NewsPlanCheckTest : public QObject {
    Q_OBJECT

private slots:
    void plans_data()
    {
        QTest::addColumn<NewsCase>("plan");
        QTest::addColumn<bool>("accepted");
        // This is 2^63 - 1, the largest signed 64-bit integer, so its next revision does not fit
        // that type. Parsing it from text avoids writing it as a C++ double.
        const QJsonValue big = QJsonDocument::fromJson("[9223372036854775807]").array().at(0);

        QTest::newRow("refresh") << simple("news-page:refresh", "refresh") << true;
        // 13.0 is the same JSON number as 13; the text "13" in the next row is not a number and is
        // refused.
        QTest::newRow("refresh revision 13.0") << changed(simple("news-page:refresh", "refresh"), "target", "readRevision", 13.0) << true;
        QTest::newRow("refresh revision as text") << changed(simple("news-page:refresh", "refresh"), "target", "readRevision", "13") << false;
        // The page is already at 12, so a plan that names 12 would not ask for a new read.
        QTest::newRow("refresh same revision") << changed(simple("news-page:refresh", "refresh"), "target", "readRevision", 12) << false;
        QTest::newRow("refresh, largest 64-bit revision")
            << changed(simple("news-page:refresh", "refresh"), "observation", "readRevision", big) << false;
        QTest::newRow("reset") << simple("news-page:reset", "reset") << true;
        QTest::newRow("busy") << changed(simple("news-page:reset", "reset"), "observation", "busy", true) << false;
        // A missing busy is not taken as false: the page has to state that it is idle.
        QTest::newRow("busy absent") << changed(simple("news-page:reset", "reset"), "observation", "busy", QJsonValue::Undefined) << false;
        QTest::newRow("not ready") << changed(simple("news-page:reset", "reset"), "observation", "ready", false) << false;
        QTest::newRow("not connected") << changed(simple("news-page:reset", "reset"), "observation", "connected", QJsonValue::Undefined) << false;
        QTest::newRow("other schema") << changed(simple("news-page:reset", "reset"), "observation", "schemaVersion", "x") << false;
        QTest::newRow("other account") << changed(simple("news-page:reset", "reset"), "target", "accountId", "acct-2") << false;
        QTest::newRow("other state") << changed(simple("news-page:reset", "reset"), "target", "beforeHash", "b") << false;
        QTest::newRow("other kind") << changed(simple("news-page:reset", "reset"), "target", "kind", "command") << false;
        QTest::newRow("other action") << changed(simple("news-page:reset", "reset"), "target", "action", "news-page:refresh") << false;
        QTest::newRow("other field") << changed(simple("news-page:reset", "reset"), "target", "field", "refresh") << false;
        // The target is right here, but the page's control was read for "more", so it does not
        // back a reset.
        QTest::newRow("page resolved another field")
            << changed(simple("news-page:reset", "reset"), "observation", "control", QJsonObject{{"field", "more"}}) << false;

        QTest::newRow("library off reads") << simple("news-page:library", "library") << true;
        // With the library already on, the plan has to say so with noop set to true. The next row
        // leaves the marker out and is refused.
        QTest::newRow("library on is a no-op")
            << changed(changed(simple("news-page:library", "library"), "observation", "library", true), "target", "noop", true) << true;
        QTest::newRow("library on without no-op")
            << changed(simple("news-page:library", "library"), "observation", "library", true) << false;

        QTest::newRow("filters read the catalogue") << filters(5, false, false) << true;
        QTest::newRow("filters planned without the read") << filters(4, false, false) << false;
        // A load is already running, so the plan keeps revision 4 instead of asking for another
        // read. The next row keeps it because the directory is loaded.
        QTest::newRow("filters while loading") << filters(4, false, true) << true;
        QTest::newRow("filters when loaded") << filters(4, true, false) << true;
        // The text "true" does not count as loaded, so a read is still needed and 5 is the right
        // revision.
        QTest::newRow("filters loaded as text still reads") << filters(5, "true", false) << true;
        // A missing catalogRevision counts as 0, so the read is planned as 1.
        QTest::newRow("filters without revision")
            << changed(filters(1, false, false), "observation", "catalogRevision", QJsonValue::Undefined) << true;

        // The target repeats where the page stood, with its cursor, filter, 2 pages and 100
        // records, so that a plan made from an earlier state can be told apart.
        QTest::newRow("more") << [] {
            NewsCase c = simple("news-page:more", "more");
            c.target.insert("cursorHash", "c");
            c.target.insert("filterHash", "f");
            c.target.insert("beforePages", 2);
            c.target.insert("beforeCount", 100);
            return c;
        }() << true;
        QTest::newRow("more when none available") << [] {
            NewsCase c = simple("news-page:more", "more");
            c.target.insert("cursorHash", "c");
            c.target.insert("filterHash", "f");
            c.target.insert("beforePages", 2);
            c.target.insert("beforeCount", 100);
            c.observation.insert("moreAvailable", false);
            return c;
        }() << false;
        QTest::newRow("more with another cursor") << changed(simple("news-page:more", "more"), "target", "cursorHash", "z") << false;

        // The plan holds the trimmed query "chips". The control's own value is null here, so the
        // planned text comes from the arguments and not from the control.
        QTest::newRow("query trimmed") << [] {
            NewsCase c = valueCase("news-page:search", "query", "  chips ", QJsonValue());
            c.target.insert("value", "chips");
            return c;
        }() << true;
        QTest::newRow("query untrimmed") << [] {
            NewsCase c = valueCase("news-page:search", "query", "  chips ", QJsonValue());
            c.target.insert("value", "  chips ");
            return c;
        }() << false;
        // requestedValue must equal the argument as it was given, spaces included. Trimming
        // applies to the planned value alone, so a control read for "chips" does not match "
        // chips ".
        QTest::newRow("query page read it trimmed") << [] {
            NewsCase c = valueCase("news-page:search", "query", "  chips ", QJsonValue());
            c.target.insert("value", "chips");
            c.observation.insert("control", optionControl("query", "chips", "chips"));
            return c;
        }() << false;
        // Args, control and target all hold 42, so they agree; the query is refused for not being
        // text.
        QTest::newRow("query a number") << [] {
            NewsCase c = valueCase("news-page:search", "query", 42, 42);
            return c;
        }() << false;

        QTest::newRow("publisher") << valueCase("news-page:publisher", "publisher", "Wire", "pub-7") << true;
        QTest::newRow("publisher ambiguous")
            << [] {
                   NewsCase c = valueCase("news-page:publisher", "publisher", "Wire", "pub-7");
                   // The control is nested in the observation, so it is rebuilt whole with the one
                   // flag changed.
                   c.observation.insert("control", with(optionControl("publisher", "Wire", "pub-7"), "ambiguous", true));
                   return c;
               }() << false;
        QTest::newRow("publisher unavailable")
            << [] {
                   NewsCase c = valueCase("news-page:publisher", "publisher", "Wire", "pub-7");
                   c.observation.insert("control", with(optionControl("publisher", "Wire", "pub-7"), "available", QJsonValue::Undefined));
                   return c;
               }() << false;
        QTest::newRow("publisher other option") << changed(valueCase("news-page:publisher", "publisher", "Wire", "pub-7"),
                                                           "target", "value", "pub-8") << false;
        // Without a value key in args, targetId supplies the requested value.
        QTest::newRow("value from targetId") << [] {
            NewsCase c = valueCase("news-page:asset", "asset", "fx", "fx");
            c.args = QJsonObject{{"targetId", "fx"}};
            return c;
        }() << true;
        // A value key that is present takes precedence even when it is null, so targetId is not
        // used and the null does not match the requested "fx".
        QTest::newRow("null value wins over targetId") << [] {
            NewsCase c = valueCase("news-page:asset", "asset", "fx", "fx");
            c.args = QJsonObject{{"value", QJsonValue::Null}, {"targetId", "fx"}};
            return c;
        }() << false;

        QTest::newRow("tag") << changed(valueCase("news-page:tag", "tag", "AI", "t-ai"), "target", "tag", "t-ai") << true;
        QTest::newRow("tag other tag") << changed(valueCase("news-page:tag", "tag", "AI", "t-ai"), "target", "tag", "t-x") << false;
        // With a desk, the tag is the desk and the value: "asia" and "hk" give "asia:hk". An empty
        // value gives "desk:asia", and without a desk the prefix becomes "market:".
        QTest::newRow("market on a desk") << market("asia", "hk", "asia:hk") << true;
        QTest::newRow("market empty on a desk") << market("asia", "", "desk:asia") << true;
        QTest::newRow("market without desk") << market("", "hk", "market:hk") << true;
        QTest::newRow("market wrong tag") << market("asia", "hk", "market:hk") << false;

        QTest::newRow("instrument") << instrument("look-1", "look-1") << true;
        // Both hashes are empty and therefore equal, yet an empty hash must not count as a lookup.
        QTest::newRow("instrument empty lookup") << instrument("", "") << false;
        QTest::newRow("instrument other lookup") << instrument("look-2", "look-1") << false;
        // The hashes still match, but lookupScopeHash stays "scope-1" while the page has moved to
        // "scope-2", so the lookup was made for another scope.
        QTest::newRow("instrument scope moved")
            << changed(instrument("look-1", "look-1"), "observation", "scopeHash", "scope-2") << false;

        // The one filter key serves several fields, so args has to name the field. The
        // observation's mode and the target's feature both change from "news" to "analysis".
        QTest::newRow("analysis sort") << [] {
            NewsCase c = valueCase("analysis-page:filter", "sort", "new", "new");
            c.args.insert("field", "sort");
            c.observation.insert("mode", "analysis");
            c.target.insert("feature", "analysis");
            return c;
        }() << true;
        // The mode is left at "news", so the page shown is not the one the analysis filter acts
        // on.
        QTest::newRow("analysis sort on the news tool") << [] {
            NewsCase c = valueCase("analysis-page:filter", "sort", "new", "new");
            c.args.insert("field", "sort");
            c.target.insert("feature", "analysis");
            return c;
        }() << false;
        // Mode, feature and control all fit, which leaves the unknown field name as the reason for
        // refusal.
        QTest::newRow("analysis field outside the fourteen") << [] {
            NewsCase c = valueCase("analysis-page:filter", "colour", "red", "red");
            c.args.insert("field", "colour");
            c.observation.insert("mode", "analysis");
            c.target.insert("feature", "analysis");
            return c;
        }() << false;
        QTest::newRow("key outside the list") << simple("news-page:weather", "weather") << false;
    }
    // The whole case travels in one column and is unpacked here in the order validateNews takes
    // its arguments.
    void plans()
    {
        QFETCH(NewsCase, plan);
        QFETCH(bool, accepted);
        QCOMPARE(TovraNative::validateNews(plan.key, plan.args, plan.observation, plan.target), accepted);
    }
};

TOVRA_TEST(NewsPlanCheckTest)
#include "news_plan_check_test.moc"
