#include "support/test_registry.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "support/service_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString feedbackPath = QStringLiteral("/api/feedback");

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
        if (dialog->findChild<QPlainTextEdit*>())
            form.dialog = dialog;
    }
    if (!form.dialog)
        return form;
    const QList<QComboBox*> combos = form.dialog->findChildren<QComboBox*>();
    for (QComboBox* combo : combos) {
        if (combo->count() == 8)
            form.category = combo;
        else
            form.rating = combo;
    }
    form.editor = form.dialog->findChild<QPlainTextEdit*>();
    form.associate = form.dialog->findChild<QCheckBox*>();
    form.status = form.dialog->findChild<QLabel*>(QStringLiteral("muted"));
    form.submit = form.dialog->findChild<QPushButton*>();
    return form;
}

QList<QJsonObject> sent(const LoopbackServer& server)
{
    QList<QJsonObject> bodies;
    for (const LoopbackServer::Request& request : server.requests()) {
        if (request.method == "POST" && request.path == feedbackPath)
            bodies.append(bodyOf(request.body));
    }
    return bodies;
}

}  // namespace

// The feedback dialog: its counter and button rule, the report it sends and its failures.
class FeedbackTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
    }

    void cleanup() { QSettings().clear(); }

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
        QVERIFY(form.dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!form.associate->isEnabled());
        form.associate->setChecked(true);  // a disabled box never ties the report to an account
        QCOMPARE(form.category->currentData().toString(), QStringLiteral("bug"));
        form.category->setCurrentIndex(2);
        form.editor->setPlainText(QStringLiteral("\n  The close is wrong.\n\nSee 00700.HK  \n"));
        form.submit->click();
        QVERIFY(!form.submit->isEnabled());
        QTRY_VERIFY(form.dialog.isNull());

        const QList<QJsonObject> bodies = sent(*fx.own);
        QCOMPARE(bodies.size(), 1);
        const QJsonObject report = bodies.first();
        QCOMPARE(report.keys().size(), 11);
        QCOMPARE(report.value(QStringLiteral("category")).toString(), QStringLiteral("data"));
        QVERIFY(report.value(QStringLiteral("rating")).isNull());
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
        QTRY_VERIFY(form.submit->isEnabled());
        QCOMPARE(form.status->text(), QStringLiteral("<b>Try</b> later"));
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
        QVERIFY(bodies.at(0).value(QStringLiteral("submissionId")) != bodies.at(1).value(QStringLiteral("submissionId")));
    }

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
        form.dialog->reject();
        QTRY_VERIFY(form.dialog.isNull());
        fx.own->releaseAll();
        QTest::qWait(200);
        QCOMPARE(sent(*fx.own).size(), 1);
    }
};

TOVRA_TEST(FeedbackTest)

#include "feedback_test.moc"
