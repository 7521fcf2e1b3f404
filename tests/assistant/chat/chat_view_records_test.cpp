#include "support/test_registry.h"

#include "assistant/chat/chat_pane.h"
#include "assistant/chat/chat_pane_style.h"
#include "assistant/chat_data/chat_placement.h"
#include "assistant/chat_data/chat_transcript.h"
#include "assistant/chat_data/library_records.h"
#include "assistant/chat_data/model_connection_records.h"
#include "assistant/chat/tovra_chat_hub.h"

#include <QJsonDocument>
#include <QTest>

namespace {

const QString goal = QStringLiteral("a0000000-0000-4000-8000-00000000000a");
const QString conversationA = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString conversationB = QStringLiteral("c0000000-0000-4000-8000-000000000002");

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString transcriptOf(const TovraChatHub& hub)
{
    return chat::transcriptHtml(chat::transcriptSource(hub, false), false);
}

}  // namespace

// What the chat pane draws and where it goes, from state alone: the list, the transcript, the
// links it follows, the placements and the dialogs' readings of replies.
class ChatViewRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void listShowsValidEntriesConversationsFirst()
    {
        const QJsonArray conversations{
            QJsonObject{{"id", conversationA}, {"title", ""}, {"input", "估值"}},
            QJsonObject{{"id", "not-a-uuid"}, {"title", "lost"}},
            QJsonObject{{"conversationId", conversationB}, {"title", QString(200, u'x')}},
        };
        const QJsonArray goals{QJsonObject{{"goalId", goal}, {"title", "<b>goal</b>"}}};
        const QList<chat::ListEntry> entries = chat::listEntries(conversations, goals);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).text, QStringLiteral("◌  估值"));
        QCOMPARE(entries.at(1).text, QStringLiteral("◌  ") + QString(120, u'x'));
        QCOMPARE(entries.at(1).id, conversationB);
        QCOMPARE(entries.at(2).text, QStringLiteral("◇  <b>goal</b>"));
        QCOMPARE(entries.at(2).kind, QStringLiteral("goal"));
        QVERIFY(chat::listKey(conversations, goals) != chat::listKey(conversations, {}));
    }

    void transcriptEscapesDataAndThemesOnlyItsFrame()
    {
        TovraChatHub hub(nullptr, nullptr);
        hub.language = QStringLiteral("en");
        // Trailing text after the id never passes the UUID test; braces and capitals are
        // written in their canonical form.
        hub.turns = QJsonArray{
            QJsonObject{{"message", "a<b & c\n#777 \"q\""}, {"status", "RUNNING"},
                        {"researchGoalId", QLatin1Char('{') + goal.toUpper() + QLatin1Char('}')}},
            QJsonObject{{"message", "x"}, {"researchGoalId", goal + QStringLiteral("' onclick='x")}},
            QJsonObject{{"message", "y"}},
        };
        const QString light = transcriptOf(hub);
        QVERIFY(light.contains(QStringLiteral("a&lt;b &amp; c<br>#777 &quot;q&quot;")));
        QVERIFY(light.contains(QStringLiteral(">RUNNING</p>")));
        QCOMPARE(light.count(QStringLiteral("<a href=")), 1);
        QVERIFY(light.contains(QStringLiteral("<a href='tovra-goal:") + goal + QStringLiteral("'>Research details ↗</a>")));
        // A turn with neither reply nor status still has its (empty) answer entry.
        QVERIFY(light.endsWith(QStringLiteral("'>SORVANEL</p><p style='font-size:14px;line-height:150%'></p><br>")));

        hub.dark = true;
        const QString dark = transcriptOf(hub);
        QVERIFY(dark.contains(QStringLiteral("c<br>#777 &quot;q&quot;")));  // the member's text is untouched
        QVERIFY(dark.contains(QStringLiteral("color:#acaca8")));
        QVERIFY(!dark.contains(QStringLiteral("color:#707070")));

        hub.turns = QJsonArray{};
        QVERIFY(transcriptOf(hub).contains(QStringLiteral("color:#eee;font-weight:600'>Start with a good question.")));
        QVERIFY(transcriptOf(hub).contains(QStringLiteral("color:#b6b6b6'>Ask a question")));
    }

    void transcriptShowsGoalReportAndPending()
    {
        TovraChatHub hub(nullptr, nullptr);
        hub.goalId = goal;
        hub.goal = json(R"({"status":"AWAITING_INPUT","summary":"s","questions":[{"text":"哪个市场？"}]})");
        hub.pendingMessage = QStringLiteral("还在路上");
        const QString html = transcriptOf(hub);
        QVERIFY(html.contains(QStringLiteral(">研究进度</p><p style='font-size:14px;line-height:150%'>AWAITING_INPUT  s</p>")));
        QVERIFY(html.contains(QStringLiteral(">哪个市场？</p>")));
        QVERIFY(html.contains(QStringLiteral(">你 · 正在核对</p><p style='font-size:14px;line-height:150%'>还在路上</p>")));
        QVERIFY(html.indexOf(QStringLiteral("研究进度")) < html.indexOf(QStringLiteral("正在核对")));
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("goalTarget");
        QTest::addColumn<bool>("openable");
        QTest::newRow("goal") << QStringLiteral("tovra-goal:") + goal << goal << false;
        QTest::newRow("goal in braces") << QStringLiteral("tovra-goal:%7B") + goal.toUpper() + QStringLiteral("%7D") << goal << false;
        QTest::newRow("goal not uuid") << QStringLiteral("tovra-goal:abc") << QString() << false;
        QTest::newRow("null goal") << QStringLiteral("tovra-goal:00000000-0000-0000-0000-000000000000") << QString() << false;
        QTest::newRow("https") << QStringLiteral("https://example.com/a") << QString() << true;
        QTest::newRow("http") << QStringLiteral("http://example.com/a") << QString() << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString() << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString() << false;
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, goalTarget);
        QFETCH(bool, openable);
        const QUrl url(link);
        QCOMPARE(chat::goalLinkTarget(url), goalTarget);
        QCOMPARE(chat::openableLink(url), openable);
    }

    void darkSheetSwapsInOrder()
    {
        const QString light = chatPaneStyleSheet(false);
        const QString dark = chatPaneStyleSheet(true);
        QVERIFY(light.contains(QStringLiteral("QComboBox:hover{background:#eaeae8;color:#171717;}")));
        // The hover text ends as #dededc: #171717 becomes it after #dededc itself was swapped.
        QVERIFY(dark.contains(QStringLiteral("QComboBox:hover{background:#393a3b;color:#dededc;}")));
        // The rules line reads on the dark ground too.
        QVERIFY(dark.contains(QStringLiteral("QLabel#chatRules{color:#a6a6a2;")));
        QVERIFY(dark.endsWith(QStringLiteral("QWidget[tovraChat=\"true\"] QPushButton#chatSubmit{background:#ededeb;color:#161616;}\n")));
    }

    void dockGeometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("large") << QSize(1440, 900) << QPoint() << false << QRect(470, 36, 760, 640);
        QTest::newRow("small pulls back") << QSize(700, 500) << QPoint() << false << QRect(16, 20, 684, 465);
        QTest::newRow("dragged then shrunk") << QSize(1000, 700) << QPoint(900, 500) << true << QRect(240, 60, 760, 640);
        QTest::newRow("dragged kept") << QSize(1440, 900) << QPoint(100, 200) << true << QRect(100, 200, 760, 640);
        QTest::newRow("tiny") << QSize(1, 1) << QPoint(5, 5) << true << QRect(0, 0, 1, 1);
    }

    void dockGeometry()
    {
        QFETCH(QSize, window);
        QFETCH(QPoint, current);
        QFETCH(bool, dragged);
        QFETCH(QRect, expected);
        QCOMPARE(chat::dockGeometry(window, current, dragged), expected);
    }

    void assistantGeometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("large") << QSize(1440, 900) << QRect(1010, 338, 415, 540);
        QTest::newRow("short keeps below the header") << QSize(700, 500) << QRect(270, 48, 415, 434);
        QTest::newRow("narrow") << QSize(300, 900) << QRect(0, 338, 290, 540);
    }

    void assistantGeometry()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, expected);
        QCOMPARE(chat::assistantGeometry(window), expected);
    }

    void windowSizeAndSlots()
    {
        QCOMPARE(chat::chatWindowSize(QSize(1440, 900)), QSize(1080, 830));
        QCOMPARE(chat::chatWindowSize(QSize(700, 500)), QSize(750, 550));
        const QString id = QStringLiteral("33333333-3333-4333-8333-333333333333");
        const QSet<int> used{1, 3};
        QCOMPARE(chat::independentWindowSlot(used, {{"2", id}, {"4", id}, {"x", id}}), 2);
        QCOMPARE(chat::independentWindowSlot(used, {{"x", id}, {"2", ""}, {"4", id}}), 4);
        QCOMPARE(chat::independentWindowSlot(used, {{"3", id}, {"0", id}, {"-1", id}, {"99999999999", id}}), 2);
        QCOMPARE(chat::independentWindowSlot(used, {}), 2);
        QCOMPARE(chat::independentWindowSlot({}, {}), 1);
    }

    void composedDraft()
    {
        const QJsonObject context{{"title", "贵州茅台"}, {"view", QJsonObject{{"name", "贵州茅台"}, {"symbol", "600519.SH"}}}};
        QCOMPARE(chat::composedDraft(QString(), context, QStringLiteral(" 分析一下估值 ")),
                 QStringLiteral("贵州茅台 · 600519.SH\n分析一下估值"));
        QCOMPARE(chat::composedDraft(QStringLiteral("d"), QJsonObject(), QStringLiteral("  ")), QStringLiteral("d"));
        const QString composed = chat::composedDraft(QString(5990, u'a'), context, QStringLiteral("估值"));
        QCOMPARE(composed.size(), 6000);
        QVERIFY(composed.startsWith(QString(5990, u'a') + QStringLiteral("\n\n贵州茅台")));
    }

    void libraryReadings()
    {
        const QJsonObject removed = json(R"({"status":"REMOVED","title":"  ","content":"偏好简短回答"})");
        QCOMPARE(chat::memoryRow(removed), QStringLiteral("◌  偏好简短回答"));
        QCOMPARE(chat::memoryRow(json(R"({"title":"t","content":"c"})")), QStringLiteral("●  t"));
        QCOMPARE(chat::creditsValue(json(R"({"credits":{"availableCredits":12.5}})")), 12.5);
        QCOMPARE(chat::creditsValue(json(R"({"credits":{},"balance":3})")), 3.0);
        QCOMPARE(chat::creditsValue(json(R"({"credits":{"balance":"7"}})")), -1.0);
        // Totals beyond 32 bits keep every digit.
        QCOMPARE(chat::usageLines(json(R"({"usage":{"inputTokens":1200,"outputTokens":5000000000,"totalTokens":"9"}})")),
                 (QStringList{"inputTokens: 1200", "outputTokens: 5000000000", "totalTokens: —"}));
        QCOMPARE(chat::usageLines(json(R"({"inputTokens":1.5})")).first(), QStringLiteral("inputTokens: 0"));
    }

    void memoryWritesAreConfirmedByTheirReply()
    {
        const QString id = QStringLiteral("d0000000-0000-4000-8000-00000000000d");
        const QString other = QStringLiteral("e0000000-0000-4000-8000-00000000000e");
        const QJsonObject saved{{"memory", QJsonObject{{"id", id}, {"content", "c"}}}};
        QVERIFY(chat::memoryWriteConfirmed(saved, id, "c"));
        QVERIFY(chat::memoryWriteConfirmed(saved, QString(), "c"));
        QVERIFY(!chat::memoryWriteConfirmed(saved, other, "c"));
        QVERIFY(!chat::memoryWriteConfirmed(saved, id, "d"));
        QVERIFY(!chat::memoryWriteConfirmed(QJsonObject{{"memory", QJsonObject{{"id", "x"}, {"content", "c"}}}}, QString(), "c"));
        QVERIFY(chat::memoryWriteConfirmed(QJsonObject{{"removed", true}, {"id", id}}, id, QString()));
        QVERIFY(!chat::memoryWriteConfirmed(QJsonObject{{"removed", true}, {"id", other}}, id, QString()));
        QVERIFY(chat::memoryWriteConfirmed(QJsonObject{{"restored", true}, {"memory", QJsonObject{{"id", id}}}}, id, QString()));
    }

    void endpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << QStringLiteral(" https://models.example.com/v1 ") << true;
        QTest::newRow("http") << QStringLiteral("http://models.example.com/v1") << false;
        QTest::newRow("user info") << QStringLiteral("https://me:secret@models.example.com/v1") << false;
        QTest::newRow("user only") << QStringLiteral("https://me@models.example.com/v1") << false;
        QTest::newRow("query") << QStringLiteral("https://models.example.com/v1?key=1") << false;
        QTest::newRow("empty query") << QStringLiteral("https://models.example.com/v1?") << false;
        QTest::newRow("fragment") << QStringLiteral("https://models.example.com/v1#x") << false;
        QTest::newRow("no host") << QStringLiteral("https:///v1") << false;
        QTest::newRow("not a url") << QStringLiteral("models") << false;
    }

    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(chat::acceptedEndpoint(text).isValid(), accepted);
    }

    void connectionBodies()
    {
        const QUrl url(QStringLiteral("https://m.example.com/v1"));
        const QJsonObject created = chat::connectionWriteBody({}, url, QStringLiteral("m1"), QStringLiteral("sk-1"));
        QCOMPARE(created.value("label").toString(), QStringLiteral("我的 API"));
        QCOMPARE(created.value("models").toObject(), json(R"({"fast":"m1","reasoning":"m1","pro":"m1"})"));
        QCOMPARE(created.value("efforts").toObject(), json(R"({"fast":"none","reasoning":"none","pro":"none"})"));
        QCOMPARE(created.value("apiKey").toString(), QStringLiteral("sk-1"));
        QVERIFY(!created.contains("expectedRevision"));

        const QJsonObject existing = json(R"({"id":"c1","label":"Mine","revision":4,"models":{"fast":"f","reasoning":"r","pro":"p"},
                                              "efforts":{"fast":"low"}})");
        const QJsonObject kept = chat::connectionWriteBody(existing, url, QStringLiteral("r"), QString());
        QCOMPARE(kept.value("models").toObject(), existing.value("models").toObject());
        QCOMPARE(kept.value("efforts").toObject(), existing.value("efforts").toObject());
        QCOMPARE(kept.value("capabilities").toObject(), QJsonObject());
        QCOMPARE(kept.value("expectedRevision").toInt(), 4);
        QVERIFY(!kept.contains("apiKey"));
        QCOMPARE(chat::connectionWriteBody(existing, url, QStringLiteral("n"), QString()).value("models").toObject(),
                 json(R"({"fast":"n","reasoning":"n","pro":"n"})"));

        const QJsonObject list = json(R"({"connections":[{"id":"a","credentialSource":"USER","status":"ACTIVE"},
            {"id":"b","credentialSource":"SYSTEM","status":"ACTIVE"},{"id":"c","credentialSource":"USER","status":"DISABLED"}]})");
        QCOMPARE(chat::listedConnections(list).size(), 1);
    }
};

TOVRA_TEST(ChatViewRecordsTest)
#include "chat_view_records_test.moc"
