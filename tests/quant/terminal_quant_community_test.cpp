/*
 * Drives the factor contribution and detail dialogs against a loopback server and checks what the
 * user sees, what is sent and what is kept in QSettings. FactorService plays the service: a POST
 * grows its list, and later list and single reads answer from that list, so a publication whose
 * answer was lost can still be found. Each test runs on cleared settings, a reset service and a
 * new page that owns the community object and its dialogs. Tests reach widgets by object name in
 * whichever dialog is visible, and use held or dropped replies to stop a request midway. The
 * journal in QSettings is the second witness: it shows whether a publication is pending, unknown
 * or settled.
 */
#include "quant_fixtures.h"

#include "quant/factor_publication.h"
#include "quant/terminal_quant_community.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "quant/quant_session_reply.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// Gives an empty object when the key is absent, since an absent value turns into empty bytes that
// parse to nothing. Its "state" then reads as an empty string, which is how postAnswers expects a
// settled publication to look.
QJsonObject storedJournal()
{
    return QJsonDocument::fromJson(QSettings().value(FactorPublication::journalKey(account)).toByteArray()).object();
}

}  // namespace

// The factor service as the loopback server plays it: a list that a POST may grow, and
// single-factor reads of whatever the list holds.
struct FactorService {
    // The one factor present from the start makes the size 1, so the first factor a POST creates
    // is "new1".
    QJsonArray factors{QJsonObject{{QStringLiteral("id"), QStringLiteral("f1")}, {QStringLiteral("name"), QStringLiteral("Base")}}};
    int copies = 1;     // factors a POST creates
    // The 201 with "{}" is a marker: the POST handler puts the created factor in its place. Any
    // other status or body goes out as it is set here.
    Reply answer = Reply::json(201, "{}");
    // Added to single-factor reads only; the list read never carries it.
    bool ownerOnRead = true;

    // The handlers keep a pointer to this object and read its fields at each request. A test can
    // therefore change answer, copies or ownerOnRead after installing, but the object must stay at
    // its address while the server may call them.
    void install(LoopbackServer& server)
    {
        server.on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        server.on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(workspace)));
        server.serve("GET", "/quant/api/factors", [this](const LoopbackServer::Request&) {
            return Reply::json(200, compactJson(QJsonObject{{QStringLiteral("items"), factors}}));
        });
        // The list grows whatever answer says, before the reply is formed. A dropped, held or
        // refused POST thus leaves its factor behind, and recovery depends on that for the dropped
        // and held ones.
        server.serve("POST", "/quant/api/factors", [this](const LoopbackServer::Request& request) {
            QJsonObject created = QJsonDocument::fromJson(request.body).object();
            for (int i = 0; i < copies; ++i) {
                // The size is read before the append, so ids run on: with one factor in the list
                // and copies at 2, the loop adds "new1" and "new2" with otherwise equal content.
                created.insert(QStringLiteral("id"), QStringLiteral("new%1").arg(factors.size()));
                factors.append(created);
            }
            // Working on a copy keeps the marker in answer for the next POST, while the hold and
            // drop settings still travel with the reply.
            Reply reply = answer;
            // After the loop created holds the last copy, so with two copies the reply would name
            // "new2".
            if (reply.status == 201 && reply.body == "{}")
                reply.body = compactJson(QJsonObject{{QStringLiteral("item"), created}});
            return reply;
        });
        // Serves reads by id, which have no fixed path to register. A reply queued for one exact
        // path, as in detailFailureGivesWayToALaterRead, is used ahead of this.
        server.fallback([this](const LoopbackServer::Request& request) {
            const QString prefix = QStringLiteral("/quant/api/factors/");
            if (request.method == "GET" && request.path.startsWith(prefix)) {
                const QString id = request.path.mid(prefix.size());
                // Iterating through a const view keeps the Qt container from detaching into a
                // needless copy.
                for (const QJsonValue& value : std::as_const(factors)) {
                    QJsonObject item = value.toObject();
                    if (item.value(QLatin1String("id")).toString() == id) {
                        // item is a copy, so the ownership flag does not leak into the stored
                        // list.
                        item.insert(QStringLiteral("isOwner"), ownerOnRead);
                        return Reply::json(200, compactJson(QJsonObject{{QStringLiteral("item"), item}}));
                    }
                }
            }
            return Reply::json(404, R"({"error":"not found"})");
        });
    }
};

// Qt Test runs init and cleanup around every test function and every data row, so no row sees the
// dialogs, journal or service list of another.
class TerminalQuantCommunityTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    FactorService service;
    // Parent of the community object, and through findChildren the root under which the dialogs
    // are looked up. Resetting it destroys them together.
    std::unique_ptr<QWidget> page;
    // Not owned here: it is a child of page and goes with it. restartDuringThePostAdoptsTheJournal
    // deletes it early, which also takes it off the page's list of children.
    TerminalQuantCommunity* community = nullptr;
    // Items handed to the published callback, in order; its size tells how often a publication was
    // reported as done.
    QList<QJsonObject> publishedFactors;

    // Also used for the simulated restart, where the second object gets the same page and account,
    // and shares only the settings with the first.
    TerminalQuantCommunity* makeCommunity()
    {
        auto* made = new TerminalQuantCommunity(fx.api.get(), page.get());
        made->published = [this](const QJsonObject& item) { publishedFactors.append(item); };
        made->setAccount(account);
        return made;
    }

    // A closed dialog can remain a child of the page until it is deleted, so the name alone is not
    // enough and hidden ones are passed over. Returns null when none is on screen.
    QDialog* visibleDialog(const char* name) const
    {
        const auto dialogs = page->findChildren<QDialog*>(QString::fromLatin1(name));
        for (QDialog* dialog : dialogs) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Accepts a null dialog, so a polled condition may run before the dialog exists. A caller that
    // dereferences the result must first know that dialog and widget are there.
    template <typename T>
    T* in(QDialog* dialog, const char* name) const
    {
        return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // An empty result can mean no visible dialog, no label or a label without text. Waiting for a
    // given text is unaffected by this, but a check for emptiness says something only once the
    // dialog is known to be open.
    QString statusOf(const char* dialogName) const
    {
        QLabel* label = in<QLabel>(visibleDialog(dialogName), "factorCommunityStatus");
        return label ? label->text() : QString();
    }

    // Opens a new contribution, fills it validly and confirms the publication.
    void publishOnce()
    {
        // The empty base makes this a new contribution rather than a fork of an existing factor.
        community->contribute({}, QStringLiteral("demo"));
        QDialog* form = visibleDialog("quantFactorContribution");
        QVERIFY(form);
        // The spaces around the name are deliberate: later checks expect plain "Alpha" in the
        // journal and in the reopened form, so they also cover the trimming.
        in<QLineEdit>(form, "factorName")->setText(QStringLiteral("  Alpha  "));
        in<QPlainTextEdit>(form, "factorExpression")->setPlainText(QStringLiteral("returns(close,20)"));
        in<QPlainTextEdit>(form, "factorDescription")->setPlainText(QStringLiteral("idea"));
        in<QLineEdit>(form, "factorAuthor")->setText(QStringLiteral("me"));
        publishFrom(form);
    }

    // Presses publish in the form and confirms the question.
    void publishFrom(QDialog* form)
    {
        in<QPushButton>(form, "factorPublish")->click();
        QMessageBox* box = nullptr;
        // The question may appear only after click() has returned, so the event loop is run until
        // it is found. The extra parentheses hold an assignment, which leaves the box in hand for
        // the next line.
        QTRY_VERIFY((box = form->findChild<QMessageBox*>(QStringLiteral("factorPublishConfirm"))));
        box->button(QMessageBox::Yes)->click();
    }

private slots:
    void init()
    {
        // A journal left by an earlier test would open the next form locked, so the settings are
        // emptied before the community object is made.
        QSettings().clear();
        QVERIFY(fx.start());
        // Assigned in place, so the object keeps the address that the handlers capture, and every
        // test starts with one factor, one copy per POST and a plain 201.
        service = FactorService{};
        service.install(*fx.own);
        page = std::make_unique<QWidget>();
        publishedFactors.clear();
        // Comes after the page, which it needs as its parent.
        community = makeCommunity();
    }

    // Takes the community object and its dialogs along; community must not be used again until
    // init has set it.
    void cleanup() { page.reset(); }

    // The form opens with the keyboard in the name, and Tab and Shift+Tab leave the formula
    // and the description for the fields beside them instead of typing a tab character.
    void tabGoesThroughTheForm()
    {
        // Keyboard focus is given only to widgets of an active window, so the page has to be
        // active before any focus check.
        QVERIFY(showActive(page.get()));
        community->contribute({}, QStringLiteral("demo"));
        QDialog* form = visibleDialog("quantFactorContribution");
        QVERIFY(form);
        QVERIFY(keyboardIn(form));
        QCOMPARE(keyboard(), in<QLineEdit>(form, "factorName"));
        auto* expression = in<QPlainTextEdit>(form, "factorExpression");
        auto* description = in<QPlainTextEdit>(form, "factorDescription");
        expression->setFocus(Qt::TabFocusReason);
        // Keys go to whatever has the focus, not to a named field. Text typed in the wrong place
        // would therefore show up in the two text comparisons at the end, as would a tab
        // character.
        QTest::keyClicks(keyboard(), QStringLiteral("rank(close)"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), description);
        QTest::keyClicks(keyboard(), QStringLiteral("idea"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), in<QComboBox>(form, "factorDirection"));
        QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(keyboard(), description);
        QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(keyboard(), expression);
        QCOMPARE(expression->toPlainText(), QStringLiteral("rank(close)"));
        QCOMPARE(description->toPlainText(), QStringLiteral("idea"));
    }

    // Return in the name runs the check. While it runs, the keyboard rests on the form, not
    // on a button: further Returns press nothing, so neither the form closes nor a second check
    // goes out. Once the verdict is in, the keyboard is back in the name.
    void returnWhileCheckingKeepsTheForm()
    {
        Reply held = Reply::json(200, R"({"valid":true})");
        // The server keeps the answer back until releaseAll, which holds the form in its checking
        // state for as long as the test needs.
        held.hold = true;
        fx.own->on("POST", "/quant/api/expressions/lint", held);
        QVERIFY(showActive(page.get()));
        community->contribute({}, QStringLiteral("demo"));
        const QPointer<QDialog> form = visibleDialog("quantFactorContribution");
        QVERIFY(form);
        QVERIFY(keyboardIn(form));
        auto* name = in<QLineEdit>(form, "factorName");
        QCOMPARE(keyboard(), name);
        in<QPlainTextEdit>(form, "factorExpression")->setPlainText(QStringLiteral("returns(close,20)"));
        in<QPlainTextEdit>(form, "factorDescription")->setPlainText(QStringLiteral("idea"));
        QTest::keyClicks(keyboard(), QStringLiteral("Alpha"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // A held reply proves that the request has reached the server, so the checks that follow
        // really run during the check.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QVERIFY(!name->isEnabled());
        QVERIFY(keyboard() && keyboard()->window() == form);
        QVERIFY(!qobject_cast<QAbstractButton*>(keyboard()));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // The QPointer turns null if the dialog is deleted, so a form closed by one of the Returns
        // fails here instead of being read after its end.
        QVERIFY(form && form->isVisible());

        fx.own->releaseAll();
        QTRY_COMPARE(statusOf("quantFactorContribution"), QStringLiteral("公式校验通过；发布时服务端仍会再次校验。"));
        QCOMPARE(keyboard(), name);
        QCOMPARE(name->text(), QStringLiteral("Alpha"));
        // Counted after the release, when a check started by either extra Return would have had
        // its chance to go out.
        QCOMPARE(fx.own->count("POST", "/quant/api/expressions/lint"), 1);
    }

    void closedFormOpensWithItsText_data()
    {
        QTest::addColumn<bool>("checking");
        QTest::newRow("closed idle") << false;
        QTest::newRow("closed while the formula is checked") << true;
    }

    // A form closed by Escape before anything was sent opens again, for the same base, with
    // what was typed; one closed while its check runs opens locked until the check ends. A new
    // contribution meanwhile starts empty and leaves that text waiting.
    void closedFormOpensWithItsText()
    {
        QFETCH(bool, checking);
        Reply lint = Reply::json(200, R"({"valid":true})");
        // Only the second row sends a check at all; in the idle row Return is never pressed and
        // this reply stays unused.
        lint.hold = checking;
        fx.own->on("POST", "/quant/api/expressions/lint", lint);
        const QJsonObject base{{QStringLiteral("id"), QStringLiteral("f1")},
                               {QStringLiteral("name"), QStringLiteral("Base")},
                               {QStringLiteral("expression"), QStringLiteral("rank(close)")}};
        QVERIFY(showActive(page.get()));
        community->contribute(base, QStringLiteral("demo"));
        QPointer<QDialog> form = visibleDialog("quantFactorContribution");
        QVERIFY(form);
        QVERIFY(keyboardIn(form));
        in<QLineEdit>(form, "factorName")->setText(QStringLiteral("Mine"));
        in<QPlainTextEdit>(form, "factorDescription")->setPlainText(QStringLiteral("idea"));
        in<QLineEdit>(form, "factorAuthor")->setText(QStringLiteral("me"));
        if (checking) {
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QTRY_COMPARE(fx.own->heldCount(), 1);
        }
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        // Waits for the deletion, not just the closing, so the form found next is certainly a new
        // one.
        QTRY_VERIFY(form.isNull());

        const auto reopen = [this](const QJsonObject& from) {
            community->contribute(from, QStringLiteral("demo"));
            return visibleDialog("quantFactorContribution");
        };
        QVERIFY((form = reopen(base)));
        auto* name = in<QLineEdit>(form, "factorName");
        QCOMPARE(name->text(), QStringLiteral("Mine"));
        // The test never typed this formula: it comes from the base, while the name shows the
        // typed "Mine" in place of a suggested one.
        QCOMPARE(in<QPlainTextEdit>(form, "factorExpression")->toPlainText(), QStringLiteral("rank(close)"));
        QCOMPARE(in<QPlainTextEdit>(form, "factorDescription")->toPlainText(), QStringLiteral("idea"));
        QCOMPARE(in<QLineEdit>(form, "factorAuthor")->text(), QStringLiteral("me"));
        QVERIFY(keyboardIn(form));
        if (checking) {
            QVERIFY(!name->isEnabled());
            QVERIFY(!qobject_cast<QAbstractButton*>(keyboard()));
            QCOMPARE(statusOf("quantFactorContribution"), QStringLiteral("上一次请求仍在进行，结束后即可编辑。"));
            fx.own->releaseAll();
            QTRY_VERIFY(name->isEnabled());
            // The form is known to be open at this point, so an empty status means that the
            // waiting notice was cleared.
            QVERIFY(statusOf("quantFactorContribution").isEmpty());
        }
        QCOMPARE(keyboard(), name);
        QVERIFY(in<QPushButton>(form, "factorPublish")->isEnabled());
        form->close();

        // The form closed just above may not be deleted yet, but it is hidden, so visibleDialog
        // finds the new one.
        QVERIFY((form = reopen({})));
        QVERIFY(in<QLineEdit>(form, "factorName")->text().isEmpty());
        form->close();
        QVERIFY((form = reopen(base)));
        QCOMPARE(in<QLineEdit>(form, "factorName")->text(), QStringLiteral("Mine"));
        QCOMPARE(fx.own->count("POST", "/quant/api/factors"), 0);
    }

    void refusedPublicationCanBeSentAgain_data()
    {
        QTest::addColumn<bool>("reopenedFirst");
        QTest::newRow("refused while the form is closed") << false;
        QTest::newRow("refused after the form was opened again") << true;
    }

    // The service refuses a publication after its form was closed: the next form holds what
    // was sent and says why, and a second press sends it once more, to be taken this time.
    // Once taken, nothing of it is kept for the next form.
    void refusedPublicationCanBeSentAgain()
    {
        QFETCH(bool, reopenedFirst);
        service.answer = Reply::json(409, R"({"error":"duplicate name"})");
        // Holding the refusal leaves time to close the form, and in one row to open it again,
        // before the answer arrives.
        service.answer.hold = true;
        publishOnce();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QPointer<QDialog> form = visibleDialog("quantFactorContribution");
        form->close();
        QTRY_VERIFY(form.isNull());
        if (reopenedFirst) {
            community->contribute({}, QStringLiteral("demo"));
            // With the POST still unanswered, the reopened form must not offer a second one.
            QVERIFY(!in<QPushButton>(visibleDialog("quantFactorContribution"), "factorPublish")->isEnabled());
        }
        fx.own->releaseAll();
        // The journal entry disappearing is the sign that the refusal has been handled. The row
        // that opens its form only now relies on this wait.
        QTRY_VERIFY(!QSettings().contains(FactorPublication::journalKey(account)));
        if (!reopenedFirst)
            community->contribute({}, QStringLiteral("demo"));
        form = visibleDialog("quantFactorContribution");
        QVERIFY(form);
        QTRY_VERIFY(statusOf("quantFactorContribution").startsWith(QStringLiteral("发布被拒绝，未确认任何新定义。")));
        QCOMPARE(in<QLineEdit>(form, "factorName")->text(), QStringLiteral("Alpha"));
        QCOMPARE(in<QLineEdit>(form, "factorAuthor")->text(), QStringLiteral("me"));
        QCOMPARE(in<QPlainTextEdit>(form, "factorExpression")->toPlainText(), QStringLiteral("returns(close,20)"));
        QVERIFY(in<QPushButton>(form, "factorPublish")->isEnabled());

        // The new Reply also replaces the hold flag, so this answer comes at once.
        service.answer = Reply::json(201, "{}");
        publishFrom(form);
        QTRY_COMPARE(publishedFactors.size(), 1);
        QCOMPARE(publishedFactors.first().value(QLatin1String("name")).toString(), QStringLiteral("Alpha"));
        // One refused and one taken. The refused POST had already put "new1" in the service's
        // list, so the accepted one is "new2".
        QCOMPARE(fx.own->count("POST", "/quant/api/factors"), 2);
        community->contribute({}, QStringLiteral("demo"));
        QVERIFY(in<QLineEdit>(visibleDialog("quantFactorContribution"), "factorName")->text().isEmpty());
    }

    // The number of matching factors decides the outcome: one can be identified as the lost
    // publication, while two equal ones leave nothing to tell them apart.
    void lostAnswerLocksUntilRecovered_data()
    {
        QTest::addColumn<int>("copies");
        QTest::newRow("one new factor") << 1;
        QTest::newRow("two identical new factors") << 2;
    }

    void lostAnswerLocksUntilRecovered()
    {
        QFETCH(int, copies);
        service.copies = copies;
        // The handler has run by the time the answer is dropped, so the factor exists at the
        // service although the client never hears of it.
        service.answer.drop = true;
        publishOnce();
        const QString unknown = QStringLiteral("发布结果未知，已保留原请求内容。请核对结果，不要重新发布。");
        QTRY_VERIFY(statusOf("quantFactorContribution").startsWith(unknown));
        QCOMPARE(storedJournal().value(QLatin1String("state")).toString(), QStringLiteral("unknown"));
        QCOMPARE(storedJournal().value(QLatin1String("body")).toObject().value(QLatin1String("name")).toString(),
                 QStringLiteral("Alpha"));
        QDialog* form = visibleDialog("quantFactorContribution");
        QVERIFY(!in<QPushButton>(form, "factorPublish")->isEnabled());
        QVERIFY(!in<QLineEdit>(form, "factorName")->isEnabled());
        QVERIFY(in<QPushButton>(form, "factorRecover")->isEnabled());

        // Opening the form again shows the journalled body, locked; nothing can be sent again.
        community->contribute({}, QStringLiteral("demo"));
        // Looked up again because the second contribute may have replaced the dialog that form
        // pointed to.
        form = visibleDialog("quantFactorContribution");
        QCOMPARE(in<QLineEdit>(form, "factorName")->text(), QStringLiteral("Alpha"));
        QCOMPARE(in<QLineEdit>(form, "factorAuthor")->text(), QStringLiteral("me"));
        QCOMPARE(statusOf("quantFactorContribution"), QStringLiteral("上次发布结果尚待核对；不会重新提交。请先核对原发布记录。"));
        QVERIFY(!in<QPushButton>(form, "factorPublish")->isEnabled());
        QVERIFY(!in<QPushButton>(form, "factorLint")->isEnabled());

        in<QPushButton>(form, "factorRecover")->click();
        if (copies == 1) {
            QTRY_VERIFY(visibleDialog("quantFactorDetail"));
            QCOMPARE(statusOf("quantFactorDetail"), QStringLiteral("发布已完成并回读核对。社区贡献未经审阅。"));
            QVERIFY(!QSettings().contains(FactorPublication::journalKey(account)));
            QCOMPARE(publishedFactors.size(), 1);
            QCOMPARE(publishedFactors.first().value(QLatin1String("id")).toString(), QStringLiteral("new1"));
            // Recovery does not settle for the list entry: the factor is also read once by its id
            // before it counts as published.
            QCOMPARE(fx.own->count("GET", "/quant/api/factors/new1"), 1);
        } else {
            // "new1" and "new2" match the journalled body equally well, so the journal stays
            // unknown and recovery remains available.
            QTRY_COMPARE(statusOf("quantFactorContribution"),
                         QStringLiteral("尚未找到唯一可核对的新定义，原发布仍待确认。可稍后继续核对，不会重新发送。"));
            QCOMPARE(storedJournal().value(QLatin1String("state")).toString(), QStringLiteral("unknown"));
            QVERIFY(publishedFactors.isEmpty());
            QVERIFY(in<QPushButton>(form, "factorRecover")->isEnabled());
        }
        // Holds for both rows: recovery looks the factor up and never posts again.
        QCOMPARE(fx.own->count("POST", "/quant/api/factors"), 1);
    }

    void restartDuringThePostAdoptsTheJournal()
    {
        service.answer.hold = true;
        publishOnce();
        // The hold flag travels on the reply that the handler returns, so once a reply is held
        // "new1" is already in the list for the later recovery.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // Still pending, as no outcome is known yet; a lost answer would have made it "unknown".
        QCOMPARE(storedJournal().value(QLatin1String("state")).toString(), QStringLiteral("pending"));

        // The application ends before the answer; a new object reads the journal back.
        delete community;
        community = makeCommunity();
        fx.own->releaseAll();
        // Gives the released answer time to arrive with its sender gone, so any effect it had
        // would show in the checks below.
        QTest::qWait(50);
        community->contribute({}, QStringLiteral("tushare"));
        QDialog* form = visibleDialog("quantFactorContribution");
        QVERIFY(form);
        QCOMPARE(in<QLineEdit>(form, "factorName")->text(), QStringLiteral("Alpha"));
        QVERIFY(!in<QPushButton>(form, "factorPublish")->isEnabled());
        in<QPushButton>(form, "factorRecover")->click();
        QTRY_COMPARE(publishedFactors.size(), 1);
        QVERIFY(!QSettings().contains(FactorPublication::journalKey(account)));
        QCOMPARE(fx.own->count("POST", "/quant/api/factors"), 1);
    }

    // An empty journalState means that the entry is gone. Only two outcomes settle a publication:
    // a created factor that reads back as owned, and a refusal with a message from the service.
    // The others keep the entry as unknown.
    void postAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ownerOnRead");
        QTest::addColumn<QString>("journalState");
        QTest::addColumn<QString>("statusStart");
        QTest::newRow("created and owned") << 201 << QByteArray("{}") << true << QString()
                                           << QStringLiteral("发布已完成并回读核对。");
        // The POST succeeds, but the read by id returns isOwner false, so the factor is not
        // confirmed as this account's.
        QTest::newRow("created but not owned") << 201 << QByteArray("{}") << false << QStringLiteral("unknown")
                                               << QStringLiteral("已收到发布编号，但定义尚未完成核对。");
        // Status 200 keeps the handler from filling in the created factor, so the client really
        // receives an item without an id.
        QTest::newRow("2xx without an id") << 200 << QByteArray(R"({"item":{}})") << true << QStringLiteral("unknown")
                                           << QStringLiteral("发布结果未知");
        // The service's message follows what did not happen, set apart from it.
        QTest::newRow("refused by the service") << 409 << QByteArray(R"({"error":"duplicate"})") << true << QString()
                                                << QStringLiteral("发布被拒绝，未确认任何新定义。服务答复：duplicate");
        // Without the service's own error text a 409 is not taken as a definite refusal.
        QTest::newRow("409 without a body") << 409 << QByteArray() << true << QStringLiteral("unknown")
                                            << QStringLiteral("发布结果未知");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"boom"})") << true << QStringLiteral("unknown")
                                      << QStringLiteral("发布结果未知，已保留原请求内容。请核对结果，不要重新发布。服务答复：boom");
    }

    void postAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ownerOnRead);
        QFETCH(QString, journalState);
        QFETCH(QString, statusStart);
        service.answer = Reply::json(status, body);
        service.ownerOnRead = ownerOnRead;
        publishOnce();
        // The verdict may appear in either dialog. One that is not open yields an empty string,
        // which matches none of the expected beginnings.
        QTRY_VERIFY(statusOf("quantFactorContribution").startsWith(statusStart)
                    || statusOf("quantFactorDetail").startsWith(statusStart));
        QCOMPARE(storedJournal().value(QLatin1String("state")).toString(), journalState);
        if (status == 409 && !body.isEmpty()) {
            // A definite refusal unlocks the form for a corrected attempt.
            QDialog* form = visibleDialog("quantFactorContribution");
            QVERIFY(in<QPushButton>(form, "factorPublish")->isEnabled());
            QVERIFY(!in<QPushButton>(form, "factorRecover")->isVisible());
        }
        QCOMPARE(fx.own->count("POST", "/quant/api/factors"), 1);
    }

    // Covers both ways to stop before sending: an incomplete form never gets as far as the
    // question, and a complete one is stopped by answering No.
    void declinedOrInvalidSendsNothing()
    {
        community->contribute({}, QStringLiteral("x"));
        QDialog* form = visibleDialog("quantFactorContribution");
        in<QPushButton>(form, "factorPublish")->click();
        QCOMPARE(statusOf("quantFactorContribution"), QStringLiteral("请完整填写名称、公式、说明和署名，并遵守字段长度限制。"));

        in<QLineEdit>(form, "factorName")->setText(QStringLiteral("A"));
        in<QPlainTextEdit>(form, "factorExpression")->setPlainText(QStringLiteral("rank(close)"));
        in<QPlainTextEdit>(form, "factorDescription")->setPlainText(QStringLiteral("d"));
        in<QLineEdit>(form, "factorAuthor")->setText(QStringLiteral("me"));
        QVERIFY(statusOf("quantFactorContribution").isEmpty());  // typing clears the verdict
        in<QPushButton>(form, "factorPublish")->click();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = form->findChild<QMessageBox*>(QStringLiteral("factorPublishConfirm"))));
        QVERIFY(box->text().contains(QStringLiteral("这是一项新的社区贡献。")));
        box->button(QMessageBox::No)->click();
        QTest::qWait(50);
        // Counts requests of every kind, so opening the form and setting the account are shown to
        // send nothing either.
        QCOMPARE(fx.own->requests().size(), 0);
        QVERIFY(in<QPushButton>(form, "factorPublish")->isEnabled());
        QVERIFY(!QSettings().contains(FactorPublication::journalKey(account)));
    }

    void journalOfAnotherSchemaIsIgnored()
    {
        // Stored under the second account's key before setAccount, so the entry is in place when
        // the account is switched.
        QSettings().setValue(FactorPublication::journalKey(QStringLiteral("acc-2")),
                             QByteArray(R"({"schema":"tovra.factor-publish/v0","body":{"name":"Old"},"requestId":"5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"})"));
        community->setAccount(QStringLiteral("acc-2"));
        community->contribute({}, QStringLiteral("demo"));
        QDialog* form = visibleDialog("quantFactorContribution");
        QVERIFY(in<QPushButton>(form, "factorPublish")->isEnabled());
        QVERIFY(!in<QPushButton>(form, "factorRecover")->isVisible());
        QVERIFY(in<QLineEdit>(form, "factorName")->text().isEmpty());
    }

    // Also covers the fork form: the base named "Alpha" yields a title for forking and a suggested
    // name with a suffix.
    void lintReportsTheVerdict()
    {
        fx.own->on("POST", "/quant/api/expressions/lint", Reply::json(200, R"({"valid":false,"error":"window"})"));
        community->contribute(QJsonObject{{QStringLiteral("id"), QStringLiteral("f1")}, {QStringLiteral("name"), QStringLiteral("Alpha")},
                                          {QStringLiteral("expression"), QStringLiteral("ts_mean(close,300)")}},
                              QStringLiteral("bogus"));
        QDialog* form = visibleDialog("quantFactorContribution");
        QCOMPARE(form->windowTitle(), QStringLiteral("Fork 因子并贡献新版本"));
        QCOMPARE(in<QLineEdit>(form, "factorName")->text(), QStringLiteral("Alpha · 改进版"));
        in<QPushButton>(form, "factorLint")->click();
        QTRY_VERIFY(statusOf("quantFactorContribution").startsWith(QStringLiteral("公式未通过校验：")));
        const auto sent = fx.own->requests();
        // The whole object is compared, so an extra field would fail too, and the unknown source
        // "bogus" must go out as "tushare". The outer parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(QJsonDocument::fromJson(sent.constLast().body).object(),
                 (QJsonObject{{QStringLiteral("expression"), QStringLiteral("ts_mean(close,300)")},
                              {QStringLiteral("dataSource"), QStringLiteral("tushare")}}));
    }

    // A failed detail read's line goes with the next read of the factor that succeeds.
    void detailFailureGivesWayToALaterRead()
    {
        // Queued for one read only: the first gets the 500, the second reaches the fallback and
        // finds "f1".
        fx.own->queue("GET", QStringLiteral("/quant/api/factors/f1"), Reply::json(500, R"({"error":"down"})"));
        const QJsonObject record{{QStringLiteral("id"), QStringLiteral("f1")}, {QStringLiteral("name"), QStringLiteral("Listed")}};
        community->detail(record);
        QTRY_VERIFY(statusOf("quantFactorDetail").startsWith(QStringLiteral("详情尚未刷新，当前显示目录记录。")));
        community->detail(record);
        QTRY_COMPARE(statusOf("quantFactorDetail"), QStringLiteral("已从服务端读取此定义。"));
        // The title is now the service's name, not "Listed" from the record passed in.
        QCOMPARE(visibleDialog("quantFactorDetail")->windowTitle(), QStringLiteral("Base"));
        QCOMPARE(fx.own->count("GET", QStringLiteral("/quant/api/factors/f1")), 2);
    }

    void detailIsReplacedByTheServiceCopy()
    {
        service.factors = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("f1")},
                                                 {QStringLiteral("name"), QStringLiteral("Fresh")},
                                                 {QStringLiteral("expression"), QStringLiteral("rank(close)")},
                                                 {QStringLiteral("lookback"), 20}}};
        community->detail(QJsonObject{{QStringLiteral("id"), QStringLiteral("f1")},
                                      {QStringLiteral("sourceUrl"), QStringLiteral("http://plain.example")}});
        QDialog* first = visibleDialog("quantFactorDetail");
        // These checks run before the event loop turns again, so they see the record as passed in:
        // without a name, the title falls back to the id.
        QCOMPARE(first->windowTitle(), QStringLiteral("f1"));
        // A source address with plain http gets no button.
        QVERIFY(!first->findChild<QPushButton*>(QStringLiteral("factorDetailSource")));
        QVERIFY(!in<QPushButton>(first, "factorDetailUse")->isEnabled());
        QTRY_COMPARE(statusOf("quantFactorDetail"), QStringLiteral("已从服务端读取此定义。"));
        // Looked up anew, as the dialog held in first may have been replaced by the one built from
        // the service's copy.
        QDialog* fresh = visibleDialog("quantFactorDetail");
        QCOMPARE(fresh->windowTitle(), QStringLiteral("Fresh"));
        QStringList texts;
        for (QLabel* label : fresh->findChildren<QLabel*>())
            texts << label->text();
        // The lookback of 20 appears as a number of trading days; the line below expects the
        // placeholder text for values the factor lacks.
        QVERIFY(texts.contains(QStringLiteral("20 个交易日")));
        QVERIFY(texts.contains(QStringLiteral("未提供")));

        community->detail(QJsonObject{{QStringLiteral("id"), QStringLiteral("missing")}});
        QTRY_VERIFY(statusOf("quantFactorDetail").startsWith(QStringLiteral("详情尚未刷新，当前显示目录记录。")));
        // Taken once the failed read of "missing" is on screen, so that read is already counted.
        const int reads = fx.own->requests().size();
        community->detail(QJsonObject{{QStringLiteral("id"), QStringLiteral("../x")}});
        QTest::qWait(30);
        // An id with path characters must not become part of a request path, so the count stays
        // the same even after the wait.
        QCOMPARE(fx.own->requests().size(), reads);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its generated moc code has to be included after the
// definition, as below.
TOVRA_TEST(TerminalQuantCommunityTest)

#include "terminal_quant_community_test.moc"
