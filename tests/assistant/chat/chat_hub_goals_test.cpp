#include "support/test_registry.h"

#include "assistant/chat/goal_answer_prompt.h"
#include "hub_fixture.h"
#include "ui/save_path.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString hash = QString(64, QLatin1Char('c'));

QJsonObject goalRecord(const QString& id, const char* state, const QJsonValue& revision = 4)
{
    QJsonObject goal{{"id", id}, {"status", state},
                     {"pendingQuestion", QJsonObject{{"id", "q-pending"}, {"text", "T"}, {"question", "Which market?"}}},
                     {"questions", QJsonArray{QJsonObject{{"id", "q-list"}, {"status", "OPEN"}}}}};
    if (!revision.isUndefined())
        goal.insert("revision", revision);
    return goal;
}

QJsonObject chunk(const char* section, const char* text)
{
    return QJsonObject{{"section", QJsonObject{{"id", section}, {"title", QString::fromUtf8(section)}}},
                       {"block", QJsonObject{{"text", text}}}};
}

QJsonObject openReply(const QString& goal, const QJsonValue& units, const QString& manifestHash = hash)
{
    return QJsonObject{{"goalId", goal},
                       {"snapshotAvailable", true},
                       {"index", QJsonObject{{"units", units}, {"reportHash", hash}}},
                       {"manifest", QJsonObject{{"reportHash", manifestHash}}},
                       {"pages", QJsonArray{}}};
}

}  // namespace

class ChatHubGoalsTest : public QObject {
    Q_OBJECT

    HubFixture f;
    QString goalPath = QStringLiteral("goals/") + HubFixture::goalA;
    GoalAnswer answerLater;
    QString askedLabel;

    QJsonObject lastWrite(const QString& path) const
    {
        return QJsonDocument::fromJson(f.requestsTo("POST", path).constLast().body).object();
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        QVERIFY(f.signIn());
        answerLater = nullptr;
        setGoalAnswerPrompt([this](QWidget*, const QString& label, GoalAnswer answer) {
            askedLabel = label;
            answerLater = std::move(answer);
        });
    }

    void cleanup()
    {
        setGoalAnswerPrompt({});
        setSavePathPicker({});
    }

    void readsAndPolling_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("polling");
        QTest::newRow("running") << "RUNNING" << true;
        QTest::newRow("planning") << "PLANNING" << true;
        QTest::newRow("awaiting input") << "AWAITING_INPUT" << false;
        QTest::newRow("lower case counts as ended") << "running" << false;
        QTest::newRow("ended") << "SUCCEEDED" << false;
    }

    void readsAndPolling()
    {
        QFETCH(QString, state);
        QFETCH(bool, polling);
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, state.toUtf8().constData())}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_COMPARE(f.hub->goal.value("status").toString(), state);
        QCOMPARE(f.hub->heartbeat.isActive(), polling);
        QCOMPARE(f.hub->linkedGoalId, HubFixture::goalA);

        // Another goal's record is refused and the last one kept.
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalB, "RUNNING")}}));
        f.hub->readGoal();
        QTRY_COMPARE(f.hub->status, QStringLiteral("未核对研究任务。"));
        QCOMPARE(f.hub->goal.value("id").toString(), HubFixture::goalA);
        QVERIFY(!f.hub->heartbeat.isActive());
    }

    void answeringTheOpenQuestion()
    {
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "AWAITING_INPUT")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        QJsonObject answered = goalRecord(HubFixture::goalA, "RUNNING", 5);
        f.on("POST", goalPath + "/answers", f.json(200, {{"goal", answered}}));

        f.hub->goalWrite(false);
        QVERIFY(answerLater);
        QCOMPARE(askedLabel, QStringLiteral("Which market?"));
        QVERIFY(!f.hub->writing);
        answerLater(true, QStringLiteral("   "));
        answerLater(false, QStringLiteral("ignored"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers"), 0);

        const QString typed = QStringLiteral(" ") + QString(6499, QLatin1Char('x'));
        answerLater(true, typed);
        QVERIFY(f.hub->writing);
        f.on("GET", goalPath, f.json(200, {{"goal", answered}}));
        QTRY_VERIFY(!f.hub->writing);
        const QJsonObject body = lastWrite(goalPath + "/answers");
        QCOMPARE(body.value("expectedRevision"), QJsonValue(4));
        QCOMPARE(body.value("questionId").toString(), QStringLiteral("q-pending"));
        QCOMPARE(body.value("input").toString(), typed.left(6000));
        QCOMPARE(body.value("clientRequestId").toString().size(), 36);
        // Read again after the write; in progress, so polling resumes.
        QTRY_VERIFY(f.hub->heartbeat.isActive());
        QCOMPARE(f.hub->goal.value("revision"), QJsonValue(5));
    }

    void anAnswerForAnotherSelectionIsNotSent()
    {
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "AWAITING_INPUT")}}));
        f.on("GET", "goals/" + HubFixture::goalB, f.json(200, {{"goal", goalRecord(HubFixture::goalB, "AWAITING_INPUT")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        f.hub->goalWrite(false);
        QVERIFY(answerLater);
        const GoalAnswer forA = answerLater;
        // While the dialog is open the user selects another goal and back again.
        f.hub->select(HubFixture::goalB, QStringLiteral("goal"));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        forA(true, QStringLiteral("answer"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers"), 0);
        QVERIFY(!f.hub->writing);

        // And after a change of member neither.
        f.hub->goalWrite(false);
        const GoalAnswer beforeSignOut = answerLater;
        f.hub->setMember(QString());
        beforeSignOut(true, QStringLiteral("answer"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers"), 0);
    }

    void writesThatCannotStart_data()
    {
        QTest::addColumn<QJsonObject>("goal");
        QTest::addColumn<QString>("status");
        QJsonObject noQuestion{{"id", HubFixture::goalA}, {"status", "AWAITING_INPUT"}, {"revision", 1},
                               {"questions", QJsonArray{QJsonObject{{"id", "q"}, {"status", "DONE"}, {"answer", "a"}}}}};
        QTest::newRow("no revision") << goalRecord(HubFixture::goalA, "AWAITING_INPUT", QJsonValue::Undefined) << "";
        QTest::newRow("revision as text") << goalRecord(HubFixture::goalA, "AWAITING_INPUT", "4") << "";
        QTest::newRow("no open question") << noQuestion << "没有可回复的问题。";
    }

    void writesThatCannotStart()
    {
        QFETCH(QJsonObject, goal);
        QFETCH(QString, status);
        f.on("GET", goalPath, f.json(200, {{"goal", goal}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        f.hub->goalWrite(false);
        if (status.isEmpty())
            f.hub->goalWrite(true);
        QCOMPARE(f.hub->status, status);
        QVERIFY(!answerLater);
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers") + f.count("POST", goalPath + "/cancel"), 0);
    }

    void cancelShowsAnUncheckedWrite()
    {
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "RUNNING")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        f.on("POST", goalPath + "/cancel", f.json(200, {{"goal", goalRecord(HubFixture::goalB, "CANCELLED")}}));
        const int reads = f.count("GET", goalPath);
        f.hub->goalWrite(true);
        f.hub->goalWrite(true);  // one write at a time
        QTRY_COMPARE(f.hub->status, QStringLiteral("未核对原请求。"));
        QCOMPARE(f.count("POST", goalPath + "/cancel"), 1);
        QCOMPARE(lastWrite(goalPath + "/cancel").keys(), (QStringList{"clientRequestId", "expectedRevision"}));
        QCOMPARE(f.hub->goal.value("id").toString(), HubFixture::goalA);
        QTRY_VERIFY(f.count("GET", goalPath) > reads);
    }

    void reportIsPagedAndSaved()
    {
        QTemporaryDir dir;
        QString asked;
        setSavePathPicker([&](QWidget*, const QString&, const QString& proposed, const QString& filter, SavePathAnswer answer) {
            asked = proposed + QLatin1Char('|') + filter;
            answer(dir.filePath(QStringLiteral("report.md")));
        });
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "SUCCEEDED")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QJsonObject opened = openReply(HubFixture::goalA, 3);
        // A page without an offset covers nothing: the report is not complete with it.
        opened.insert("pages", QJsonArray{QJsonObject{{"reportHash", hash}, {"chunks", QJsonArray{chunk("x", "x"), chunk("x", "y"), chunk("x", "z")}}}});
        f.on("GET", goalPath + "/report/open", f.json(200, opened));
        f.hub->readReport();
        QTRY_VERIFY(!f.hub->report.isEmpty());

        const QString pages = goalPath + "/report/pages";
        f.queue("GET", pages, f.json(200, {{"page", QJsonObject{{"reportHash", hash}, {"offset", 0},
                                                               {"chunks", QJsonArray{chunk("概览", "第一段"), chunk("概览", "第二段")}}}}}));
        f.queue("GET", pages, f.json(200, {{"reportHash", hash}, {"offset", 1}, {"chunks", QJsonArray{chunk("x", "wrong")}}}));
        f.queue("GET", pages, f.json(200, {{"reportHash", hash}, {"offset", 2},
                                          {"chunks", QJsonArray{QJsonObject{{"source", QJsonObject{{"title", "年报"}, {"url", "https://a.example/r"}}}}}}}));
        f.hub->readReport();
        QTRY_COMPARE(f.count("GET", pages), 1);
        QTRY_COMPARE(f.hub->report.value("pages").toArray().size(), 2);
        f.hub->readReport();
        QTRY_COMPARE(f.hub->status, QStringLiteral("报告分页未能核对。"));
        f.hub->readReport();
        QTRY_COMPARE(f.hub->report.value("pages").toArray().size(), 3);
        QVERIFY(f.hub->status.isEmpty());
        const auto sent = f.requestsTo("GET", pages);
        QCOMPARE(sent[0].query.queryItemValue("cursor"), hash + ":0");
        QCOMPARE(sent[1].query.queryItemValue("cursor"), hash + ":2");
        QCOMPARE(sent[2].query.queryItemValue("cursor"), hash + ":2");

        f.hub->readReport();
        QCOMPARE(asked, QStringLiteral("Tovra-report.md|Markdown (*.md)"));
        QFile file(dir.filePath(QStringLiteral("report.md")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(written), QStringLiteral("概览\n\n第一段\n\n第二段\n\n来源 / Sources\n年报  https://a.example/r"));
        QCOMPARE(f.count("GET", pages), 3);
    }

    void reportOpenRefusals_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("status");
        const QString inconsistent = QStringLiteral("报告目录与版本不一致。");
        const QString none = QStringLiteral("当前研究尚无已保存的报告。");
        QJsonObject unavailable = openReply(HubFixture::goalA, 3);
        unavailable.insert("snapshotAvailable", false);
        QTest::newRow("hashes differ") << openReply(HubFixture::goalA, 3, QString(64, 'd')) << inconsistent;
        QTest::newRow("units as text") << openReply(HubFixture::goalA, "3") << inconsistent;
        QTest::newRow("units negative") << openReply(HubFixture::goalA, -1) << inconsistent;
        QTest::newRow("units beyond any report") << openReply(HubFixture::goalA, 1e15) << inconsistent;
        QTest::newRow("another goal") << openReply(HubFixture::goalB, 3) << none;
        QTest::newRow("no snapshot") << unavailable << none;
    }

    void reportOpenRefusals()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, status);
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "SUCCEEDED")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        f.on("GET", goalPath + "/report/open", f.json(200, reply));
        f.hub->readReport();
        QTRY_COMPARE(f.hub->status, status);
        QVERIFY(f.hub->report.isEmpty());
    }

    void emptyReportSavesAtOnce()
    {
        bool asked = false;
        setSavePathPicker([&](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer answer) {
            asked = true;
            answer(QString());
        });
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "SUCCEEDED")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        f.on("GET", goalPath + "/report/open", f.json(200, openReply(HubFixture::goalA, 0)));
        f.hub->readReport();
        QTRY_VERIFY(!f.hub->report.isEmpty());
        f.hub->readReport();
        QVERIFY(asked);
        QCOMPARE(f.count("GET", goalPath + "/report/pages"), 0);
    }
};

TOVRA_TEST(ChatHubGoalsTest)
#include "chat_hub_goals_test.moc"
