/*
 * Drives a LoopbackServer over HTTPS with a real QNetworkAccessManager and checks both ends: what
 * the server recorded and what the client received. Each test registers answers with on() or
 * queue(), sends requests through get() or the manager, and waits in finish() before it looks at a
 * reply. init() builds a new server and manager for every run, so request counts and queues start
 * empty and the exact totals below hold. Later tests cover replies that are held, dropped, padded
 * to a size, delayed or left unanswered, and clients that leave early.
 */
#include "support/loopback_server.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTest>

#include <memory>

// Replies are held in local smart pointers, so they are destroyed when a test function returns,
// before cleanup() takes down the manager that is their parent. A reply kept in a member would be
// deleted by the manager instead.
class LoopbackServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around every test function and every data row, while
    // initTestCase() runs once before them.
    void init();
    void cleanup();

    void getRecordsMethodPathQueryAndHeaders();
    void postBodyIsRecordedAndUnmatchedIs404();
    void repeatedSetCookieArrives();
    void queuedRepliesComeBeforeStandingOne();
    void heldRepliesAnswerInReleaseOrder();
    void dropClosesWithoutReply();
    void bodySizeIsExact_data();
    void bodySizeIsExact();
    void survivesClientsThatGiveUp();
    void bothHostNamesWork_data();
    void bothHostNamesWork();

private:
    // The caller owns the returned reply and has to delete it. The path is glued to the origin as
    // text, so it must start with a slash and be percent-encoded where needed.
    QNetworkReply* get(const QString& pathAndQuery, const QString& host = QStringLiteral("127.0.0.1"));
    // True means that the reply ended, not that it succeeded: an aborted or dropped request counts
    // as finished too, so callers check error() or the status afterwards.
    static bool finish(QNetworkReply* reply);

    // Declared before the manager, so that even without cleanup() the manager would be destroyed
    // first, while the server it talks to still exists.
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

TOVRA_TEST(LoopbackServerTest)

void LoopbackServerTest::initTestCase()
{
    // The server's origin is an https address, so its certificate has to be accepted before the
    // first manager connects; once for the whole class is enough.
    LoopbackServer::trustCertificate();
}

void LoopbackServerTest::init()
{
    m_server = std::make_unique<LoopbackServer>();
    // A failed check here makes Qt Test skip the test function, so no test runs against a server
    // that did not start.
    QVERIFY(m_server->start());
    QVERIFY(m_server->port() != 0);
    QVERIFY(m_server->answers());
    m_nam = std::make_unique<QNetworkAccessManager>();
}

void LoopbackServerTest::cleanup()
{
    // The client side goes first: its open connections end while the server is still there to see
    // them close.
    m_nam.reset();
    m_server.reset();
}

QNetworkReply* LoopbackServerTest::get(const QString& pathAndQuery, const QString& host)
{
    return m_nam->get(QNetworkRequest(QUrl(m_server->origin(host) + pathAndQuery)));
}

bool LoopbackServerTest::finish(QNetworkReply* reply)
{
    return TOVRA_WAIT_FOR([reply] { return reply->isFinished(); });
}

void LoopbackServerTest::getRecordsMethodPathQueryAndHeaders()
{
    // The route is registered with a plain blank while the request below sends %20, so the two
    // meet only if the server decodes the path before it looks for an answer.
    m_server->on("GET", QStringLiteral("/api/terminal/a b"), LoopbackServer::Reply::json(200, R"({"ok":true})"));

    QNetworkRequest request(QUrl(m_server->origin() + QStringLiteral("/api/terminal/a%20b?symbol=AAPL&q=x%26y")));
    // Sent as X-Probe and looked up as x-probe further down, which shows that header names are
    // compared without regard to case.
    request.setRawHeader("X-Probe", "one");
    std::unique_ptr<QNetworkReply> reply(m_nam->get(request));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));

    const QList<LoopbackServer::Request> seen = m_server->requests();
    QCOMPARE(seen.size(), 1);
    const LoopbackServer::Request& r = seen.first();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(r.path, QStringLiteral("/api/terminal/a b"));
    QCOMPARE(r.rawPath, QByteArray("/api/terminal/a%20b"));
    // The raw query keeps %26. Decoding before splitting would turn q=x%26y into q=x and a stray
    // y; split first and decoded afterwards, q is x&y.
    QCOMPARE(r.rawQuery, QByteArray("symbol=AAPL&q=x%26y"));
    QCOMPARE(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("x&y"));
    QCOMPARE(r.header("x-probe"), QByteArray("one"));
    QVERIFY(r.hasHeader("USER-AGENT"));
    QVERIFY(!r.hasHeader("Cookie"));
    QVERIFY(r.header("Cookie").isEmpty());
    QVERIFY(r.body.isEmpty());
    QCOMPARE(m_server->count("GET", QStringLiteral("/api/terminal/a b")), 1);
}

void LoopbackServerTest::postBodyIsRecordedAndUnmatchedIs404()
{
    m_server->on("POST", QStringLiteral("/api/save"), LoopbackServer::Reply::json(201, R"({"saved":1})"));
    QNetworkRequest request(QUrl(m_server->origin() + QStringLiteral("/api/save")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    // Two writes in a row (the second goes over the kept-alive connection), then an
    // unknown path.
    const QByteArray bodies[] = {R"({"name":"first"})", QByteArray(300000, 'x')};
    // The second body has 300000 bytes. A TLS record carries at most 16384, so it takes at least
    // 19 records and the server has to gather the pieces before it records the request.
    for (const QByteArray& body : bodies) {
        std::unique_ptr<QNetworkReply> reply(m_nam->post(request, body));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->readAll(), QByteArray(R"({"saved":1})"));
    }
    // Changing the URL keeps the content type set above, so the unknown path is the one thing that
    // differs from a request that is answered.
    request.setUrl(QUrl(m_server->origin() + QStringLiteral("/api/other")));
    std::unique_ptr<QNetworkReply> unknown(m_nam->post(request, "{}"));
    QVERIFY(finish(unknown.get()));
    QCOMPARE(unknown->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(QJsonDocument::fromJson(unknown->readAll()).object().value(QStringLiteral("error")).toString(),
             QStringLiteral("not found"));

    const QList<LoopbackServer::Request> seen = m_server->requests();
    // A request without a matching answer is recorded as well: two saves and one unknown path make
    // three.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].method, QByteArray("POST"));
    QCOMPARE(seen[0].body, bodies[0]);
    QCOMPARE(seen[0].header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(seen[1].body, bodies[1]);
    QCOMPARE(seen[2].path, QStringLiteral("/api/other"));
}

void LoopbackServerTest::repeatedSetCookieArrives()
{
    LoopbackServer::Reply reply = LoopbackServer::Reply::json(200, "plain");
    // Assigning the list replaces the headers json() had set, so the content type is named again.
    // The two cookies stand apart on purpose, since a server that kept headers in a map would lose
    // one.
    reply.headers = {{"Set-Cookie", "sid=abc; Path=/; Secure; HttpOnly"},
                     {"Content-Type", "text/plain"},
                     {"Set-Cookie", "csrf=xyz; Path=/"}};
    m_server->on("GET", QStringLiteral("/login"), reply);

    std::unique_ptr<QNetworkReply> answer(get(QStringLiteral("/login")));
    QVERIFY(finish(answer.get()));
    QCOMPARE(answer->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/plain"));
    // Qt parses the repeated header into one list in the order of arrival, so sid is expected at
    // index 0 and csrf at index 1.
    const auto cookies = answer->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    QCOMPARE(cookies.size(), 2);
    QCOMPARE(cookies[0].name(), QByteArray("sid"));
    QCOMPARE(cookies[0].value(), QByteArray("abc"));
    QVERIFY(cookies[0].isHttpOnly());
    QCOMPARE(cookies[1].name(), QByteArray("csrf"));
    QCOMPARE(cookies[1].value(), QByteArray("xyz"));
}

void LoopbackServerTest::queuedRepliesComeBeforeStandingOne()
{
    // The standing answer is registered first, yet the queued ones must win: precedence does not
    // depend on the order of registration.
    m_server->on("GET", QStringLiteral("/x"), LoopbackServer::Reply::json(200, "standing"));
    m_server->queue("GET", QStringLiteral("/x"), LoopbackServer::Reply::json(500, "first"));
    m_server->queue("GET", QStringLiteral("/x"), LoopbackServer::Reply::json(200, "second"));

    const QByteArray expected[] = {"first", "second", "standing", "standing"};
    // Requests one and two use up the queue in the order it was filled; three and four find it
    // empty and get the standing answer, which is not used up. The query n=1 plays no part in the
    // match.
    for (const QByteArray& body : expected) {
        std::unique_ptr<QNetworkReply> reply(get(QStringLiteral("/x?n=1")));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->readAll(), body);
    }
    QCOMPARE(m_server->count("GET", QStringLiteral("/x")), 4);
    QCOMPARE(m_server->count("POST", QStringLiteral("/x")), 0);
}

void LoopbackServerTest::heldRepliesAnswerInReleaseOrder()
{
    LoopbackServer::Reply held = LoopbackServer::Reply::json(200, "held");
    held.hold = true;
    m_server->on("GET", QStringLiteral("/slow"), held);
    m_server->on("GET", QStringLiteral("/fast"), LoopbackServer::Reply::json(200, "fast"));

    std::unique_ptr<QNetworkReply> first(get(QStringLiteral("/slow?n=1")));
    // Waiting for each request before sending the next fixes the order of the held replies. Sent
    // together, the two could arrive over separate connections in either order, and index 1 below
    // might mean the wrong one.
    QVERIFY(m_server->waitForRequests(1));
    std::unique_ptr<QNetworkReply> second(get(QStringLiteral("/slow?n=2")));
    QVERIFY(m_server->waitForRequests(2));
    QCOMPARE(m_server->heldCount(), 2);

    // Held replies block nobody else.
    std::unique_ptr<QNetworkReply> fast(get(QStringLiteral("/fast")));
    QVERIFY(finish(fast.get()));
    QCOMPARE(fast->readAll(), QByteArray("fast"));
    // The fast reply has already made a full round trip here, so a held reply that had been let go
    // by mistake would have had time to show up.
    QVERIFY(!first->isFinished());
    QVERIFY(!second->isFinished());

    // Index 1 is the second held request, n=2. Releasing the later one first proves that the order
    // of release decides, not the order of arrival, and leaves one reply held.
    m_server->release(1);
    QCOMPARE(m_server->heldCount(), 1);
    QVERIFY(finish(second.get()));
    QCOMPARE(second->readAll(), QByteArray("held"));
    QVERIFY(!first->isFinished());

    m_server->releaseAll();
    QCOMPARE(m_server->heldCount(), 0);
    QVERIFY(finish(first.get()));
    QCOMPARE(first->error(), QNetworkReply::NoError);
    QCOMPARE(first->readAll(), QByteArray("held"));
}

void LoopbackServerTest::dropClosesWithoutReply()
{
    LoopbackServer::Reply drop;
    drop.drop = true;
    // The standing answer shows where the drops end: once the queue is empty, a further request
    // would get status 200.
    m_server->on("GET", QStringLiteral("/gone"), LoopbackServer::Reply::json(200, "{}"));

    // The network layer resends once on its own after a close without reply, so a failure
    // the caller sees takes two drops; once over a fresh connection, once over a kept one.
    m_server->queue("GET", QStringLiteral("/gone"), drop);
    m_server->queue("GET", QStringLiteral("/gone"), drop);
    std::unique_ptr<QNetworkReply> fresh(get(QStringLiteral("/gone")));
    QVERIFY(finish(fresh.get()));
    QCOMPARE(fresh->error(), QNetworkReply::RemoteHostClosedError);
    // The connection closed before a status line came, so there is no status attribute at all, not
    // one with the value 0.
    QVERIFY(!fresh->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    // One get() accounts for two recorded requests, the first send and the resend, and each used
    // up one queued drop.
    QCOMPARE(m_server->count("GET", QStringLiteral("/gone")), 2);

    // The queue is empty now, so this one succeeds and leaves an open connection behind for the
    // next request to reuse.
    std::unique_ptr<QNetworkReply> ok(get(QStringLiteral("/gone")));
    QVERIFY(finish(ok.get()));
    QCOMPARE(ok->error(), QNetworkReply::NoError);

    m_server->queue("GET", QStringLiteral("/gone"), drop);
    m_server->queue("GET", QStringLiteral("/gone"), drop);
    std::unique_ptr<QNetworkReply> reused(get(QStringLiteral("/gone")));
    QVERIFY(finish(reused.get()));
    QCOMPARE(reused->error(), QNetworkReply::RemoteHostClosedError);
    // Two from the first failure, one success and two from the second failure make five.
    QCOMPARE(m_server->count("GET", QStringLiteral("/gone")), 5);
}

void LoopbackServerTest::bodySizeIsExact_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("size");
    // With no body given, the server makes up 4096 bytes by itself, and the test expects them to
    // parse as a JSON object.
    QTest::newRow("filled") << QByteArray() << qint64(4096);
    // 12582912 is 12 × 1024 × 1024. The next row asks for one byte more, so a size rounded to
    // whole blocks would fail one of the two.
    QTest::newRow("padded object") << QByteArray(R"({"ok":true})") << qint64(12582912);
    QTest::newRow("one byte over") << QByteArray(R"({"ok":true})") << qint64(12582913);
    QTest::newRow("empty") << QByteArray() << qint64(0);
}

void LoopbackServerTest::bodySizeIsExact()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, size);
    LoopbackServer::Reply reply = LoopbackServer::Reply::json(200, body);
    reply.bodySize = size;
    m_server->on("GET", QStringLiteral("/big"), reply);

    std::unique_ptr<QNetworkReply> answer(get(QStringLiteral("/big")));
    QVERIFY(finish(answer.get()));
    QCOMPARE(answer->error(), QNetworkReply::NoError);
    // The announced length and the bytes read are compared separately, as either could be wrong
    // without the other.
    QCOMPARE(answer->header(QNetworkRequest::ContentLengthHeader).toLongLong(), size);
    const QByteArray data = answer->readAll();
    QCOMPARE(qint64(data.size()), size);
    // The smallest JSON object, {}, takes two bytes, so the row of size 0 has nothing to parse and
    // ends with the length checks.
    if (size > 2) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(doc.isObject());
        if (!body.isEmpty())
            QCOMPARE(doc.object().value(QStringLiteral("ok")).toBool(), true);
    }
}

void LoopbackServerTest::survivesClientsThatGiveUp()
{
    LoopbackServer::Reply big = LoopbackServer::Reply::json(200, "{}");
    // 20 MiB, so the transfer is still far from its end when the client aborts on the first bytes.
    big.bodySize = 20 * 1024 * 1024;
    m_server->on("GET", QStringLiteral("/big"), big);
    LoopbackServer::Reply never;
    never.never = true;
    m_server->on("GET", QStringLiteral("/never"), never);
    LoopbackServer::Reply late = LoopbackServer::Reply::json(200, "late");
    // The client gives up after 100 ms, the reply comes due at 300 ms, and the 400 ms wait further
    // down carries the test past that moment.
    late.delayMs = 300;
    m_server->on("GET", QStringLiteral("/late"), late);
    m_server->on("GET", QStringLiteral("/ok"), LoopbackServer::Reply::json(200, "ok"));

    // A client that aborts on the first bytes of a large reply, like a size cap does.
    QPointer<QNetworkReply> capped = get(QStringLiteral("/big"));
    // The reply is also the context object of the connection, so the lambda goes away with it and
    // cannot run on a deleted reply.
    connect(capped, &QIODevice::readyRead, capped, [capped] { capped->abort(); });
    QVERIFY(finish(capped));
    QCOMPARE(capped->error(), QNetworkReply::OperationCanceledError);
    // QPointer does not own its object, so the reply is deleted by hand.
    delete capped;

    // Clients that time out on a request never answered and on a delayed one.
    QNetworkRequest hanging(QUrl(m_server->origin() + QStringLiteral("/never")));
    hanging.setTransferTimeout(200);
    std::unique_ptr<QNetworkReply> timedOut(m_nam->get(hanging));
    QNetworkRequest slow(QUrl(m_server->origin() + QStringLiteral("/late")));
    slow.setTransferTimeout(100);
    std::unique_ptr<QNetworkReply> tooSlow(m_nam->get(slow));
    QVERIFY(finish(timedOut.get()));
    QVERIFY(finish(tooSlow.get()));
    QCOMPARE(timedOut->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(tooSlow->error(), QNetworkReply::OperationCanceledError);
    QTest::qWait(400);  // the delayed reply comes due after its client left

    // A header block over the bound closes the connection without a reply.
    QNetworkRequest huge(QUrl(m_server->origin() + QStringLiteral("/ok")));
    // The filler alone is 71680 bytes, all within the header block.
    huge.setRawHeader("X-Filler", QByteArray(70 * 1024, 'a'));
    std::unique_ptr<QNetworkReply> refused(m_nam->get(huge));
    QVERIFY(finish(refused.get()));
    QVERIFY(refused->error() != QNetworkReply::NoError);
    // A request turned away for its headers is not recorded, so the count stays 0 even if the
    // network layer tried more than once.
    QCOMPARE(m_server->count("GET", QStringLiteral("/ok")), 0);

    // The same server, after an abort, two timeouts and a refusal, still has to answer an ordinary
    // request.
    std::unique_ptr<QNetworkReply> after(get(QStringLiteral("/ok")));
    QVERIFY(finish(after.get()));
    QCOMPARE(after->error(), QNetworkReply::NoError);
    QCOMPARE(after->readAll(), QByteArray("ok"));
}

void LoopbackServerTest::bothHostNamesWork_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("address") << QStringLiteral("127.0.0.1");
    QTest::newRow("name") << QStringLiteral("localhost");
}

void LoopbackServerTest::bothHostNamesWork()
{
    QFETCH(QString, host);
    m_server->on("GET", QStringLiteral("/api/me"), LoopbackServer::Reply::json(200, R"({"accountId":"7"})"));
    std::unique_ptr<QNetworkReply> reply(get(QStringLiteral("/api/me"), host));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray(R"({"accountId":"7"})"));
    // value(0) gives an empty Request if nothing was recorded, so the comparison fails in the
    // normal way where first() would assert.
    QCOMPARE(m_server->requests().value(0).host, host);
    QCOMPARE(m_server->origin(host), QStringLiteral("https://%1:%2").arg(host).arg(m_server->port()));
}

#include "loopback_server_test.moc"
