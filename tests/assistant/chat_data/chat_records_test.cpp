#include "support/test_registry.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/page_context.h"

#include <QJsonDocument>
#include <QTest>

namespace {

const QString turnA = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString turnB = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString request = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString conversation = QStringLiteral("44444444-4444-4444-8444-444444444444");

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

}  // namespace

class ChatRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void uuidsAndProgress()
    {
        QVERIFY(chat::validUuid(turnA));
        QVERIFY(chat::validUuid(QLatin1Char('{') + turnA + QLatin1Char('}')));
        QVERIFY(!chat::validUuid(QStringLiteral("abc")));
        QVERIFY(!chat::validUuid(turnA + QLatin1Char('x')));
        QVERIFY(!chat::validUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")));
        for (const char* state : {"RUNNING", "QUEUED", "PENDING"})
            QVERIFY(chat::turnInProgress({{"status", state}}));
        for (const char* state : {"running", "SUCCEEDED", "UNKNOWN", ""})
            QVERIFY(!chat::turnInProgress({{"status", state}}));
        QVERIFY(chat::goalInProgress({{"status", "PLANNING"}}));
        QVERIFY(!chat::goalInProgress({{"status", "AWAITING_INPUT"}}));
        QVERIFY(!chat::goalInProgress({{"status", "running"}}));
    }

    void fieldQuestionAndReply()
    {
        QCOMPARE(chat::field(json(R"({"a":"","b":7,"c":"  ","d":"x"})"), {"a", "b", "c", "d"}), QStringLiteral("  "));
        QCOMPARE(chat::field(json(R"({"a":""})"), {"a", "z"}), QString());
        // The keys come before the list, and in their own order.
        const QJsonObject goal = json(R"({"questions":[{"id":"q1","status":"PENDING"}],"pendingQuestion":{"id":"q2"}})");
        QCOMPARE(chat::question(goal).value("id").toString(), QStringLiteral("q2"));
        QCOMPARE(chat::question(json(R"({"question":"text","questions":[{"id":"a","answer":"x","status":"DONE"},{"id":"b","status":"DONE"}]})"))
                     .value("id").toString(), QStringLiteral("b"));
        QCOMPARE(chat::question(json(R"({"questions":[{"id":"a","answer":"x","status":"DONE"}]})")), QJsonObject());
        QCOMPARE(chat::reply(json(R"({"reply":""})")), QString());
        QCOMPARE(chat::reply(json(R"({"reply":{"text":"","content":"c"}})")), QStringLiteral("c"));
        QCOMPARE(chat::reply(json(R"({"reply":5})")), QString());
    }

    void recoveryKeyIsTheMembersDigest()
    {
        const QString key = chat::recoveryKey(QStringLiteral("acc-1"));
        QCOMPARE(key, QStringLiteral("chat/pending/") + chat::sha256Hex(QStringLiteral("acc-1")));
        QCOMPARE(key.size(), 13 + 64);
        QCOMPARE(chat::sha256Hex(QString()),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void indexPagesKeepEachIdOnce()
    {
        QJsonArray held{QJsonObject{{"id", "a"}, {"n", 1}}};
        chat::appendIndexPage(held, QJsonArray{QJsonObject{{"id", "b"}, {"n", 2}}, QJsonObject{{"id", "a"}, {"n", 3}},
                                               QJsonObject{{"id", "b"}, {"n", 4}}, QJsonObject{{"id", "c"}, {"n", 5}}});
        QList<int> order;
        for (const QJsonValue& entry : held)
            order << entry.toObject().value("n").toInt();
        QCOMPARE(order, (QList<int>{1, 2, 5}));
    }

    void companionFollowsTheRun_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waiting for a tool") << true << "WAITING_TOOL" << "working";
        QTest::newRow("open, other state") << true << "SUCCEEDED" << "thinking";
        QTest::newRow("succeeded") << false << "SUCCEEDED" << "done";
        QTest::newRow("failed") << false << "FAILED" << "error";
        QTest::newRow("cancelled") << false << "CANCELLED" << "idle";
        QTest::newRow("no run") << false << QString() << "idle";
    }

    void companionFollowsTheRun()
    {
        QFETCH(bool, open);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        const QJsonObject run = status.isEmpty() ? QJsonObject() : QJsonObject{{"status", status}};
        QCOMPARE(chat::companionStateOf(open, run), expected);
    }

    void parentTurn_data()
    {
        QTest::addColumn<QJsonArray>("turns");
        QTest::addColumn<QString>("parent");
        const auto turn = [](const QString& id, const char* state, const QString& requestId, const char* answer) {
            return QJsonObject{{"id", id}, {"status", state}, {"clientRequestId", requestId}, {"reply", answer}};
        };
        QTest::newRow("latest succeeded") << QJsonArray{turn(turnA, "SUCCEEDED", request, ""), turn(turnB, "SUCCEEDED", request, "")}
                                          << turnB;
        QTest::newRow("running skipped") << QJsonArray{turn(turnA, "SUCCEEDED", request, ""), turn(turnB, "RUNNING", request, "x")}
                                         << turnA;
        QTest::newRow("failed with its own request id is no parent")
            << QJsonArray{turn(turnA, "FAILED", turnA, "partial")} << QString();
        QTest::newRow("failed with an answer") << QJsonArray{turn(turnA, "FAILED", request, "partial")} << turnA;
        QTest::newRow("unknown without an answer") << QJsonArray{turn(turnA, "UNKNOWN", request, "")} << QString();
        QTest::newRow("id not a uuid") << QJsonArray{turn(QStringLiteral("t-1"), "SUCCEEDED", request, "")} << QString();
        QTest::newRow("not objects") << QJsonArray{5, "x"} << QString();
    }

    void parentTurn()
    {
        QFETCH(QJsonArray, turns);
        QFETCH(QString, parent);
        QCOMPARE(chat::parentTurnId(turns), parent);
    }

    void returnedTurnMatches_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<bool>("matches");
        QTest::newRow("as sent") << QJsonObject{} << true;
        QTest::newRow("running") << QJsonObject{{"status", "RUNNING"}} << true;
        QTest::newRow("queued") << QJsonObject{{"status", "QUEUED"}} << false;
        QTest::newRow("pending") << QJsonObject{{"status", "PENDING"}} << false;
        QTest::newRow("other model") << QJsonObject{{"model", "sorvanel-preview"}} << false;
        QTest::newRow("other channel") << QJsonObject{{"channel", "side"}} << false;
        QTest::newRow("parent missing") << QJsonObject{{"parentTurnId", QJsonValue()}} << false;
        QTest::newRow("other request id") << QJsonObject{{"clientRequestId", turnB}} << false;
        QTest::newRow("id not a uuid") << QJsonObject{{"id", "t-1"}} << false;
        QTest::newRow("conversation id a number") << QJsonObject{{"conversationId", 5}} << false;
        QTest::newRow("status a number") << QJsonObject{{"status", 1}} << false;
    }

    void returnedTurnMatches()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(bool, matches);
        const QJsonObject body{{"clientRequestId", request}, {"channel", "main"}, {"mode", "research"},
                               {"model", "sorvanel"}, {"reasoningProfile", "standard"}, {"message", " hi "},
                               {"parentTurnId", turnA}};
        const QJsonObject identity = chat::submissionIdentity(body);
        QVERIFY(!identity.contains("message"));
        QCOMPARE(identity.value("digest").toString(), chat::sha256Hex(QStringLiteral(" hi ")));

        QJsonObject turn = body;
        turn.insert("id", turnB);
        turn.insert("conversationId", conversation);
        turn.insert("status", "SUCCEEDED");
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                turn.remove(it.key());
            else
                turn.insert(it.key(), it.value());
        }
        QCOMPARE(chat::turnMatches(turn, request, identity), matches);
        QVERIFY(!chat::digestDiffers(turn, identity));
        turn.insert("message", "hi");
        QVERIFY(chat::digestDiffers(turn, identity));
        // A record restored without its identity checks neither fields nor digest.
        QVERIFY(!chat::digestDiffers(turn, {}));
    }

    void pageContext_data()
    {
        QTest::addColumn<QJsonObject>("given");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QJsonObject>("stored");
        const QString origin = QStringLiteral("https://tovra.example");
        QTest::newRow("rebuilt without a view")
            << QJsonObject{{"symbol", "600519.SH"}, {"title", "T"}, {"page", 3}, {"extra", true}} << "en"
            << QJsonObject{{"view", QJsonObject{{"symbol", "600519.SH"}, {"page", 3}}}, {"title", "T"},
                           {"url", origin + "/en/terminal/dashboard"}, {"schema", "tovra.page-context.v1"}};
        QTest::newRow("cn path without title")
            << QJsonObject{} << "cn"
            << QJsonObject{{"view", QJsonObject{}}, {"url", origin + "/cn/terminal/dashboard"}, {"schema", "tovra.page-context.v1"}};
        QTest::newRow("own url loses query and fragment")
            << QJsonObject{{"view", QJsonObject{{"a", 1}}}, {"x", 2}, {"url", origin + "/q?token=1#frag"}} << "cn"
            << QJsonObject{{"view", QJsonObject{{"a", 1}}}, {"x", 2}, {"url", origin + "/q"}, {"schema", "tovra.page-context.v1"}};
        QTest::newRow("foreign url dropped")
            << QJsonObject{{"view", QJsonObject{}}, {"url", "https://evil.example/tovra.example"}} << "cn"
            << QJsonObject{{"view", QJsonObject{}}, {"schema", "tovra.page-context.v1"}};
        QTest::newRow("relative url dropped")
            << QJsonObject{{"view", QJsonObject{}}, {"url", "/cn/x"}} << "cn"
            << QJsonObject{{"view", QJsonObject{}}, {"schema", "tovra.page-context.v1"}};
    }

    void pageContext()
    {
        QFETCH(QJsonObject, given);
        QFETCH(QString, language);
        QFETCH(QJsonObject, stored);
        QCOMPARE(chat::pageContext(given, language, QStringLiteral("https://tovra.example")), stored);
    }
};

TOVRA_TEST(ChatRecordsTest)
#include "chat_records_test.moc"
