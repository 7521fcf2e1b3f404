/*
 * Drives the panel's operatorRead and operatorApply against a local server that answers with fixed
 * JSON. A test reads an observation, copies its hashes, epoch and selection into a target, then
 * applies a command with that target and checks whether it acted. The panel compares the target
 * with its present state, so a plan has to be made from a read that is still current, and counters
 * such as querySequence have to name the next number. The panel must be shown and signed in with
 * the catalog read before the data module answers, which init() sees to for each test.
 */
#include "research_fixtures.h"

#include "research/research_panel.h"

#include "support/local_zone.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The catalog the tests plan against. "daily" has one parameter of each kind, in the order
// parameterValues() later reads them back by index.
QJsonObject paramKindsCatalogBody()
{
    // The label is an object here and a plain string in the other datasets, so both forms are
    // matched. A max_rows of 500 is what makes a limit of 501 fail.
    const QJsonObject daily{{"id", "daily"},
                            {"label", QJsonObject{{"cn", "日线行情"}}},
                            {"max_rows", 500},
                            {"params", QJsonArray{QJsonObject{{"name", "trade_date"}, {"type", "date"}},
                                                  QJsonObject{{"name", "exchange"}, {"type", "enum"},
                                                              {"options", QJsonArray{"SSE", "SZSE"}}},
                                                  QJsonObject{{"name", "days"}, {"type", "int"}},
                                                  QJsonObject{{"name", "note"}, {"type", "text"}}}}};
    // "Weekly" has a capital in its id for the case test. "Twin" and "twin" differ only in case,
    // so a request that ignores case finds two datasets.
    return QJsonObject{{"datasets", QJsonArray{daily, QJsonObject{{"id", "Weekly"}, {"label", "weekly bars"}},
                                               QJsonObject{{"id", "a"}, {"label", "Twin"}},
                                               QJsonObject{{"id", "b"}, {"label", "twin"}},
                                               QJsonObject{{"id", "x/y"}, {"label", "slashed"}}}}};
}

QJsonObject command(const QString& key, const QJsonObject& args = {})
{
    return QJsonObject{{"canonicalActionKey", key}, {"args", args}};
}

}  // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. A slot
// ending in _data supplies the rows for the test it is named after, which then runs once per row.
class ResearchHooksTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared after fx, so it is destroyed first: the panel is built on the pointer held by
    // fx.api.
    std::unique_ptr<ResearchPanel> panel;

    // An empty object means the panel declines to be observed, so callers can test for refusal
    // with isEmpty().
    QJsonObject read(const QString& key, const QJsonObject& args = {}) const
    {
        return panel->operatorRead(QStringLiteral("data"), key, args);
    }
    // The target a plan made from the current observation would carry, with `extra` on top.
    QJsonObject target(const QString& key, const QJsonObject& args, const QJsonObject& extra = {}) const
    {
        // The hashes are taken at the moment of the call. A later change to the controls makes the
        // target stale, which staleOrForeignPlansAreRefused() relies on.
        const QJsonObject seen = read(key, args);
        QJsonObject made{{"kind", "native-data-control"},     {"action", key},
                         {"accountId", "acct-1"},             {"controlsHash", seen.value("controlsHash")},
                         {"epoch", seen.value("epoch")},      {"phase", seen.value("phase")},
                         {"catalogHash", seen.value("catalogHash")}, {"datasetId", seen.value("selected")},
                         {"formHash", seen.value("formHash")}};
        // insert() replaces a member that is already there, so `extra` can override what was
        // observed. For example {"datasetId", "Weekly"} takes the place of the selected dataset.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            made.insert(it.key(), it.value());
        return made;
    }
    bool apply(const QString& key, const QJsonObject& args, const QJsonObject& extra = {})
    {
        // Observes afresh just before applying, so a refusal seen through this helper comes from
        // the arguments or from `extra`, not from stale hashes. An empty answer has no "acted" and
        // reads as false.
        const QJsonObject planned = target(key, args, extra);
        return panel->operatorApply(QStringLiteral("data"), command(key, args), planned).value("acted").toBool();
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        // The reply has to be in place before setMember(), since signing in on a shown panel
        // starts the catalog read.
        fx.own->on("GET", "/api/tovra-workbench/catalog", Reply::json(200, compactJson(paramKindsCatalogBody())));
        panel = std::make_unique<ResearchPanel>(fx.api.get());
        panel->resize(1200, 800);
        panel->show();
        panel->setMember(true, QStringLiteral("acct-1"));
        // The catalog arrives through the event loop, so the phase is polled. Reads made before
        // "ready" would not see the datasets.
        QTRY_COMPARE(panel->currentPhase(), QStringLiteral("ready"));
    }
    void cleanup() { panel.reset(); }

    void observedOnlyWhereItCanBe()
    {
        const QJsonObject seen = read(QStringLiteral("feature-modal-data:open"));
        // Pins the number of members, so adding or dropping one in the observation needs a change
        // here too.
        QCOMPARE(seen.size(), 35);
        QCOMPARE(seen.value("schemaVersion").toString(), QStringLiteral("tovra.native-data-ui-observation/v1"));
        QCOMPARE(seen.value("epoch").toInt(), 1);
        QCOMPARE(seen.value("limit").toInt(), 200);
        // Before an export the member is present and null. A missing member would be Undefined,
        // which does not equal Null, and would fail here.
        QCOMPARE(seen.value("lastExport"), QJsonValue(QJsonValue::Null));
        // The key belongs to the briefing, so the data module gives nothing for it. The briefing
        // gives nothing either until it is the module shown, as briefingActions() does first.
        QVERIFY(read(QStringLiteral("market-briefing-page:market")).isEmpty());
        QVERIFY(panel->operatorRead(QStringLiteral("briefing"), QStringLiteral("market-briefing-page:market"), {}).isEmpty());
        panel->hide();
        QVERIFY(read(QStringLiteral("feature-modal-data:open")).isEmpty());
        // Shown again so that the last empty answer comes from the sign-out and not from the
        // hidden panel.
        panel->show();
        panel->setMember(false, QString());
        QVERIFY(read(QStringLiteral("feature-modal-data:open")).isEmpty());
    }

    void datasetCandidates_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("id");
        // Spaces around the request and its case are ignored, but the id comes back as the catalog
        // spells it: "  WEEKLY " gives "Weekly".
        QTest::newRow("id in another case, spaced") << "  WEEKLY " << true << "Weekly";
        QTest::newRow("label object by its cn") << "日线行情" << true << "daily";
        // "TWIN" fits the labels of both "a" and "b". An ambiguous request is reported as
        // unavailable with an empty id, and neither dataset is picked.
        QTest::newRow("labels differing in case") << "TWIN" << false << "";
        QTest::newRow("nothing") << "monthly" << false << "";
    }
    void datasetCandidates()
    {
        QFETCH(QString, requested);
        QFETCH(bool, available);
        QFETCH(QString, id);
        const QJsonObject candidate =
            read(QStringLiteral("feature-modal-data:dataset"), {{"value", requested}}).value("candidate").toObject();
        QCOMPARE(candidate.value("available").toBool(), available);
        QCOMPARE(candidate.value("id").toString(), id);
        // The request is echoed untouched, with its spaces and case, even when it was matched in a
        // cleaned form.
        QCOMPARE(candidate.value("requested").toString(), requested);
        // The target has to carry the resolved id, while target() would fill in the dataset
        // selected now, so the id is passed as an override.
        if (available)
            QVERIFY(apply(QStringLiteral("feature-modal-data:dataset"), {{"value", requested}}, {{"datasetId", id}}));
    }

    void parameterValues_data()
    {
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("acted");
        // An integer may be negative, and an empty text is accepted. Values are strings even for
        // the int parameter.
        QTest::newRow("all valid") << QJsonObject{{"trade_date", "2024-01-02"}, {"exchange", "SSE"}, {"days", "-5"}, {"note", ""}}
                                   << 50 << true;
        QTest::newRow("201 characters") << QJsonObject{{"note", QString(201, QLatin1Char('a'))}} << 50 << false;
        QTest::newRow("line break") << QJsonObject{{"note", "a\nb"}} << 50 << false;
        QTest::newRow("angle bracket") << QJsonObject{{"note", "<b>"}} << 50 << false;
        QTest::newRow("one-digit month") << QJsonObject{{"trade_date", "2024-1-02"}} << 50 << false;
        // The shape is right, but February 2024 has 29 days, so the check must go by the calendar
        // and not only by the pattern.
        QTest::newRow("30 February") << QJsonObject{{"trade_date", "2024-02-30"}} << 50 << false;
        QTest::newRow("enum outside") << QJsonObject{{"exchange", "NYSE"}} << 50 << false;
        QTest::newRow("letters after digits") << QJsonObject{{"days", "12a"}} << 50 << false;
        QTest::newRow("unknown filter") << QJsonObject{{"other", "1"}} << 50 << false;
        // The JSON number 5 is refused where the string "5" is expected.
        QTest::newRow("not text") << QJsonObject{{"days", 5}} << 50 << false;
        QTest::newRow("limit 0") << QJsonObject{} << 0 << false;
        // One more than the max_rows of 500 in the catalog. The values are empty, so the limit
        // alone causes the refusal.
        QTest::newRow("limit past the dataset's") << QJsonObject{} << 501 << false;
    }
    void parameterValues()
    {
        QFETCH(QJsonObject, values);
        QFETCH(int, limit);
        QFETCH(bool, acted);
        const QJsonObject args{{"values", values}, {"limit", limit}};
        // The target repeats the arguments under "parameters", so what was planned and what is
        // commanded agree in every row.
        QCOMPARE(apply(QStringLiteral("feature-modal-data:parameters"), args, {{"parameters", args}}), acted);
        const QJsonArray rules = read(QStringLiteral("feature-modal-data:open")).value("parameterRules").toArray();
        // A refused plan must leave nothing half applied: the first two filters stay empty and the
        // limit stays at 200. Rules 0 and 1 are trade_date and exchange, in catalog order.
        QCOMPARE(rules.at(0).toObject().value("value").toString(), acted ? QStringLiteral("2024-01-02") : QString());
        QCOMPARE(rules.at(1).toObject().value("value").toString(), acted ? QStringLiteral("SSE") : QString());
        QCOMPARE(read(QStringLiteral("feature-modal-data:open")).value("limit").toInt(), acted ? 50 : 200);
    }

    void queryAndExportName_theNextCounter()
    {
        fx.own->on("GET", "/api/tovra-workbench/query",
                   Reply::json(200, compactJson(QJsonObject{{"data", QJsonArray{QJsonObject{{"close", 1}}}}})));
        const QString query = QStringLiteral("feature-modal-data:query");
        // No query has run, so the next number is 1. A plan naming 0 is refused and does not use
        // up a number, as 1 is still accepted afterwards.
        QVERIFY(!apply(query, {}, {{"querySequence", 0}}));
        QVERIFY(apply(query, {}, {{"querySequence", 1}}));
        QTRY_COMPARE(panel->currentQueryState(), QStringLiteral("succeeded"));

        // Exports land in a new folder of their own under the documents folder, named by the
        // day in UTC: here the local day is another one.
        const LocalZone zone(LocalZone::awayFromUtcToday());
        // Checks the test's own premise. If both dates were equal, a file named by the local day
        // would pass unnoticed.
        QVERIFY(QDate::currentDate() != QDateTime::currentDateTimeUtc().date());
        const QString exportKey = QStringLiteral("feature-modal-data:export");
        const QString hash = read(exportKey).value("resultHash").toString();
        // Exports count separately from queries and also start at 1. The hash is right here, so
        // the sequence is what refuses it.
        QVERIFY(!apply(exportKey, {}, {{"resultHash", hash}, {"exportSequence", 0}}));
        const QDate before = QDateTime::currentDateTimeUtc().date();
        QVERIFY(apply(exportKey, {}, {{"resultHash", hash}, {"exportSequence", 1}}));
        QVERIFY(apply(exportKey, {}, {{"resultHash", hash}, {"exportSequence", 2}}));
        const QDate after = QDateTime::currentDateTimeUtc().date();
        const QJsonObject summary = panel->lastExportSummary();
        QCOMPARE(summary.value("sequence").toInt(), 2);
        // Midnight in UTC may pass during the export.
        const QString name = summary.value("filename").toString();
        QVERIFY2(name == QStringLiteral("tovra-daily-%1.csv").arg(before.toString(Qt::ISODate))
                     || name == QStringLiteral("tovra-daily-%1.csv").arg(after.toString(Qt::ISODate)),
                 qPrintable(name));
        QVERIFY(QFile::exists(summary.value("path").toString()));
        QDir exports(documentsFolder() + QStringLiteral("/Tovra Exports"));
        // Both exports have the same kind of name, so each needs its own folder. Exactly two
        // folders also shows that the refused plan created none.
        QCOMPARE(exports.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }

    void staleOrForeignPlansAreRefused()
    {
        const QString search = QStringLiteral("feature-modal-data:search");
        const QJsonObject args{{"value", "day"}};
        // Made once and kept, so the same plan can be tried with a foreign member and later
        // against changed controls.
        const QJsonObject planned = target(search, args, {{"value", "day"}});
        for (const auto& [member, value] : {std::pair{"kind", "native-ui-control"}, std::pair{"accountId", "acct-2"},
                                            std::pair{"action", "feature-modal-data:category"}}) {
            // A fresh copy each time, so just one member is wrong per attempt and each is shown to
            // be checked by itself.
            QJsonObject changed = planned;
            changed.insert(QLatin1String(member), QLatin1String(value));
            QVERIFY(panel->operatorApply("data", command(search, args), changed).isEmpty());
        }
        // The row limit changed after the plan was made: its controls no longer hold.
        panel->findChild<QSpinBox*>()->setValue(100);
        QVERIFY(panel->operatorApply("data", command(search, args), planned).isEmpty());
        // The same search succeeds with a newly made plan, which shows that the refusals above
        // came from the altered or outdated plans and not from the search.
        QVERIFY(apply(search, args, {{"value", "day"}}));
        QCOMPARE(read(QStringLiteral("feature-modal-data:open")).value("search").toString(), QStringLiteral("day"));
    }

    void briefingActions()
    {
        Reply edition = Reply::json(200, compactJson(QJsonObject{{"generatedAt", "2024-05-01T01:30:00Z"}, {"market", "us"}}));
        // A held reply keeps the panel in its loading state until releaseAll(), so that state can
        // be observed without a race.
        edition.hold = true;
        fx.own->on("GET", "/api/terminal/market-briefing", edition);
        panel->showModule(QStringLiteral("briefing"));
        const auto observe = [this](const QString& key, const QJsonObject& args = {}) {
            return panel->operatorRead(QStringLiteral("briefing"), key, args);
        };
        // Briefing targets differ from those of target(): they carry one beforeHash, the field
        // with its value, and a requestRevision. The hash is read at the call, so it is current in
        // each attempt.
        const auto act = [&](const QString& key, const QJsonObject& args, const QString& field, const QString& value, int revision) {
            const QJsonObject target{{"kind", "native-data-control"}, {"action", key}, {"accountId", "acct-1"},
                                     {"beforeHash", observe(key, args).value("stateHash")},
                                     {"field", field}, {"value", value}, {"requestRevision", revision}};
            return panel->operatorApply(QStringLiteral("briefing"), command(key, args), target).value("acted").toBool();
        };
        const QString market = QStringLiteral("market-briefing-page:market");
        const QString ranking = QStringLiteral("market-briefing-page:ranking");
        QCOMPARE(observe(market).size(), 18);
        QVERIFY(observe(market).value("loading").toBool());
        // Refused because the first edition is still loading; the same request at revision 1 is
        // accepted once it has loaded.
        QVERIFY(!act(market, {{"value", "us"}}, "market", "us", 1));
        // The request must have reached the server before releaseAll(), or there would be no held
        // reply to let go.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();
        QTRY_VERIFY(observe(market).value("loaded").toBool());
        QCOMPARE(observe(market).value("renderedRanking").toString(), QStringLiteral("active"));
        // The requested value is echoed as given, even though "x" is not applied or checked here.
        QCOMPARE(observe(market, {{"value", "x"}}).value("requestedValue").toString(), QStringLiteral("x"));

        QVERIFY(!act(ranking, {{"value", "top"}}, "ranking", "top", 1));
        // The command asks for "losers" while the target says "gainers". The two must agree,
        // although "gainers" by itself is accepted next.
        QVERIFY(!act(ranking, {{"value", "losers"}}, "ranking", "gainers", 1));
        QVERIFY(act(ranking, {{"value", "gainers"}}, "ranking", "gainers", 1));
        QCOMPARE(observe(market).value("ranking").toString(), QStringLiteral("gainers"));

        // The market shown: nothing to do at the same revision, a refresh reads again.
        QVERIFY(!act(market, {{"value", "us"}}, "market", "us", 2));
        // Choosing the market already shown succeeds without a read: after the refresh below,
        // briefingReads() is 2, one for the first load and one for the refresh. A plan that starts
        // a read names the next revision, here 2 and then 3.
        QVERIFY(act(market, {{"value", "us"}}, "market", "us", 1));
        QVERIFY(act(QStringLiteral("market-briefing-page:refresh"), {}, "market", "us", 2));
        QCOMPARE(panel->briefingReads(), 2);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();
        QTRY_VERIFY(!observe(market).value("loading").toBool());
        QVERIFY(!act(market, {{"value", "zz"}}, "market", "zz", 3));
        QVERIFY(act(market, {{"value", "hk"}}, "market", "hk", 3));
        // Changing the market drops the loaded edition at once, before the reply for "hk" comes,
        // so the old market's data is not reported as the new one's.
        QVERIFY(!observe(market).value("loaded").toBool());
        QCOMPARE(panel->briefingReads(), 3);
        fx.own->releaseAll();
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
TOVRA_TEST(ResearchHooksTest)
#include "research_hooks_test.moc"
