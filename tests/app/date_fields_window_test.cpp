#include "support/json_fixtures.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include "account_support.h"
#include "apple_quote.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "support/quote_replies.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

namespace {

// Opens a place of the window and gives the widget whose date fields it shows.
using DateFieldsOpener = std::function<QWidget*(Window&, ServiceFixture&)>;

QWidget* fromTheRail(Window& window, const char* entry)
{
    window.findChild<QPushButton*>(QString::fromLatin1(entry))->click();
    return window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"))->currentWidget();
}

// The paper account's form recording a net asset value, opened from the page's command.
QWidget* observationForm(Window& window, ServiceFixture& fx)
{
    fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(QStringLiteral("acc-1"), 7))));
    window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
    fromTheRail(window, "navPortfolio");
    auto* picker = window.portfolioPage()->findChild<QComboBox*>(QStringLiteral("paperAccountPicker"));
    if (!TOVRA_WAIT_FOR([picker] { return picker->count() == 2; }))
        return nullptr;
    picker->setCurrentIndex(1);
    window.portfolioPage()->findChild<QPushButton*>(QStringLiteral("account_observe"))->click();
    return window.portfolioPage()->findChild<QDialog*>(QStringLiteral("paperAccountForm"));
}

// The IPO calendar's tab of subscriptions, whose range the dates give.
QWidget* ipoSubscriptions(Window& window, ServiceFixture&)
{
    QWidget* page = fromTheRail(window, "feature_ipo");
    for (QTabBar* tabs : page->findChildren<QTabBar*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isVisible() && tabs->tabText(i) == QStringLiteral("A 股申购"))
                tabs->setCurrentIndex(i);
        }
    }
    return page;
}

// The quote page's dialog of the range of prices shown.
QWidget* priceRange(Window& window, ServiceFixture& fx)
{
    QuotePage* quote = appleQuote(window, fx, 30);
    if (!quote)
        return nullptr;
    quote->findChild<QPushButton*>(QStringLiteral("dateBounds"))->click();
    return window.findChild<QDialog*>();
}

// The data center's tab of the IPO calendar.
QWidget* dataCenterIpo(Window& window, ServiceFixture&)
{
    QWidget* page = fromTheRail(window, "feature_data");
    auto* tabs = page->findChild<QTabBar*>();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabData(i).toString() == QLatin1String("ipo"))
            tabs->setCurrentIndex(i);
    }
    return page;
}

// The quant page's dialog preparing a frozen dataset, whose research period the dates give.
QWidget* quantSources(Window& window, ServiceFixture&)
{
    window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
    window.routeFeature(QStringLiteral("quant"));
    auto* opener = window.findChild<QPushButton*>(QStringLiteral("quantStudioSources"));
    if (!opener)
        return nullptr;
    opener->click();
    return window.findChild<QDialog*>(QStringLiteral("quantDatasetSources"));
}

// Opens the calendar of `field` as a click on its arrow does and gives the popup's grid.
QCalendarWidget* openCalendar(QDateTimeEdit* field)
{
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 6, field->height() / 2));
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->findChild<QCalendarWidget*>() : nullptr;
}

// Where the grid cuts a row of its days, or the weekday names, off; empty when it shows all.
QString cutRows(QCalendarWidget* grid)
{
    auto* view = grid->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return QStringLiteral("no days");
    const int rows = view->model()->rowCount();
    const int textNeeds = static_cast<QAbstractItemView*>(view)->sizeHintForRow(rows - 1);
    for (int row = 0; row < rows; ++row) {
        const int top = view->rowViewportPosition(row);
        if (top < 0 || top + view->rowHeight(row) > view->viewport()->height() || view->rowHeight(row) < textNeeds)
            return QStringLiteral("row %1 at %2 + %3 in %4, text %5")
                .arg(row).arg(top).arg(view->rowHeight(row)).arg(view->viewport()->height()).arg(textNeeds);
    }
    return {};
}

// Presses `keys` where typed keys go, or without keys clicks the arrow of `field`, and gives
// the grid of the calendar that opened.
QCalendarWidget* calendarFromKeys(QDateTimeEdit* field, const QKeySequence& keys)
{
    if (keys.isEmpty())
        return openCalendar(field);
    const QKeyCombination pressed = keys[0];
    QTest::keyClick(keyboard(), pressed.key(), pressed.keyboardModifiers());
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->findChild<QCalendarWidget*>() : nullptr;
}

// The month a grid names in its header, then its weekday names in the order shown.
QStringList calendarNames(QCalendarWidget* grid)
{
    auto* month = grid->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    auto* view = grid->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!month || !view)
        return {};
    QStringList names{month->text()};
    for (int column = 0; column < view->model()->columnCount(); ++column)
        names << view->model()->index(0, column).data().toString();
    return names;
}

// What calendarNames gives for December in `language`, in Qt's order, Monday first.
QStringList decemberIn(const QString& language, Qt::DayOfWeek firstDay)
{
    QStringList days;
    QString month;
    if (language == QLatin1String("en")) {
        month = QStringLiteral("December");
        days = QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    } else if (language == QLatin1String("tw")) {
        month = QStringLiteral("12月");
        days = QStringList{"週一", "週二", "週三", "週四", "週五", "週六", "週日"};
    } else {
        month = QStringLiteral("十二月");
        days = QStringList{"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    }
    std::rotate(days.begin(), days.begin() + (firstDay - Qt::Monday), days.end());
    return QStringList{month} + days;
}

// Moves the highlight of an open calendar a week back and a day back.
void walkBackEightDays()
{
    QTest::keyClick(keyboard(), Qt::Key_Up);
    QTest::keyClick(keyboard(), Qt::Key_Left);
}

}  // namespace

Q_DECLARE_METATYPE(DateFieldsOpener)

// The date fields of the window's places and dialogs show their dates in one form in the
// Chinese window, whatever the machine's locale would show.
class DateFieldsWindowTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
    }
    void cleanup() { QSettings().clear(); }

    void dateFieldsShowOneForm_data()
    {
        QTest::addColumn<DateFieldsOpener>("open");
        QTest::newRow("记录净值") << DateFieldsOpener(observationForm);
        QTest::newRow("打新日历") << DateFieldsOpener(ipoSubscriptions);
        QTest::newRow("数据中心 · IPO 日历") << DateFieldsOpener(dataCenterIpo);
        QTest::newRow("行情区间") << DateFieldsOpener(priceRange);
    }
    void dateFieldsShowOneForm()
    {
        QFETCH(DateFieldsOpener, open);
        // A locale whose own form differs: "12/17/26".
        const QLocale machine;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([machine] { QLocale::setDefault(machine); });
        Window window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.language(), QStringLiteral("cn"));
        QWidget* shown = open(window, fx);
        QVERIFY(shown);
        int fields = 0;
        for (QDateTimeEdit* field : shown->findChildren<QDateTimeEdit*>()) {
            if (!field->isVisible())
                continue;
            ++fields;
            QCOMPARE(field->text(), field->date().toString(Qt::ISODate));
        }
        QVERIFY(fields > 0);
    }

    // A date field's calendar shows the weekday names and all six rows of days, in every
    // language at the window's smallest size: a month that spans six weeks with the last of
    // them picked, and one whose sixth row is next month's.
    void calendarPopupsShowEveryRow_data()
    {
        QTest::addColumn<DateFieldsOpener>("open");
        QTest::addColumn<QString>("language");
        const QList<std::pair<const char*, DateFieldsOpener>> places{
            {"记录净值", observationForm}, {"打新日历", ipoSubscriptions}, {"行情区间", priceRange}};
        for (const auto& [place, opener] : places) {
            for (const char* language : {"cn", "tw", "en"})
                QTest::addRow("%s %s", place, language) << opener << QString::fromLatin1(language);
        }
    }
    void calendarPopupsShowEveryRow()
    {
        QFETCH(DateFieldsOpener, open);
        QFETCH(QString, language);
        Window window;
        window.resize(window.minimumSize());
        QVERIFY(showActive(&window));
        window.setLanguage(language);
        QWidget* shown = open(window, fx);
        QVERIFY(shown);
        int fields = 0;
        for (QDateTimeEdit* field : shown->findChildren<QDateTimeEdit*>()) {
            if (!field->isVisible() || !field->calendarPopup())
                continue;
            ++fields;
            for (const QDate day : {QDate(2026, 8, 31), QDate(2026, 2, 1)}) {
                field->setDate(day);
                QCalendarWidget* grid = openCalendar(field);
                QVERIFY(grid);
                QCOMPARE(grid->selectedDate(), day);
                const QString cut = cutRows(grid);
                QVERIFY2(cut.isEmpty(), qPrintable(day.toString(Qt::ISODate) + QLatin1String(": ") + cut));
                grid->window()->close();
                QTRY_VERIFY(!QApplication::activePopupWidget());
            }
        }
        QVERIFY(fields > 0);
    }

    // Every calendar names its months and weekdays in the interface language, whatever the
    // machine's locale, and follows the language switched while it is open and after; the IPO
    // calendar's page keeps its Chinese in every language, its month grid too. Each keeps the
    // first weekday it had.
    void calendarsSpeakTheInterfaceLanguage_data()
    {
        QTest::addColumn<DateFieldsOpener>("open");
        QTest::addColumn<bool>("chineseOnly");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QLocale>("machine");
        const QList<std::tuple<const char*, DateFieldsOpener, bool>> places{
            {"记录净值", observationForm, false},      {"自定义日期区间", priceRange, false},
            {"数据中心 · IPO 日历", dataCenterIpo, false}, {"冻结财务数据集", quantSources, false},
            {"A 股申购", ipoSubscriptions, true}};
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        for (const auto& [place, opener, chineseOnly] : places) {
            for (const char* language : {"cn", "tw", "en"})
                QTest::addRow("%s %s", place, language) << opener << chineseOnly << QString::fromLatin1(language) << english;
        }
        const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
        QTest::newRow("记录净值 en, machine C") << DateFieldsOpener(observationForm) << false << "en" << QLocale::c();
        QTest::newRow("记录净值 tw, machine C") << DateFieldsOpener(observationForm) << false << "tw" << QLocale::c();
        QTest::newRow("自定义日期区间 en, machine Chinese") << DateFieldsOpener(priceRange) << false << "en" << chinese;
        QTest::newRow("A 股申购 en, machine C") << DateFieldsOpener(ipoSubscriptions) << true << "en" << QLocale::c();
    }
    void calendarsSpeakTheInterfaceLanguage()
    {
        QFETCH(DateFieldsOpener, open);
        QFETCH(bool, chineseOnly);
        QFETCH(QString, language);
        QFETCH(QLocale, machine);
        const QLocale before;
        QLocale::setDefault(machine);
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        const QString switched = language == QLatin1String("en") ? QStringLiteral("tw")
                                 : language == QLatin1String("tw") ? QStringLiteral("cn")
                                                                   : QStringLiteral("en");
        const auto shownIn = [chineseOnly](const QString& asked, Qt::DayOfWeek firstDay) {
            return decemberIn(chineseOnly ? QStringLiteral("cn") : asked, firstDay);
        };
        Window window;
        window.resize(window.minimumSize());
        QVERIFY(showActive(&window));
        window.setLanguage(language);
        QWidget* shown = open(window, fx);
        QVERIFY(shown);
        int fields = 0;
        for (const QPointer<QDateTimeEdit> field : shown->findChildren<QDateTimeEdit*>()) {
            if (!field->isVisible() || !field->calendarPopup())
                continue;
            ++fields;
            window.setLanguage(language);
            field->setDate(QDate(2026, 12, 17));
            QPointer<QCalendarWidget> grid = openCalendar(field);
            QVERIFY(grid);
            const Qt::DayOfWeek firstDay = grid->firstDayOfWeek();
            QCOMPARE(calendarNames(grid), shownIn(language, firstDay));
            QCOMPARE(grid->selectedDate(), QDate(2026, 12, 17));

            window.setLanguage(switched);
            QVERIFY(grid);
            QCOMPARE(calendarNames(grid), shownIn(switched, firstDay));
            QCOMPARE(grid->selectedDate(), QDate(2026, 12, 17));
            grid->window()->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QVERIFY(field);
            grid = openCalendar(field);
            QVERIFY(grid);
            QCOMPARE(calendarNames(grid), shownIn(switched, firstDay));
            grid->window()->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QVERIFY(fields > 0);
        // The grids a page shows as its own: the IPO calendar's month grid.
        for (QCalendarWidget* grid : shown->findChildren<QCalendarWidget*>()) {
            if (grid->window()->windowType() == Qt::Popup)
                continue;
            grid->setCurrentPage(2026, 12);
            QCOMPARE(calendarNames(grid), shownIn(switched, grid->firstDayOfWeek()));
        }
    }

    // A press on a calendar field's edge or beside its arrow leaves its date alone: Qt read
    // one as a step up, and the IPO calendar read its records again for another range.
    void aPressBesideTheArrowKeepsTheDate()
    {
        Window window;
        window.resize(window.minimumSize());
        QVERIFY(showActive(&window));
        QWidget* page = ipoSubscriptions(window, fx);
        const QList<QDateEdit*> dates = page->findChildren<QDateEdit*>();
        QVERIFY(!dates.isEmpty());
        QDateEdit* field = dates.constFirst();
        QVERIFY(field->isVisible() && field->calendarPopup());
        const QDate day = field->date();
        const QList<QPoint> beside{{3, field->height() / 2},
                                   {field->width() / 2, 2},
                                   {field->width() / 2, field->height() - 3},
                                   {field->width() - 28, field->height() / 2}};
        for (const QPoint at : beside) {
            QTest::mouseClick(field, Qt::LeftButton, {}, at);
            QTest::mouseDClick(field, Qt::LeftButton, {}, at);
            QVERIFY2(field->date() == day, qPrintable(QStringLiteral("(%1, %2): %3").arg(at.x()).arg(at.y())
                                                          .arg(field->date().toString(Qt::ISODate))));
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY(field->hasFocus());
        }
        QCalendarWidget* grid = openCalendar(field);
        QVERIFY(grid);
        QCOMPARE(grid->selectedDate(), day);
    }

    // Every calendar field of the window's places opens its calendar from the keyboard, as a
    // click on its arrow does. In it the arrows move only the highlight; Escape closes it on the
    // field's date, Return takes the highlighted day, once, and leaves a dialog open. The field
    // keeps the keyboard.
    void calendarsOpenAndPickFromTheKeyboard_data()
    {
        QTest::addColumn<DateFieldsOpener>("open");
        QTest::addColumn<QKeySequence>("keys");
        const QList<std::pair<const char*, DateFieldsOpener>> places{{"记录净值", observationForm},
                                                                     {"打新日历", ipoSubscriptions},
                                                                     {"数据中心 · IPO 日历", dataCenterIpo},
                                                                     {"行情区间", priceRange},
                                                                     {"冻结财务数据集", quantSources}};
        for (const auto& [place, opener] : places) {
            QTest::addRow("%s, Alt+Down", place) << opener << QKeySequence(Qt::AltModifier | Qt::Key_Down);
            QTest::addRow("%s, F4", place) << opener << QKeySequence(Qt::Key_F4);
            QTest::addRow("%s, a click on the arrow", place) << opener << QKeySequence();
        }
    }
    void calendarsOpenAndPickFromTheKeyboard()
    {
        QFETCH(DateFieldsOpener, open);
        QFETCH(QKeySequence, keys);
        Window window;
        QVERIFY(showActive(&window));
        QWidget* shown = open(window, fx);
        QVERIFY(shown);
        int fields = 0;
        for (QDateTimeEdit* field : shown->findChildren<QDateTimeEdit*>()) {
            if (!field->isVisible() || !field->calendarPopup())
                continue;
            ++fields;
            field->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(field->hasFocus());
            const QDate day = field->date();
            QSignalSpy changes(field, &QDateTimeEdit::dateChanged);

            QCalendarWidget* grid = calendarFromKeys(field, keys);
            QVERIFY2(grid, qPrintable(field->date().toString(Qt::ISODate)));
            QCOMPARE(grid->selectedDate(), day);
            walkBackEightDays();
            QCOMPARE(grid->selectedDate(), day.addDays(-8));
            QCOMPARE(field->date(), day);
            QTest::keyClick(keyboard(), Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(field->date(), day);
            QCOMPARE(changes.size(), 0);
            QTRY_VERIFY(field->hasFocus());

            grid = calendarFromKeys(field, keys);
            QVERIFY(grid);
            QCOMPARE(grid->selectedDate(), day);
            walkBackEightDays();
            QCOMPARE(field->date(), day);
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(field->date(), day.addDays(-8));
            QCOMPARE(changes.size(), 1);
            QVERIFY(shown->isVisible());
            QTRY_VERIFY(field->hasFocus());
        }
        QVERIFY(fields > 0);
    }

    // On the IPO calendar's subscriptions, walking a date's calendar reads nothing and drops
    // nothing; the day picked is one change, and 读取 then reads the range it gives, once.
    void aPickedSubscriptionDateIsReadOnce()
    {
        const QString subscriptions = QStringLiteral("/api/tovra-workbench/ipo");
        fx.own->on("GET", subscriptions,
                   Reply::json(200, R"({"data":[{"name":"甲","ts_code":"600001.SH","ipo_date":"20260105"}]})"));
        Window window;
        QVERIFY(showActive(&window));
        QWidget* page = ipoSubscriptions(window, fx);
        QTRY_COMPARE(fx.own->count("GET", subscriptions), 1);
        QTRY_VERIFY(clientIdle(*window.client()));
        QDateEdit* start = page->findChildren<QDateEdit*>().value(0);
        QVERIFY(start && start->isVisible());
        const QDate picked = start->date().addDays(-8);
        QSignalSpy changes(start, &QDateTimeEdit::dateChanged);
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(start->hasFocus());
        QCalendarWidget* grid = calendarFromKeys(start, QKeySequence(Qt::AltModifier | Qt::Key_Down));
        QVERIFY(grid);
        walkBackEightDays();
        QTest::keyClick(keyboard(), Qt::Key_PageUp);
        QTest::keyClick(keyboard(), Qt::Key_PageDown);
        QCOMPARE(grid->selectedDate(), picked);
        QCOMPARE(changes.size(), 0);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(start->date(), picked);

        QPushButton* read = nullptr;
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("读取"))
                read = button;
        }
        QVERIFY(read);
        read->click();
        QTRY_COMPARE(fx.own->count("GET", subscriptions), 2);
        QTRY_VERIFY(clientIdle(*window.client()));
        QCOMPARE(fx.own->count("GET", subscriptions), 2);
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("start_date")),
                 picked.toString(QStringLiteral("yyyyMMdd")));
    }
};

TOVRA_TEST(DateFieldsWindowTest)
#include "date_fields_window_test.moc"
