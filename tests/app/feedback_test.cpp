/*
 * Drives the window's feedback dialog against a local test service with scripted replies. A test
 * scripts the replies, opens the dialog through openFeedback, fills it in and submits, then reads
 * the JSON bodies the service received through sent. A reply given to queue answers ahead of the
 * standing one given to on, which is how a first attempt fails and the second succeeds. Since the
 * dialog is destroyed on closing, its disappearance is the sign that a report went through, while
 * a failure leaves it open with its message in the status label.
 */
#include "support/test_registry.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "ui/look/desktop_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString feedbackPath = QStringLiteral("/api/feedback");

// The dialog deletes itself when closed, so it is held by a QPointer that turns null. The other
// pointers are plain ones to its children and dangle from that moment: use them only while dialog
// is not null.
struct FeedbackForm {
    QPointer<QDialog> dialog;
    QComboBox* category = nullptr;
    QComboBox* rating = nullptr;
    QPlainTextEdit* editor = nullptr;
    QCheckBox* associate = nullptr;
    QLabel* status = nullptr;
    QPushButton* submit = nullptr;
};

FeedbackForm openFeedback(Window& window)
{
    window.feedbackDialog();
    FeedbackForm form;
    const QList<QDialog*> dialogs = window.findChildren<QDialog*>();
    for (QDialog* dialog : dialogs) {
        // The multi-line editor is what tells the feedback dialog from other dialogs of the
        // window. If none has one, the form comes back with null pointers, so callers check dialog
        // first.
        if (dialog->findChild<QPlainTextEdit*>())
            form.dialog = dialog;
    }
    if (!form.dialog)
        return form;
    const QList<QComboBox*> combos = form.dialog->findChildren<QComboBox*>();
    for (QComboBox* combo : combos) {
        // The boxes are told apart by size: eight entries mean the category, anything else the
        // rating. Were a ninth category added, both boxes would land in rating and category would
        // stay null.
        if (combo->count() == 8)
            form.category = combo;
        else
            form.rating = combo;
    }
    form.editor = form.dialog->findChild<QPlainTextEdit*>();
    form.associate = form.dialog->findChild<QCheckBox*>();
    // One label serves for the character counter, the progress text and the failure message, so
    // status reads differently at each stage of a test.
    form.status = form.dialog->findChild<QLabel*>(QStringLiteral("muted"));
    // The button is looked up by type alone, so a second push button in the dialog could be found
    // in its place.
    form.submit = form.dialog->findChild<QPushButton*>();
    return form;
}

// Bodies come in the order of the server's request list, so at(0) is the first attempt and at(1)
// the retry.
QList<QJsonObject> sent(const LoopbackServer& server)
{
    QList<QJsonObject> bodies;
    for (const LoopbackServer::Request& request : server.requests()) {
        if (request.method == "POST" && request.path == feedbackPath)
            bodies.append(bodyOf(request.body));
    }
    return bodies;
}

// The dialog takes no input and says that the report is on its way.
bool feedbackHeld(const FeedbackForm& form)
{
    // The casts give the list a single element type, which the loop needs to deduce it. The
    // associate box is not among the inputs checked.
    for (QWidget* input : {static_cast<QWidget*>(form.category), static_cast<QWidget*>(form.rating),
                           static_cast<QWidget*>(form.editor), static_cast<QWidget*>(form.submit)}) {
        if (input->isEnabled())
            return false;
    }
    return form.status->text() == tr3(QStringLiteral("正在提交反馈…"), QStringLiteral("正在提交反饋…"), QStringLiteral("Submitting feedback…"));
}

}  // namespace

// The feedback dialog: its counter and button rule, the report it sends and its failures.
class FeedbackTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    // Qt Test runs this before each test function and again for each data row. Tests that set no
    // language expect the cn texts and locale, so a language stored by an earlier row must be gone
    // before a Window is built.
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
    }

    void cleanup() { QSettings().clear(); }

    // The counter measures the text without its outer blanks: "  x " has four characters and
    // counts as 1, and 2000 letters with two spaces before and a line break after still count as
    // 2000. Submitting is allowed from 1 to 2000 inclusive, so 2001 is shown but disables the
    // button.
    void counterGatesTheSubmitButton_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << "0 / 2000" << false;
        QTest::newRow("blanks only") << QStringLiteral(" \n\t  ") << "0 / 2000" << false;
        QTest::newRow("one character") << QStringLiteral("  x ") << "1 / 2000" << true;
        QTest::newRow("2000") << QString(2000, u'字') << "2000 / 2000" << true;
        QTest::newRow("2001") << QString(2001, u'a') << "2001 / 2000" << false;
        QTest::newRow("2000 with blanks around") << QStringLiteral("  ") + QString(2000, u'a') + QStringLiteral("\n") << "2000 / 2000" << true;
    }

    void counterGatesTheSubmitButton()
    {
        QFETCH(QString, text);
        Window window;
        FeedbackForm form = openFeedback(window);
        QVERIFY(form.dialog);
        QCOMPARE(form.status->text(), QStringLiteral("0 / 2000"));
        QVERIFY(!form.submit->isEnabled());
        // The editor opens empty, so in the "empty" row setting the text directly would change
        // nothing. Going through "seed" first makes the counter and button react to the row's text
        // instead of keeping their opening state.
        form.editor->setPlainText(QStringLiteral("seed"));
        form.editor->setPlainText(text);
        QTEST(form.status->text(), "counter");
        QTEST(form.submit->isEnabled(), "enabled");
    }

    void guestReport()
    {
        fx.own->on("POST", feedbackPath, Reply::json(200, R"({"ok":true})"));
        Window window;
        window.setLanguage(QStringLiteral("en"));
        FeedbackForm form = openFeedback(window);
        QCOMPARE(form.dialog->windowTitle(), QStringLiteral("Feedback"));
        // The wait for the dialog pointer to turn null below depends on this attribute.
        QVERIFY(form.dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!form.associate->isEnabled());
        form.associate->setChecked(true);  // a disabled box never ties the report to an account
        QCOMPARE(form.category->currentData().toString(), QStringLiteral("bug"));
        form.category->setCurrentIndex(2);
        form.editor->setPlainText(QStringLiteral("\n  The close is wrong.\n\nSee 00700.HK  \n"));
        form.submit->click();
        // No event loop has run since the click, so the reply cannot have been handled yet and the
        // button must still be disabled.
        QVERIFY(!form.submit->isEnabled());
        QTRY_VERIFY(form.dialog.isNull());

        const QList<QJsonObject> bodies = sent(*fx.own);
        QCOMPARE(bodies.size(), 1);
        const QJsonObject report = bodies.first();
        // The count is exact: a field added to the report or dropped from it fails here even if
        // the checks below pass.
        QCOMPARE(report.keys().size(), 11);
        QCOMPARE(report.value(QStringLiteral("category")).toString(), QStringLiteral("data"));
        // An unrated report carries an explicit null. A missing key would read as undefined, for
        // which isNull is false.
        QVERIFY(report.value(QStringLiteral("rating")).isNull());
        // Only the outer blanks are trimmed; the empty line inside the message is kept.
        QCOMPARE(report.value(QStringLiteral("message")).toString(), QStringLiteral("The close is wrong.\n\nSee 00700.HK"));
        QCOMPARE(report.value(QStringLiteral("associateAccount")), QJsonValue(false));
        QCOMPARE(report.value(QStringLiteral("locale")).toString(), QStringLiteral("en"));
        QCOMPARE(report.value(QStringLiteral("release")).toString(), QCoreApplication::applicationVersion());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(report.value(QStringLiteral("submissionId")).toString())
                    .hasMatch());
    }

    void failedSubmitShowsThePlainMessageAndMayBeRetried()
    {
        // The error holds markup on purpose: the status must show the tags as typed characters,
        // which the text and textFormat checks confirm together.
        fx.own->queue("POST", feedbackPath, Reply::json(500, R"({"error":"<b>Try</b> later"})"));
        fx.own->on("POST", feedbackPath, Reply::json(200, R"({"ok":true})"));
        Window window;
        window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        FeedbackForm form = openFeedback(window);
        QVERIFY(form.associate->isEnabled());
        form.associate->setChecked(true);
        form.rating->setCurrentIndex(3);
        form.editor->setPlainText(QStringLiteral("Slow chart"));
        form.submit->click();
        // The button is disabled while the report is under way, so its return marks the failure as
        // handled.
        QTRY_VERIFY(form.submit->isEnabled());
        QCOMPARE(form.status->text(), QStringLiteral("反馈未提交：<b>Try</b> later"));
        QCOMPARE(form.status->textFormat(), Qt::PlainText);
        QVERIFY(!form.dialog.isNull());
        QCOMPARE(form.editor->toPlainText(), QStringLiteral("Slow chart"));

        form.submit->click();
        QTRY_VERIFY(form.dialog.isNull());
        const QList<QJsonObject> bodies = sent(*fx.own);
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.at(1).value(QStringLiteral("rating")), QJsonValue(3));
        QCOMPARE(bodies.at(1).value(QStringLiteral("associateAccount")), QJsonValue(true));
        QCOMPARE(bodies.at(1).value(QStringLiteral("locale")).toString(), QStringLiteral("cn"));
        // A 500 is a definite refusal, so the second press makes a new report with a new id.
        QVERIFY(bodies.at(0).value(QStringLiteral("submissionId")) != bodies.at(1).value(QStringLiteral("submissionId")));
    }

    // While the report is on its way the dialog holds: nothing in it changes, the status says
    // so, and neither Escape nor the close button drops it. A failure is said in the dialog in
    // the interface language, before the service's own words, and the typing stays. After a
    // refusal the keyboard is back in the description and the next press sends the report
    // anew; after a cut-off reply the service may have it, so only that report, with its own
    // id, goes again.
    void heldUntilTheAnswer_data()
    {
        // A status of 0 stands for a connection dropped without a reply, and unknown marks the
        // rows where the report may have arrived anyway. The reason after the colon in the cut-off
        // rows is the same Chinese text in either language; only the words before it are
        // translated.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("unknown");
        QTest::newRow("500") << "cn" << 500 << "internal" << false << "反馈未提交：internal" << false;
        QTest::newRow("409, English") << "en" << 409 << "conflict" << false << "Feedback not submitted: conflict" << false;
        QTest::newRow("404, Traditional") << "tw" << 404 << "not found" << false << "反饋未提交：not found" << false;
        QTest::newRow("slow, then 500") << "cn" << 500 << "internal" << true << "反馈未提交：internal" << false;
        QTest::newRow("cut off") << "cn" << 0 << "" << false
                                 << "反馈未得到确认，可能已送达；再次提交只会重发这一份：连接在服务回复前已关闭，无法确认是否已保存。" << true;
        QTest::newRow("cut off, English") << "en" << 0 << "" << false
                                          << "Feedback not confirmed, it may have been received; submitting again only resends it: "
                                             "连接在服务回复前已关闭，无法确认是否已保存。" << true;
    }

    void heldUntilTheAnswer()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, slow);
        QFETCH(QString, line);
        QFETCH(bool, unknown);
        Reply first = Reply::json(status, QJsonDocument(QJsonObject{{"ok", false}, {"error", error}}).toJson());
        first.drop = status == 0;
        // A held reply stays on the server until releaseAll, which gives the slow row time to test
        // the dialog while it waits.
        first.hold = slow;
        fx.own->queue("POST", feedbackPath, first);
        fx.own->on("POST", feedbackPath, Reply::json(200, R"({"ok":true})"));
        Window window;
        window.setLanguage(language);
        // Keyboard focus needs an active window, so this comes before the dialog is opened and
        // typed into.
        QVERIFY(showActive(&window));
        FeedbackForm form = openFeedback(window);
        QVERIFY(form.dialog);
        QVERIFY(keyboardIn(form.dialog));
        QCOMPARE(keyboard(), form.editor);
        QTest::keyClicks(keyboard(), QStringLiteral("volume bars missing"));
        form.rating->setCurrentIndex(3);
        QTest::mouseClick(form.submit, Qt::LeftButton);

        QVERIFY(feedbackHeld(form));
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        // close() returns false when the dialog refuses the close event, as it must while a report
        // is pending.
        QVERIFY(!form.dialog->close());
        QVERIFY(form.dialog->isVisible());
        if (slow) {
            // Waiting for the held request proves that the service has received the report, so the
            // checks are repeated in that state and not just right after the click.
            QTRY_COMPARE(fx.own->heldCount(), 1);
            QVERIFY(feedbackHeld(form));
            QTest::keyClick(keyboard(), Qt::Key_Escape);
            QVERIFY(form.dialog->isVisible());
            fx.own->releaseAll();
        }

        QTRY_COMPARE(form.status->text(), line);
        QVERIFY(form.dialog);
        QCOMPARE(form.status->textFormat(), Qt::PlainText);
        QCOMPARE(form.editor->toPlainText(), QStringLiteral("volume bars missing"));
        QCOMPARE(form.rating->currentIndex(), 3);
        QVERIFY(form.submit->isEnabled());
        // After a cut-off reply the fields stay locked, so what is sent again matches what the
        // service may already have. Only the submit button remains usable, and the keyboard goes
        // to it.
        QCOMPARE(form.editor->isEnabled(), !unknown);
        QCOMPARE(form.category->isEnabled(), !unknown);
        QCOMPARE(keyboard(), unknown ? static_cast<QWidget*>(form.submit) : form.editor);

        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_VERIFY(form.dialog.isNull());
        const QList<QJsonObject> bodies = sent(*fx.own);
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.at(1).value("message"), bodies.at(0).value("message"));
        QCOMPARE(bodies.at(1).value("rating"), QJsonValue(3));
        // The equality itself is compared with the flag: the ids must match after a cut-off reply
        // and must differ after a refusal.
        QCOMPARE(bodies.at(1).value("submissionId") == bodies.at(0).value("submissionId"), unknown);
    }

    // A dialog its program closes while the report is on its way takes no answer.
    void closedDialogIgnoresTheAnswer()
    {
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("POST", feedbackPath, held);
        Window window;
        FeedbackForm form = openFeedback(window);
        form.editor->setPlainText(QStringLiteral("x"));
        form.submit->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // done() ends the dialog directly, whereas a close() would be refused while the report is
        // pending.
        form.dialog->done(QDialog::Rejected);
        QTRY_VERIFY(form.dialog.isNull());
        fx.own->releaseAll();
        // Gives the released reply time to arrive after the dialog is gone; the count then shows
        // that nothing was sent again.
        QTest::qWait(200);
        QCOMPARE(sent(*fx.own).size(), 1);
    }
};

TOVRA_TEST(FeedbackTest)

#include "feedback_test.moc"
