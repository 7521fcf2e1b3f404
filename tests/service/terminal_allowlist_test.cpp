/*
 * Checks which paths terminalRead sends to the Tovra service and how a reply to the quant session
 * path affects later quant writes. The route tests register a reply on the fixture's own-service
 * server, make the call and then read the server's request log, so the bytes on the wire are
 * covered too. The pinning tests depend on state the API client keeps between calls: a session
 * read may pin a workspace, setAccount makes an account known, and the next terminalQuantPost
 * shows which workspace was kept. Replies arrive through the event loop, so a step waits for its
 * ResultLog entry before the next one starts.
 */
#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Lower case and without braces, because the write tests compare the workspace header byte for
// byte with this form.
const QString pinned = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
const QString other = QStringLiteral("7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c");

// The workspace id appears twice, as workspaceId and as workspace.id. A row that replaces only one
// of them makes the reply contradict itself; a row that passes an odd id here keeps both copies
// equal and so tests the id's form alone.
QJsonObject sessionBody(const QString& workspace)
{
    return QJsonObject{
        {QStringLiteral("authenticated"), true},
        {QStringLiteral("accountId"), QStringLiteral("acc-1")},
        {QStringLiteral("workspaceId"), workspace},
        {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("id"), workspace}}},
        {QStringLiteral("sharedIdentity"),
         QJsonObject{{QStringLiteral("issuer"), QString::fromLatin1(ServiceFixture::identityIssuer)},
                     {QStringLiteral("subject"), QStringLiteral("acc-1")}}},
    };
}

QByteArray text(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace

// QTest runs the private slots as tests and pairs each with the slot of the same name plus _data.
// setAccount stays above the slots section so that it isn't run as a test. Since Q_OBJECT is used
// in a .cpp, the .moc include at the end has to stay.
class TerminalAllowlistTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // Makes the account known the way the client learns it, through a real read of /api/me, and
    // confirms it took effect. The GET reply stays registered, so the identity check of a later
    // quant write gets the same account.
    void setAccount(const char* account)
    {
        fx.own->on("GET", "/api/me", Reply::json(200, QByteArray(R"({"accountId":")") + account + "\"}"));
        ResultLog log;
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(fx.api->signedInAccount(), QString::fromLatin1(account));
    }

private slots:
    // QTest calls this before every data row as well, which is why a test can expect a request log
    // holding just its own requests.
    void init() { QVERIFY(fx.start()); }

    void allowedRoutesAreRead_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList exact = {
            "/api/terminal/front-page", "/api/terminal/market", "/api/terminal/market-briefing",
            "/api/terminal/quote", "/api/terminal/history", "/api/terminal/stock-detail", "/api/terminal/search",
            "/api/terminal/status", "/api/terminal/bootstrap", "/api/terminal/equity/catalog",
            "/api/terminal/equity/module", "/api/terminal/equity/core/evidence", "/api/terminal/equity/documents",
            "/news/api/edition", "/news/api/feed", "/news/api/catalog", "/api/tovra-workbench/catalog",
            "/api/tovra-workbench/query", "/api/tovra-tools/ipo-calendar", "/quant/api/session",
            "/quant/api/catalog", "/quant/api/universes", "/quant/api/data-sources", "/quant/api/research-presets",
            "/quant/api/strategies", "/quant/api/runs", "/quant/api/factors",
            "/quant/api/statistical-quant/experiments", "/quant/api/statistical-quant/forecasts",
            "/quant/api/statistical-quant/executions", "/quant/api/statistical-quant/comparisons",
            "/quant/api/financial/definitions", "/quant/api/financial/capabilities",
            "/quant/api/financial/calendars", "/quant/api/financial/inputs", "/quant/api/datasets",
            "/quant/api/dataset-graphs", "/quant/api/dataset-capabilities", "/quant/api/dataset-graphs/capabilities",
            "/quant/api/code/projects",
        };
        // Guards the list against a lost or doubled entry. A new route needs this number raised
        // too, or the function returns here before any row is added.
        QCOMPARE(exact.size(), 40);
        for (const QString& path : exact)
            QTest::newRow(qPrintable(path)) << path;

        // 99 letters and one underscore make 100 characters, the longest id accepted; the refused
        // rows hold the matching id of 101.
        const QString id100 = QString(99, QLatin1Char('a')) + QLatin1Char('_');
        for (const char* collection : {"universes", "datasets", "dataset-graphs", "statistical-quant/experiments",
                                       "financial/inputs", "statistical-quant/comparisons", "code/projects"}) {
            // One id mixes upper and lower case, a digit, a hyphen and an underscore, so each
            // collection is shown to accept all of these character kinds.
            const QString path = QStringLiteral("/quant/api/%1/Id-9_x").arg(QLatin1String(collection));
            QTest::newRow(qPrintable(path)) << path;
        }
        QTest::newRow("id of 100 characters") << "/quant/api/datasets/" + id100;
        // The article id has its own limit of 160 characters, longer than the 100 for quant ids;
        // 161 is among the refused rows.
        QTest::newRow("article id of 160 characters") << "/news/api/article/" + QString(160, QLatin1Char('Z'));
        QTest::newRow("run") << QStringLiteral("/quant/api/runs/r-1");
        QTest::newRow("run report") << QStringLiteral("/quant/api/runs/r-1/report");
        QTest::newRow("run export") << QStringLiteral("/quant/api/runs/r-1/export");
        QTest::newRow("factor") << QStringLiteral("/quant/api/factors/f_1");
        // Two segments follow the collection here. An id can't contain a slash, so this path needs
        // a rule of its own, and the refused "sources/crypto" shows that the last word isn't free.
        QTest::newRow("dataset market sources") << QStringLiteral("/quant/api/datasets/sources/markets");
        QTest::newRow("graph financial sources") << QStringLiteral("/quant/api/dataset-graphs/sources/financial");
        QTest::newRow("dataset preparation") << QStringLiteral("/quant/api/dataset-preparations/p1");
        QTest::newRow("graph job") << QStringLiteral("/quant/api/dataset-graphs/jobs/j1");
    }

    void allowedRoutesAreRead()
    {
        QFETCH(QString, path);
        fx.own->on("GET", path, Reply::json(200, R"({"items":[]})"));
        // z is added before a to show that the order of the items is kept, not sorted. The value
        // "1 & 2" must leave as 1%20%26%202, since a bare & would split it into a second item.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("z"), QStringLiteral("1 & 2"));
        query.addQueryItem(QStringLiteral("a"), QStringLiteral("x"));
        ResultLog log;
        fx.api->terminalRead(path, query, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        // A single request also shows that a read, even of a quant path, goes out without the
        // identity reads that precede a quant write.
        const auto sent = fx.own->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].path, path);
        QCOMPARE(sent[0].rawQuery, QByteArray("z=1%20%26%202&a=x"));
    }

    void refusedRoutesSendNothing_data()
    {
        QTest::addColumn<QString>("path");
        // One character past the longest accepted id.
        const QString id101 = QString(101, QLatin1Char('a'));
        // Most rows are near misses of an accepted route: one segment more, one character too
        // many, another letter case. The two newline rows catch a pattern whose end anchor also
        // matches before a final line break, as $ does in common regular expressions. Two other
        // rows name reads that have a call of their own.
        const QList<std::pair<const char*, QString>> rows = {
            {"run cancel is a write", "/quant/api/runs/r1/cancel"},
            {"below a run report", "/quant/api/runs/r1/report/x"},
            {"below a factor", "/quant/api/factors/f1/history"},
            {"id of 101 characters", "/quant/api/datasets/" + id101},
            {"id with a dot", "/quant/api/datasets/a.b"},
            {"id with a slash", "/quant/api/code/projects/a/b"},
            {"dot segments", "/quant/api/datasets/../../api/me"},
            {"article id of 161 characters", "/news/api/article/" + QString(161, QLatin1Char('Z'))},
            {"preparations alone", "/quant/api/dataset-preparations"},
            {"other sources", "/quant/api/datasets/sources/crypto"},
            {"terminal news is read by its own call", "/api/terminal/news"},
            {"workbench ipo is read by its own call", "/api/tovra-workbench/ipo"},
            {"trailing slash", "/api/terminal/quote/"},
            {"letter case", "/api/terminal/Quote"},
            {"trailing newline", "/api/terminal/quote\n"},
            {"newline after a pattern", "/quant/api/runs/r1\n"},
            {"account document", "/api/account/tovra"},
            {"empty", ""},
        };
        for (const auto& [name, path] : rows)
            QTest::newRow(name) << path;
    }

    void refusedRoutesSendNothing()
    {
        QFETCH(QString, path);
        ResultLog log;
        fx.api->terminalRead(path, {}, log.slot());
        // The text is the same for every row, so the refusal doesn't tell the caller which rule
        // the path broke.
        fx.expectLocalRefusal(log, QStringLiteral("Unknown Tovra data route"));
    }

    // Whether a session reply pinned its workspace shows in the next quant write: with the
    // workspace pinned, a service now reporting another workspace gets no write.
    void sessionReplyPinsTheWorkspace_data()
    {
        // An empty value means that no account is made known before the session read.
        QTest::addColumn<QByteArray>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("pins");

        const QJsonObject good = sessionBody(pinned);
        // Copies the good body and replaces or adds one top-level key, so a row that isn't pinned
        // has a single cause.
        const auto with = [&good](const char* key, const QJsonValue& value) {
            QJsonObject body = good;
            body.insert(QLatin1String(key), value);
            return body;
        };
        QTest::newRow("proven, nobody signed in") << QByteArray() << 200 << good << true;
        QTest::newRow("proven for the signed-in account") << QByteArray("acc-1") << 200 << good << true;
        // Both copies of the id carry the braces. The reply still pins, so braces count as another
        // way to write the same id.
        QTest::newRow("braced workspace id") << QByteArray() << 200 << sessionBody("{" + pinned + "}") << true;
        QTest::newRow("signed in as another account") << QByteArray("acc-2") << 200 << good << false;
        // Only the JSON value true counts; the string here and the number 1 in the next row don't,
        // although they look true.
        QTest::newRow("authenticated as a string") << QByteArray() << 200 << with("authenticated", "true") << false;
        QTest::newRow("authenticated as 1") << QByteArray() << 200 << with("authenticated", 1) << false;
        QTest::newRow("nil workspace")
            << QByteArray() << 200 << sessionBody(QStringLiteral("00000000-0000-0000-0000-000000000000")) << false;
        // The same UUID in capitals differs from the lower-case workspaceId, so the two copies are
        // compared as text.
        QTest::newRow("workspace id in another case")
            << QByteArray() << 200
            << with("workspace", QJsonObject{{QStringLiteral("id"), pinned.toUpper()}}) << false;
        // Both copies agree, so what keeps this from pinning is the text after the id.
        QTest::newRow("workspace id with text after it")
            << QByteArray() << 200 << sessionBody(pinned + QStringLiteral("-x")) << false;
        QTest::newRow("other issuer")
            << QByteArray() << 200
            << with("sharedIdentity", QJsonObject{{QStringLiteral("issuer"), QStringLiteral("https://evil.test")},
                                                  {QStringLiteral("subject"), QStringLiteral("acc-1")}})
            << false;
        // The issuer is right, but subject acc-2 contradicts accountId acc-1 in the same body.
        QTest::newRow("subject of another account")
            << QByteArray() << 200
            << with("sharedIdentity",
                    QJsonObject{{QStringLiteral("issuer"), QString::fromLatin1(ServiceFixture::identityIssuer)},
                                {QStringLiteral("subject"), QStringLiteral("acc-2")}})
            << false;
        QTest::newRow("numeric account id") << QByteArray() << 200 << with("accountId", 1) << false;
        // The body is the good one; the 401 alone keeps it from pinning.
        QTest::newRow("failed read") << QByteArray() << 401 << good << false;
        QTest::newRow("ok false") << QByteArray() << 200 << with("ok", false) << false;
    }

    void sessionReplyPinsTheWorkspace()
    {
        QFETCH(QByteArray, signedIn);
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(bool, pins);
        // Must come before the session read, because the reply is judged against the account known
        // when it arrives.
        if (!signedIn.isEmpty())
            setAccount(signedIn.constData());

        fx.own->on("GET", "/quant/api/session", Reply::json(status, text(body)));
        ResultLog read;
        fx.api->terminalRead(QStringLiteral("/quant/api/session"), {}, read.slot());
        QTRY_COMPARE(read.size(), 1);
        QCOMPARE(read.last().status, status);  // handed on as it came
        // The body reaches the caller unchanged even when it is refused for pinning, so a caller
        // can't tell from this result whether a workspace was pinned.
        QCOMPARE(read.last().body, body);

        // The account and the service now agree on another workspace.
        setAccount("acc-1");
        fx.own->on("GET", "/quant/api/session", Reply::json(200, text(sessionBody(other))));
        // Registered for both outcomes, so a write that slipped past the check would succeed and
        // show up in the count.
        fx.own->on("POST", "/quant/api/runs", Reply::json(200, R"({"ok":true})"));
        ResultLog write;
        fx.api->terminalQuantPost(QStringLiteral("/quant/api/runs"), {}, write.slot());
        QTRY_COMPARE(write.size(), 1);
        // With a pin, the service's new workspace conflicts and the write stops at 409 before the
        // POST. Without one, the check has nothing older to compare with, accepts the workspace
        // reported now and puts it in the write's header.
        if (pins) {
            QCOMPARE(write.last().status, 409);
            QCOMPARE(write.last().message, QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。"));
            QCOMPARE(fx.own->count("POST", "/quant/api/runs"), 0);
        } else {
            QVERIFY2(write.last().ok(), qPrintable(write.last().message));
            QCOMPARE(fx.own->requests().constLast().header("X-Tovra-Quant-Workspace"), other.toUtf8());
        }
    }

    // The workspace is pinned while no account is known yet; learning the matching account
    // afterwards must keep the pin, and the write then carries both.
    void pinnedWorkspaceIsSentWithTheWrite()
    {
        fx.own->on("GET", "/quant/api/session", Reply::json(200, text(sessionBody(pinned))));
        ResultLog log;
        fx.api->terminalRead(QStringLiteral("/quant/api/session"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        setAccount("acc-1");
        fx.own->on("POST", "/quant/api/factors", Reply::json(200, R"({"ok":true})"));
        fx.api->terminalQuantPost(QStringLiteral("/quant/api/factors"), {}, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        const LoopbackServer::Request write = fx.own->requests().constLast();
        QCOMPARE(write.path, QStringLiteral("/quant/api/factors"));
        QCOMPARE(write.header("X-Tovra-Quant-Account"), QByteArray("acc-1"));
        QCOMPARE(write.header("X-Tovra-Quant-Workspace"), pinned.toUtf8());
    }

    // Same sequence as a pinning row that ends in 409, apart from dropSession. The write going
    // through with the other workspace proves that the pin is gone.
    void sessionDropForgetsThePinnedWorkspace()
    {
        fx.own->on("GET", "/quant/api/session", Reply::json(200, text(sessionBody(pinned))));
        ResultLog log;
        fx.api->terminalRead(QStringLiteral("/quant/api/session"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        fx.api->dropSession();
        setAccount("acc-1");
        fx.own->on("GET", "/quant/api/session", Reply::json(200, text(sessionBody(other))));
        fx.own->on("POST", "/quant/api/runs", Reply::json(200, R"({"ok":true})"));
        fx.api->terminalQuantPost(QStringLiteral("/quant/api/runs"), {}, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        QCOMPARE(fx.own->requests().constLast().header("X-Tovra-Quant-Workspace"), other.toUtf8());
    }
};

TOVRA_TEST(TerminalAllowlistTest)

#include "terminal_allowlist_test.moc"
