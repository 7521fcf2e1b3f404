/*
 * Follows a chat turn from the draft to its outcome and checks that an open one is not posted
 * again. A send stores a recovery record in QSettings, empties the draft and posts; the reply then
 * confirms the turn, refuses it or leaves it open. A confirmed turn drops the record, a clear
 * refusal drops it and gives the text back to the draft, and an unknown outcome keeps the record
 * so that a later lookup by clientRequestId can settle it. Tests hold, drop or alter the service's
 * reply to reach these ends.
 */
#include "support/test_registry.h"

#include "assistant/chat_data/chat_records.h"
#include "hub_fixture.h"
#include "support/fixture_service.h"

#include <QFile>
#include <QUrlQuery>

namespace {

const QString unconfirmed = QStringLiteral("原请求尚未确认。请核对原请求；不会再次发送。");
const QString turnId = QStringLiteral("d0000000-0000-4000-8000-00000000000d");

// The turn the service creates for a posted body.
QJsonObject createdTurn(const QJsonObject& body, const char* state = "SUCCEEDED")
{
    // The posted fields come back unchanged, so message, model and clientRequestId match what was
    // sent. Tests alter one field to get a reply the hub must not accept.
    QJsonObject turn = body;
    turn.insert("id", turnId);
    turn.insert("conversationId", HubFixture::conversation);
    turn.insert("status", state);
    return turn;
}

// A body that is not a JSON object gives an empty object, so comparisons with its expected fields
// fail.
QJsonObject bodyOf(const LoopbackServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

}  // namespace

class ChatHubTurnsTest : public QObject {
    Q_OBJECT

    HubFixture f;

    // Asks the current hub for its path on each call, so it follows a change of hub or member. No
    // record gives an empty string.
    QString storedId() const { return QSettings().value(f.hub->recoveryPath()).toString(); }

private slots:
    void init()
    {
        QVERIFY(f.start());
        QVERIFY(f.signIn());
    }

    // The handler runs when the post arrives, so what it reads from QSettings is what was stored
    // by then. Were the record written after the post, a crash in between could leave a turn the
    // hub knows nothing of.
    void recordIsStoredBeforeThePostArrives()
    {
        const QString message = QStringLiteral("  研究 600519 的现金流  ");
        QString recordAtArrival;
        QJsonObject identityAtArrival;
        bool messageOnDisk = true;
        // serve takes the full path, prefix included, where f.on takes the part after it.
        f.fx.own->serve("POST", HubFixture::prefix + "conversations/turns", [&](const LoopbackServer::Request& request) {
            QSettings settings;
            recordAtArrival = settings.value(f.hub->recoveryPath()).toString();
            identityAtArrival = QJsonDocument::fromJson(settings.value(f.hub->recoveryPath() + "/identity").toByteArray()).object();
            QFile file(settings.fileName());
            // A settings file that cannot be opened counts as holding the message, so the test
            // cannot pass without having read it.
            messageOnDisk = !file.open(QIODevice::ReadOnly) || file.readAll().contains(message.trimmed().toUtf8());
            // The turn need not be finished to be confirmed: RUNNING is accepted here, while
            // QUEUED is not in unknownOutcomesStayPending.
            QJsonObject turn = createdTurn(bodyOf(request), "RUNNING");
            turn.insert("researchGoalId", HubFixture::goalA);
            return f.json(201, {{"turn", turn}});
        });
        f.on("GET", "goals/" + HubFixture::goalA, f.json(200, {{"goal", QJsonObject{{"id", HubFixture::goalA}, {"status", "RUNNING"}}}}));

        f.hub->draft = message;
        f.hub->send();
        // These hold as soon as send returns, before the service's answer is handled.
        QVERIFY(f.hub->writing);
        QVERIFY(f.hub->draft.isEmpty());
        QCOMPARE(f.hub->status, QStringLiteral("正在提交研究…"));
        QTRY_VERIFY(f.hub->pendingRequestId.isEmpty());

        const QJsonObject body = bodyOf(f.requestsTo("POST", "conversations/turns").constFirst());
        const QString requestId = body.value("clientRequestId").toString();
        QCOMPARE(requestId.size(), 36);
        QCOMPARE(requestId, requestId.toLower());
        QCOMPARE(body.value("message").toString(), message);
        QCOMPARE(body.value("model").toString(), QStringLiteral("sorvanel"));
        // A first turn has no parent and no goal, and the keys are left out and not sent empty.
        QVERIFY(!body.contains("parentTurnId") && !body.contains("goalId"));

        QCOMPARE(recordAtArrival, requestId);
        // The digest is taken over the message as typed, outer spaces included. It lets a reply be
        // matched to the message without the text being stored.
        QCOMPARE(identityAtArrival.value("digest").toString(), chat::sha256Hex(message));
        QCOMPARE(identityAtArrival.value("clientRequestId").toString(), requestId);
        QVERIFY(!identityAtArrival.contains("message"));
        QVERIFY(!messageOnDisk);

        // Confirmed: the record is gone, the turn shown, the index refreshed and its goal read.
        QVERIFY(!QSettings().contains(f.hub->recoveryPath()));
        QVERIFY(!QSettings().contains(f.hub->recoveryPath() + "/identity"));
        QCOMPARE(f.hub->turns.size(), 1);
        QCOMPARE(f.hub->conversationId, HubFixture::conversation);
        QCOMPARE(f.hub->goalId, HubFixture::goalA);
        QCOMPARE(f.hub->linkedGoalId, HubFixture::goalA);
        // Signing in read the index once, so a count of 2 means one refresh after the turn.
        QTRY_COMPARE(f.count("GET", "conversations/index"), 2);
        QTRY_COMPARE(f.hub->goal.value("id").toString(), HubFixture::goalA);
        QVERIFY(f.hub->heartbeat.isActive());
    }

    // The look program answers a posted turn from its fixture files; the hub confirms that
    // answer as it would the service's, so the look shows a confirmed turn.
    void theLookFixtureTurnIsConfirmed()
    {
        const QString member = QStringLiteral(TOVRA_TEST_SOURCE_DIR "/look/fixtures/own-member");
        const FixtureService files(member, member);
        f.fx.own->fallback([&files](const LoopbackServer::Request& request) { return files.answer(request); });
        f.fx.own->serve("POST", HubFixture::prefix + "conversations/turns",
                        [&files](const LoopbackServer::Request& request) { return files.answer(request); });
        // The second post follows the first turn and its research goal.
        for (const char* message : {"帮我做一个沪深 300 高股息筛选 <含估值> & \"质量\"", "再看一下现金流"}) {
            // Sending is held off until the reads that follow the first turn are done, as a turn
            // carries a goal only once that goal has been read.
            QTRY_VERIFY(!f.hub->writing && !f.hub->reading);
            const int posts = f.count("POST", "conversations/turns");
            f.hub->draft = QString::fromUtf8(message);
            f.hub->send();
            QTRY_COMPARE(f.count("POST", "conversations/turns"), posts + 1);
            QTRY_VERIFY(!f.hub->writing);
            QVERIFY2(f.hub->status != unconfirmed, qPrintable(f.hub->status));
            QVERIFY(f.hub->pendingRequestId.isEmpty());
            QVERIFY(chat::validUuid(f.hub->turns.last().toObject().value("id").toString()));
        }
        const QJsonObject second = bodyOf(f.requestsTo("POST", "conversations/turns").constLast());
        // Nothing here sets this id; it reaches the hub through the answers read from the fixture
        // files.
        QCOMPARE(second.value("goalId").toString(), QStringLiteral("3c9a8f2e-5d41-4b7a-9e06-2f8c1d7b4a95"));
    }

    // A status of 0 means a dropped connection, and change names what is wrong with a 200 reply.
    // 408, 409 and 429 count as unknown although they are 4xx, while 400, 403 and 422 are taken as
    // refusals in definiteRejectionsRestoreTheDraft.
    void unknownOutcomesStayPending_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("change");
        QTest::newRow("connection dropped") << 0 << "";
        QTest::newRow("408") << 408 << "";
        QTest::newRow("409") << 409 << "";
        QTest::newRow("429") << 429 << "";
        QTest::newRow("500") << 500 << "";
        QTest::newRow("2xx still queued") << 200 << "queued";
        QTest::newRow("2xx other model") << 200 << "model";
        QTest::newRow("2xx other message") << 200 << "digest";
        QTest::newRow("2xx without id") << 200 << "id";
        QTest::newRow("2xx turn of wrong type") << 200 << "type";
    }

    void unknownOutcomesStayPending()
    {
        QFETCH(int, status);
        QFETCH(QString, change);
        f.fx.own->serve("POST", HubFixture::prefix + "conversations/turns", [&](const LoopbackServer::Request& request) {
            if (status == 0) {
                HubFixture::Reply reply;
                reply.drop = true;
                return reply;
            }
            if (status != 200)
                return f.json(status, {{"error", "busy"}});
            QJsonObject turn = createdTurn(bodyOf(request));
            if (change == "queued")
                turn.insert("status", "QUEUED");
            else if (change == "model")
                turn.insert("model", "sorvanel-preview");
            else if (change == "digest")
                turn.insert("message", "something else");
            else if (change == "id")
                turn.remove("id");
            // Here turn is a string and not an object, so its fields cannot be checked at all.
            if (change == "type")
                return f.json(200, {{"turn", "created"}});
            return f.json(200, {{"turn", turn}});
        });
        f.hub->setLanguage(QStringLiteral("tw"));
        f.hub->draft = QStringLiteral("hello");
        f.hub->send();
        // Read before the reply is handled: send sets the id itself, and the same one must still
        // be there afterwards.
        const QString requestId = f.hub->pendingRequestId;
        QTRY_VERIFY(!f.hub->writing);
        QCOMPARE(f.hub->status, QStringLiteral("原請求尚未確認。請核對原請求；不會再次發送。"));
        QCOMPARE(f.hub->pendingRequestId, requestId);
        // The text is kept beside the request and not put back into the draft, where it could be
        // sent a second time.
        QCOMPARE(f.hub->pendingMessage, QStringLiteral("hello"));
        QVERIFY(f.hub->draft.isEmpty());
        QCOMPARE(storedId(), requestId);
        QVERIFY(f.hub->turns.isEmpty());

        // Nothing is posted again, neither by itself nor by a new send; the selection is frozen.
        f.hub->draft = QStringLiteral("another");
        // The open request blocks this send, and the new text has to survive it in the draft.
        f.hub->send();
        f.hub->newChat();
        HubFixture::settle();
        QCOMPARE(f.count("POST", "conversations/turns"), 1);
        QCOMPARE(f.hub->draft, QStringLiteral("another"));
    }

    // A turn posted as the user signs out, its reply cut off by the sign-out: the service may
    // have taken it, so after a failed sign-out it stays unconfirmed, its record kept, and it is
    // never posted again.
    void aTurnCutOffBySignOutStaysUnconfirmed_data()
    {
        QTest::addColumn<bool>("repliedFirst");
        QTest::newRow("reply during the sign-out") << true;
        QTest::newRow("reply after its answer") << false;
    }
    void aTurnCutOffBySignOutStaysUnconfirmed()
    {
        QFETCH(bool, repliedFirst);
        f.on("POST", "conversations/turns", HubFixture::held(f.json(201, {{"turn", QJsonObject{}}})));
        f.hub->draft = QStringLiteral("研究 600519 的现金流");
        f.hub->send();
        const QString requestId = f.hub->pendingRequestId;
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QVERIFY(f.signOut(500));
        QTRY_COMPARE(f.fx.own->heldCount(), 2);
        if (repliedFirst) {
            // A write's cut-off reply is answered at once, the sign-out still on its way.
            f.fx.own->release(0);
            QTRY_VERIFY(!f.hub->writing);
            QVERIFY(!f.signOutAnswered);
            QVERIFY(f.answerSignOut());
        } else {
            // In this order the sign-out has already failed when the turn's reply comes, and the
            // outcome must be the same as in the other.
            QVERIFY(f.answerSignOut());
            f.fx.own->releaseAll();
            QTRY_VERIFY(!f.hub->writing);
        }
        QCOMPARE(f.hub->status, unconfirmed);
        QCOMPARE(f.hub->pendingRequestId, requestId);
        QCOMPARE(storedId(), requestId);
        HubFixture::settle();
        QCOMPARE(f.count("POST", "conversations/turns"), 1);
    }

    // A status of the hub's own is said again in the language a switch brings; a service's
    // message stays as written.
    void statusFollowsALanguageSwitch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unconfirmed, English")
            << 500 << "en" << "The original request is unconfirmed. Check its status without sending again.";
        QTest::newRow("unconfirmed, Traditional") << 500 << "tw" << "原請求尚未確認。請核對原請求；不會再次發送。";
        QTest::newRow("service's refusal, English") << 422 << "en" << "内容不符合要求";
    }

    void statusFollowsALanguageSwitch()
    {
        QFETCH(int, status);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // Both statuses carry the same error text. For 500 the hub shows its own words, since the
        // outcome is open; for 422 it shows the service's.
        f.on("POST", "conversations/turns", f.json(status, {{"error", "内容不符合要求"}}));
        f.hub->draft = QStringLiteral("hello");
        f.hub->send();
        QTRY_VERIFY(!f.hub->writing);
        const QString said = f.hub->status;
        QCOMPARE(said, status == 500 ? unconfirmed : QStringLiteral("内容不符合要求"));
        f.hub->setLanguage(language);
        QCOMPARE(f.hub->status, shown);
        // Switching back must give the first text again, so the hub has to know which message it
        // is showing and not just its words.
        f.hub->setLanguage(QStringLiteral("cn"));
        QCOMPARE(f.hub->status, said);
    }

    // Text typed while the post was under way is kept after the restored message with a blank line
    // between: first and second become first, an empty line, second. With nothing typed the
    // restored text stands alone.
    void definiteRejectionsRestoreTheDraft_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::addColumn<QString>("draft");
        QTest::newRow("400") << 400 << "" << "first";
        QTest::newRow("403") << 403 << "" << "first";
        QTest::newRow("422 after typing") << 422 << "second" << "first\n\nsecond";
    }

    void definiteRejectionsRestoreTheDraft()
    {
        QFETCH(int, status);
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, draft);
        f.on("POST", "conversations/turns", HubFixture::held(f.json(status, {{"error", "内容不符合要求"}})));
        f.hub->draft = QStringLiteral("first");
        f.hub->send();
        // The reply is held so that the record can be seen and the new text typed before the
        // refusal comes.
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QVERIFY(QSettings().contains(f.hub->recoveryPath()));
        f.hub->draft = typedMeanwhile;
        f.fx.own->releaseAll();
        QTRY_VERIFY(!f.hub->writing);
        QCOMPARE(f.hub->draft, draft);
        QCOMPARE(f.hub->status, QStringLiteral("内容不符合要求"));
        QVERIFY(f.hub->pendingRequestId.isEmpty());
        QVERIFY(!QSettings().contains(f.hub->recoveryPath()));
        QVERIFY(!QSettings().contains(f.hub->recoveryPath() + "/identity"));
    }

    void draftsThatAreNotPosted()
    {
        f.on("POST", "conversations/turns", f.json(500, {{"error", "x"}}));
        // 6001 characters is one over the limit; a draft of exactly 6000 is posted further down.
        // Neither the long nor the blank draft is changed by the refusal.
        for (const QString& draft : {QString(6001, QLatin1Char('a')), QStringLiteral(" \n\t ")}) {
            f.hub->draft = draft;
            f.hub->send();
            QVERIFY(f.hub->pendingRequestId.isEmpty());
            QCOMPARE(f.hub->draft, draft);
        }
        // The side channel needs a finished main turn or a linked goal first.
        f.hub->channel = QStringLiteral("side");
        f.hub->setLanguage(QStringLiteral("en"));
        f.hub->draft = QStringLiteral("aside");
        f.hub->send();
        QCOMPARE(f.hub->status, QStringLiteral("Complete the first turn in the main conversation."));
        QCOMPARE(f.hub->draft, QStringLiteral("aside"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", "conversations/turns"), 0);

        // With a linked goal and a finished parent the turn carries both.
        f.hub->linkedGoalId = HubFixture::goalA;
        // Set directly on the hub to skip the reads; the parent must be a finished turn, and
        // SUCCEEDED makes it one.
        f.hub->turns = QJsonArray{QJsonObject{{"id", turnId}, {"status", "SUCCEEDED"}}};
        f.hub->mode = QStringLiteral("chat");
        f.hub->draft = QString(6000, QLatin1Char('b'));
        f.hub->send();
        QTRY_COMPARE(f.count("POST", "conversations/turns"), 1);
        const QJsonObject body = bodyOf(f.requestsTo("POST", "conversations/turns").constFirst());
        QCOMPARE(body.value("parentTurnId").toString(), turnId);
        QCOMPARE(body.value("goalId").toString(), HubFixture::goalA);
        QCOMPARE(body.value("channel").toString(), QStringLiteral("side"));
        // The chat mode picks this model; in recordIsStoredBeforeThePostArrives, with the mode
        // untouched, it is sorvanel.
        QCOMPARE(body.value("model").toString(), QStringLiteral("sorvanel-preview"));
    }

    // A conversation linked to one goal is shown, then another goal is selected: a turn sent
    // now belongs to the goal on screen once it has been read, and to no goal before.
    void aTurnCarriesTheGoalOnScreen_data()
    {
        QTest::addColumn<int>("goalRead");
        QTest::addColumn<QString>("sent");
        QTest::newRow("goal read") << 200 << HubFixture::goalB;
        QTest::newRow("goal read failed") << 500 << QString();
        QTest::newRow("goal read refused") << 404 << QString();
    }

    void aTurnCarriesTheGoalOnScreen()
    {
        QFETCH(int, goalRead);
        QFETCH(QString, sent);
        const QJsonObject linked{{"id", turnId}, {"status", "SUCCEEDED"}, {"researchGoalId", HubFixture::goalA}};
        f.on("GET", "conversations", f.json(200, {{"turns", QJsonArray{linked}}}));
        f.hub->select(HubFixture::conversation, QStringLiteral("conversation"));
        QTRY_COMPARE(f.hub->linkedGoalId, HubFixture::goalA);

        const QJsonObject goal{{"id", HubFixture::goalB}, {"status", "SUCCEEDED"}};
        f.on("GET", "goals/" + HubFixture::goalB,
             goalRead == 200 ? f.json(200, {{"goal", goal}}) : f.json(goalRead, {{"error", "unavailable"}}));
        f.hub->select(HubFixture::goalB, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->reading);
        // goalId changes even when the read fails, so it alone cannot decide what a turn carries.
        // Goal A from the earlier conversation must not be sent either, hence no goal at all in
        // the failed rows.
        QCOMPARE(f.hub->goalId, HubFixture::goalB);

        f.on("POST", "conversations/turns", HubFixture::held(f.json(400, {{"error", "held"}})));
        f.hub->draft = QStringLiteral("next step");
        f.hub->send();
        QTRY_COMPARE(f.count("POST", "conversations/turns"), 1);
        const QJsonObject body = bodyOf(f.requestsTo("POST", "conversations/turns").constFirst());
        QCOMPARE(body.value("goalId").toString(), sent);
        // A missing key also compares equal to an empty string above, so this line makes sure the
        // key is absent and not just empty.
        QCOMPARE(body.contains("goalId"), !sent.isEmpty());
        f.fx.own->releaseAll();
        QTRY_VERIFY(!f.hub->writing);
    }

    void aNewHubLooksTheSubmissionUpOnce()
    {
        f.on("POST", "conversations/turns", f.json(409, {{"error", "conflict"}}));
        f.hub->draft = QStringLiteral("remember me");
        f.hub->send();
        const QString requestId = f.hub->pendingRequestId;
        QTRY_COMPARE(f.hub->status, unconfirmed);
        const QJsonObject sent = bodyOf(f.requestsTo("POST", "conversations/turns").constFirst());

        // The program restarts: a new hub for the same member.
        f.hub->deleteLater();
        // deleteLater acts once the event loop runs, and the old hub must be gone before the new
        // one takes over its record.
        QTRY_VERIFY(f.hub.isNull());
        // The queued reply answers the first lookup and the standing one those after it.
        f.queue("GET", "conversations/turns", f.json(400, {{"error", "not yet"}}));
        f.on("GET", "conversations/turns", f.json(200, {{"turn", createdTurn(sent)}}));
        f.hub = new TovraChatHub(f.fx.api.get(), f.window.get());
        f.hub->setMember(HubFixture::member);
        QCOMPARE(f.hub->pendingRequestId, requestId);
        // The record holds the id and a digest but no text, so a restarted hub cannot show or
        // restore the message.
        QVERIFY(f.hub->pendingMessage.isEmpty());
        // The first lookup fails: still pending, nothing restored into the draft.
        QTRY_COMPARE(f.count("GET", "conversations/turns"), 1);
        QTRY_COMPARE(f.hub->status, unconfirmed);
        QVERIFY(!f.hub->writing);
        QVERIFY(f.hub->draft.isEmpty());
        QCOMPARE(storedId(), requestId);
        const auto lookup = f.requestsTo("GET", "conversations/turns").constFirst();
        QCOMPARE(lookup.query.queryItemValue("clientRequestId"), requestId);
        // The binding read the index too; that read goes out beside the lookup, so it may reach
        // the service after the lookup's answer came back.
        QTRY_COMPARE(f.count("GET", "conversations/index"), 2);

        // Checking again confirms it; a turn already shown for it is replaced in place.
        f.hub->turns = QJsonArray{QJsonObject{{"clientRequestId", requestId}, {"status", "QUEUED"}}};
        f.hub->recover();
        // The second call comes while the first lookup is under way and must add none: one lookup
        // at binding and one here make 2.
        f.hub->recover();
        QTRY_VERIFY(f.hub->pendingRequestId.isEmpty());
        QCOMPARE(f.count("GET", "conversations/turns"), 2);
        QCOMPARE(f.hub->turns.size(), 1);
        QCOMPARE(f.hub->turns.first().toObject().value("id").toString(), turnId);
        QVERIFY(!QSettings().contains(f.hub->recoveryPath()));
        QCOMPARE(f.count("POST", "conversations/turns"), 1);
    }

    void recordsBelongToTheirMember()
    {
        const QString stored = QStringLiteral("e0000000-0000-4000-8000-00000000000e");
        QSettings().setValue(chat::recoveryKey(QStringLiteral("acc-2")), stored);
        // A key that merely begins like this member's must not be taken for it.
        QSettings().setValue(chat::recoveryKey(HubFixture::member) + QStringLiteral("x"), stored);
        // Signing out and in again makes the hub look for its record anew.
        f.hub->setMember(QString());
        f.hub->setMember(HubFixture::member);
        QVERIFY(f.hub->pendingRequestId.isEmpty());
        // A stored id that is no UUID is ignored.
        QSettings().setValue(chat::recoveryKey(HubFixture::member), QStringLiteral("abc"));
        f.hub->setMember(QString());
        f.hub->setMember(HubFixture::member);
        QVERIFY(f.hub->pendingRequestId.isEmpty());
        // A bad record must not stop the sign-in, which by now is either under way or done.
        QVERIFY(f.hub->connecting || !f.hub->session.account.isEmpty());
    }
};

TOVRA_TEST(ChatHubTurnsTest)
#include "chat_hub_turns_test.moc"
