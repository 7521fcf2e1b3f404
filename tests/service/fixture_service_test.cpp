/*
 * Checks how FixtureService picks a file for a request and turns it into a reply: the delay and
 * status lines, the underscore that stands for a segment, the limits that keep answers inside the
 * folder, and the line printed when nothing answers. The delay and underscore tests write files to
 * a temporary folder and pass a built request straight to answer(). The folder test puts the
 * service behind a LoopbackServer and sends raw bytes over TLS, so the server's parsing of the
 * request takes part in the result. In each case the fixture files are written before the request
 * is made.
 */
#include "support/fixture_service.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent folders first, because opening a file for writing does not. An existing file
// is emptied by the open, so rows sharing a folder can write the same name again. A short or
// failed write returns false, which the callers turn into a test failure through QVERIFY.
bool writeFixture(const QString& root, const QString& path, const QByteArray& text)
{
    QFile file(root + path);
    return QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(text) == text.size();
}

// Builds a request without a server. rawPath is the plain UTF-8 of path with no percent escapes,
// and the query stays empty unless the caller sets it.
LoopbackServer::Request fixtureRequest(const QByteArray& method, const QString& path)
{
    LoopbackServer::Request request;
    request.method = method;
    request.path = path;
    request.rawPath = path.toUtf8();
    return request;
}

// A status of 0 means that no usable reply came. No row expects 0, so a timeout or a broken reply
// shows up as a failed status comparison.
struct RawReply {
    int status = 0;
    QByteArray body;
};

// One request sent byte for byte as given, so a method or path no client library would send
// reaches the server as an intruder writes it; read until the server closes the connection.
RawReply sendRaw(quint16 port, const QByteArray& method, const QByteArray& target)
{
    QSslSocket socket;
    QByteArray received;
    bool closed = false;
    // The request may go out only once the handshake is done. It asks for the connection to be
    // closed, so the end of the reply is the disconnect and no length header has to be read.
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&socket, &method, &target] {
        socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    });
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&socket, &received] { received += socket.readAll(); });
    QObject::connect(&socket, &QSslSocket::disconnected, &socket, [&closed] { closed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Waiting must keep the event loop running, as the handlers above do the sending and
    // receiving. If the close does not come in time, the empty reply is returned.
    if (!TOVRA_WAIT_FOR([&closed] { return closed; }))
        return {};
    // The body starts four bytes after the first blank line is found. A status line such as
    // "HTTP/1.1 404 Not Found" splits at the blanks into HTTP/1.1, 404, Not and Found, so the code
    // is item 1.
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2)
        return {};
    return {statusLine.at(1).toInt(), received.mid(headEnd + 4)};
}

}  // namespace

// The look program's fixture files as the loopback services answer them.
class FixtureServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir root;

private slots:
    // Each row is the text of a .headers file with the delay and status it must yield. Without a
    // status line the status is 200, and a delay that cannot be used counts as 0 without spoiling
    // the reply.
    void delayLineIsRangeChecked_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray("status 202\n") << 0 << 202;
        QTest::newRow("four seconds") << QByteArray("delay 4000\n") << 4000 << 200;
        QTest::newRow("zero") << QByteArray("delay 0\n") << 0 << 200;
        // The upper bound itself is accepted. One millisecond more gives no delay at all and is
        // not cut back to 60000.
        QTest::newRow("the longest") << QByteArray("delay 60000\n") << 60000 << 200;
        QTest::newRow("over a minute") << QByteArray("delay 60001\n") << 0 << 200;
        QTest::newRow("negative") << QByteArray("delay -1\n") << 0 << 200;
        // Only whole numbers count; 2.5 is neither rounded nor cut to 2.
        QTest::newRow("fraction") << QByteArray("delay 2.5\n") << 0 << 200;
        QTest::newRow("word") << QByteArray("delay soon\n") << 0 << 200;
        QTest::newRow("without a value") << QByteArray("delay\n") << 0 << 200;
        QTest::newRow("commented out") << QByteArray("# delay 4000\n") << 0 << 200;
        // Blanks before, between and after the words are ignored, and the delay line works next to
        // a status line.
        QTest::newRow("with a status, spaced") << QByteArray("status 503\n  delay  1500  \n") << 1500 << 503;
    }

    // A delay line sets how long the reply is held back and never becomes a header.
    void delayLineIsRangeChecked()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QVERIFY(writeFixture(root.path(), QStringLiteral("/slow/reply.json"), R"({"ok":true})"));
        // Every row replaces this file in the folder shared by the class, so nothing is left of
        // the previous row's lines.
        QVERIFY(writeFixture(root.path(), QStringLiteral("/slow/reply.headers"), headers));
        const FixtureService files(root.path(), root.path());
        // answer() only reports the delay and does not wait for it, so the row of 60000 finishes
        // at once.
        const LoopbackServer::Reply reply = files.answer(fixtureRequest("GET", QStringLiteral("/slow/reply")));
        QCOMPARE(reply.delayMs, delayMs);
        QCOMPARE(reply.status, status);
        // The status line must not turn into a header either.
        QVERIFY(reply.headers.isEmpty());
        QCOMPARE(reply.body, QByteArray(R"({"ok":true})"));
    }

    void underscoreStandsForOneSegment_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The path also fits rec-7/_.json, but the file with .post in its name answers the POST.
        // There {{wild}} becomes rec-7, the segment the underscore stands for, and {{last}}
        // becomes check, the final segment.
        QTest::newRow("a folder in the middle") << QByteArray("POST") << "/records/rec-7/check" << 200
                                                << QByteArray(R"({"id":"rec-7","last":"check"})");
        QTest::newRow("the last segment") << QByteArray("GET") << "/records/rec-7" << 200 << QByteArray(R"({"id":"rec-7"})");
        // Both rec-1/check.post.json and _/check.post.json fit, and the file with the literal name
        // wins.
        QTest::newRow("the path's own file first") << QByteArray("POST") << "/records/rec-1/check" << 200
                                                   << QByteArray(R"({"own":true})");
        // Two files fit, rec-7/_.json and _/notes.json. The underscore in the last place is
        // preferred, so {{wild}} is notes here and not rec-7.
        QTest::newRow("the last segment before an earlier one") << QByteArray("GET") << "/records/rec-7/notes" << 200
                                                                << QByteArray(R"({"by":"last","wild":"notes"})");
        // The underscore replaces a single segment while the others must match by name, and there
        // is no folder called other.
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
        // All five files are written for every row, so each request meets the competing candidates
        // and the order of preference is really tested.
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

    void answersOnlyFromInsideItsFolder_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The three refusals are told apart on purpose: a malformed path or method gets 400 with
        // its own text, while a well-formed request without a file it may use gets 404.
        const QByteArray badPath(R"({"error":"bad path"})");
        const QByteArray badMethod(R"({"error":"bad method"})");
        const QByteArray notFound(R"({"error":"not found"})");
        QTest::newRow("a file of the folder") << QByteArray("GET") << QByteArray("/records/rec-1") << 200 << QByteArray(R"({"own":true})");
        QTest::newRow("another method's file") << QByteArray("POST") << QByteArray("/records/rec-1") << 200
                                               << QByteArray(R"({"posted":true})");
        // Both parts are bad here, as the target is a dot segment too. The path error is the one
        // reported.
        QTest::newRow("a method climbing out") << QByteArray("/../look/outside") << QByteArray("/.") << 400 << badPath;
        // With a well-formed target the method itself is judged. A method can become part of a
        // file name, as in rec-1.post.json, so slashes and dots in it could otherwise lead to
        // another folder.
        QTest::newRow("a method climbing out from a folder") << QByteArray("/../../../look/outside") << QByteArray("/records/rec-1") << 400
                                                             << badMethod;
        // The second character is a zero, not the letter O.
        QTest::newRow("a method with a digit") << QByteArray("P0ST") << QByteArray("/records/rec-1") << 400 << badMethod;
        QTest::newRow("a dot segment") << QByteArray("GET") << QByteArray("/records/./rec-1") << 400 << badPath;
        // Segments are judged after percent decoding, where %2e is a dot like any other.
        QTest::newRow("an encoded dot segment") << QByteArray("GET") << QByteArray("/records/%2e/rec-1") << 400 << badPath;
        // Decodes to /records/../../outside, with the escapes written in both upper and lower
        // case.
        QTest::newRow("encoded parent segments") << QByteArray("GET") << QByteArray("/records/%2E%2E/%2e%2e/outside") << 400 << badPath;
        // The file exists behind the link, but its real place is outside the folder, so the answer
        // is the same as for a file that does not exist.
        QTest::newRow("a link out of the folder") << QByteArray("GET") << QByteArray("/linked/outside") << 404 << notFound;
        // rec-2.json lies in the folder while its .headers file is a link to one outside. The body
        // is served, and the status stays 200 instead of the 203 that the linked file asks for.
        QTest::newRow("headers linked from outside") << QByteArray("GET") << QByteArray("/records/rec-2") << 200
                                                     << QByteArray(R"({"two":true})");
        // A NUL would cut the name a file is opened by short of the one checked against the folder.
        QTest::newRow("a linked file's name before a NUL") << QByteArray("GET") << QByteArray("/linked/outside.json%00") << 400
                                                           << badPath;
        QTest::newRow("linked headers' name before a NUL") << QByteArray("GET") << QByteArray("/linked/outside.headers%00") << 400
                                                           << badPath;
        QTest::newRow("another method's name before a NUL") << QByteArray("POST") << QByteArray("/records/rec-1.json%00") << 400
                                                            << badPath;
        QTest::newRow("a name ending after a NUL") << QByteArray("GET") << QByteArray("/records/rec-1.json%00.txt") << 400 << badPath;
        QTest::newRow("a NUL in a segment") << QByteArray("GET") << QByteArray("/records%00/rec-1") << 400 << badPath;
        QTest::newRow("a control character in a segment") << QByteArray("GET") << QByteArray("/records/rec%01-1") << 400 << badPath;
        QTest::newRow("a line feed at the end") << QByteArray("GET") << QByteArray("/records/rec-1%0A") << 400 << badPath;
        QTest::newRow("a delete in a segment") << QByteArray("GET") << QByteArray("/rec%7Fords/rec-1") << 400 << badPath;
        QTest::newRow("a unit separator at the end") << QByteArray("GET") << QByteArray("/records/rec-1%1f") << 400 << badPath;
        // The byte 0x01 is sent as it is, without percent encoding, which sendRaw allows because
        // it passes the target on unchanged.
        QTest::newRow("an unencoded control character") << QByteArray("GET") << QByteArray("/records/rec-1\x01") << 400 << badPath;
    }

    // Any local process may talk to the look program's services: what it sends picks a file,
    // and only a file inside the fixture folder may answer, its headers too.
    void answersOnlyFromInsideItsFolder()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Qt warns when a name holding a NUL reaches the file system; none may.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Broken filename")));
        // A new tree for every row. The served folder is look/own, two levels down, so the files
        // that must not be served can sit beside it and still be removed with the tree.
        QTemporaryDir top;
        const QString at = top.path() + QStringLiteral("/look/own");
        QVERIFY(writeFixture(top.path(), QStringLiteral("/look/outside.json"), R"({"secret":true})"));
        QVERIFY(writeFixture(top.path(), QStringLiteral("/look/outside.headers"), "status 203\n"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/rec-1.json"), R"({"own":true})"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/rec-1.post.json"), R"({"posted":true})"));
        QVERIFY(writeFixture(at, QStringLiteral("/records/rec-2.json"), R"({"two":true})"));
        QVERIFY(QFile::link(top.path() + QStringLiteral("/look/outside.headers"), at + QStringLiteral("/records/rec-2.headers")));
        // The link leads to the parent of the served folder, which makes /linked/outside reach
        // look/outside.json.
        QVERIFY(QFile::link(top.path() + QStringLiteral("/look"), at + QStringLiteral("/linked")));
        const FixtureService files(at, at);
        LoopbackServer server;
        QVERIFY(server.start());
        LoopbackServer::trustCertificate();
        QVERIFY(server.answers());
        // The handler refers to files, which is declared before server and therefore outlives it.
        server.fallback([&files](const LoopbackServer::Request& request) { return files.answer(request); });
        const RawReply reply = sendRaw(server.port(), method, target);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
    }

    void unansweredLineShowsNoControlCharacter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("line");
        // An escape that is already in the query stays as it is; its percent sign is not encoded a
        // second time.
        QTest::newRow("a plain request") << "/nothing-here" << QByteArray("a=1&b=%1B") << QByteArray("GET /nothing-here?a=1&b=%1B");
        QTest::newRow("no query") << "/nothing-here" << QByteArray() << QByteArray("GET /nothing-here");
        // Printable characters outside ASCII remain readable, so the line still names the path as
        // it was asked for.
        QTest::newRow("a name of Chinese characters") << "/研究/新股" << QByteArray("q=新股")
                                                      << QByteArray("GET /研究/新股?q=新股");
        // Only the escape byte is replaced. The rest, such as [2J, is harmless text once nothing
        // introduces it as a terminal command.
        QTest::newRow("escapes clearing the screen") << "/nothing-here" << QByteArray("a=\x1b[2J\x1b[H")
                                                     << QByteArray("GET /nothing-here?a=%1B[2J%1B[H");
        // Left as they are, the return and line feed would start a new line that looks like one of
        // the program's own.
        QTest::newRow("a bell, a return and a line feed") << "/a" << QByteArray("a=\a\r\nlook: forged")
                                                           << QByteArray("GET /a?a=%07%0D%0Alook: forged");
        // The length is given because a QByteArray built from the literal alone would end at the
        // NUL. The five bytes are a, =, NUL, b and delete.
        QTest::newRow("a NUL and a delete") << "/a" << QByteArray("a=\0b\x7f", 5) << QByteArray("GET /a?a=%00b%7F");
        // U+009B is a single character that terminals may read like escape followed by a bracket.
        // In UTF-8 it is the two bytes C2 9B, and both are escaped.
        QTest::newRow("a C1 introducer in the path") << QStringLiteral("/a") + QChar(0x9b) + QStringLiteral("2J") << QByteArray()
                                                     << QByteArray("GET /a%C2%9B2J");
        // The literal is split because a hex escape takes every hex digit that follows and would
        // swallow the 2. A lone 9B is not valid UTF-8, so it is escaped as a single byte.
        QTest::newRow("a C1 introducer as one byte") << "/a" << QByteArray("a=\x9b" "2J") << QByteArray("GET /a?a=%9B2J");
        // C0 9B is a two-byte spelling of 1B, the escape character. UTF-8 forbids it, but a
        // lenient decoder could accept it, so each byte is escaped.
        QTest::newRow("an overlong escape") << "/a" << QByteArray("a=\xc0\x9b") << QByteArray("GET /a?a=%C0%9B");
        // E7 opens a three-byte character and the third byte is absent, so the two that are there
        // are escaped.
        QTest::newRow("a cut-off character at the end") << "/a" << QByteArray("a=\xe7\xa0") << QByteArray("GET /a?a=%E7%A0");
    }

    // The line naming the file to add for a request nothing answers goes to the terminal of
    // whoever runs the look program, and any local process may send the request.
    void unansweredLineShowsNoControlCharacter()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, line);
        LoopbackServer::Request request = fixtureRequest("GET", path);
        // Set directly because fixtureRequest leaves the query empty. The bytes go in undecoded,
        // as they would come from a client.
        request.rawQuery = query;
        // The line feed added at the end must be the only one in the output, and the question mark
        // appears only when there is a query.
        QCOMPARE(FixtureService::unansweredLine(request), "look: no fixture for " + line + '\n');
    }
};

TOVRA_TEST(FixtureServiceTest)

#include "fixture_service_test.moc"
