/*
 * Drives the news page through the workspace's operator calls and checks what they report, accept
 * and refuse. An action takes two steps: a read returns the page state with its hash and revision,
 * and an apply sends these back in a target, so that a plan made for another state is refused.
 * Instruments need a catalog lookup first, which answers through a callback. The fixture starts
 * before each test and stops after it, with a loopback server in place of the news service.
 */
#include "support/test_registry.h"
#include "terminal/workspace/workspace_fixture.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

using Reply = LoopbackServer::Reply;

namespace {

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The fields covered by stateHash. Their order here does not matter, since QJsonObject keeps its
// keys sorted, but a field too many or too few changes the digest.
const QStringList stateKeys{"tag", "q", "window", "sort", "publisher", "asset", "library", "requestRevision",
                            "readRevision", "completedRead", "successRead", "pages", "recordCount", "busy", "errors",
                            "directoryLoaded", "fullLoaded", "catalogRevision", "catalogLoading", "catalogError",
                            "readError", "cursorRecovered"};

}  // namespace

// The assistant's view and control of the news page, and the instrument lookup before it acts.
class NewsOperatorTest : public QObject {
    Q_OBJECT

    WorkspaceFixture fx;

    QJsonObject observe(const QString& key, const QJsonObject& args = {})
    {
        return fx.ws->operatorNews("read_news_native", {{"key", key}, {"args", args}});
    }
    // Builds a target the page should accept: it observes first, copies the control's field, takes
    // the current stateHash as beforeHash and asks for the next revision, so a page seen at
    // revision 4 gets a target for 5. The target holds only while the state stays as seen, so make
    // it just before the act.
    QJsonObject plan(const QString& key, const QJsonObject& args, const QJsonObject& extra = {})
    {
        const QJsonObject seen = observe(key, args);
        QJsonObject target{{"kind", "native-data-control"}, {"feature", "news"}, {"action", key},
                           {"accountId", "acc-1"}, {"field", seen.value("control").toObject().value("field")},
                           {"beforeHash", seen.value("stateHash")}, {"readRevision", seen.value("readRevision").toInt() + 1}};
        // Inserting replaces a key that is already there, so extra can override the fields above
        // as well as add to them.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            target.insert(it.key(), it.value());
        return target;
    }
    QJsonObject act(const QString& key, const QJsonObject& args, const QJsonObject& target)
    {
        return fx.ws->operatorNews("apply_news_native",
                                   {{"command", QJsonObject{{"canonicalActionKey", key}, {"args", args}}}, {"target", target}});
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        // The replies must be in place before the member and the page are set, because that leads
        // to the read of the edition. The wait below lets every test begin with both items shown.
        fx.service.own->on("GET", "/news/api/edition",
                           Reply::json(200, R"({"items":[{"id":"a","title":"A","published_at":"2026-03-10T01:00:00Z"},{"id":"b","title":"B"}]})"));
        fx.service.own->on("GET", "/news/api/feed", Reply::json(200, R"({"items":[]})"));
        fx.ws->setMember(true, "acc-1");
        fx.ws->tool("news");
        QTRY_COMPARE(fx.ws->shownRecords().size(), 2);
    }
    void cleanup() { fx.stop(); }

    void observationKeysTypesAndDigests()
    {
        const QJsonObject seen = observe("news-page:search", {{"value", "  chips "}});
        QCOMPARE(seen.value("schemaVersion").toString(), QStringLiteral("tovra.native-news-observation/v1"));
        const QMap<QString, QJsonValue::Type> types{
            {"tag", QJsonValue::String}, {"q", QJsonValue::String}, {"library", QJsonValue::Bool},
            {"readRevision", QJsonValue::Double}, {"pages", QJsonValue::Double}, {"recordCount", QJsonValue::Double},
            {"busy", QJsonValue::Bool}, {"errors", QJsonValue::Array}, {"catalogError", QJsonValue::Null},
            {"readError", QJsonValue::Null}, {"cursorRecovered", QJsonValue::Bool}, {"fullLoaded", QJsonValue::Bool}};
        QJsonObject state;
        for (const QString& key : stateKeys) {
            // Checked by name first: a missing key reads as undefined, and inserting that leaves
            // it out of state, which would show only as a differing hash.
            QVERIFY2(seen.contains(key), qPrintable(key));
            state.insert(key, seen.value(key));
        }
        for (auto it = types.begin(); it != types.end(); ++it)
            QCOMPARE(seen.value(it.key()).type(), it.value());
        QCOMPARE(seen.value("recordCount").toInt(), 2);
        QCOMPARE(seen.value("pages").toInt(), 1);
        QCOMPARE(seen.value("completedRead"), seen.value("readRevision"));
        QCOMPARE(seen.value("stateHash").toString(), sha256(QJsonDocument(state).toJson(QJsonDocument::Compact)));
        const QJsonObject control = seen.value("control").toObject();
        QCOMPARE(control.value("optionsHash").toString(), sha256("[]"));
        QCOMPARE(control.value("value").toString(), QStringLiteral("chips"));
        QCOMPARE(control.value("available").toBool(), true);
        QCOMPARE(seen.value("ready").toBool(), true);

        // Keys of the other page, unknown keys and guests get nothing.
        QCOMPARE(observe("analysis-page:library"), QJsonObject());
        QCOMPARE(observe("news-page:nothing"), QJsonObject());
        fx.ws->setMember(false, "");
        QCOMPARE(observe("news-page:search"), QJsonObject());
    }

    void queryApplyGuards()
    {
        const QString longest(120, QLatin1Char('q'));
        const QString tooLong(121, QLatin1Char('q'));
        QJsonObject stale = plan("news-page:search", {{"value", longest}}, {{"value", longest}});
        stale.insert("beforeHash", QStringLiteral("0"));
        QCOMPARE(act("news-page:search", {{"value", longest}}, stale), QJsonObject());
        QJsonObject skipped = plan("news-page:search", {{"value", longest}}, {{"value", longest}});
        // The plan already asks for one revision ahead. One more makes it two, for example 6 when
        // 4 was seen, and the gap is refused.
        skipped.insert("readRevision", skipped.value("readRevision").toInt() + 1);
        QCOMPARE(act("news-page:search", {{"value", longest}}, skipped), QJsonObject());
        QCOMPARE(act("news-page:search", {{"value", tooLong}}, plan("news-page:search", {{"value", tooLong}}, {{"value", tooLong}})),
                 QJsonObject());

        // An open modal dialog refuses, and so does a busy feed.
        QDialog modal(fx.ws.get());
        // The dialog is a child of the workspace but lives on the stack. It goes at the end of
        // this function, before cleanup stops the fixture, so the parent does not delete it again.
        modal.setModal(true);
        modal.show();
        QCOMPARE(act("news-page:search", {{"value", longest}}, plan("news-page:search", {{"value", longest}}, {{"value", longest}})),
                 QJsonObject());
        QCOMPARE(observe("news-page:search").value("ready").toBool(), false);
        modal.hide();
        const int before = fx.reads("/news/api/feed");
        QCOMPARE(act("news-page:search", {{"value", longest}}, plan("news-page:search", {{"value", longest}}, {{"value", longest}})),
                 (QJsonObject{{"acted", true}}));
        QCOMPARE(fx.child<QLineEdit>("terminalSearch")->text(), longest);
        // The feed's reply comes over a socket and this test has not waited since the act, so the
        // read is still open. The plan for x is made now and fits the state; the busy feed is what
        // refuses it.
        QVERIFY(observe("news-page:search").value("busy").toBool());
        QCOMPARE(act("news-page:search", {{"value", "x"}}, plan("news-page:search", {{"value", "x"}}, {{"value", "x"}})),
                 QJsonObject());
        QTRY_COMPARE(fx.reads("/news/api/feed"), before + 1);
    }

    void prepareCallsDoneOnceOnEveryPath_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("execution");
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<bool>("expected");
        // The same symbol on two markets is ambiguous, so the lookup must fail rather than take
        // the first entry.
        const QByteArray two = R"({"tags":[{"id":"instrument:cn:600519","symbol":"600519"},{"id":"instrument:hk:600519","symbol":"600519"}]})";
        const QByteArray one = R"({"tags":[{"id":"instrument:cn:600519","symbol":"600519","label_cn":"茅台"}]})";
        QTest::newRow("not instrument") << "news-page:tag" << "x" << "e1" << QByteArray() << true;
        QTest::newRow("no execution") << "news-page:instrument" << "600519" << "" << QByteArray() << false;
        QTest::newRow("too long") << "news-page:instrument" << QString(161, 'x') << "e1" << QByteArray() << false;
        QTest::newRow("one match") << "news-page:instrument" << "600519" << "e1" << one << true;
        QTest::newRow("two matches") << "news-page:instrument" << "600519" << "e1" << two << false;
        // The ! is a marker of this table, not a body: the test turns it into a 500 reply.
        QTest::newRow("catalog fails") << "news-page:instrument" << "600519" << "e1" << QByteArray("!") << false;
    }
    void prepareCallsDoneOnceOnEveryPath()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, execution);
        QFETCH(QByteArray, catalog);
        QFETCH(bool, expected);
        if (!catalog.isEmpty())
            fx.service.own->on("GET", "/news/api/catalog", catalog == "!" ? Reply::json(500, "{}") : Reply::json(200, catalog));
        QList<bool> calls;
        fx.ws->prepareNews(key, {{"value", value}}, execution, [&calls](bool ok) { calls.append(ok); });
        QTRY_COMPARE(calls.size(), 1);
        // The wait above ends at the first call, so a second one that came late would be missed
        // without this pause.
        QTest::qWait(50);
        QCOMPARE(calls, QList<bool>{expected});
        if (expected && key == QLatin1String("news-page:instrument")) {
            // A later read with the same execution id must see the lookup's result: 600519 has
            // become the catalog's id.
            const QJsonObject seen = fx.ws->operatorNews(
                "read_news_native", {{"key", key}, {"args", QJsonObject{{"value", value}}}, {"executionId", execution}});
            QCOMPARE(seen.value("control").toObject().value("value").toString(), QStringLiteral("instrument:cn:600519"));
            QVERIFY(seen.value("control").toObject().value("available").toBool());
        }
    }

    void prepareOutlivesTheWorkspace()
    {
        Reply held = Reply::json(200, R"({"tags":[]})");
        held.hold = true;
        fx.service.own->on("GET", "/news/api/catalog", held);
        QList<bool> calls;
        fx.ws->prepareNews("news-page:instrument", {{"value", "600519"}}, "e1", [&calls](bool ok) { calls.append(ok); });
        // Makes sure the request has reached the server before the workspace is destroyed;
        // otherwise no lookup might be in flight. The callback must still report false, and only
        // once.
        QTRY_COMPARE(fx.service.own->heldCount(), 1);
        fx.ws.reset();
        fx.service.own->release(0);
        QTRY_COMPARE(calls, QList<bool>{false});
        QTest::qWait(50);
        QCOMPARE(calls.size(), 1);
    }
};

TOVRA_TEST(NewsOperatorTest)
#include "news_operator_test.moc"
