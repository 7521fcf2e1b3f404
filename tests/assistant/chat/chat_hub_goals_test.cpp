/*
 * Drives a chat hub against a loopback service and checks what it does with research goals:
 * reading and polling one, answering its question, cancelling it, and opening, paging and saving
 * its report. Tests script the service's replies, select a goal, wait for its record and then call
 * goalWrite, with false for an answer and true for a cancel, or readReport. The answer prompt and
 * the save picker are swapped for lambdas that keep or call the hub's callback, so a test decides
 * when the user replies. Results are read from the hub's fields and the requests the service
 * received.
 */
#include "support/test_registry.h"

#include "assistant/chat/goal_answer_prompt.h"
#include "hub_fixture.h"
#include "ui/dialogs/save_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString hash = QString(64, QLatin1Char('c'));

// The record names two questions with different ids, one as pendingQuestion and one as an open
// entry in the list, so a test can tell which of them the hub answers. The revision defaults to 4,
// the number a write must send back as expectedRevision.
QJsonObject goalRecord(const QString& id, const char* state, const QJsonValue& revision = 4)
{
    QJsonObject goal{{"id", id}, {"status", state},
                     {"pendingQuestion", QJsonObject{{"id", "q-pending"}, {"text", "T"}, {"question", "Which market?"}}},
                     {"questions", QJsonArray{QJsonObject{{"id", "q-list"}, {"status", "OPEN"}}}}};
    // Undefined leaves the key out altogether, which differs from a revision that is present and
    // null. The row with no revision depends on it.
    if (!revision.isUndefined())
        goal.insert("revision", revision);
    return goal;
}

QJsonObject chunk(const char* section, const char* text)
{
    return QJsonObject{{"section", QJsonObject{{"id", section}, {"title", QString::fromUtf8(section)}}},
                       {"block", QJsonObject{{"text", text}}}};
}

// Units is a raw JSON value and not an int, so that rows can pass text, a negative or a huge
// number.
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
    // Holds the hub's callback from the last prompt. While it is empty no prompt has been opened,
    // a fact writesThatCannotStart checks, so init clears it before each test.
    GoalAnswer answerLater;
    QString askedLabel;

    // Call this only once a POST to the path has arrived: constLast on an empty list is out of
    // bounds.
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
        // Both hooks are set through free functions and outlive a test, while their lambdas
        // capture the test object or a test's locals. Left in place, they could be called after
        // those locals are gone.
        setGoalAnswerPrompt({});
        setSavePathPicker({});
    }

    // Of these states only the exact words RUNNING and PLANNING keep the timer going. A goal that
    // waits for the user is not polled, and a status in lower case is treated like an ended one.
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

    // A cancel posted as the user signs out, its reply cut off by a sign-out that then fails:
    // what the service did is not known, so the hub says so instead of a changed session, reads
    // the goal and does not post the cancel again.
    void aCancelCutOffBySignOutIsUnconfirmed()
    {
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, "AWAITING_INPUT")}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        const QJsonObject cancelled = goalRecord(HubFixture::goalA, "CANCELLED", 5);
        f.on("POST", goalPath + "/cancel", HubFixture::held(f.json(200, {{"goal", cancelled}})));
        f.on("GET", goalPath, f.json(200, {{"goal", cancelled}}));
        f.hub->goalWrite(true);
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QVERIFY(f.signOut(500));
        QTRY_COMPARE(f.fx.own->heldCount(), 2);
        // The cancel's reply was held first and the sign-out's second, so index 0 lets the
        // cancel's go while the sign-out is still unanswered.
        f.fx.own->release(0);
        QTRY_VERIFY(!f.hub->writing);
        QVERIFY(f.answerSignOut());
        QTRY_COMPARE(f.hub->goal.value("status").toString(), QStringLiteral("CANCELLED"));
        QCOMPARE(f.hub->status, QStringLiteral("未核对原请求。"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/cancel"), 1);
    }

    // goalWrite(false) only opens the prompt. The write itself starts when the callback gets
    // usable text, and the hub reports the result through the second argument, where an empty
    // failure means the answer was taken.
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
        // The marker is text the hub would not pass, so an empty string at the end proves the
        // callback ran without a failure and was not merely skipped.
        QString told = QStringLiteral("<not told>");
        const GoalAnswerOutcome hear = [&told](const QString& failure, bool) { told = failure; };
        answerLater(QStringLiteral("   "), hear);
        QCOMPARE(told, QStringLiteral("请填写回复。"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers"), 0);

        // This is 6500 characters, one space and 6499 letters. The body must hold the first 6000
        // as typed, the space and 5999 letters, so the hub cuts the text but does not trim it.
        const QString typed = QStringLiteral(" ") + QString(6499, QLatin1Char('x'));
        told = QStringLiteral("<not told>");
        answerLater(typed, hear);
        QVERIFY(f.hub->writing);
        f.on("GET", goalPath, f.json(200, {{"goal", answered}}));
        QTRY_VERIFY(!f.hub->writing);
        QCOMPARE(told, QString());
        const QJsonObject body = lastWrite(goalPath + "/answers");
        // The revision sent is that of the record on screen when the answer was given, 4, and not
        // the 5 that comes back.
        QCOMPARE(body.value("expectedRevision"), QJsonValue(4));
        QCOMPARE(body.value("questionId").toString(), QStringLiteral("q-pending"));
        QCOMPARE(body.value("input").toString(), typed.left(6000));
        QCOMPARE(body.value("clientRequestId").toString().size(), 36);
        // Read again after the write; in progress, so polling resumes.
        QTRY_VERIFY(f.hub->heartbeat.isActive());
        QCOMPARE(f.hub->goal.value("revision"), QJsonValue(5));
    }

    // An answer or a report save given once the research on screen has changed acts on
    // nothing, sends nothing and says so in the status line.
    void aLateAnswerOrSaveActsOnNothingAndSaysSo_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        const QString answerMoved = QStringLiteral("所选研究已变更，回复未发送。");
        const QString reportMoved = QStringLiteral("所选研究已变更，报告未保存。");
        QTest::newRow("answer, another goal and back") << "answer" << "reselect" << "cn" << answerMoved;
        QTest::newRow("answer, sign-out") << "answer" << "sign out" << "cn" << answerMoved;
        QTest::newRow("answer, English")
            << "answer" << "reselect" << "en" << "The selected research changed; the answer was not sent.";
        QTest::newRow("answer, Traditional") << "answer" << "reselect" << "tw" << "所選研究已變更，回覆未發送。";
        QTest::newRow("answer while a cancel is on its way")
            << "answer" << "cancel" << "en" << "The previous request is still open; the answer was not sent.";
        QTest::newRow("report, another goal and back") << "report" << "reselect" << "cn" << reportMoved;
        QTest::newRow("report, sign-out") << "report" << "sign out" << "cn" << reportMoved;
        QTest::newRow("report, English")
            << "report" << "reselect" << "en" << "The selected research changed; the report was not saved.";
        QTest::newRow("report, Traditional") << "report" << "reselect" << "tw" << "所選研究已變更，報告未儲存。";
    }

    void aLateAnswerOrSaveActsOnNothingAndSaysSo()
    {
        QFETCH(QString, step);
        QFETCH(QString, change);
        QFETCH(QString, language);
        QFETCH(QString, status);
        const bool answering = step == QLatin1String("answer");
        const char* state = answering ? "AWAITING_INPUT" : "SUCCEEDED";
        f.hub->setLanguage(language);
        f.on("GET", goalPath, f.json(200, {{"goal", goalRecord(HubFixture::goalA, state)}}));
        f.on("GET", "goals/" + HubFixture::goalB, f.json(200, {{"goal", goalRecord(HubFixture::goalB, state)}}));
        f.on("GET", goalPath + "/report/open", f.json(200, openReply(HubFixture::goalA, 0)));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.md"));
        SavePathAnswer saveLater;
        setSavePathPicker([&](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer answer) {
            saveLater = std::move(answer);
        });
        if (answering) {
            f.hub->goalWrite(false);
            QVERIFY(answerLater);
        } else {
            // With units 0 the report is complete as soon as it is open, so the second call has no
            // page to read and goes straight to the picker.
            f.hub->readReport();
            QTRY_VERIFY(!f.hub->report.isEmpty());
            f.hub->readReport();
            QVERIFY(saveLater);
        }
        const int reportReads = f.count("GET", goalPath + "/report/open") + f.count("GET", goalPath + "/report/pages");

        // While the dialog is open the research on screen changes.
        if (change == QLatin1String("reselect")) {
            // After going to goal B and back the id on screen is A again, so comparing ids alone
            // would let the late answer through. The hub has to notice that the selection was made
            // anew.
            f.hub->select(HubFixture::goalB, QStringLiteral("goal"));
            f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
            QTRY_VERIFY(!f.hub->goal.isEmpty());
        } else if (change == QLatin1String("sign out")) {
            f.hub->setMember(QString());
        } else {
            f.on("POST", goalPath + "/cancel", f.held(f.json(200, {{"goal", goalRecord(HubFixture::goalA, "CANCELLED")}})));
            f.hub->goalWrite(true);
            QTRY_COMPARE(f.count("POST", goalPath + "/cancel"), 1);
        }
        // In the cancel row a write is under way, and the late answer must not clear its flag. The
        // other rows compare against the value they had.
        const bool wasWriting = f.hub->writing;
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);

        QString told;
        if (answering)
            answerLater(QStringLiteral("answer"), [&told](const QString& failure, bool) { told = failure; });
        else
            saveLater(path);
        QCOMPARE(f.hub->status, status);
        if (answering)
            QCOMPARE(told, status);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.hub->writing, wasWriting);
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers"), 0);
        QCOMPARE(f.count("GET", goalPath + "/report/open") + f.count("GET", goalPath + "/report/pages"), reportReads);
        QVERIFY(!QFile::exists(path));
        f.fx.own->releaseAll();
    }

    // An empty status means the hub refuses without a word, which it does when the revision is
    // missing or is not a number. The text "4" is not read as 4.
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
        // A bad revision stops a cancel as well as an answer. The row without a question has a
        // good revision, and a missing question is no ground to refuse a cancel, so none is tried
        // there.
        if (status.isEmpty())
            f.hub->goalWrite(true);
        QCOMPARE(f.hub->status, status);
        QVERIFY(!answerLater);
        HubFixture::settle();
        QCOMPARE(f.count("POST", goalPath + "/answers") + f.count("POST", goalPath + "/cancel"), 0);
    }

    // The reply is a 200 but names goal B, so it does not confirm the cancel of goal A. The hub
    // reports the request as unchecked, keeps goal A on screen and reads it again.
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
        // keys() returns the names sorted, so this compares the whole set of fields: a cancel
        // carries no question id and no input.
        QCOMPARE(lastWrite(goalPath + "/cancel").keys(), (QStringList{"clientRequestId", "expectedRevision"}));
        QCOMPARE(f.hub->goal.value("id").toString(), HubFixture::goalA);
        QTRY_VERIFY(f.count("GET", goalPath) > reads);
    }

    // Each readReport call takes one step: it opens the report, then reads the next page, and once
    // the pages cover all units it asks for a path and saves. The 3 units arrive here as 2 chunks
    // and then 1, with a wrong page between them.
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
        // The first page comes wrapped in a page object and the later ones bare, so both shapes
        // have to be accepted.
        f.queue("GET", pages, f.json(200, {{"page", QJsonObject{{"reportHash", hash}, {"offset", 0},
                                                               {"chunks", QJsonArray{chunk("概览", "第一段"), chunk("概览", "第二段")}}}}}));
        // Two units are covered by now, so the hub asked for offset 2. A page that says 1 is
        // refused, and the next call asks for the same offset again.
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
        // A cursor is the report hash and the number of units covered. The first is 0 although the
        // opening brought three chunks, since their page had no offset; then 2, and 2 again after
        // the refused page.
        QCOMPARE(sent[0].query.queryItemValue("cursor"), hash + ":0");
        QCOMPARE(sent[1].query.queryItemValue("cursor"), hash + ":2");
        QCOMPARE(sent[2].query.queryItemValue("cursor"), hash + ":2");

        // The pages now cover 2 + 1 = 3 units, so this call saves, and the page requests stay at
        // 3.
        f.hub->readReport();
        QCOMPARE(asked, QDir(documentsFolder()).filePath(QStringLiteral("Tovra-report.md")) + QStringLiteral("|Markdown (*.md)"));
        QFile file(dir.filePath(QStringLiteral("report.md")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
        // The heading stands once for its two chunks, the source goes into a list at the end, and
        // neither the x chunks of the page without an offset nor the refused one are written.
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
        // A whole number, but far beyond a 32-bit int, so it must be refused before any narrowing
        // conversion.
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

// A class with Q_OBJECT in a .cpp file needs its moc output included in that file, after the class
// it describes.
TOVRA_TEST(ChatHubGoalsTest)
#include "chat_hub_goals_test.moc"
