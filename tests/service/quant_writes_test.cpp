/*
 * Checks the client's writes to the quant service, each of which has to follow a fresh check of
 * who is signed in. An accepted write sends GET /api/me, then GET /quant/api/session, and then the
 * write itself with the account and workspace from those reads in its headers. The first table
 * lists accepted writes with the exact method, path and body; the second lists arguments refused
 * before any request. The remaining tests change or spoil the identity between or before writes
 * and expect the write to be withheld. serveIdentity() supplies the two identity answers.
 */
#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/json_fixtures.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
// Differs from the first id, so that serving it later looks like a change of workspace under the
// same account.
const QString otherWorkspace = QStringLiteral("7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c");
const QString workspaceText = QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。");
// 24 × 1024 × 1024 bytes. A package of this size is accepted and one of a single byte more is
// refused.
constexpr qsizetype packageLimit = 25165824;

// The id appears twice, as workspaceId and inside workspace, and the account also twice, so a
// reply built here agrees with itself. authenticated is a QJsonValue so that a test can send the
// text "true" in place of the boolean.
QByteArray sessionReply(const QString& id, const QJsonValue& authenticated = true)
{
    const QJsonObject body{
        {QStringLiteral("authenticated"), authenticated},
        {QStringLiteral("accountId"), QStringLiteral("acc-1")},
        {QStringLiteral("workspaceId"), id},
        {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("id"), id}}},
        {QStringLiteral("sharedIdentity"),
         QJsonObject{{QStringLiteral("issuer"), QString::fromLatin1(ServiceFixture::identityIssuer)},
                     {QStringLiteral("subject"), QStringLiteral("acc-1")}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A JSON object of exactly `size` bytes: "{}" and trailing blanks.
QByteArray package(qsizetype size)
{
    // size must be at least 2, the length of the braces. Blanks after the value are valid JSON, so
    // package(25165824) is {} and 25165822 blanks, and still parses as an object.
    QByteArray bytes = "{}";
    bytes.append(size - bytes.size(), ' ');
    return bytes;
}

}  // namespace

// A failed check ends one row only; init() starts the fixture again for the next, and the exact
// request counts depend on that.
class QuantWritesTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // Both answers name acc-1, so the account check passes and the workspace id is what varies.
    // Tests that need another session register it again on the same path, and the newer answer
    // takes effect.
    void serveIdentity(const QString& id)
    {
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, sessionReply(id)));
    }

private slots:
    void init() { QVERIFY(fx.start()); }

    void writesFollowTheIdentityCheck_data()
    {
        // A row carries the call itself as a function. It runs later, in the test function, with
        // the API object and the callback handed in.
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");

        // Serves as both input and expected output: an object with one member and no blanks comes
        // back unchanged when written in compact form.
        const QByteArray small = R"({"name":"s"})";
        // The ids p-1, g_2 and r1 show that letters, digits, hyphens and underscores are allowed
        // in the variable part of a path.
        for (const char* path : {"/quant/api/runs", "/quant/api/strategies", "/quant/api/factors",
                                 "/quant/api/expressions/lint", "/quant/api/dataset-plans",
                                 "/quant/api/dataset-plans/p-1/start", "/quant/api/dataset-graphs/plans",
                                 "/quant/api/dataset-graphs/plans/g_2/start", "/quant/api/runs/r1/cancel"}) {
            // The lambda captures this string by value, because it runs long after the loop has
            // ended.
            const QString route = QString::fromLatin1(path);
            QTest::addRow("post %s", path) << ApiCall([route](TovraApi& api, TovraCallback cb) {
                api.terminalQuantPost(route, jsonObject(R"({"name":"s"})"), cb);
            }) << QByteArray("POST") << route << small;
        }
        // A strategy version may be any number here, 1.5 included, whereas an experiment refuses a
        // fraction. QJsonObject keeps its keys sorted, so strategy comes before version in the
        // expected body.
        QTest::newRow("strategy version of a fractional number")
            << ApiCall([](TovraApi& api, TovraCallback cb) {
                 api.terminalQuantUpdate(QStringLiteral("s-1"), jsonObject(R"({"version":1.5,"strategy":{}})"), cb);
               })
            << QByteArray("PUT") << QStringLiteral("/quant/api/strategies/s-1")
            << QByteArray(R"({"strategy":{},"version":1.5})");

        // The verb belongs to the operation: the same project path takes PUT and DELETE, and the
        // refusal table shows that POST to it is turned down.
        const QList<std::pair<const char*, const char*>> authoring = {
            {"POST", "/quant/api/code/projects"},
            {"PUT", "/quant/api/code/projects/p1"},
            {"DELETE", "/quant/api/code/projects/p1"},
            {"POST", "/quant/api/financial/inputs"},
            {"POST", "/quant/api/financial/inputs/i1/validate"},
            {"POST", "/quant/api/financial/inputs/i1/prepare"},
            {"POST", "/quant/api/financial/inputs/i1/revisions"},
            {"POST", "/quant/api/statistical-quant/comparisons"},
        };
        for (const auto& [verb, path] : authoring) {
            const QString method = QString::fromLatin1(verb);
            const QString route = QString::fromLatin1(path);
            QTest::addRow("author %s %s", verb, path) << ApiCall([method, route](TovraApi& api, TovraCallback cb) {
                api.terminalQuantAuthor(method, route, jsonObject(R"({"name":"s"})"), cb);
            }) << QByteArray(verb) << route << small;
        }

        // Parsing and writing this again would drop the blanks, so an exact match proves that the
        // caller's own bytes were sent.
        const QByteArray spaced = R"( { "rows" : [1, 2] } )";
        QTest::newRow("upload sends the bytes unchanged")
            << ApiCall([spaced](TovraApi& api, TovraCallback cb) {
                 api.terminalFinancialUpload(QStringLiteral("in_1"), spaced, cb);
               })
            << QByteArray("PUT") << QStringLiteral("/quant/api/financial/inputs/in_1/content") << spaced;
        // The largest package accepted. The lambda builds its own copy when it runs, apart from
        // the expected body that the row holds.
        QTest::newRow("upload of exactly 24 MiB")
            << ApiCall([](TovraApi& api, TovraCallback cb) {
                 api.terminalFinancialUpload(QStringLiteral("in_1"), package(packageLimit), cb);
               })
            << QByteArray("PUT") << QStringLiteral("/quant/api/financial/inputs/in_1/content") << package(packageLimit);

        // An empty id means create, which goes out as POST to the collection and needs no version.
        QTest::newRow("experiment create without a version")
            << ApiCall([](TovraApi& api, TovraCallback cb) {
                 api.terminalExperiment({}, jsonObject(R"({"strategy":{"k":1}})"), false, cb);
               })
            << QByteArray("POST") << QStringLiteral("/quant/api/statistical-quant/experiments")
            << QByteArray(R"({"strategy":{"k":1}})");
        // 2147483647 is the largest signed 32-bit number and the highest version accepted; the
        // refusal table has the next one up.
        QTest::newRow("experiment update")
            << ApiCall([](TovraApi& api, TovraCallback cb) {
                 api.terminalExperiment(QStringLiteral("e1"), jsonObject(R"({"version":2147483647,"strategy":{}})"),
                                        false, cb);
               })
            << QByteArray("PUT") << QStringLiteral("/quant/api/statistical-quant/experiments/e1")
            << QByteArray(R"({"strategy":{},"version":2147483647})");
        // The text "x" would be refused as a strategy in an update, but a run checks the id and
        // version instead and sends the body on as given.
        QTest::newRow("experiment run ignores the strategy")
            << ApiCall([](TovraApi& api, TovraCallback cb) {
                 api.terminalExperiment(QStringLiteral("e1"), jsonObject(R"({"version":1,"strategy":"x"})"), true, cb);
               })
            << QByteArray("POST") << QStringLiteral("/quant/api/statistical-quant/experiments/e1/run")
            << QByteArray(R"({"strategy":"x","version":1})");
    }

    void writesFollowTheIdentityCheck()
    {
        QFETCH(ApiCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        serveIdentity(workspace);
        // The id in this reply is checked in the result, which shows that the caller gets the
        // answer to the write and not that of an identity read.
        fx.own->on(method, path, Reply::json(200, R"({"ok":true,"id":"w1"})"));

        ResultLog log;
        call(*fx.api, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        QCOMPARE(log.last().body.value(QLatin1String("id")).toString(), QStringLiteral("w1"));

        const auto sent = fx.own->requests();
        // Exactly three requests, in this order. A write sent before or beside the checks would
        // change the order or the count.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].method + ' ' + sent[0].path.toUtf8(), QByteArray("GET /api/me"));
        QCOMPARE(sent[1].method + ' ' + sent[1].path.toUtf8(), QByteArray("GET /quant/api/session"));
        const LoopbackServer::Request& write = sent[2];
        QCOMPARE(write.method, method);
        QCOMPARE(write.path, path);
        QVERIFY(write.rawQuery.isEmpty());
        QVERIFY(write.body == body);  // QCOMPARE would print 24 MiB on failure
        // Account and workspace come from the identity replies; the caller passed neither of them.
        QCOMPARE(write.header("X-Tovra-Quant-Account"), QByteArray("acc-1"));
        QCOMPARE(write.header("X-Tovra-Quant-Workspace"), workspace.toUtf8());
        QCOMPARE(write.header("Content-Type"), QByteArray("application/json"));
        // The Origin header names the service's own address, unlike the quote requests, which
        // carry none.
        QCOMPARE(write.header("Origin"), fx.own->origin().toUtf8());
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("message");

        const QString post = QStringLiteral("Unknown Tovra Quant operation");
        // Near misses of the accepted paths: a missing /start, a missing id, a dot in an id, a
        // capital letter, a line end at the end, and a path outside the quant service. Matching
        // has to cover the whole path.
        for (const char* path : {"/quant/api/dataset-plans/p1", "/quant/api/runs/r1", "/quant/api/runs/",
                                 "/quant/api/runs/r.1/cancel", "/quant/api/Runs", "/quant/api/runs\n",
                                 "/quant/api/strategies/s1", "/api/account/tovra", ""}) {
            const QString route = QString::fromLatin1(path);
            QTest::addRow("post \"%s\"", path)
                << ApiCall([route](TovraApi& api, TovraCallback cb) { api.terminalQuantPost(route, {}, cb); })
                << post;
        }

        const QString version = QStringLiteral("无效的策略版本。");
        // A missing or non-numeric version, a strategy that is not an object, and a bad id share
        // one message.
        const QList<std::tuple<const char*, QString, const char*>> updates = {
            {"version as a string", "s1", R"({"version":"2","strategy":{}})"},
            {"no version", "s1", R"({"strategy":{}})"},
            {"strategy as a string", "s1", R"({"version":2,"strategy":"x"})"},
            {"strategy as an array", "s1", R"({"version":2,"strategy":[]})"},
            {"id with a slash", "s/1", R"({"version":2,"strategy":{}})"},
            {"empty id", "", R"({"version":2,"strategy":{}})"},
        };
        for (const auto& [name, id, body] : updates) {
            // Structured bindings cannot be captured by a lambda before C++20, so the values are
            // copied into ordinary variables first.
            const QString strategy = id;
            const QJsonObject json = jsonObject(body);
            QTest::addRow("update: %s", name) << ApiCall([strategy, json](TovraApi& api, TovraCallback cb) {
                api.terminalQuantUpdate(strategy, json, cb);
            }) << version;
        }

        const QString author = QStringLiteral("Unknown Quant authoring operation");
        // The verb is matched exactly, so post in lower case fails on a path where POST works. The
        // last path tries to climb from a project to the runs with dots.
        const QList<std::pair<const char*, const char*>> authoring = {
            {"post", "/quant/api/code/projects"},
            {"DELETE", "/quant/api/code/projects"},
            {"PUT", "/quant/api/financial/inputs/i1"},
            {"POST", "/quant/api/code/projects/p1"},
            {"PATCH", "/quant/api/code/projects/p1"},
            {"POST", "/quant/api/financial/inputs/i1/content"},
            {"PUT", "/quant/api/code/projects/p1/../../runs"},
        };
        for (const auto& [verb, path] : authoring) {
            const QString method = QString::fromLatin1(verb);
            const QString route = QString::fromLatin1(path);
            QTest::addRow("author %s %s", verb, path) << ApiCall([method, route](TovraApi& api, TovraCallback cb) {
                api.terminalQuantAuthor(method, route, {}, cb);
            }) << author;
        }

        const QString upload = QStringLiteral("Invalid financial package");
        // [1] is valid JSON but not an object, so it is refused like broken text. The first
        // package has 25165825 bytes, one over the limit.
        const QList<std::tuple<const char*, QString, QByteArray>> uploads = {
            {"one byte over 24 MiB", "in_1", package(packageLimit + 1)},
            {"empty", "in_1", QByteArray()},
            {"array", "in_1", QByteArray("[1]")},
            {"not JSON", "in_1", QByteArray("{rows:")},
            {"bad id", "in.1", QByteArray("{}")},
        };
        for (const auto& [name, id, bytes] : uploads) {
            const QString input = id;
            const QByteArray content = bytes;
            QTest::addRow("upload: %s", name) << ApiCall([input, content](TovraApi& api, TovraCallback cb) {
                api.terminalFinancialUpload(input, content, cb);
            }) << upload;
        }

        const QString experiment = QStringLiteral("无效的 V4 研究版本。");
        // Creating needs a strategy, updating needs a whole version from 1 to 2147483647, and
        // running needs an id and a version. 2147483648 is the first number that no longer fits
        // into a signed 32-bit integer.
        const QList<std::tuple<const char*, QString, const char*, bool>> experiments = {
            {"run without id", "", R"({"version":1,"strategy":{}})", true},
            {"create without strategy", "", R"({"version":1})", false},
            {"update of version 0", "e1", R"({"version":0,"strategy":{}})", false},
            {"update of a negative version", "e1", R"({"version":-3,"strategy":{}})", false},
            {"update of a fractional version", "e1", R"({"version":1.5,"strategy":{}})", false},
            {"update past 32 bits", "e1", R"({"version":2147483648,"strategy":{}})", false},
            {"update of a version string", "e1", R"({"version":"1","strategy":{}})", false},
            {"run without version", "e1", R"({"strategy":{}})", true},
            {"bad id", "e 1", R"({"version":1,"strategy":{}})", false},
        };
        for (const auto& [name, id, body, run] : experiments) {
            const QString experimentId = id;
            const QJsonObject json = jsonObject(body);
            const bool running = run;
            QTest::addRow("experiment: %s", name)
                << ApiCall([experimentId, json, running](TovraApi& api, TovraCallback cb) {
                     api.terminalExperiment(experimentId, json, running, cb);
                   })
                << experiment;
        }
    }

    void refusalsSendNothing()
    {
        QFETCH(ApiCall, call);
        QFETCH(QString, message);
        // The identity is served in full, so a call that got past the argument check would find
        // what it needs, and the refusal cannot come from a failed identity read.
        serveIdentity(workspace);
        ResultLog log;
        call(*fx.api, log.slot());
        fx.expectLocalRefusal(log, message);  // not even the identity check
    }

    void anotherWorkspaceGetsNoWrite()
    {
        serveIdentity(workspace);
        fx.own->on("PUT", "/quant/api/strategies/s1", Reply::json(200, R"({"ok":true})"));
        // The same body is used for both writes, so the workspace is the one thing that changes
        // between them.
        const QJsonObject body = jsonObject(R"({"version":3,"strategy":{}})");
        ResultLog log;
        fx.api->terminalQuantUpdate(QStringLiteral("s1"), body, log.slot());
        // This first write has to succeed, since it is what ties the client to the first
        // workspace.
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));

        // From here on the server reports another workspace for the same account, as if the
        // session had been switched behind the client's back.
        fx.own->on("GET", "/quant/api/session", Reply::json(200, sessionReply(otherWorkspace)));
        fx.api->terminalQuantUpdate(QStringLiteral("s1"), body, log.slot());
        QTRY_COMPARE(log.size(), 2);
        // The client makes up the 409 itself after reading the session. The server would have
        // answered the PUT with 200.
        QCOMPARE(log.last().status, 409);
        QCOMPARE(log.last().message, workspaceText);
        QVERIFY(log.last().body.isEmpty());
        // Still 1, from the first write. The message alone would not prove that the second was
        // held back.
        QCOMPARE(fx.own->count("PUT", "/quant/api/strategies/s1"), 1);
    }

    void stringTrueVerifiesNothing()
    {
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        // Everything in this session is right except that authenticated is a piece of text. A
        // loose conversion to a boolean would let it through.
        fx.own->on("GET", "/quant/api/session", Reply::json(200, sessionReply(workspace, QStringLiteral("true"))));
        ResultLog log;
        fx.api->terminalExperiment({}, jsonObject(R"({"strategy":{}})"), false, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, 409);
        QCOMPARE(log.last().message, workspaceText);
        // Checked on the server, because the caller's 409 alone does not say whether a request had
        // gone out.
        QCOMPARE(fx.own->count("POST", "/quant/api/statistical-quant/experiments"), 0);

        // Nothing was pinned either: a proper session for another workspace is accepted afterwards.
        fx.own->on("GET", "/quant/api/session", Reply::json(200, sessionReply(otherWorkspace)));
        // Registered only now, as no experiment request was expected to reach the server before.
        fx.own->on("POST", "/quant/api/statistical-quant/experiments", Reply::json(200, R"({"ok":true})"));
        fx.api->terminalExperiment({}, jsonObject(R"({"strategy":{}})"), false, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        // The header carries the second workspace. Had the rejected session been remembered, this
        // write would have ended in 409 like the one in the test above.
        QCOMPARE(fx.own->requests().constLast().header("X-Tovra-Quant-Workspace"), otherWorkspace.toUtf8());
    }

    void failedIdentityReadEndsTheWrite()
    {
        // Just the first identity read has an answer here, as the check is expected to stop there.
        fx.own->on("GET", "/api/me", Reply::json(401, R"({"code":"LOGIN_REQUIRED"})"));
        ResultLog log;
        fx.api->terminalQuantAuthor(QStringLiteral("DELETE"), QStringLiteral("/quant/api/code/projects/p1"), {},
                                    log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The status of the failed read is passed on, while the message is the client's own and
        // asks the user to sign in again.
        QCOMPARE(log.last().status, 401);
        QCOMPARE(log.last().message, QStringLiteral("量化账户已变化或尚未核验，请重新登录后再保存。"));
        // The one request is GET /api/me. Neither the session read nor the DELETE follows once the
        // account is unknown.
        QCOMPARE(fx.own->requests().size(), 1);
    }
};

TOVRA_TEST(QuantWritesTest)

#include "quant_writes_test.moc"
