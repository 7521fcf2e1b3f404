#include "support/fixture_service.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFixture(const QString& root, const QString& path, const QByteArray& text)
{
    QFile file(root + path);
    return QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(text) == text.size();
}

LoopbackServer::Request fixtureRequest(const QByteArray& method, const QString& path)
{
    LoopbackServer::Request request;
    request.method = method;
    request.path = path;
    request.rawPath = path.toUtf8();
    return request;
}

}  // namespace

// The look program's fixture files as the loopback services answer them.
class FixtureServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir root;

private slots:
    void delayLineIsRangeChecked_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray("status 202\n") << 0 << 202;
        QTest::newRow("four seconds") << QByteArray("delay 4000\n") << 4000 << 200;
        QTest::newRow("zero") << QByteArray("delay 0\n") << 0 << 200;
        QTest::newRow("the longest") << QByteArray("delay 60000\n") << 60000 << 200;
        QTest::newRow("over a minute") << QByteArray("delay 60001\n") << 0 << 200;
        QTest::newRow("negative") << QByteArray("delay -1\n") << 0 << 200;
        QTest::newRow("fraction") << QByteArray("delay 2.5\n") << 0 << 200;
        QTest::newRow("word") << QByteArray("delay soon\n") << 0 << 200;
        QTest::newRow("without a value") << QByteArray("delay\n") << 0 << 200;
        QTest::newRow("commented out") << QByteArray("# delay 4000\n") << 0 << 200;
        QTest::newRow("with a status, spaced") << QByteArray("status 503\n  delay  1500  \n") << 1500 << 503;
    }

    // A delay line sets how long the reply is held back and never becomes a header.
    void delayLineIsRangeChecked()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QVERIFY(writeFixture(root.path(), QStringLiteral("/slow/reply.json"), R"({"ok":true})"));
        QVERIFY(writeFixture(root.path(), QStringLiteral("/slow/reply.headers"), headers));
        const FixtureService files(root.path(), root.path());
        const LoopbackServer::Reply reply = files.answer(fixtureRequest("GET", QStringLiteral("/slow/reply")));
        QCOMPARE(reply.delayMs, delayMs);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.headers.isEmpty());
        QCOMPARE(reply.body, QByteArray(R"({"ok":true})"));
    }

    void underscoreStandsForOneSegment_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a folder in the middle") << QByteArray("POST") << "/records/rec-7/check" << 200
                                                << QByteArray(R"({"id":"rec-7","last":"check"})");
        QTest::newRow("the last segment") << QByteArray("GET") << "/records/rec-7" << 200 << QByteArray(R"({"id":"rec-7"})");
        QTest::newRow("the path's own file first") << QByteArray("POST") << "/records/rec-1/check" << 200
                                                   << QByteArray(R"({"own":true})");
        QTest::newRow("the last segment before an earlier one") << QByteArray("GET") << "/records/rec-7/notes" << 200
                                                                << QByteArray(R"({"by":"last","wild":"notes"})");
        QTest::newRow("no file for the other segments") << QByteArray("POST") << "/other/rec-7/check" << 404
                                          << QByteArray(R"({"error":"not found"})");
    }

    // A "_" in a fixture's path answers for any one segment, which {{wild}} names.
    void underscoreStandsForOneSegment()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString at = root.path();
        QVERIFY(writeFixture(at, QStringLiteral("/records/_/check.post.json"), R"({"id":"{{wild}}","last":"{{last}}"})"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/rec-1/check.post.json"), R"({"own":true})"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/_.json"), R"({"id":"{{wild}}"})"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/rec-7/_.json"), R"({"by":"last","wild":"{{wild}}"})"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/_/notes.json"), R"({"by":"middle"})"));
        const FixtureService files(at, at);
        const LoopbackServer::Reply reply = files.answer(fixtureRequest(method, path));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
    }
};

TOVRA_TEST(FixtureServiceTest)

#include "fixture_service_test.moc"
