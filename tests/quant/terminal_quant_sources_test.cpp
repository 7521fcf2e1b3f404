/*
 * Drives the research dataset dialog against a scripted local service and checks both what it
 * shows and what it sends. A test registers replies, opens the dialog under a throwaway parent
 * widget, works its controls by object name, and then reads the status line and the recorded
 * requests. Replies arrive through the event loop, so results are awaited with the QTRY macros,
 * while plain checks straight after a press pin down what must happen within the press itself.
 * Replies can be held back or dropped, which lets a test change something while an answer is still
 * outstanding.
 */
#include "quant_fixtures.h"

#include "quant/quant_session_reply.h"
#include "quant/terminal_quant_sources.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace {

const QString datasetId = QStringLiteral("7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c");
// Told apart from other query values by its 64 repeated characters; the binding test looks for
// exactly this string among the requests sent.
const QString datasetRoot = QString(64, QLatin1Char('b'));

// The catalog entry and the dataset detail both use this one reference, so the identity the dialog
// picked from the list matches the one it reads back before binding.
QJsonObject datasetRef()
{
    return QJsonObject{{QStringLiteral("datasetId"), datasetId},
                       {QStringLiteral("datasetRoot"), datasetRoot},
                       {QStringLiteral("version"), 2},
                       {QStringLiteral("format"), QStringLiteral("tovra.quant.research_dataset")}};
}

}  // namespace

// Each test function, and each data row of one, gets a new parent widget and a new dialog. The
// dialog's two callbacks write to and read from the members here, so a test can alter the draft or
// count the experiments handed over without touching the dialog's internals.
class TerminalQuantSourcesTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Owns the dialog through Qt parentage: resetting it in cleanup also destroys a dialog that a
    // test left open.
    std::unique_ptr<QWidget> studio;
    // Turns null by itself once the dialog is deleted, whether by its own close or with its
    // parent. The binding test waits for exactly that to learn that the dialog has gone.
    QPointer<TerminalQuantSources> dialog;
    // Read through the owner callback at the moment the dialog asks, so changing it during an
    // outstanding request looks like the user having moved to another draft.
    QString draftIdentity = QStringLiteral("draft-1");
    QList<QJsonObject> experiments;

    // Gives null when the dialog is gone or when no child has both that name and that type.
    // Callers use the result unchecked, so a renamed widget crashes the test rather than failing a
    // comparison.
    template <typename T>
    T* child(const char* name) const
    {
        return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString statusText() const { return child<QLabel>("quantSourcesStatus")->text(); }

    // Registers the standing replies for opening the dialog. The flag only switches dataset
    // preparation: binding stays enabled and the catalogs answer either way, so an empty market
    // list with false is the dialog's own doing.
    void serve(bool enabled)
    {
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(workspace)));
        fx.own->on("GET", "/quant/api/dataset-capabilities",
                   Reply::json(200, compactJson(QJsonObject{{QStringLiteral("profile"), QStringLiteral("financial_snapshot_view_50_v1")},
                                                     {QStringLiteral("enabled"), enabled},
                                                     {QStringLiteral("researchBindingEnabled"), true},
                                                     {QStringLiteral("composition"), QJsonObject{{QStringLiteral("online"), true}}}})));
        fx.own->on("GET", "/quant/api/datasets",
                   Reply::json(200, compactJson(QJsonObject{{QStringLiteral("items"),
                                                      QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Ready")},
                                                                             {QStringLiteral("datasetRef"), datasetRef()}}}}})));
        // Of these three sources only the last may be offered: the first is blocked and the second
        // has a string where the scope object belongs. Tests therefore expect a count of 1, with
        // the two symbols of "Market" in the securities list.
        fx.own->on("GET", "/quant/api/datasets/sources/markets", Reply::json(200, R"({"items":[
            {"name":"Blocked","sourceRef":{"runId":"b"},"scope":{"start":"20240101","end":"20240630","symbols":["600000.SH"]},"eligibility":{"status":"blocked"}},
            {"name":"No scope","sourceRef":{"runId":"n"},"scope":"x"},
            {"name":"Market","sourceRef":{"runId":"m"},"scope":{"start":"20240101","end":"20240630","symbols":["600000.SH","000001.SZ"]}}]})"));
        // The second entry has no financialRef and must be left out, so the statements list is
        // expected to hold 1 row.
        fx.own->on("GET", "/quant/api/datasets/sources/financial", Reply::json(200, R"({"items":[
            {"name":"Statements","financialRef":{"preparationId":"f1"},"selection":{"start":"20240101","end":"20240630","symbols":["600000.SH"]}},
            {"name":"No ref"}]})"));
    }

    // The callbacks are set before reload, so they are in place before any reply can lead to their
    // use. Delete-on-close requires the dialog to be on the heap, and is what makes the pointer go
    // null after a close. Replies must be registered before this is called.
    void open()
    {
        dialog = new TerminalQuantSources(fx.api.get(), false, studio.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->owner = [this] { return draftIdentity; };
        dialog->created = [this](const QJsonObject& experiment) { experiments.append(experiment); };
        dialog->show();
        dialog->reload();
    }

    // Returns the bodies in the order the service recorded them, which lets tests compare the
    // first request with its repeat by index. The path must match exactly, so posts to a plan's
    // start path are not counted as plans. A body that is not a JSON object comes back as an empty
    // object.
    QList<QJsonObject> posted(const QString& path) const
    {
        QList<QJsonObject> bodies;
        for (const auto& request : fx.own->requests()) {
            if (request.method == "POST" && request.path == path)
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

private slots:
    // Runs before every data row too. The draft identity has to be put back because one binding
    // row changes it, and the experiments list has to be empty for its count to mean anything.
    void init()
    {
        QVERIFY(fx.start());
        studio = std::make_unique<QWidget>();
        experiments.clear();
        draftIdentity = QStringLiteral("draft-1");
    }
    void cleanup() { studio.reset(); }

    void catalogsPlanAndStart()
    {
        serve(true);
        fx.own->on("POST", "/quant/api/dataset-plans",
                   Reply::json(200, R"({"plan":{"id":"p1","planRoot":"root-1"}})"));
        fx.own->on("POST", "/quant/api/dataset-plans/p1/start",
                   Reply::json(200, R"({"preparation":{"id":"job1"}})"));
        // The job stays "running", so the status line settles on one predictable text once the
        // preparation has started.
        fx.own->on("GET", "/quant/api/dataset-preparations/job1",
                   Reply::json(200, R"({"preparation":{"id":"job1","status":"running"}})"));
        open();
        QTRY_COMPARE(child<QListWidget>("quantSourcesFinancial")->count(), 1);
        QTRY_COMPARE(child<QComboBox>("quantSourcesMarket")->count(), 1);
        QCOMPARE(child<QComboBox>("quantSourcesMarket")->currentText(), QStringLiteral("Market"));
        QCOMPARE(child<QListWidget>("quantSourcesSecurities")->count(), 2);
        QCOMPARE(child<QListWidget>("quantSourcesSecurities")->item(0)->checkState(), Qt::Checked);
        QCOMPARE(statusText(), QStringLiteral("选择来源并核对研究范围。"));

        auto* plan = child<QPushButton>("quantSourcesPlan");
        QVERIFY(plan->isEnabled());
        // With no name typed and no statement ticked, this press must be refused locally. The
        // count of 2 further down proves it sent nothing, since only the two later presses are in
        // it.
        plan->click();
        QCOMPARE(statusText(), QStringLiteral("输入名称，并选择原始范围内的 1–50 个证券和有效日期。"));
        child<QLineEdit>("quantSourcesName")->setText(QStringLiteral("Set"));
        child<QListWidget>("quantSourcesFinancial")->item(0)->setCheckState(Qt::Checked);
        plan->click();
        QTRY_COMPARE(statusText(), QStringLiteral("已生成计划，请核对来源、请求清单和预算。"));
        // Nothing was edited since the last press, so this must repeat the earlier request under
        // the same requestId instead of making a second identity.
        plan->click();
        QTRY_COMPARE(posted(QStringLiteral("/quant/api/dataset-plans")).size(), 2);
        QTRY_VERIFY(plan->isEnabled());
        QList<QJsonObject> plans = posted(QStringLiteral("/quant/api/dataset-plans"));
        const QString firstId = plans[0].value(QLatin1String("requestId")).toString();
        QCOMPARE(plans[1].value(QLatin1String("requestId")).toString(), firstId);
        QCOMPARE(plans[0].value(QLatin1String("marketSource")).toObject().value(QLatin1String("transform")).toObject()
                     .value(QLatin1String("mode")).toString(),
                 QStringLiteral("exact"));

        // An edit while a plan is asked for makes the answer stale and the next request new.
        Reply held = Reply::json(200, R"({"plan":{"id":"p1","planRoot":"root-1"}})");
        // Holding the reply opens a gap between the request reaching the service and its answer,
        // in which the edit below can be made.
        held.hold = true;
        fx.own->queue("POST", "/quant/api/dataset-plans", held);
        plan->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // setText still works on a line edit that is disabled for the user, so the name can change
        // here although the dialog is waiting for an answer.
        child<QLineEdit>("quantSourcesName")->setText(QStringLiteral("Set 2"));
        fx.own->releaseAll();
        QTRY_VERIFY(plan->isEnabled());
        // The held answer described the name "Set", but the form now says "Set 2", so that plan
        // must not become startable.
        QVERIFY(!child<QPushButton>("quantSourcesStartPlan")->isEnabled());
        plan->click();
        QTRY_COMPARE(posted(QStringLiteral("/quant/api/dataset-plans")).size(), 4);
        plans = posted(QStringLiteral("/quant/api/dataset-plans"));
        // Four posts by now: the first two are the unchanged repeat, the third left before the
        // edit and so still carries the first id, and the fourth left after it and needs a new
        // one.
        QCOMPARE(plans[2].value(QLatin1String("requestId")).toString(), firstId);
        QVERIFY(plans[3].value(QLatin1String("requestId")).toString() != firstId);

        QTRY_VERIFY(child<QPushButton>("quantSourcesStartPlan")->isEnabled());
        child<QPushButton>("quantSourcesStartPlan")->click();
        QTRY_COMPARE(statusText(), QStringLiteral("准备任务 · running"));
        const QJsonObject start = posted(QStringLiteral("/quant/api/dataset-plans/p1/start")).first();
        // The start sends back the root received with the plan, which ties it to the exact plan
        // that was shown.
        QCOMPARE(start.value(QLatin1String("expectedPlanRoot")).toString(), QStringLiteral("root-1"));
        QVERIFY(!child<QPushButton>("quantSourcesStartPlan")->isEnabled());
        QVERIFY(child<QPushButton>("quantSourcesJob")->isEnabled());
    }

    // The form opens with the keyboard in the dataset's name. Return there asks for a plan
    // and keeps what was chosen; only Return in the catalog's page number reads the catalog
    // again, which empties the form.
    void returnInTheFormAsksForAPlan()
    {
        serve(true);
        fx.own->on("POST", "/quant/api/dataset-plans", Reply::json(200, R"({"plan":{"id":"p1","planRoot":"root-1"}})"));
        // Keyboard focus is only given in an active window, so the parent must be active before
        // the dialog opens or the focus checks below would fail.
        QVERIFY(showActive(studio.get()));
        open();
        QVERIFY(keyboardIn(dialog));
        QCOMPARE(keyboard(), child<QLineEdit>("quantSourcesName"));
        QTRY_COMPARE(child<QListWidget>("quantSourcesFinancial")->count(), 1);
        QTRY_VERIFY(child<QPushButton>("quantSourcesPlan")->isEnabled());
        child<QListWidget>("quantSourcesFinancial")->item(0)->setCheckState(Qt::Checked);
        // Taken after the catalogs have loaded, as a baseline: Return in the name must leave this
        // count alone, and Return in the page number must raise it by exactly one.
        const int catalogReads = fx.own->count("GET", "/quant/api/datasets");
        QTest::keyClicks(keyboard(), QStringLiteral("Set"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(posted(QStringLiteral("/quant/api/dataset-plans")).size(), 1);
        QTRY_COMPARE(statusText(), QStringLiteral("已生成计划，请核对来源、请求清单和预算。"));
        QCOMPARE(fx.own->count("GET", "/quant/api/datasets"), catalogReads);
        QCOMPARE(child<QListWidget>("quantSourcesFinancial")->item(0)->checkState(), Qt::Checked);
        QVERIFY(dialog->isVisible());

        // With the Tab reason a spin box selects its text on gaining focus, so the typed 2
        // replaces the number there instead of being added to its digits.
        child<QSpinBox>("quantSourcesPage")->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(keyboard(), QStringLiteral("2"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(fx.own->count("GET", "/quant/api/datasets"), catalogReads + 1);
        QCOMPARE(posted(QStringLiteral("/quant/api/dataset-plans")).size(), 1);
    }

    // A plan or a start holds the dialog until its answer is in: nothing in it changes and
    // Escape does not close it. A failure is said in the interface language before the
    // service's words, with the choices kept and the keyboard back in the name, and the next
    // press sends the same request again. After a cut-off reply the service may have taken it:
    // until it is answered only that button may be pressed, so the request cannot change.
    void heldUntilTheAnswer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("start");
        // 0 is not an HTTP status here: the test turns it into a connection dropped before any
        // reply.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("line");
        // True where the outcome cannot be known, which is expected to leave only the pressed
        // button usable. It is set for the two cut-off rows and false for every refusal the
        // service did answer.
        QTest::addColumn<bool>("unknown");
        // Added to the expected line in both cut-off rows, the English one included: the leading
        // sentence follows the interface language while this part stays as it is.
        const QString cut = QStringLiteral("连接在服务回复前已关闭，无法确认是否已保存。");
        QTest::newRow("plan 500") << "cn" << false << 500 << false << "准备计划未生成：internal" << false;
        QTest::newRow("plan 409, English") << "en" << false << 409 << false << "Preparation plan not made: internal" << false;
        QTest::newRow("plan slow, then 500, Traditional") << "tw" << false << 500 << true << "準備計劃未生成：internal" << false;
        QTest::newRow("plan cut off") << "cn" << false << 0 << false
                                      << QStringLiteral("准备计划未得到确认，可能已生成；再次生成只会重发这一份：") + cut << true;
        QTest::newRow("start 500") << "cn" << true << 500 << false << "准备任务未开始：internal" << false;
        QTest::newRow("start slow, then 409") << "cn" << true << 409 << true << "准备任务未开始：internal" << false;
        QTest::newRow("start cut off, English")
            << "en" << true << 0 << false
            << QStringLiteral("Preparation not confirmed, it may have started; starting again only resends it: ") + cut << true;
    }

    void heldUntilTheAnswer()
    {
        QFETCH(QString, language);
        QFETCH(bool, start);
        QFETCH(int, status);
        QFETCH(bool, slow);
        QFETCH(QString, line);
        QFETCH(bool, unknown);
        serve(true);
        const QString plansPath = QStringLiteral("/quant/api/dataset-plans");
        const QString startPath = QStringLiteral("/quant/api/dataset-plans/p1/start");
        Reply first = Reply::json(status, R"({"error":"internal"})");
        first.drop = status == 0;
        first.hold = slow;
        // The failing reply is queued only on the path under test, ahead of the standing 200
        // replies. In the start rows the plan therefore succeeds first, and in every row the
        // second press of the button gets the good answer.
        fx.own->queue("POST", start ? startPath : plansPath, first);
        fx.own->on("POST", plansPath, Reply::json(200, R"({"plan":{"id":"p1","planRoot":"root-1"}})"));
        fx.own->on("POST", startPath, Reply::json(200, R"({"preparation":{"id":"job1"}})"));
        fx.own->on("GET", "/quant/api/dataset-preparations/job1", Reply::json(200, R"({"preparation":{"id":"job1","status":"running"}})"));
        QVERIFY(showActive(studio.get()));
        open();
        // Runs on every way out, including the early return of a failed check, so a row in English
        // or Traditional cannot spoil the Simplified texts that later tests compare.
        const auto restore = qScopeGuard([this] { setDesktopLanguage(QStringLiteral("cn"), dialog); });
        setDesktopLanguage(language, dialog);
        QVERIFY(keyboardIn(dialog));
        auto* name = child<QLineEdit>("quantSourcesName");
        QCOMPARE(keyboard(), name);
        QTRY_COMPARE(child<QListWidget>("quantSourcesFinancial")->count(), 1);
        QTRY_VERIFY(child<QPushButton>("quantSourcesPlan")->isEnabled());
        child<QListWidget>("quantSourcesFinancial")->item(0)->setCheckState(Qt::Checked);
        QTest::keyClicks(keyboard(), QStringLiteral("Set"));
        auto* button = child<QPushButton>(start ? "quantSourcesStartPlan" : "quantSourcesPlan");
        // A start needs a plan to start from, so these rows first make one with Return in the
        // name. The keyboard must be back in the name before the real step begins.
        if (start) {
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QTRY_VERIFY(button->isEnabled());
            QCOMPARE(keyboard(), name);
        }

        QTest::mouseClick(button, Qt::LeftButton);
        // Checked without waiting: the hold must begin within the click, or a fast second press or
        // an edit could slip in before it.
        QVERIFY(!name->isEnabled());
        QVERIFY(!button->isEnabled());
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        // A close by code must be refused as well as Escape. Had it been accepted, delete-on-close
        // would take the dialog away together with the request it is waiting for.
        QVERIFY(!dialog->close());
        QVERIFY(dialog->isVisible());
        if (slow) {
            // Once the count is 1 the request has reached the service and is unanswered, so the
            // same checks now cover the whole wait and not just the instant after the press.
            QTRY_COMPARE(fx.own->heldCount(), 1);
            QVERIFY(!name->isEnabled());
            QTest::keyClick(keyboard(), Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            fx.own->releaseAll();
        }

        QTRY_COMPARE(statusText(), line);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(name->text(), QStringLiteral("Set"));
        QCOMPARE(child<QListWidget>("quantSourcesFinancial")->item(0)->checkState(), Qt::Checked);
        QVERIFY(button->isEnabled());
        // After a 500 or 409 the name and the reload are free again and the keyboard is in the
        // name. After a cut-off both stay disabled and the keyboard is on the pressed button,
        // since a changed request could leave two plans or jobs behind.
        QCOMPARE(name->isEnabled(), !unknown);
        QCOMPARE(child<QPushButton>("quantSourcesReload")->isEnabled(), !unknown);
        // The cast gives both branches a common type, as a button pointer and a line edit pointer
        // do not convert to each other.
        QCOMPARE(keyboard(), unknown ? static_cast<QWidget*>(button) : name);

        QTest::mouseClick(button, Qt::LeftButton);
        if (start) {
            QTRY_COMPARE(statusText(), QStringLiteral("准备任务 · running"));
        } else {
            QTRY_COMPARE(statusText(), QStringLiteral("已生成计划，请核对来源、请求清单和预算。"));
        }
        QVERIFY(name->isEnabled());
        const QList<QJsonObject> bodies = posted(start ? startPath : plansPath);
        // Exactly the failed request and its repeat, under one requestId, so the service can tell
        // that they are the same request.
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.at(1).value(QLatin1String("requestId")), bodies.at(0).value(QLatin1String("requestId")));
        // In the start rows the one plan is the one made with Return: sending the start again must
        // not plan again.
        QCOMPARE(posted(plansPath).size(), start ? 1 : 2);
    }

    void reversedRangeIsRefusedBesideTheDates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::newRow("Simplified") << "cn" << QStringLiteral("起始日期晚于截止日期，请调整日期区间。");
        QTest::newRow("Traditional") << "tw" << QStringLiteral("起始日期晚於截止日期，請調整日期區間。");
        QTest::newRow("English") << "en" << QStringLiteral("The start date is after the end date. Adjust the date range.");
    }

    // Research dates whose start comes after their end are said to be so under them, in the
    // language shown, as they are set and when a plan is asked for: nothing is sent and the
    // status line asks for nothing else. Put in order, the plan goes out.
    void reversedRangeIsRefusedBesideTheDates()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        serve(true);
        fx.own->on("POST", "/quant/api/dataset-plans", Reply::json(200, R"({"plan":{"id":"p1","planRoot":"root-1"}})"));
        open();
        const auto restore = qScopeGuard([this] { setDesktopLanguage(QStringLiteral("cn"), dialog); });
        QTRY_COMPARE(child<QListWidget>("quantSourcesFinancial")->count(), 1);
        QTRY_COMPARE(child<QComboBox>("quantSourcesMarket")->count(), 1);
        child<QLineEdit>("quantSourcesName")->setText(QStringLiteral("Set"));
        child<QListWidget>("quantSourcesFinancial")->item(0)->setCheckState(Qt::Checked);
        setDesktopLanguage(language, dialog);
        auto* start = child<QDateEdit>("quantSourcesStart");
        auto* end = child<QDateEdit>("quantSourcesEnd");
        auto* shown = dialog->findChild<QLabel*>(QStringLiteral("dateRangeNote"));
        QVERIFY(shown && !shown->isVisible());

        // The end moves first, then the start passes it: 1 April against 1 March is the reversed
        // range. The note must be visible at once, before any press.
        end->setDate(QDate(2024, 3, 1));
        start->setDate(QDate(2024, 4, 1));
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), note);
        // Under the dates, above the lists.
        QTRY_VERIFY(shown->geometry().top() > end->geometry().bottom());
        // The list's top is mapped into the dialog's coordinates, while geometry is relative to a
        // widget's own parent. The comparison thus counts on the note being a direct child of the
        // dialog.
        QVERIFY(shown->geometry().bottom() < child<QListWidget>("quantSourcesSecurities")->mapTo(dialog, QPoint()).y());

        auto* plan = child<QPushButton>("quantSourcesPlan");
        plan->click();
        QVERIFY(plan->isEnabled());  // a send would have made the dialog busy at once
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), note);
        // The refused press leaves the status line empty, so the note beside the dates is the only
        // thing asking for a correction.
        QVERIFY(statusText().isEmpty());

        // In order, the note goes and the same press sends the plan.
        start->setDate(QDate(2024, 1, 1));
        // Neither step reverses the range on the way: 1 January is already before the 1 March
        // still set as the end.
        end->setDate(QDate(2024, 6, 30));
        QVERIFY(!shown->isVisible());
        plan->click();
        QTRY_COMPARE(posted(QStringLiteral("/quant/api/dataset-plans")).size(), 1);
        QTRY_VERIFY(plan->isEnabled());
        // A press starts by reading the capabilities again: once at the opening, once since.
        QCOMPARE(fx.own->count("GET", "/quant/api/dataset-capabilities"), 2);
    }

    // With preparation switched off the market list stays empty and planning is disabled, yet a
    // dataset that already exists can still be bound.
    void closedPreparationListsOnlyDatasets()
    {
        serve(false);
        open();
        QTRY_COMPARE(child<QComboBox>("quantSourcesDataset")->count(), 1);
        QCOMPARE(statusText(), QStringLiteral("数据准备未开放，可读取现有冻结记录。"));
        QCOMPARE(child<QComboBox>("quantSourcesMarket")->count(), 0);
        QVERIFY(!child<QPushButton>("quantSourcesPlan")->isEnabled());
        QVERIFY(child<QPushButton>("quantSourcesBind")->isEnabled());
    }

    void sessionWithoutWorkspaceStops()
    {
        // Only the session is answered, with an empty workspace object. The single recorded
        // request shows that the session is read first and that nothing is asked for once it names
        // no workspace.
        fx.own->on("GET", "/quant/api/session", Reply::json(200, R"({"workspace":{}})"));
        open();
        QTRY_COMPARE(statusText(), QStringLiteral("私有量化空间尚未就绪。"));
        for (const char* name : {"quantSourcesPlan", "quantSourcesStartPlan", "quantSourcesJob", "quantSourcesBind"})
            QVERIFY(!child<QPushButton>(name)->isEnabled());
        QCOMPARE(fx.own->requests().size(), 1);
    }

    void bindingHandsOverOnce_data()
    {
        QTest::addColumn<int>("interference");  // 0 none, 1 model switched, 2 draft edited, 3 detail refused
        QTest::newRow("bound") << 0;
        QTest::newRow("model switched during the detail read") << 1;
        QTest::newRow("draft edited before the workspace read") << 2;
        QTest::newRow("detail read refused") << 3;
    }

    // One press leads through several reads before the experiment is handed over. The undisturbed
    // row must deliver it once and close the dialog; the others disturb one step and must deliver
    // nothing and leave the dialog open for another try.
    void bindingHandsOverOnce()
    {
        QFETCH(int, interference);
        serve(false);
        // Carries the same reference as the catalog entry and an admission that is both eligible
        // and runnable. It selects the states a and b while the definitions reply names only b,
        // and the undisturbed row still goes through.
        const QJsonObject detail{
            {QStringLiteral("datasetRef"), datasetRef()},
            {QStringLiteral("name"), QStringLiteral("Ready")},
            {QStringLiteral("status"), QStringLiteral("ready")},
            {QStringLiteral("researchBindingEnabled"), true},
            {QStringLiteral("preferredResearchAdmission"), QJsonObject{{QStringLiteral("profile"), QStringLiteral("financial_fundamental_auto_50_v1")}}},
            {QStringLiteral("researchAdmissions"), QJsonArray{QJsonObject{{QStringLiteral("profile"), QStringLiteral("financial_fundamental_auto_50_v1")},
                                                                          {QStringLiteral("estimator"), QStringLiteral("auto")},
                                                                          {QStringLiteral("configurationEligible"), true},
                                                                          {QStringLiteral("runnerAvailable"), true}}}},
            {QStringLiteral("scope"), QJsonObject{{QStringLiteral("start"), QStringLiteral("20240101")},
                                                  {QStringLiteral("end"), QStringLiteral("20241231")},
                                                  {QStringLiteral("symbols"), QJsonArray{QStringLiteral("600000.SH")}}}},
            {QStringLiteral("summary"), QJsonObject{{QStringLiteral("selectedStateIds"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}}}},
        };
        Reply detailReply = interference == 3 ? Reply::json(500, R"({"error":"internal"})")
                                              : Reply::json(200, compactJson(QJsonObject{{QStringLiteral("item"), detail}}));
        detailReply.hold = interference == 1;
        fx.own->on("GET", QStringLiteral("/quant/api/datasets/") + datasetId, detailReply);
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, R"({"items":[{"id":"b","name":"B"}]})"));
        open();
        QTRY_VERIFY(child<QPushButton>("quantSourcesBind")->isEnabled());
        if (interference == 2) {
            // Queued only after the bind button is enabled, when the session read of the opening
            // is already over, so the hold falls on the read made by the binding.
            Reply held = Reply::json(200, quantSessionReply(workspace));
            held.hold = true;
            fx.own->queue("GET", "/quant/api/session", held);
        }
        child<QPushButton>("quantSourcesBind")->click();
        // Disabled within the click, so a second press cannot start a second handover.
        QVERIFY(!child<QPushButton>("quantSourcesBind")->isEnabled());
        if (interference == 1) {
            QTRY_COMPARE(fx.own->heldCount(), 1);
            // The detail is still held, so the model on show when it arrives is no longer the one
            // the binding was pressed with, and the binding must be refused.
            child<QComboBox>("quantSourcesModel")->setCurrentIndex(1);
            fx.own->releaseAll();
            QTRY_COMPARE(statusText(), QStringLiteral("冻结身份、范围、研究准入或计算节点未通过重新核验。"));
        } else if (interference == 2) {
            QTRY_COMPARE(fx.own->heldCount(), 1);
            // The dialog can only notice this by asking the owner callback again after the held
            // read, which is what this row proves.
            draftIdentity = QStringLiteral("draft-2");
            fx.own->releaseAll();
            QTRY_COMPARE(statusText(), QStringLiteral("私有空间或当前草稿已变化。"));
        } else if (interference == 3) {
            QTRY_COMPARE(statusText(), QStringLiteral("研究未新建：internal"));
            // A refused detail must end the chain: the definitions are not read at all.
            QCOMPARE(fx.own->count("GET", "/quant/api/financial/definitions"), 0);
        } else {
            // Deletion after a close comes later through the event loop, so the pointer is
            // awaited. The count after it shows that closing added no second experiment.
            QTRY_VERIFY(!dialog);
            QCOMPARE(experiments.size(), 1);
            const QJsonObject binding = experiments.first().value(QLatin1String("datasetBinding")).toObject();
            QCOMPARE(binding.value(QLatin1String("workspaceId")).toString(), workspace);
            QCOMPARE(binding.value(QLatin1String("admissionProfile")).toString(), QStringLiteral("financial_fundamental_auto_50_v1"));
            const auto requests = fx.own->requests();
            // Any request may carry the root; the check is only that the dialog named the frozen
            // root it expects and did not ask by id alone.
            bool sentRoot = false;
            for (const auto& request : requests)
                sentRoot = sentRoot || request.query.queryItemValue(QStringLiteral("datasetRoot")) == datasetRoot;
            QVERIFY(sentRoot);
            // The dialog no longer exists here, and the checks below look up its children.
            return;
        }
        QVERIFY(experiments.isEmpty());
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(child<QPushButton>("quantSourcesBind")->isEnabled());
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its moc output has to
// be included after it.
TOVRA_TEST(TerminalQuantSourcesTest)

#include "terminal_quant_sources_test.moc"
