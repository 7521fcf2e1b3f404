/*
 * Calls TovraNative::failureCode with a command target and a page observation, and compares the
 * code it returns with the one in each row. Each page family has a target and a failing
 * observation that belong together, and the rows change one side to show which condition withholds
 * the code. A code is given when the failure belongs to this command's account and read and the
 * page has settled; several families also need the code listed in the target. The shared constants
 * are not modified: each variation is a new object.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Gives an object with just the failureCodes member, ready to be merged into a target.
// QLatin1String reads one byte per character, so the codes must stay plain Latin-1 text.
QJsonObject listing(std::initializer_list<const char*> codes)
{
    QJsonArray list;
    for (const char* code : codes)
        list.append(QLatin1String(code));
    return QJsonObject{{"failureCodes", list}};
}

// The catalogue generation ties a failure to this retry; the listed code is the one the command
// accepts.
const QJsonObject retryTarget = merged(QJsonObject{{"action", "feature-modal-data:retry"}, {"accountId", "acct-1"},
                                                   {"catalogGeneration", 5}},
                                       listing({"NATIVE_DATA_CATALOG_FAILED"}));
// Besides the code itself, the observation reports the matching generation 5, the catalogue error
// phase and a visible failure.
const QJsonObject catalogFailed{{"accountId", "acct-1"}, {"connected", true}, {"nativeErrorCode", "NATIVE_DATA_CATALOG_FAILED"},
                                {"catalogGeneration", 5}, {"phase", "catalog-error"}, {"failureVisible", true}};

// A query is identified by epoch, sequence and form hash together, and rows below change each in
// turn. A match on the sequence alone could belong to another form or epoch.
const QJsonObject queryTarget = merged(QJsonObject{{"action", "feature-modal-data:query"}, {"accountId", "acct-1"},
                                                   {"epoch", 3}, {"querySequence", 4}, {"formHash", "form"}},
                                       listing({"NATIVE_DATA_QUERY_FAILED"}));
const QJsonObject queryFailed{{"accountId", "acct-1"}, {"connected", true}, {"nativeErrorCode", "NATIVE_DATA_QUERY_FAILED"},
                              {"epoch", 3}, {"querySequence", 4}, {"queryState", "failed"}, {"formHash", "form"},
                              {"failureVisible", true}};

// The briefing page is matched by requestRevision and counts as settled when loading is false.
const QJsonObject briefTarget = merged(QJsonObject{{"action", "market-briefing-page:refresh"}, {"accountId", "acct-1"},
                                                   {"feature", "briefing"}, {"requestRevision", 8}},
                                       listing({"NATIVE_MARKET_BRIEF_READ_FAILED"}));
const QJsonObject briefFailed{{"accountId", "acct-1"}, {"connected", true}, {"ready", true},
                              {"nativeErrorCode", "NATIVE_MARKET_BRIEF_READ_FAILED"}, {"requestRevision", 8},
                              {"loading", false}};

// This list page uses readRevision and busy where the briefing uses requestRevision and loading,
// so the two fixtures are not interchangeable.
const QJsonObject listQueryTarget = merged(QJsonObject{{"action", "ipo-alternate-modal:query"}, {"accountId", "acct-1"},
                                                       {"feature", "ipo-alternate"}, {"readRevision", 6}},
                                           listing({"NATIVE_IPO_ALTERNATE_READ_FAILED"}));
const QJsonObject listFailed{{"accountId", "acct-1"}, {"connected", true}, {"ready", true},
                             {"nativeErrorCode", "NATIVE_IPO_ALTERNATE_READ_FAILED"}, {"readRevision", 6}, {"busy", false}};

// There is no failureCodes list here, yet the calendar rows still get their code: this page does
// not depend on the command listing it.
const QJsonObject calendarTarget{{"action", "ipo-page:month"}, {"accountId", "acct-1"}, {"feature", "ipo"},
                                 {"requestRevision", 7}, {"month", "2025-01"}};
const QJsonObject calendarFailed{{"accountId", "acct-1"}, {"ready", true}, {"loading", false},
                                 {"nativeErrorCode", "NATIVE_IPO_CALENDAR_READ_FAILED"}, {"requestRevision", 7}};

// For a refresh the wanted read is 8, and it is compared with completedRead rather than with the
// page's own readRevision.
const QJsonObject newsRefreshTarget{{"action", "news-page:refresh"}, {"accountId", "acct-1"}, {"feature", "news"},
                                    {"field", "refresh"}, {"readRevision", 8}};
// The page's readRevision is already 9 while completedRead is 8, so a comparison with the wrong
// member would lose the failure. Both a read error and a catalogue error are present, which makes
// the target's field decide which one is reported.
const QJsonObject newsFailed{{"accountId", "acct-1"}, {"ready", true}, {"busy", false}, {"mode", "news"},
                             {"readRevision", 9}, {"completedRead", 8}, {"readError", "NATIVE_NEWS_READ_FAILED"},
                             {"catalogRevision", 3}, {"catalogError", "NATIVE_NEWS_CATALOG_READ_FAILED"}};
// The filters field leads to the catalogue error, matched by catalogRevision 3 instead of by a
// read number.
const QJsonObject filtersTarget{{"action", "news-page:filters"}, {"accountId", "acct-1"}, {"feature", "news"},
                                {"field", "filters"}, {"catalogRevision", 3}};

}  // namespace

// Which page failure code an observation proves for a command; the empty text when none.
class FailureCodesTest : public QObject {
    Q_OBJECT

private slots:
    void codes_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        // The string literals in the rows become QString through Qt Test's own overload for const
        // char pointers, which is why they fit this column.
        QTest::addColumn<QString>("code");

        QTest::newRow("catalogue failed") << retryTarget << catalogFailed << "NATIVE_DATA_CATALOG_FAILED";
        // Generation 4 is from before the retry at 5, so its failure must not be blamed on the new
        // attempt.
        QTest::newRow("catalogue failed, earlier generation") << retryTarget << merged(catalogFailed, {{"catalogGeneration", 4}})
                                                              << "";
        QTest::newRow("catalogue failed, other phase") << retryTarget << merged(catalogFailed, {{"phase", "error"}}) << "";
        // The failure is fully proven by the page, but an empty list means the command accepts no
        // code.
        QTest::newRow("catalogue code, not listed") << with(retryTarget, "failureCodes", QJsonArray()) << catalogFailed
                                                    << "";
        QTest::newRow("catalogue failed, disconnected") << retryTarget << merged(catalogFailed, {{"connected", false}})
                                                        << "";

        QTest::newRow("query failed") << queryTarget << queryFailed << "NATIVE_DATA_QUERY_FAILED";
        // The query has failed internally, yet the code waits until the page shows the failure.
        QTest::newRow("query failed, not shown yet") << queryTarget << merged(queryFailed, {{"failureVisible", false}})
                                                     << "";
        QTest::newRow("query failed, earlier query") << queryTarget << merged(queryFailed, {{"querySequence", 3}}) << "";
        QTest::newRow("query failed, other form") << queryTarget << merged(queryFailed, {{"formHash", "other"}}) << "";
        QTest::newRow("query failed, other epoch") << queryTarget << merged(queryFailed, {{"epoch", 4}}) << "";
        // The borrowed list holds only the catalogue code, so a query failure is not reported even
        // though epoch, sequence and form all match.
        QTest::newRow("query code, command lists another") << with(queryTarget, "failureCodes", retryTarget.value("failureCodes"))
                                                           << queryFailed << "";
        QTest::newRow("query failed, another account") << queryTarget << merged(queryFailed, {{"accountId", "acct-2"}})
                                                       << "";

        QTest::newRow("briefing failed") << briefTarget << briefFailed << "NATIVE_MARKET_BRIEF_READ_FAILED";
        // While the page is loading, an error may be left over from an earlier read, so it proves
        // nothing yet.
        QTest::newRow("briefing failed, still loading") << briefTarget << merged(briefFailed, {{"loading", true}}) << "";
        QTest::newRow("briefing failed, disconnected") << briefTarget << merged(briefFailed, {{"connected", false}}) << "";
        QTest::newRow("briefing failed, earlier read") << briefTarget << merged(briefFailed, {{"requestRevision", 7}}) << "";

        QTest::newRow("list failed") << listQueryTarget << listFailed << "NATIVE_IPO_ALTERNATE_READ_FAILED";
        QTest::newRow("list failed, still busy") << listQueryTarget << merged(listFailed, {{"busy", true}}) << "";
        // Read 5 is older than the requested 6, so its failure belongs to another command.
        QTest::newRow("list failed, earlier read") << listQueryTarget << merged(listFailed, {{"readRevision", 5}}) << "";

        QTest::newRow("calendar failed") << calendarTarget << calendarFailed << "NATIVE_IPO_CALENDAR_READ_FAILED";
        QTest::newRow("calendar failed, still loading") << calendarTarget << merged(calendarFailed, {{"loading", true}})
                                                        << "";
        // Revision 6 does not match the month command's 7. Compare the export row below, where the
        // target names no revision.
        QTest::newRow("calendar failed, earlier request") << calendarTarget
                                                          << merged(calendarFailed, {{"requestRevision", 6}}) << "";
        QTest::newRow("calendar failed, not ready") << calendarTarget << merged(calendarFailed, {{"ready", false}}) << "";
        // The export target carries no requestRevision, so a failure seen at revision 2 still
        // counts. Removing the member matters as much as changing the action: it shows that the
        // missing number is accepted.
        QTest::newRow("calendar export at any revision")
            << with(with(calendarTarget, "requestRevision", QJsonValue::Undefined), "action", "ipo-page:export-ics")
            << merged(calendarFailed, {{"requestRevision", 2}}) << "NATIVE_IPO_CALENDAR_READ_FAILED";
        // A calendar code, even listed, is not one of the feature pages' codes.
        QTest::newRow("calendar code, listed, feature target")
            << merged(QJsonObject{{"action", "ipo-page:export-ics"}, {"accountId", "acct-1"}, {"feature", "ipo-source"}},
                      listing({"NATIVE_IPO_CALENDAR_READ_FAILED"}))
            << merged(calendarFailed, {{"connected", true}}) << "";

        QTest::newRow("news read failed") << newsRefreshTarget << newsFailed << "NATIVE_NEWS_READ_FAILED";
        // completedRead 7 is one short of the wanted 8, so the error is from the read before.
        QTest::newRow("news read failed, earlier read") << newsRefreshTarget << merged(newsFailed, {{"completedRead", 7}}) << "";
        // The text "8" is not converted to the number 8.
        QTest::newRow("news read failed, revision as text") << with(newsRefreshTarget, "readRevision", "8") << newsFailed << "";
        // Unlike the calendar export, a news refresh without a revision matches no read at all.
        QTest::newRow("news read failed, revision absent") << with(newsRefreshTarget, "readRevision", QJsonValue::Undefined)
                                                           << newsFailed << "";
        QTest::newRow("news read failed, still busy") << newsRefreshTarget << merged(newsFailed, {{"busy", true}}) << "";
        // The target's feature must equal the page's mode. The next row changes both to analysis
        // and gets the code again.
        QTest::newRow("news failure on the analysis page") << newsRefreshTarget << merged(newsFailed, {{"mode", "analysis"}})
                                                           << "";
        QTest::newRow("analysis read failed") << merged(newsRefreshTarget, {{"feature", "analysis"}})
                                              << merged(newsFailed, {{"mode", "analysis"}}) << "NATIVE_NEWS_READ_FAILED";
        // The observation is the same as for the refresh; only the target differs, and with it the
        // reported error.
        QTest::newRow("news catalogue failed") << filtersTarget << newsFailed << "NATIVE_NEWS_CATALOG_READ_FAILED";
        QTest::newRow("news catalogue failed, other revision") << filtersTarget
                                                               << merged(newsFailed, {{"catalogRevision", 2}}) << "";
        // The catalogue error is still present, but a refresh does not fall back to it when its
        // own read has no error.
        QTest::newRow("news read succeeded, catalogue failed")
            << newsRefreshTarget << merged(newsFailed, {{"readError", QJsonValue::Null}}) << "";
        QTest::newRow("no code shown") << queryTarget << merged(queryFailed, {{"nativeErrorCode", QJsonValue::Null}})
                                       << "";
        // This target belongs to none of the page families above, so even a ready page of the
        // right account yields no code.
        QTest::newRow("chart target") << QJsonObject{{"action", "chart:latest"}, {"accountId", "acct-1"}}
                                      << QJsonObject{{"accountId", "acct-1"}, {"ready", true}} << "";
    }
    // No earlier observation is passed, unlike for confirmation: the revisions in the target are
    // what tell an old failure from a new one.
    void codes()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(QString, code);
        QCOMPARE(TovraNative::failureCode(target, after), code);
    }
};

TOVRA_TEST(FailureCodesTest)
#include "failure_codes_test.moc"
