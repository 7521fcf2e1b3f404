/*
 * Drives the IPO page against a loopback server that answers from a queue, and checks its state,
 * its widgets and the requests it sent. A reply is queued before the action that causes the read,
 * and the QTRY macros then run the event loop until the page has dealt with it. Tab 0 is the
 * calendar, read by month, and tab 1 the subscription list, read by date range. Each test gets a
 * new page from init, which also replaces the save dialog with an answer taken from pickedPath.
 * The assistant tests read an observation with operatorRead, build a plan on it, and pass that
 * plan to operatorApply.
 */
#include "terminal/ipo/terminal_ipo.h"

#include "market/terminal_controls.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "terminal/ipo/ipo_month_grid.h"
#include "ui/dialogs/save_path.h"
#include "ui/look/desktop_labels.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using Reply = LoopbackServer::Reply;

// The addresses the page reads from: the first for the calendar tab, the second for the
// subscription tab. Replies are queued and requests counted by them.
const QString calendarPath = QStringLiteral("/api/tovra-tools/ipo-calendar");
const QString subscriptionPath = QStringLiteral("/api/tovra-workbench/ipo");

// Wraps events in the reply the page expects, with an "events" array at the top level and one
// coverage entry beside it.
QByteArray calendarBody(const QJsonArray& events)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("events"), events},
                                     {QStringLiteral("coverage"),
                                      QJsonArray{QJsonObject{{QStringLiteral("market"), QStringLiteral("hk")},
                                                             {QStringLiteral("source"), QStringLiteral("HKEX")},
                                                             {QStringLiteral("status"), QStringLiteral("ok")}}}}})
        .toJson(QJsonDocument::Compact);
}

// The date is passed on unchecked, so tests can also give the compact form or text that is no
// date. The symbol is the name in capitals.
QJsonObject calendarEvent(const QString& name, const QString& date, const QString& market = QStringLiteral("hk"))
{
    return QJsonObject{{QStringLiteral("name"), name},        {QStringLiteral("date"), date},
                       {QStringLiteral("symbol"), name.toUpper()}, {QStringLiteral("market"), market},
                       {QStringLiteral("type"), QStringLiteral("listing")}};
}

// The note on a reversed date range in each interface language.
struct NoteForm {
    // Label of the data row; the two fields below hold the code given to setDesktopLanguage and
    // the exact text the note must then show.
    const char* name;
    QString language;
    QString note;
};

// Both tests of reversed ranges build their rows from this one list, so a changed text or a
// further language needs an edit here only. The list is made on the first call, and the reference
// stays valid after that.
const QList<NoteForm>& noteForms()
{
    static const QList<NoteForm> forms{
        {"Simplified", QStringLiteral("cn"), QStringLiteral("起始日期晚于截止日期，请调整日期区间。")},
        {"Traditional", QStringLiteral("tw"), QStringLiteral("起始日期晚於截止日期，請調整日期區間。")},
        {"English", QStringLiteral("en"), QStringLiteral("The start date is after the end date. Adjust the date range.")},
    };
    return forms;
}

}  // namespace

class TerminalIpoTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared after the fixture whose api it is built on, so it would also be destroyed before
    // it.
    std::unique_ptr<TerminalIpo> page;
    // What the replaced save dialog answers: a path to save to, empty for a cancelled dialog, or
    // the word "later" to hold the answer back in pendingAnswer.
    QString pickedPath;
    SavePathAnswer pendingAnswer;

    // A shown page with the current month's calendar loaded.
    void loadCalendar(const QJsonArray& events)
    {
        // Queued before the reload so that the request finds its reply waiting. If the wait below
        // times out, the macro leaves this helper but not the test that called it, which goes on
        // to its own checks.
        fx.own->queue("GET", calendarPath, Reply::json(200, calendarBody(events)));
        page->reload();
        QTRY_VERIFY(page->loaded);
    }

    // The title is the month as yyyy-MM. Tests compare it with the month parameter of requests and
    // append "-01" to get a date.
    QString shownMonth() const { return page->titleLabel->text(); }

    // Builds a plan around the caller's extra fields. The observation's stateHash becomes
    // beforeHash, which ties the plan to the state that was seen.
    QJsonObject plan(const QString& key, const QJsonObject& observation, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("beforeHash"), observation.value(QStringLiteral("stateHash")));
        extra.insert(QStringLiteral("accountId"), QStringLiteral("acct-1"));
        extra.insert(QStringLiteral("kind"), QStringLiteral("native-data-control"));
        // Keeps a feature given by the caller and falls back to "ipo"; the range test passes
        // "ipo-alternate".
        extra.insert(QStringLiteral("feature"), extra.value(QStringLiteral("feature")).toString(QStringLiteral("ipo")));
        extra.insert(QStringLiteral("action"), key);
        return extra;
    }

    // The request form of an action, with its key and arguments; operatorApply takes it together
    // with the plan.
    static QJsonObject command(const QString& key, const QJsonObject& args = {})
    {
        return QJsonObject{{QStringLiteral("canonicalActionKey"), key}, {QStringLiteral("args"), args}};
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        page = std::make_unique<TerminalIpo>(fx.api.get());
        page->resize(1200, 800);
        page->show();
        // The test object lives through the whole run, so answers left by the test before must be
        // cleared.
        pickedPath.clear();
        pendingAnswer = nullptr;
        // No dialog opens in these tests. The callback is either answered within the click, so
        // that the file is there when click returns, or kept so that a test can let something
        // happen in between.
        setSavePathPicker([this](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer done) {
            if (pickedPath == QLatin1String("later"))
                pendingAnswer = std::move(done);
            else
                done(pickedPath);
        });
    }

    // The page was built on fx.api, so it goes before the next init starts the fixture again.
    void cleanup() { page.reset(); }

    // The picker is held outside this object and captures its pointer, so it must be taken back
    // before the object is gone.
    void cleanupTestCase() { setSavePathPicker({}); }

    void readsTheShownMonthAndOnlyTheNewestReplyApplies()
    {
        // Both replies are held at the server, so the test decides in which order they arrive.
        Reply first = Reply::json(200, calendarBody({calendarEvent(QStringLiteral("old"), QStringLiteral("2026-05-02"))}));
        first.hold = true;
        Reply second = Reply::json(200, calendarBody({calendarEvent(QStringLiteral("new"), QStringLiteral("2026-05-03"))}));
        second.hold = true;
        fx.own->queue("GET", calendarPath, first);
        fx.own->queue("GET", calendarPath, second);
        page->reload();
        // Waits until the first request has reached the server before the second is sent;
        // otherwise the indexes 0 and 1 used below could be swapped.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        page->reload();
        QTRY_COMPARE(fx.own->heldCount(), 2);
        QCOMPARE(fx.own->requests().at(0).query.queryItemValue(QStringLiteral("month")), shownMonth());
        // One step for each reload. The count started at 0 with the new page, so showing the page
        // has not sent a read by itself.
        QCOMPARE(page->requestRevision, 2);
        // The newer reply arrives first and is shown. The older one then comes late and must not
        // replace it.
        fx.own->release(1);
        QTRY_VERIFY(page->loaded);
        fx.own->release(0);
        // An ignored reply leaves no sign to wait for, so the test gives it 100 ms to do harm
        // before it looks.
        QTest::qWait(100);
        QCOMPARE(page->events.size(), 1);
        QCOMPARE(page->events.at(0)[QStringLiteral("name")].toString(), QStringLiteral("new"));
        QCOMPARE(page->statusLabel->text(), QStringLiteral("1 条记录"));
    }

    void failedOrMalformedRepliesShowTheirText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // A reply with status 200 still counts as failed when "events" is absent or is not an
        // array, and the page then shows its own text.
        QTest::newRow("no events") << 200 << QByteArray("{\"coverage\":[]}") << "服务返回的日历格式无效。";
        QTest::newRow("events not an array") << 200 << QByteArray("{\"events\":{\"a\":1}}") << "服务返回的日历格式无效。";
        // The service's own message is shown as it came. The tags in it must appear as characters,
        // which is why the label has to use plain text.
        QTest::newRow("service error") << 503 << QByteArray("{\"error\":\"<b>维护中</b>\"}") << "<b>维护中</b>";
    }

    void failedOrMalformedRepliesShowTheirText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        fx.own->queue("GET", calendarPath, Reply::json(status, body));
        page->reload();
        QTRY_VERIFY(!page->loading);
        // A failed read leaves nothing to export: no rows, and both export buttons disabled.
        QVERIFY(!page->loaded);
        QCOMPARE(page->error, shown);
        QCOMPARE(page->statusLabel->text(), shown);
        QCOMPARE(page->statusLabel->textFormat(), Qt::PlainText);
        QCOMPARE(page->recordTable->rowCount(), 0);
        QVERIFY(!page->csvButton->isEnabled());
        QVERIFY(!page->icsButton->isEnabled());
    }

    // The machine speaks German; like every other text of the page the grid's names are
    // Simplified Chinese, and weeks start on Monday. The pop-up calendars of the date edits agree.
    void monthGridSpeaksThePagesLanguage()
    {
        // Keeps the default locale so that it can be put back. German has to be set before the
        // page is made, because a widget takes up the default locale when it is constructed.
        const QLocale machine;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        page = std::make_unique<TerminalIpo>(fx.api.get());
        QLocale::setDefault(machine);
        page->show();
        page->monthGrid->setCurrentPage(2026, 5);
        // The object name comes from inside QCalendarWidget. The VERIFY below stops the test if a
        // Qt release no longer uses it.
        const auto* monthButton = page->monthGrid->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        const QAbstractItemModel* cells = page->monthGrid->findChild<QTableView*>()->model();
        QVERIFY(monthButton && cells);
        // Row 0 of the calendar's table holds the names of the days, so column 0 shows on which
        // day the week starts.
        const auto header = [cells](int column) { return cells->index(0, column).data().toString(); };
        QCOMPARE(monthButton->text(), QStringLiteral("五月"));
        QCOMPARE(header(0), QStringLiteral("周一"));
        QCOMPARE(header(6), QStringLiteral("周日"));
        QCOMPARE(page->startDateEdit->calendarWidget()->locale(), page->monthGrid->locale());
    }

    // The window's dictionary knows a few of the page's texts; translating those alone would
    // leave the filters half in English, half in Chinese.
    void filtersKeepTheirTextsInAnEnglishInterface()
    {
        // Collects the entries of the three filters in a fixed order, so that the lists from
        // before and after the change of language can be compared whole.
        const auto texts = [this] {
            QStringList all;
            for (const QComboBox* box : {page->viewBox, page->marketBox, page->eventBox}) {
                for (int i = 0; i < box->count(); ++i)
                    all << box->itemText(i);
            }
            return all;
        };
        const QStringList chinese = texts();
        QVERIFY(chinese.contains(QStringLiteral("全部市场")));
        // The language outlives the page, so it is set back even when a failing check leaves the
        // test early.
        const auto restore = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        setDesktopLanguage(QStringLiteral("en"), page.get());
        QCOMPARE(texts(), chinese);
    }

    void bothDayFormsCountOnOneDayAndChoosingADayNarrowsTheTable()
    {
        // A day of the current month, since that is the month a new page shows. The first exists
        // in each month.
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        loadCalendar({calendarEvent(QStringLiteral("a"), first.toString(Qt::ISODate)),
                      calendarEvent(QStringLiteral("b"), first.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("us")),
                      calendarEvent(QStringLiteral("c"), QStringLiteral("someday"))});
        // With no day chosen, the event without a usable date is listed too.
        QCOMPARE(page->visibleRows.size(), 3);
        // Sets the day directly instead of clicking on it. The table follows after render, and
        // "someday" drops out because it falls on no day.
        page->selectedDay = first;
        page->render();
        QCOMPARE(page->visibleRows.size(), 2);
        QCOMPARE(page->statusLabel->text(), first.toString(Qt::ISODate) + QStringLiteral("   ·   2 条记录"));

        page->marketBox->setCurrentIndex(page->marketBox->findData(QStringLiteral("us")));
        page->render();
        QCOMPARE(page->filtered.size(), 1);
        // Spaces around the search text do not count: "  B " finds the event named b, whose symbol
        // is B. Setting the text updates the list at once, without a call to render.
        page->searchEdit->setText(QStringLiteral("  B "));
        QCOMPARE(page->filtered.size(), 1);
        page->searchEdit->setText(QStringLiteral("zzz"));
        QCOMPARE(page->filtered.size(), 0);
        // With no event left after filtering, there is nothing to write to a calendar file.
        QVERIFY(!page->icsButton->isEnabled());
    }

    // Return or Enter on the day the keyboard highlights in the month grid narrows the list to
    // it, as a click on the day does.
    void returnOnAHighlightedDayNarrowsTheList_data()
    {
        // Qt reports the main key and the one on the keypad as different keys, and both must work.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void returnOnAHighlightedDayNarrowsTheList()
    {
        QFETCH(int, key);
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        const QDate second = first.addDays(1);
        // One event on the first day and two on the second, so the row count tells the three cases
        // apart: 1 for the wrong day, 2 for the right one, 3 for no narrowing.
        loadCalendar({calendarEvent(QStringLiteral("a"), first.toString(Qt::ISODate)),
                      calendarEvent(QStringLiteral("b"), second.toString(Qt::ISODate)),
                      calendarEvent(QStringLiteral("c"), second.toString(Qt::ISODate))});
        QCOMPARE(page->visibleRows.size(), 3);
        page->monthGrid->setSelectedDate(first);
        QVERIFY(showActive(page.get()));
        page->monthGrid->setFocus();
        QTRY_VERIFY(page->monthGrid->hasFocus());
        QWidget* keys = keyboard();
        QTest::keyClick(keys, Qt::Key_Right);
        QCOMPARE(page->monthGrid->selectedDate(), second);
        // Moving the highlight with the arrow keys does not narrow the list yet; that takes the
        // key press below.
        QCOMPARE(page->visibleRows.size(), 3);
        // A real keypad Enter carries the keypad modifier, so the simulated one does too.
        QTest::keyClick(keys, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(page->selectedDay, second);
        QCOMPARE(page->recordTable->rowCount(), 2);
        QCOMPARE(page->statusLabel->text(), second.toString(Qt::ISODate) + QStringLiteral("   ·   2 条记录"));
        QVERIFY(page->allDatesButton->isVisible());
        // The focus stays in the grid, so the user can go on to another day with the arrow keys.
        QVERIFY(page->monthGrid->hasFocus());
    }

    void exportsNumberTheirFilesAndAFailedOneLeavesNothing()
    {
        loadCalendar({calendarEvent(QStringLiteral("a"), QStringLiteral("2026-05-02"))});
        QTemporaryDir dir;

        // The folder does not exist, so the write must fail. The sequence number is not used up,
        // no export is recorded, and the status line says something.
        pickedPath = dir.filePath(QStringLiteral("missing/out.csv"));
        page->csvButton->click();
        QVERIFY(!QFile::exists(pickedPath));
        QCOMPARE(page->exportSequence, 0);
        QVERIFY(page->lastExport.isEmpty());
        QVERIFY(!page->statusLabel->text().isEmpty());

        pickedPath.clear();  // cancelled
        // A cancelled dialog must leave the status line as it was, here with the text of the
        // failed export before it.
        const QString before = page->statusLabel->text();
        page->icsButton->click();
        QCOMPARE(page->statusLabel->text(), before);

        pickedPath = dir.filePath(QStringLiteral("month.ics"));
        page->icsButton->click();
        // This is the first export that succeeds and it gets number 1, since neither the failure
        // nor the cancelled dialog counted.
        QCOMPARE(page->exportSequence, 1);
        QCOMPARE(page->statusLabel->text(), QStringLiteral("已导出 ") + pickedPath);
        QFile file(pickedPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(page->lastExport.value(QStringLiteral("bytes")).toInt(), bytes.size());
        QCOMPARE(page->lastExport.value(QStringLiteral("sequence")).toInt(), 1);
        // The record holds a digest of the filtered events, which ties the file to the list it was
        // made from.
        QCOMPARE(page->lastExport.value(QStringLiteral("eventsHash")).toString(), TerminalControls::digest(page->filtered));
        QCOMPARE(page->lastExport.value(QStringLiteral("eventCount")).toInt(), 1);
        QVERIFY(bytes.startsWith("BEGIN:VCALENDAR\r\n"));
    }

    // Both exports propose their files in the documents folder, never the folder the program was
    // started from; then in the folder last chosen for a file of their kind while it exists; and
    // in the home folder when there is no documents folder.
    void exportsStartInTheDocumentsFolderOrTheLastOneOfTheirKind()
    {
        loadCalendar({calendarEvent(QStringLiteral("a"), QStringLiteral("2026-05-02"))});
        QString proposed;
        QString chosen;
        // Notes the proposed path and answers with chosen, which is empty, and so a cancel, unless
        // the test sets it. The picker refers to local variables of this test; init replaces it
        // before the next test can click.
        setSavePathPicker([&](QWidget*, const QString&, const QString& path, const QString&, SavePathAnswer done) {
            proposed = path;
            done(chosen);
        });
        // Works because the picker is called within the click, so proposed is already up to date
        // when click returns.
        const auto proposal = [&](QPushButton* button) {
            button->click();
            return proposed;
        };
        const QDir documents(documentsFolder());
        const QString csv = QStringLiteral("tovra-ipo.csv");
        QCOMPARE(proposal(page->csvButton), documents.filePath(csv));
        // The name of the calendar file is taken from the first proposal and only its beginning is
        // checked; the later checks compare the folder with the same name.
        const QString ics = QFileInfo(proposal(page->icsButton)).fileName();
        QVERIFY2(ics.startsWith(QStringLiteral("Tovra-IPO-")), qPrintable(proposed));
        QCOMPARE(proposed, documents.filePath(ics));

        QTemporaryDir elsewhere;
        chosen = QDir(elsewhere.path()).filePath(QStringLiteral("chosen.csv"));
        page->csvButton->click();
        QVERIFY(QFile::exists(chosen));
        // From here the dialogs are cancelled again, so asking for a proposal does not itself
        // change the remembered folder.
        chosen.clear();
        // The folder is remembered for each kind of file: CSV now starts where the last CSV went,
        // while the calendar file still starts in the documents folder.
        QCOMPARE(proposal(page->csvButton), QDir(elsewhere.path()).filePath(csv));
        QCOMPARE(proposal(page->icsButton), documents.filePath(ics));

        // Once the remembered folder is gone, the proposal goes back to the documents folder.
        QVERIFY(elsewhere.remove());
        QCOMPARE(proposal(page->csvButton), documents.filePath(csv));
        // With the documents folder missing too, the home folder is the last resort. The guard
        // below puts the setting back for the tests that follow.
        setDocumentsFolder(documents.filePath(QStringLiteral("missing")));
        const auto restore = qScopeGuard([&documents] { setDocumentsFolder(documents.path()); });
        QCOMPARE(proposal(page->csvButton), QDir::home().filePath(csv));
        QCOMPARE(proposal(page->icsButton), QDir::home().filePath(ics));
    }

    // Replies are handled while the save dialog is open: a new read in that time prevents the file.
    void aReloadWhileTheCalendarDialogIsOpenPreventsTheFile()
    {
        const QJsonArray events{calendarEvent(QStringLiteral("a"), QStringLiteral("2026-05-02"))};
        loadCalendar(events);
        // Makes the picker keep the callback, which stands for a dialog that is still open.
        pickedPath = QStringLiteral("later");
        page->icsButton->click();
        QVERIFY(pendingAnswer);
        loadCalendar(events);  // same records, new generation
        QTemporaryDir dir;
        // The folder exists and the path is usable, so if no file appears it is because the page
        // turned the answer down. Equal records do not help: what counts is that a new read took
        // place.
        pendingAnswer(dir.filePath(QStringLiteral("late.ics")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("late.ics"))));
        QCOMPARE(page->exportSequence, 0);
    }

    void subscriptionRangeOver366DaysIsRefusedWithoutARequest()
    {
        page->tabBar->setCurrentIndex(1);
        // Switching the tab starts a read of its own. It has to be over before the requests are
        // counted, or it would be taken for one sent by the refused range.
        QTRY_VERIFY(!page->loading);
        const int sent = fx.own->requests().size();
        // 1 January 2026 and 3 January 2027 lie 367 days apart, one more than allowed. The second
        // half of the test moves the end to 2 January, 366 days apart, and that range is read.
        page->startDateEdit->setDate(QDate(2026, 1, 1));
        page->endDateEdit->setDate(QDate(2027, 1, 3));
        // Changing the dates does not read by itself; the status line asks the user to do it.
        QCOMPARE(page->statusLabel->text(), QStringLiteral("日期范围已改变，点击读取。"));
        page->reload();
        QTRY_COMPARE(page->statusLabel->text(), QStringLiteral("请选择不超过 366 天的日期区间。"));
        QCOMPARE(fx.own->requests().size(), sent);

        fx.own->queue("GET", subscriptionPath,
                      Reply::json(200, R"({"data":[{"name":"甲","ts_code":"600001.SH","ipo_date":"20260105"}],)"
                                       R"("coverage":{"requested_start":"20260101","status":"ok"}})"));
        page->endDateEdit->setDate(QDate(2027, 1, 2));
        page->reload();
        QTRY_VERIFY(page->loaded);
        // The date edits hold dates, but the service is asked with the compact form yyyyMMdd.
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("end_date")), QStringLiteral("20270102"));
        // The summary is put together from the coverage part of the reply: the requested start and
        // the status.
        QCOMPARE(page->summaryLabel->text(), QStringLiteral("20260101    ·    ok"));
        QCOMPARE(page->csvButton->isEnabled(), true);
        QVERIFY(page->subscriptionCsv().startsWith("\xEF\xBB\xBF\"name\",\"ts_code\""));
    }

    // Subscription dates whose start comes after the end are refused beside them, in the
    // interface language, as they are set and when read: nothing is sent and the rows read
    // before stay. Put in order, the read goes out.
    void reversedSubscriptionRangeIsRefusedBesideTheDates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        for (const NoteForm& form : noteForms())
            QTest::newRow(form.name) << form.language << form.note;
    }
    void reversedSubscriptionRangeIsRefusedBesideTheDates()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        const auto restore = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        const QByteArray rows = R"({"data":[{"name":"甲","ts_code":"600001.SH","ipo_date":"20260105"}]})";
        // Queued before the tab is switched, because the switch itself sends the first read.
        fx.own->queue("GET", subscriptionPath, Reply::json(200, rows));
        page->tabBar->setCurrentIndex(1);
        QTRY_VERIFY(page->loaded);
        QCOMPARE(page->recordTable->rowCount(), 1);
        setDesktopLanguage(language, page.get());
        // The page's own starting dates are in order. They are kept so that the range can be put
        // right again later.
        const QDate start = page->startDateEdit->date();
        const QDate end = page->endDateEdit->date();

        // The smallest reversal there is: the start lies one day after the end.
        page->startDateEdit->setDate(end.addDays(1));
        const auto noteShown = [this] { return page->findChild<QLabel*>(QStringLiteral("dateRangeNote")); };
        QLabel* shown = noteShown();
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), note);
        // The note shares a container with the date edit, which is what places it beside the dates
        // and not in the status line.
        QVERIFY(shown->parentWidget()->isAncestorOf(page->startDateEdit));
        page->reload();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), note);
        // The refused reload touches nothing: the rows from the first read are still there and
        // still count as loaded. The record count stays Chinese in each language of this test,
        // while the note follows the interface.
        QVERIFY(page->loaded);
        QCOMPARE(page->recordTable->rowCount(), 1);
        QCOMPARE(page->statusLabel->text(), QStringLiteral("1 条记录"));

        // Back from the calendar tab the dates are still reversed: its rows are not shown for them.
        fx.own->queue("GET", calendarPath, Reply::json(200, calendarBody({calendarEvent(QStringLiteral("a"), QStringLiteral("2026-05-02"))})));
        // On the calendar tab the note is hidden, as the range plays no part there.
        page->tabBar->setCurrentIndex(0);
        QTRY_VERIFY(page->loaded);
        QVERIFY(!shown->isVisible());
        page->tabBar->setCurrentIndex(1);
        QVERIFY(shown->isVisible());
        // Coming back sends no read for reversed dates, and the table must be empty so that the
        // calendar's rows do not pass for subscriptions.
        QCOMPARE(page->recordTable->rowCount(), 0);

        // In order, the note goes and the read is sent: the only one since the first.
        page->startDateEdit->setDate(start);
        QVERIFY(!shown->isVisible());
        fx.own->queue("GET", subscriptionPath, Reply::json(200, rows));
        page->reload();
        QTRY_VERIFY(page->loaded);
        // One read from the first switch and this one. Neither the refused reload nor the return
        // to the tab has sent another.
        QCOMPARE(fx.own->count("GET", subscriptionPath), 2);
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("start_date")),
                 start.toString(QStringLiteral("yyyyMMdd")));
        QCOMPARE(page->recordTable->rowCount(), 1);
    }

    void reversedRangeNoteMovesNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        // From the page's width in the smallest window to a wide screen's.
        for (const int width : {540, 760, 1000, 1700}) {
            // Four widths and three languages give 12 rows, named for example "540, English". The
            // longest text and the narrowest page meet in one of them.
            for (const NoteForm& form : noteForms())
                QTest::addRow("%d, %s", width, form.name) << width << form.language << form.note;
        }
    }

    // The note on reversed subscription dates shows whole and moves no control of the page, at
    // any width and in each language; while it shows, the line under the table asks for no read.
    void reversedRangeNoteMovesNothing()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(QString, note);
        const auto restore = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        page->resize(width, 800);
        setDesktopLanguage(language, page.get());
        const QByteArray rows = R"({"data":[{"name":"甲","ts_code":"600001.SH","ipo_date":"20260105"}]})";
        fx.own->queue("GET", subscriptionPath, Reply::json(200, rows));
        page->tabBar->setCurrentIndex(1);
        QTRY_VERIFY(page->loaded);
        // Takes the place of each visible widget in the page's coordinates. Layout requests are
        // posted events, and handling one can post another for the parent, so they are delivered
        // three times before measuring. The note itself is left out, as it is the one widget meant
        // to appear.
        const auto placed = [this] {
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QMap<QWidget*, QRect> places;
            for (QWidget* widget : page->findChildren<QWidget*>()) {
                if (widget->isVisible() && widget->objectName() != QLatin1String("dateRangeNote"))
                    places.insert(widget, QRect(widget->mapTo(page.get(), QPoint()), widget->size()));
            }
            return places;
        };
        const QMap<QWidget*, QRect> before = placed();
        const QDate start = page->startDateEdit->date();
        const QDate end = page->endDateEdit->date();

        page->startDateEdit->setDate(end.addDays(1));
        const QMap<QWidget*, QRect> after = placed();
        auto* shown = page->findChild<QLabel*>(QStringLiteral("dateRangeNote"));
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), note);
        // A label narrower than its size hint would cut the text off.
        QVERIFY(shown->width() >= shown->sizeHint().width());
        // No other widget may appear or vanish with the note. The maps are sorted by pointer, so
        // equal sets of widgets give equal lists of keys.
        QCOMPARE(after.keys(), before.keys());
        // Position and size must both be unchanged; on failure the message names the class of the
        // widget that moved.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()->metaObject()->className()));

        // Dates changed in order drop the rows and ask for a read; reversed again, the note
        // refuses it and the line says only what the table holds.
        page->startDateEdit->setDate(start);
        QCOMPARE(page->statusLabel->text(), QStringLiteral("日期范围已改变，点击读取。"));
        page->startDateEdit->setDate(end.addDays(1));
        QVERIFY(shown->isVisible());
        QCOMPARE(page->statusLabel->text(), QStringLiteral("0 条记录"));
        page->reload();
        QCOMPARE(page->statusLabel->text(), QStringLiteral("0 条记录"));
        // Just the read from switching the tab: none of the date changes and not the refused
        // reload sent another.
        QCOMPARE(fx.own->count("GET", subscriptionPath), 1);
    }

    void assistantActsOnlyOnAFreshPlan()
    {
        loadCalendar({calendarEvent(QStringLiteral("a"), QStringLiteral("2026-05-02"))});
        const QString account = QStringLiteral("acct-1");
        // Without an account, or with a key the page does not know, the observation is empty.
        QVERIFY(page->operatorRead(QString(), QStringLiteral("ipo-page:search"), {}).isEmpty());
        QVERIFY(page->operatorRead(account, QStringLiteral("ipo-page:unknown"), {}).isEmpty());

        QJsonObject seen = page->operatorRead(account, QStringLiteral("ipo-page:search"), {});
        QCOMPARE(seen.value(QStringLiteral("schemaVersion")).toString(), QStringLiteral("tovra.native-ipo-observation/v1"));
        QCOMPARE(seen.value(QStringLiteral("loadedMonth")).toString(), shownMonth());
        // While no day is chosen, the observation reports null for it.
        QVERIFY(seen.value(QStringLiteral("selectedDay")).isNull());

        const QJsonObject args{{QStringLiteral("value"), QString(160, QLatin1Char('s'))}};
        QJsonObject target = plan(QStringLiteral("ipo-page:search"), seen,
                                  {{QStringLiteral("field"), QStringLiteral("search")},
                                   {QStringLiteral("value"), QString(160, QLatin1Char('s'))}});
        // Differs from the good plan in beforeHash alone, so the refusal can only come from the
        // hash. The same command with the right hash then succeeds.
        QJsonObject stale = target;
        stale.insert(QStringLiteral("beforeHash"), QString(64, QLatin1Char('0')));
        QVERIFY(page->operatorApply(account, command(QStringLiteral("ipo-page:search"), args), stale).isEmpty());
        QCOMPARE(page->operatorApply(account, command(QStringLiteral("ipo-page:search"), args), target),
                 QJsonObject({{QStringLiteral("acted"), true}}));
        // All 160 characters must arrive; a search field that cut the text would leave the page in
        // a state other than the planned one.
        QCOMPARE(page->searchEdit->text().size(), 160);

        // Month "next" reloads: the plan predicts the next request revision.
        seen = page->operatorRead(account, QStringLiteral("ipo-page:month"), {});
        // Worked out from the shown title with date arithmetic, so that December is followed by
        // January of the next year: 2026-12 gives 2027-01.
        const QDate next = QDate::fromString(shownMonth() + QStringLiteral("-01"), Qt::ISODate).addMonths(1);
        target = plan(QStringLiteral("ipo-page:month"), seen,
                      {{QStringLiteral("month"), next.toString(QStringLiteral("yyyy-MM"))},
                       {QStringLiteral("requestRevision"), page->requestRevision}});
        const QJsonObject nextArgs{{QStringLiteral("value"), QStringLiteral("next")}};
        // Refused because the plan names the current revision. The refusal must also leave the
        // state alone, since the next call succeeds with the same beforeHash and only the revision
        // raised by one.
        QVERIFY(page->operatorApply(account, command(QStringLiteral("ipo-page:month"), nextArgs), target).isEmpty());
        target.insert(QStringLiteral("requestRevision"), page->requestRevision + 1);
        const int sent = fx.own->requests().size();
        QVERIFY(!page->operatorApply(account, command(QStringLiteral("ipo-page:month"), nextArgs), target).isEmpty());
        QCOMPARE(shownMonth(), next.toString(QStringLiteral("yyyy-MM")));
        // The new month shows and the page is loading as soon as the call returns; the request
        // reaches the server a little later, so it is waited for.
        QVERIFY(page->loading);
        QTRY_COMPARE(fx.own->requests().size(), sent + 1);
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("month")), shownMonth());
    }

    void assistantCalendarExportGoesIntoAFolderOfItsOwn()
    {
        page->searchEdit->clear();
        loadCalendar({calendarEvent(QStringLiteral("a"), QStringLiteral("2026-05-02")),
                      calendarEvent(QStringLiteral("b"), QStringLiteral("TBD"))});
        const QString account = QStringLiteral("acct-1");
        const QJsonObject seen = page->operatorRead(account, QStringLiteral("ipo-page:export-ics"), {});
        QVERIFY(seen.value(QStringLiteral("exportAvailable")).toBool());
        // Counts the filtered events, including the one without a usable date that the calendar
        // file will leave out.
        QCOMPARE(seen.value(QStringLiteral("filteredCount")), QJsonValue(2));
        // The plan has to foretell the export: the next sequence number, which is 1 on a new page,
        // the hash and number of the filtered events, and the file name for the shown month.
        QJsonObject exportPlan{{QStringLiteral("sequence"), 1},
                               {QStringLiteral("eventsHash"), seen.value(QStringLiteral("filteredHash"))},
                               {QStringLiteral("eventCount"), 2},
                               {QStringLiteral("filename"), QStringLiteral("Tovra-IPO-") + shownMonth() + QStringLiteral(".ics")}};
        QJsonObject target = plan(QStringLiteral("ipo-page:export-ics"), seen, {{QStringLiteral("export"), exportPlan}});
        QVERIFY(!page->operatorApply(account, command(QStringLiteral("ipo-page:export-ics")), target).isEmpty());
        const QString path = page->lastExport.value(QStringLiteral("path")).toString();
        QVERIFY(QFile::exists(path));
        // The slash at the end of the prefix makes sure that the file lies below the exports
        // folder and not in a folder whose name merely begins the same way.
        QVERIFY(path.startsWith(documentsFolder() + QStringLiteral("/Tovra Exports/")));
        // The event without a day is left out of the file, and the page says so, as it does
        // for the user's own export.
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll().count("BEGIN:VEVENT"), 1);
        QVERIFY(page->statusLabel->text().endsWith(QStringLiteral("（1 个事件没有日期，未写入）")));
        // The same plan again names a sequence that is no longer next.
        target = plan(QStringLiteral("ipo-page:export-ics"), page->operatorRead(account, QStringLiteral("ipo-page:export-ics"), {}),
                      {{QStringLiteral("export"), exportPlan}});
        // The observation is fresh, so the hash of the state fits; the plan still asks for
        // sequence 1 when 2 would be next. This keeps a repeated plan from writing a second file.
        QVERIFY(page->operatorApply(account, command(QStringLiteral("ipo-page:export-ics")), target).isEmpty());
        QCOMPARE(page->exportSequence, 1);
    }

    void subscriptionRangeControlTakesAtMost365Days_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("acts");
        // 2024 is a leap year, so 1 January and 31 December lie 365 days apart, and 1 January 2025
        // is one day too far. The assistant's limit is thus one day below the 366 that the page
        // accepts from the date edits.
        QTest::newRow("365 days") << "2024-01-01" << "2024-12-31" << true;
        QTest::newRow("366 days") << "2024-01-01" << "2025-01-01" << false;
        QTest::newRow("end before start") << "2024-02-01" << "2024-01-31" << false;
        // Dates must exist and be written in full ISO form: 30 February is refused, and so is a
        // month or day of one digit.
        QTest::newRow("impossible day") << "2026-02-01" << "2026-02-30" << false;
        QTest::newRow("not iso") << "2026-5-1" << "2026-05-31" << false;
    }

    void subscriptionRangeControlTakesAtMost365Days()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, acts);
        page->tabBar->setCurrentIndex(1);
        // Lets the read caused by the tab switch finish, so that it is not counted among the
        // requests below.
        QTRY_VERIFY(!page->loading);
        const QString account = QStringLiteral("acct-1");
        const QString key = QStringLiteral("ipo-alternate-modal:range");
        const QJsonObject args{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
        const QJsonObject seen = page->operatorRead(account, key, args);
        QCOMPARE(seen.value(QStringLiteral("schemaVersion")).toString(),
                 QStringLiteral("tovra.native-ipo-alternate-observation/v1"));
        const QJsonObject target = plan(key, seen,
                                        {{QStringLiteral("feature"), QStringLiteral("ipo-alternate")},
                                         {QStringLiteral("start"), start},
                                         {QStringLiteral("end"), end}});
        const int sent = fx.own->requests().size();
        // An empty answer means refused, anything else means done, so the row's flag is compared
        // with the answer not being empty.
        QCOMPARE(!page->operatorApply(account, command(key, args), target).isEmpty(), acts);
        if (acts)
            QCOMPARE(page->startDateEdit->date().toString(Qt::ISODate), start);
        // Setting the range changes the dates without reading them. The short wait gives an
        // unwanted request time to show up before the count is compared.
        QTest::qWait(30);
        QCOMPARE(fx.own->requests().size(), sent);
    }
};

// As the class uses Q_OBJECT inside a .cpp, the generated moc code is included below it, where the
// class is complete.
TOVRA_TEST(TerminalIpoTest)
#include "terminal_ipo_test.moc"
