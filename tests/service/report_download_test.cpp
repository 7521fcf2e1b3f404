/*
 * Runs terminalReportDownload against a loopback server and checks both what goes out on the wire
 * and what the callback receives. A typical test scripts a Reply for goalPath on fx.own, starts
 * the download with downloadSession(), and waits on the event loop until DownloadLog holds one
 * entry. An accepted file needs a 200 status, a markdown media type, a size within the cap, the
 * requested snapshot hash and a digest that matches the bytes. The fixture is started anew by
 * init(), which the exact request counts rely on.
 */
#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// goalPath spells this id out again, so the two literals have to change together or the scripted
// reply would not match the request.
const QString goal = QStringLiteral("3d5a1c2e-7b8f-4e6d-9a0b-1c2d3e4f5a6b");
const QString goalPath = QStringLiteral("/chat-workspace/api/goals/3d5a1c2e-7b8f-4e6d-9a0b-1c2d3e4f5a6b/report/download");
// 64 lower-case hex digits, made from a label and not from the report. The snapshot hash and the
// file's digest therefore differ, and mixing up the two headers would be noticed.
const QByteArray snapshot = QCryptographicHash::hash("snapshot-1", QCryptographicHash::Sha256).toHex();
const QByteArray report = "# 研究报告\n\n宁德时代：储能订单增长。\n";

// Gives lower-case hex, the only letter case the download accepts for a digest; see the upper-case
// row in fileMustMatchItsHeaders_data.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TovraChatSession downloadSession()
{
    return TovraChatSession{QStringLiteral("acc-1"), QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01"),
                            QStringLiteral("csrf-1"), QJsonObject{{"chat", true}}};
}

// The hashes are passed in and not computed from the body, so a test can describe bytes other than
// those given here: sizeCap passes an empty body with the digest of the padded one.
Reply markdown(const QByteArray& body, const QByteArray& reportHash, const QByteArray& exportHash,
               const QByteArray& type = "text/markdown; charset=utf-8")
{
    return Reply{200, {{"Content-Type", type}, {"X-Report-Sha256", reportHash}, {"X-Export-Sha256", exportHash}}, body};
}

// Both lists grow together in one callback, so the same index in results and files belongs to the
// same download, and size() counts callbacks.
struct DownloadLog {
    QList<TovraResult> results;
    QList<QByteArray> files;

    // The returned function captures this, so the log has to outlive the download that may still
    // call it.
    std::function<void(TovraResult, QByteArray)> slot()
    {
        return [this](TovraResult result, QByteArray file) {
            results.append(result);
            files.append(file);
        };
    }
    int size() const { return results.size(); }
};

}  // namespace

class ReportDownloadTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    // Qt Test runs this before every test function and again for each data row; if it fails, that
    // row's test is not run.
    void init() { QVERIFY(fx.start()); }

    // Each row spoils one argument and keeps the others valid, so a refusal can only come from the
    // value the row names.
    void malformedRequestIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("principal");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("goalId");
        QTest::addColumn<QString>("hash");
        const TovraChatSession s = downloadSession();
        const QString hash = QString::fromLatin1(snapshot);
        QTest::newRow("upper-case hash") << s.account << s.principalId << s.csrfToken << goal << hash.toUpper();
        QTest::newRow("63 digits") << s.account << s.principalId << s.csrfToken << goal << hash.left(63);
        QTest::newRow("65 digits") << s.account << s.principalId << s.csrfToken << goal << hash + "a";
        // A pattern that ends in a plain dollar sign also matches just before a final line end, so
        // a loosely anchored check would let this 65-character value through.
        QTest::newRow("hash with line end") << s.account << s.principalId << s.csrfToken << goal << hash + "\n";
        QTest::newRow("no account") << "" << s.principalId << s.csrfToken << goal << hash;
        QTest::newRow("no token") << s.account << s.principalId << "" << goal << hash;
        QTest::newRow("nil principal") << s.account << "00000000-0000-0000-0000-000000000000" << s.csrfToken << goal << hash;
        // The goal id becomes part of the request path, so text with slashes and dots could lead
        // to another endpoint if it were not checked as a uuid.
        QTest::newRow("goal not a uuid") << s.account << s.principalId << s.csrfToken << "../../api/me" << hash;
        QTest::newRow("goal with trailing text") << s.account << s.principalId << s.csrfToken << goal + "/x" << hash;
    }

    void malformedRequestIsRefusedAtOnce()
    {
        QFETCH(QString, account);
        QFETCH(QString, principal);
        QFETCH(QString, token);
        QFETCH(QString, goalId);
        QFETCH(QString, hash);
        DownloadLog log;
        fx.api->terminalReportDownload(TovraChatSession{account, principal, token, {}}, goalId, hash, log.slot());
        // Compared without waiting: a refusal must reach the callback before the call returns.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, 400);
        QCOMPARE(log.results[0].message, QStringLiteral("无效的报告快照。"));
        QVERIFY(log.results[0].body.isEmpty());
        QVERIFY(log.files[0].isEmpty());
        // Gives the event loop time to send a request, which otherwise could be missing just
        // because it had not gone out yet.
        QTest::qWait(50);
        QVERIFY(fx.own->requests().isEmpty());
    }

    // Logs in first to put sid=s1 in the cookie store, then downloads, then calls me() to see
    // which cookies are left.
    void requestNamesTheSnapshot()
    {
        fx.own->queue("POST", "/api/login", Reply{200, {{"Set-Cookie", "sid=s1; Secure; HttpOnly; Path=/"}}, "{}"});
        ResultLog login;
        fx.api->login(QStringLiteral("u"), QStringLiteral("p"), login.slot());
        QTRY_COMPARE(login.size(), 1);

        Reply reply = markdown(report, snapshot, sha256(report));
        // Carries the same attributes as the login cookie, so if it is missing later, the reason
        // is the way downloads are handled and not a cookie that was unfit to keep.
        reply.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("planted=1; Secure; HttpOnly; Path=/")));
        fx.own->on("GET", goalPath, reply);
        DownloadLog log;
        // A goal in upper case and braces is still a valid uuid; the path check below shows it is
        // sent in lower case without braces.
        fx.api->terminalReportDownload(downloadSession(), "{" + goal.toUpper() + "}", QString::fromLatin1(snapshot),
                                       log.slot());
        // Nothing has arrived yet: for a request that goes to the server, the callback comes later
        // through the event loop, unlike the immediate refusal above.
        QCOMPARE(log.size(), 0);
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, 200);
        QVERIFY2(log.results[0].ok(), qPrintable(log.results[0].message));
        // The file travels in the callback's second argument, and the result's own body stays
        // empty.
        QVERIFY(log.results[0].body.isEmpty());
        QCOMPARE(log.files[0], report);

        const LoopbackServer::Request sent = fx.own->requests().constLast();
        QCOMPARE(sent.path, goalPath);
        QCOMPARE(sent.rawQuery, "format=markdown&reportHash=" + snapshot);
        QCOMPARE(sent.header("Accept"), QByteArray("text/markdown"));
        QCOMPARE(sent.header("Cache-Control"), QByteArray("no-store"));
        QCOMPARE(sent.header("X-Assistant-Account"), QByteArray("acc-1"));
        QCOMPARE(sent.header("Cookie"), QByteArray("sid=s1"));
        // The session holds csrf-1, and an empty token is refused, yet this GET sends neither the
        // token nor an origin.
        QVERIFY(!sent.hasHeader("X-CSRF-Token"));
        QVERIFY(!sent.hasHeader("Origin"));
        QVERIFY(!sent.header("User-Agent").startsWith("TovraDesktop"));

        // The download's own Set-Cookie is not kept.
        ResultLog next;
        fx.own->on("GET", "/api/me", Reply::json(200, "{}"));
        fx.api->me(next.slot());
        QTRY_COMPARE(next.size(), 1);
        // An exact comparison, so planted=1 beside the login cookie would fail it too.
        QCOMPARE(fx.own->requests().constLast().header("Cookie"), QByteArray("sid=s1"));
    }

    void fileMustMatchItsHeaders_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("reportHash");
        QTest::addColumn<QByteArray>("exportHash");
        QTest::addColumn<bool>("accepted");
        const QByteArray digest = sha256(report);
        QTest::newRow("plain media type") << report << QByteArray("text/markdown") << snapshot << digest << true;
        // The media type is compared without regard to case, and a blank before the semicolon and
        // the charset after it do not matter.
        QTest::newRow("mixed case with charset")
            << report << QByteArray("Text/Markdown ; Charset=UTF-8") << snapshot << digest << true;
        // Zero bytes with the matching digest are a valid report, so an empty file alone does not
        // tell the caller that the download failed.
        QTest::newRow("empty file") << QByteArray() << QByteArray("text/markdown") << snapshot << sha256({}) << true;
        QTest::newRow("other media type") << report << QByteArray("text/plain") << snapshot << digest << false;
        QTest::newRow("media type prefix only") << report << QByteArray("text/markdownx") << snapshot << digest << false;
        // A well-formed hash of another snapshot: the header has to equal the requested hash, not
        // just look like one.
        QTest::newRow("other snapshot") << report << QByteArray("text/markdown") << sha256("snapshot-2") << digest << false;
        // The value is right and only its letter case differs; unlike the media type, the digest
        // is compared exactly.
        QTest::newRow("digest in upper case") << report << QByteArray("text/markdown") << snapshot << digest.toUpper()
                                              << false;
        QTest::newRow("body altered") << report + "篡改" << QByteArray("text/markdown") << snapshot << digest << false;
        QTest::newRow("digest missing") << report << QByteArray("text/markdown") << snapshot << QByteArray() << false;
    }

    void fileMustMatchItsHeaders()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, reportHash);
        QFETCH(QByteArray, exportHash);
        QFETCH(bool, accepted);
        Reply reply{200, {{"Content-Type", type}, {"X-Report-Sha256", reportHash}}, body};
        // An empty value stands for leaving the header out, so the last row tests a missing header
        // and not a blank one.
        if (!exportHash.isEmpty())
            reply.headers.append(qMakePair(QByteArray("X-Export-Sha256"), exportHash));
        fx.own->on("GET", goalPath, reply);
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The status stays 200 even when the file is refused, so a caller cannot go by the status
        // alone.
        QCOMPARE(log.results[0].status, 200);
        if (accepted) {
            QVERIFY2(log.results[0].ok(), qPrintable(log.results[0].message));
            QCOMPARE(log.files[0], body);
        } else {
            QCOMPARE(log.results[0].message, QStringLiteral("报告文件校验未通过。"));
            QVERIFY(log.files[0].isEmpty());
        }
    }

    void sizeCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // 16 * 1024 * 1024 = 16777216; the limit itself is still accepted, and 16777217 is the
        // first size refused.
        QTest::newRow("exactly 16 MiB") << qint64(16777216) << true;
        QTest::newRow("one byte more") << qint64(16777217) << false;
    }

    void sizeCap()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        // The server pads "{}" with blanks to the size; the headers describe those bytes.
        QByteArray body = "{}";
        // The braces take two bytes, so the first row adds 16777214 blanks. This copy only serves
        // to compute the digest, which is right in both rows, leaving size as the one reason to
        // refuse.
        body.append(QByteArray(size - 2, ' '));
        Reply reply = markdown({}, snapshot, sha256(body), "text/markdown");
        reply.bodySize = size;
        fx.own->on("GET", goalPath, reply);
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(log.size(), 1);
        if (accepted) {
            QVERIFY2(log.results[0].ok(), qPrintable(log.results[0].message));
            QCOMPARE(log.files[0].size(), size);
        } else {
            QCOMPARE(log.results[0].message, QStringLiteral("报告超出大小限制。"));
            QCOMPARE(log.results[0].status, 200);
            QVERIFY(log.files[0].isEmpty());
        }
    }

    // A file that would stream far past the cap: the download stops at the cap.
    void fileStreamingPastTheCapIsCutOff()
    {
        constexpr qint64 cap = 16777216;
        // Far longer than any client could want: only an abort ends it early.
        Reply endless = markdown({}, snapshot, sha256({}), "text/markdown");
        // 64 * 16 MiB is 1 GiB.
        endless.streamSize = 64 * cap;
        fx.own->on("GET", goalPath, endless);
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The headers carry the digest of an empty file, so a client that got as far as checking
        // it would report a failed check. This message shows that the size was judged first.
        QCOMPARE(log.results[0].message, QStringLiteral("报告超出大小限制。"));
        QVERIFY(log.files[0].isEmpty());
        // The client hung up before the end; how much went out first depends on the machine's speed.
        QTest::qWait(200);
        QVERIFY2(fx.own->streamedBytes() < endless.streamSize, QByteArray::number(fx.own->streamedBytes()));
    }

    // A connection closed after the request: one request on the wire, one failure.
    void droppedConnectionIsNotRepeated()
    {
        // HTTP lets a client repeat a GET on its own after a lost connection, so the count at the
        // end has to show that this did not happen.
        Reply dropped;
        dropped.drop = true;
        fx.own->on("GET", goalPath, dropped);
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(log.size(), 1);
        // Leaves time for a second attempt or a second callback to show up before both are
        // counted.
        QTest::qWait(200);
        QCOMPARE(log.size(), 1);
        QVERIFY(!log.results[0].ok());
        QVERIFY(log.files[0].isEmpty());
        QCOMPARE(fx.own->count("GET", goalPath), 1);
    }

    void failedReadsNameTheirStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("redirect") << 302 << QStringLiteral("无法读取报告（HTTP 302）。");
        QTest::newRow("not found") << 404 << QStringLiteral("无法读取报告（HTTP 404）。");
        // 201 is a success code in HTTP, but being in the 2xx range is not enough to deliver a
        // file.
        QTest::newRow("created is not ok") << 201 << QStringLiteral("无法读取报告（HTTP 201）。");
    }

    void failedReadsNameTheirStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // Body and headers would pass every check, so the status alone causes the failure.
        Reply reply = markdown(report, snapshot, sha256(report));
        reply.status = status;
        // The target is on the same server, so a redirect that was followed would appear as a
        // second request in the final count.
        if (status == 302)
            reply.headers.append(qMakePair(QByteArray("Location"), fx.own->origin().toUtf8() + "/elsewhere"));
        fx.own->on("GET", goalPath, reply);
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, status);
        QCOMPARE(log.results[0].message, message);
        QVERIFY(log.files[0].isEmpty());
        QCOMPARE(fx.own->requests().size(), 1);
    }

    void accountChangeDuringDownload()
    {
        Reply reply = markdown(report, snapshot, sha256(report));
        // The held reply fixes the order: heldCount() reaching 1 proves the request has arrived,
        // the session is dropped, and only then does a valid 200 go out. The result must still be
        // 409.
        reply.hold = true;
        fx.own->on("GET", goalPath, reply);
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.api->dropSession();
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, 409);
        QCOMPARE(log.results[0].message, QStringLiteral("账户已变化。"));
        QVERIFY(log.files[0].isEmpty());
    }

    // A download cut off by the user's own sign-out is a read like the others: asked again once
    // the sign-out has failed, told the account changed when it was confirmed.
    void signOutDuringDownload_data()
    {
        // The HTTP status given to the sign-out: 500 leaves the user signed in, 200 confirms the
        // sign-out.
        QTest::addColumn<int>("answer");
        QTest::newRow("sign-out refused") << 500;
        QTest::newRow("signed out") << 200;
    }
    void signOutDuringDownload()
    {
        QFETCH(int, answer);
        Reply cut = markdown(report, snapshot, sha256(report));
        cut.hold = true;
        // The queued reply serves the first GET and is held; the standing one below answers a
        // repeat at once.
        fx.own->queue("GET", goalPath, cut);
        fx.own->on("GET", goalPath, markdown(report, snapshot, sha256(report)));
        DownloadLog log;
        fx.api->terminalReportDownload(downloadSession(), goal, QString::fromLatin1(snapshot), log.slot());
        QTRY_COMPARE(fx.own->heldCount(), 1);
        ResultLog signedOut;
        QVERIFY(fx.signOutHeld(answer, signedOut.slot()));
        // The download was held before the sign-out began, so index 0 is its reply. It is let go
        // first, then whatever else is held.
        fx.own->release(0);
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(signedOut.size(), 1);
        if (answer == 200) {
            QCOMPARE(log.results[0].status, 409);
            QCOMPARE(log.results[0].message, QStringLiteral("账户已变化。"));
            QVERIFY(log.files[0].isEmpty());
            // One GET: after a confirmed sign-out the read is not asked again.
            QCOMPARE(fx.own->count("GET", goalPath), 1);
            return;
        }
        QVERIFY2(log.results[0].succeeded(), qPrintable(log.results[0].message));
        QCOMPARE(log.files[0], report);
        // Two GETs: the one that was cut off and its repeat, which brought the file.
        QCOMPARE(fx.own->count("GET", goalPath), 2);
    }
};

TOVRA_TEST(ReportDownloadTest)

#include "report_download_test.moc"
