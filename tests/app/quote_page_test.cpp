/*
 * Drives a whole Window against two loopback servers and checks what the quote page, the search
 * box and the results page show after user actions. A test registers canned replies on fx.provider
 * (public chart and search data) or fx.own (the program's own service), acts on widgets found by
 * object name, then polls with the QTRY macros, because replies arrive through the event loop.
 * Replies must be registered before the action that reads them. Candle counts serve as
 * fingerprints: series that could be confused get different lengths, so the count on the page
 * tells which reply won. Checks that something did not happen count the requests the servers
 * received, after a short wait.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "app/window.h"
#include "app_fixtures.h"
#include "chart/chart.h"
#include "market/market_model.h"
#include "quote/history_statistics.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "support/loopback_server.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"
#include "ui/dialogs/save_path.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// Registered on fx.provider, as are the chart paths; the two /api/terminal paths below are
// registered on fx.own. A test therefore picks the source that answers by picking the server it
// sets up.
const QString searchPath = QStringLiteral("/v1/finance/search");
const QString ownSearchPath = QStringLiteral("/api/terminal/search");
const QString historyPath = QStringLiteral("/api/terminal/history");

// The symbol is part of the path while the range travels in the query, so one registered path
// covers every range of a symbol.
QString chartPath(const QString& symbol)
{
    return QStringLiteral("/v8/finance/chart/") + symbol;
}

}  // namespace

// The quote page and the search that leads to it, in a whole window against the loopback
// services.
class QuotePageTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared after fx, so it is also destroyed before the services if cleanup has not run. One
    // export case resets it in mid-test; the second reset in cleanup then does nothing.
    std::unique_ptr<Window> window;
    // The date of the newest candle in each served series. It is fixed once per test object, so
    // expected dates stay consistent with the replies even if the run crosses midnight.
    QDate last = QDate::currentDate().addDays(-1);

    // Finds a widget by type and object name and never returns null, so callers use the result
    // unchecked. It dereferences window, so it must not be called once a test has reset that.
    template <typename T>
    T* child(const char* name) const
    {
        // The quote page's own widgets first: other pages reuse object names such as "pageTitle".
        T* found = window->quotePage()->findChild<T*>(QLatin1String(name));
        // Reached for widgets outside the quote page, such as the search box or the results table.
        if (!found)
            found = window->findChild<T*>(QLatin1String(name));
        // qFatal ends the whole run, not just this test: a missing name means the lookup itself is
        // out of date.
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
    QLineEdit* box() const { return child<QLineEdit>("symbolSearch"); }
    QComboBox* period() const { return child<QComboBox>("period"); }
    QString status() const { return child<QLabel>("quoteProvenance")->text(); }
    // What the chart draws, after grouping by the chosen period. It can be shorter than the series
    // served: 60 daily candles shown weekly give fewer than 60 here.
    const QList<Candle>& chartCandles() const { return child<ChartWidget>("chart")->series(); }

    // All range buttons share one object name, so they are told apart by their "range" property.
    // The text would not do as a key, since it changes with the language.
    QPushButton* rangeButton(const QString& key) const
    {
        const QList<QPushButton*> buttons = window->findChildren<QPushButton*>(QStringLiteral("periodButton"));
        for (QPushButton* candidate : buttons) {
            if (candidate->property("range").toString() == key)
                return candidate;
        }
        qFatal("no range button");
        return nullptr;
    }

    // Counts the reads of one symbol and range that have reached the provider since the test
    // began. The count is cumulative, so a test that returns to a range compares against a value
    // taken earlier. A read still on its way is not counted yet, which is why callers poll or wait
    // first.
    int chartReads(const QString& symbol, const QString& range) const
    {
        int count = 0;
        for (const LoopbackServer::Request& request : fx.provider->requests()) {
            if (request.path == chartPath(symbol) && request.query.queryItemValue(QStringLiteral("range")) == range)
                ++count;
        }
        return count;
    }

    // The reply is tied to the path alone: whatever range is asked for, the symbol gets the same
    // number of days, ending on last. Calling it again for a symbol replaces the reply for later
    // reads. A delay leaves time to act while the read is under way.
    void serveChart(const QString& symbol, int days, int delayMs = 0)
    {
        fx.provider->on("GET", chartPath(symbol), Reply{200, {}, quote_replies::chartReply(symbol, days, last), delayMs});
    }

    // Needed by tests that send real key presses. A failed check returns from this helper only;
    // the test is marked failed but carries on.
    void showWindow()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Focus comes after activation, because a widget of an inactive window does not get the
        // keyboard.
        box()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(box()->hasFocus());
    }

    // Opens a listed symbol without signing in and returns once the page holds its series. The
    // wait looks at the candle count alone, so when another series is already shown, pass a
    // different number of days; with an equal count it could end on the old one.
    Instrument openGuest(const QString& symbol, int days)
    {
        serveChart(symbol, days);
        const Instrument instrument = findInstrument(universe(), symbol);
        window->choose(instrument);
        // QTRY_COMPARE expands to a bare return on failure, which does not compile in a function
        // that returns a value. The lambda gives it a void function to leave; the instrument is
        // returned either way.
        [&] { QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(days)); }();
        return instrument;
    }

    // Picks the first label whose role is "muted". The fallback text lets a missing label show up
    // as a readable mismatch in the caller's QCOMPARE.
    QString resultsStatus() const
    {
        const QList<QLabel*> labels = child<QWidget>("terminalSearchResults")->findChildren<QLabel*>();
        for (QLabel* candidate : labels) {
            if (candidate->property("role").toString() == QLatin1String("muted"))
                return candidate->text();
        }
        return QStringLiteral("<none>");
    }

    // Hands the window an account directly, with no sign-in form involved. Tests that need the own
    // service to supply the history call this before choose.
    void signIn(const QString& account = QStringLiteral("acc-1"))
    {
        window->membership(QStringLiteral("alice"), account);
    }

private slots:
    // Order matters: stored state is wiped and the services are started before the window is
    // built, so nothing it reads at start-up comes from an earlier test. Clearing the settings
    // also removes market/last, whose absence one test checks.
    void init()
    {
        QSettings().clear();
        QDir(offlineHistoryDirectory()).removeRecursively();
        QVERIFY(fx.start());
        window = std::make_unique<Window>();
        // The page is built on first use; these tests look into it before they open it.
        window->quotePage();
    }

    void cleanup() { window.reset(); }

    // Each chart-settings action performs the chart's own control; the style ticks follow
    // what the chart shows.
    void chartSettingsMenu()
    {
        openGuest(QStringLiteral("AAPL"), 60);
        ChartWidget* chart = window->quotePage()->priceChart();
        auto* settings = child<QPushButton>("chartPreferences");
        QMenu* menu = settings->menu();
        QVERIFY(menu);
        QStringList texts;
        // Separators become "-" and actions become text=key, so one comparison covers labels, keys
        // and order together.
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text() + QLatin1Char('=') + action->data().toString());
        QCOMPARE(texts, (QStringList{"K 线=style:candle", "竹节线=style:ohlc", "连续线=style:line", "-", "回到最新=action:latest",
                                     "重设=action:reset", "缩小=action:zoom-out", "放大=action:zoom-in"}));
        // Emitting aboutToShow stands in for opening the menu, so the ticks are read as a user
        // would find them. This matters after setDisplayStyle, which changes the style without
        // going through the menu.
        const auto ticks = [menu] {
            emit menu->aboutToShow();
            QStringList checked;
            for (QAction* action : menu->actions()) {
                if (action->isChecked())
                    checked << action->data().toString();
            }
            return checked;
        };
        // A key that matches no action does nothing and reports nothing; the checks after each
        // call are what catch it.
        const auto choose = [menu](const QString& key) {
            for (QAction* action : menu->actions()) {
                if (action->data().toString() == key)
                    action->trigger();
            }
        };
        QCOMPARE(ticks(), QStringList{"style:candle"});
        choose("style:line");
        QCOMPARE(chart->displayStyle(), QStringLiteral("line"));
        QCOMPARE(ticks(), QStringList{"style:line"});
        chart->setDisplayStyle("ohlc");
        QCOMPARE(ticks(), QStringList{"style:ohlc"});

        // Zooming in takes 60 candles to 48 and hides the other 12 evenly, so the first visible
        // one is 12 / 2 = 6. Going to the latest puts all 12 hidden candles on the left, hence
        // index 12. Zooming out brings back all 60.
        choose("action:zoom-in");
        QCOMPARE(chart->viewport().visibleCount, 48);
        QCOMPARE(chart->viewport().firstIndex, 6);
        choose("action:latest");
        QCOMPARE(chart->viewport().firstIndex, 12);
        choose("action:zoom-out");
        QCOMPARE(chart->viewport().visibleCount, 60);
        // The view is already full at this point, so it is changed directly to give the reset
        // something to undo.
        chart->zoom(30, 0);
        choose("action:reset");
        QCOMPARE(chart->viewport().visibleCount, 60);
        QCOMPARE(chart->viewport().firstIndex, 0);
        QCOMPARE(chart->controlSequence(), 5);
    }

    // Type, pick the suggestion, see the quote page with its chart, table and figures.
    void searchAndOpen()
    {
        // AAPB comes from the remote search, while AAPL is already suggested before that search is
        // sent. Seeing AAPB last in the list later shows that the remote answer was added behind
        // the local matches.
        fx.provider->on("GET", searchPath,
                        Reply::json(200, compactJson(QJsonObject{{"quotes", QJsonArray{QJsonObject{
                                                                              {"symbol", "AAPB"}, {"shortname", "GraniteShares 2x AAPL"},
                                                                              {"quoteType", "ETF"}, {"exchDisp", "NASDAQ"}}}}})));
        serveChart(QStringLiteral("AAPL"), 60);
        // The first read is held until the page has been seen reading, however slow the machine.
        Reply held{200, {}, quote_replies::chartReply(QStringLiteral("AAPL"), 60, last), 0};
        held.hold = true;
        // The queued reply is used for the first read, ahead of the standing one set by
        // serveChart. It stays held until releaseAll.
        fx.provider->queue("GET", chartPath(QStringLiteral("AAPL")), held);
        showWindow();
        QTest::keyClicks(box(), QStringLiteral("aapl"));
        // This list must fill from local data: the next checks find AAPL in it while the search
        // service has not been asked.
        QTRY_VERIFY(!window->searchBox()->suggestionList().isEmpty());
        QCOMPARE(window->searchBox()->suggestionList().constFirst().symbol, QStringLiteral("AAPL"));
        QCOMPARE(fx.provider->count("GET", searchPath), 0);  // remote only after a pause
        QTRY_COMPARE(fx.provider->count("GET", searchPath), 1);
        QTRY_VERIFY(window->searchBox()->suggestionList().size() >= 2);
        QCOMPARE(window->searchBox()->suggestionList().constLast().symbol, QStringLiteral("AAPB"));

        // The string form of activated carries only the row's text, so the window has to map this
        // exact line back to an instrument. The text is therefore taken from the model and
        // compared before it is sent.
        const QString line = window->findChild<QCompleter*>()->model()->index(0, 0).data().toString();
        QCOMPARE(line, QStringLiteral("AAPL   ·   苹果 Apple"));
        emit window->findChild<QCompleter*>()->activated(line);
        QTRY_COMPARE(window->currentPage(), int(Window::QuotePage));

        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("AAPL"));
        QVERIFY(box()->text().isEmpty());
        QCOMPARE(window->quotePage()->findChild<QLabel*>("pageTitle")->text(), QStringLiteral("苹果 Apple"));
        // The home page's quote cards carry eyebrow labels of their own.
        QCOMPARE(child<QStackedWidget>("mainTabs")->widget(Window::QuotePage)->findChild<QLabel*>("eyebrow")->text(),
                 QStringLiteral("股票   /   NASDAQ   /   AAPL"));
        // Waiting for the held request makes the next check certain to run during the read; after
        // releaseAll the status may change at any moment.
        QTRY_COMPARE(fx.provider->heldCount(), 1);
        QCOMPARE(status(), QStringLiteral("正在读取 Yahoo Finance 日线行情…"));
        fx.provider->releaseAll();
        QTRY_COMPARE(chartCandles().size(), qsizetype(60));
        QVERIFY(status().startsWith(QStringLiteral("Yahoo Finance   ·   ")));
        QVERIFY(status().contains(QStringLiteral("60 根日线")));
        QVERIFY(child<QLabel>("lastPrice")->text().endsWith(QStringLiteral("  USD")));
        QCOMPARE(child<QTabWidget>("quoteTabs")->widget(2)->findChild<QTableWidget*>()->rowCount(), 6);
        // A guest's last instrument is stored in the settings as JSON.
        // signedInResultsOpenAnInstrument checks the opposite case, where nothing is stored.
        const QJsonObject stored = QJsonDocument::fromJson(QSettings().value(QStringLiteral("market/last")).toByteArray()).object();
        QCOMPARE(stored.value(QStringLiteral("symbol")).toString(), QStringLiteral("AAPL"));

        // Opening it again within 30 seconds asks nothing.
        window->choose(window->currentInstrument());
        QCOMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(60));
        // The absence of a request cannot be polled for, so a wrongly sent one gets 100 ms to
        // arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("1y")), 1);
    }

    // Return on an open suggestion list, with or without a line picked by Down, opens the
    // security once: one chart read.
    void returnOnTheListChoosesOnce_data()
    {
        QTest::addColumn<bool>("down");
        QTest::newRow("return") << false;
        QTest::newRow("down, return") << true;
    }

    void returnOnTheListChoosesOnce()
    {
        QFETCH(bool, down);
        // The 300 ms delay keeps the first read open while the key press is handled. With an
        // instant answer, a second opening could reuse the fresh series and leave the read count
        // at 1, hiding the fault this test looks for.
        serveChart(QStringLiteral("AAPL"), 60, 300);
        showWindow();
        QTest::keyClicks(box(), QStringLiteral("aapl"));
        // The keys go to the popup, since that is what receives them while the list is open.
        QAbstractItemView* popup = window->findChild<QCompleter*>()->popup();
        QTRY_VERIFY(popup->isVisible());
        if (down)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("AAPL"));
        QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(60));
        QTest::qWait(100);
        QCOMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("1y")), 1);
    }

    // Range and period constrain each other. The period box uses index 0 for daily, 1 for weekly
    // and 4 for intraday. As the service returns the same 60 candles for every range, the test
    // follows the range in each request rather than the prices.
    void rangesAndPeriods()
    {
        openGuest(QStringLiteral("AAPL"), 60);
        QVERIFY(rangeButton(QStringLiteral("1y"))->isChecked());

        rangeButton(QStringLiteral("6mo"))->click();
        QTRY_COMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("6mo")), 1);
        QVERIFY(rangeButton(QStringLiteral("6mo"))->isChecked());
        QVERIFY(!rangeButton(QStringLiteral("1y"))->isChecked());

        period()->setCurrentIndex(4);  // intraday from a daily range reads one day
        QCOMPARE(window->quotePage()->currentRange(), QStringLiteral("1d"));
        QTRY_COMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("1d")), 1);

        period()->setCurrentIndex(1);  // weekly from an intraday range reads one month
        QCOMPARE(window->quotePage()->currentRange(), QStringLiteral("1mo"));
        QTRY_COMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("1mo")), 1);
        QCOMPARE(period()->currentIndex(), 1);

        // Going back to 1y reads again although that range was read at the start, so the expected
        // count is this value plus one.
        const int yearReads = chartReads(QStringLiteral("AAPL"), QStringLiteral("1y"));
        // A 5d range moves the period to intraday by itself, and 1y moves it back to daily.
        rangeButton(QStringLiteral("5d"))->click();
        QCOMPARE(period()->currentIndex(), 4);
        rangeButton(QStringLiteral("1y"))->click();
        QCOMPARE(period()->currentIndex(), 0);
        QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(60));
        QTRY_COMPARE(chartCandles().size(), qsizetype(60));
        // The 5d read went out just before the 1y one and may reach the service after the 1y
        // answer is shown.
        QTRY_COMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("5d")), 1);
        QTRY_COMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("1y")), yearReads + 1);

        // Taken only after both the 5d and the 1y read have been counted; a late arrival would
        // otherwise look like a request caused by the regrouping.
        const int reads = int(fx.provider->requests().size());
        period()->setCurrentIndex(1);  // weekly on a daily range only regroups
        QCOMPARE(window->quotePage()->currentRange(), QStringLiteral("1y"));
        // 60 days are 8 full weeks and 4 days, so weekly grouping gives at least 8 candles
        // whatever weekday the series ends on.
        QVERIFY(chartCandles().size() < 60);
        QVERIFY(chartCandles().size() >= 8);
        QTest::qWait(100);
        QCOMPARE(int(fx.provider->requests().size()), reads);
    }

    // A reversed range keeps the dialog open and says why under the dates, in the language the
    // window shows, without reading anything; put in order, it is taken.
    void dateRangeDialog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::newRow("Simplified") << "cn" << QStringLiteral("起始日期晚于截止日期，请调整日期区间。");
        QTest::newRow("Traditional") << "tw" << QStringLiteral("起始日期晚於截止日期，請調整日期區間。");
        QTest::newRow("English") << "en" << QStringLiteral("The start date is after the end date. Adjust the date range.");
    }
    void dateRangeDialog()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        // A failed check returns from the test at once; the guard puts the language back on that
        // path too.
        const auto restore = qScopeGuard([this] { window->setLanguage(QStringLiteral("cn")); });
        openGuest(QStringLiteral("AAPL"), 30);
        child<QPushButton>("dateBounds")->click();
        // The click returns while the dialog is still open, so the test can go on to fill it in.
        auto* dialog = window->findChild<QDialog*>();
        QVERIFY(dialog);
        const QList<QDateEdit*> edits = dialog->findChildren<QDateEdit*>();
        QCOMPARE(edits.size(), 2);
        // Both fields start at the ends of the shown series: 30 candles ending on last begin 29
        // days earlier.
        QCOMPARE(edits.at(0)->date(), last.addDays(-29));
        QCOMPARE(edits.at(1)->date(), last);
        auto* told = dialog->findChild<QLabel*>(QStringLiteral("dateRangeNote"));
        QVERIFY(told && !told->isVisible());

        // Start on last, end three days before it: a reversed range. The language is switched with
        // the dialog already open, so the note must follow the current language, not the one the
        // dialog was opened in.
        edits.at(0)->setDate(last);
        edits.at(1)->setDate(last.addDays(-3));
        window->setLanguage(language);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog->isVisible());  // an inverted range keeps it open
        QVERIFY(told->isVisible());
        QCOMPARE(told->text(), note);
        QCOMPARE(told->parentWidget(), edits.at(0)->parentWidget());
        QCOMPARE(window->quotePage()->currentRange(), QStringLiteral("1y"));

        // Correcting one field is enough to hide the note: the start is now 10 days before last
        // and the end still 3 days before it.
        edits.at(0)->setDate(last.addDays(-10));
        QVERIFY(!told->isVisible());
        // From 10 to 2 days before last, both ends included, is 9 days. The service still answers
        // with all 30 candles, so the count of 9 below shows that the page trims the reply itself.
        edits.at(1)->setDate(last.addDays(-2));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(window->quotePage()->currentRange(), QStringLiteral("custom"));
        for (QPushButton* choice : window->findChildren<QPushButton*>(QStringLiteral("periodButton")))
            QVERIFY(!choice->isChecked());
        // The custom window keeps only the candles from the first to the last day.
        QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(9));
        // The chart's one read of a custom window is this one: the refused press read nothing.
        QList<LoopbackServer::Request> customReads;
        // A custom window is recognised by its period1 query item.
        for (const LoopbackServer::Request& each : fx.provider->requests())
            if (each.path == chartPath(QStringLiteral("AAPL")) && each.query.hasQueryItem(QStringLiteral("period1")))
                customReads.append(each);
        QCOMPARE(customReads.size(), 1);
        // From the day before the first one, in UTC.
        QCOMPARE(customReads.constFirst().query.queryItemValue(QStringLiteral("period1")).toLongLong(),
                 last.addDays(-11).startOfDay(QTimeZone::utc()).toSecsSinceEpoch());
    }

    // Whether intraday is offered depends on the account and the instrument together: a guest has
    // it for AAPL, a signed-in account does not have it for AAPL but does for 600519.SH. The range
    // buttons and the period item must agree.
    void intradayFollowsTheAccount()
    {
        openGuest(QStringLiteral("AAPL"), 20);
        // A single combo box entry can be disabled only through its model, so the state is read
        // there. The cast relies on the box keeping Qt's default QStandardItemModel.
        const auto intradayItem = [this] {
            return qobject_cast<QStandardItemModel*>(period()->model())->item(4)->isEnabled();
        };
        QVERIFY(rangeButton(QStringLiteral("1d"))->isEnabled());
        QVERIFY(intradayItem());

        signIn();
        // The same instrument is chosen again so that the page works out its choices for the new
        // account.
        window->choose(findInstrument(universe(), QStringLiteral("AAPL")));
        QVERIFY(!rangeButton(QStringLiteral("1d"))->isEnabled());
        QVERIFY(!rangeButton(QStringLiteral("5d"))->isEnabled());
        QVERIFY(rangeButton(QStringLiteral("5y"))->isEnabled());
        QVERIFY(!intradayItem());

        window->choose(findInstrument(universe(), QStringLiteral("600519.SH")));
        QVERIFY(rangeButton(QStringLiteral("1d"))->isEnabled());
        QVERIFY(intradayItem());
    }

    void rangeLabelsFollowTheLanguage()
    {
        // Kept in the same order as the Chinese labels below, which are matched by index. In
        // English the label is the key itself.
        const QStringList keys{"1d", "5d", "1mo", "3mo", "6mo", "1y", "5y", "10y", "20y", "max"};
        window->setLanguage(QStringLiteral("en"));
        for (const QString& key : keys)
            QCOMPARE(rangeButton(key)->text(), key);
        QCOMPARE(period()->itemText(4), QStringLiteral("Intraday"));
        window->setLanguage(QStringLiteral("tw"));
        const QStringList chinese{"1天", "5天", "1月", "3月", "6月", "1年", "5年", "10年", "20年", "全部"};
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(rangeButton(keys.at(i))->text(), chinese.at(i));
        QCOMPARE(period()->itemText(1), QStringLiteral("週 K"));
    }

    // A security's name is data: one that happens to be a word of the dictionary keeps its form.
    void securityNameIsNotRelabelled()
    {
        serveChart(QStringLiteral("AAPL"), 7);
        window->setLanguage(QStringLiteral("tw"));
        // A copy is renamed, so the shared list keeps its own name for AAPL.
        Instrument named = findInstrument(universe(), QStringLiteral("AAPL"));
        named.name = QStringLiteral("苹果");
        window->choose(named);
        auto* title = window->quotePage()->findChild<QLabel*>("pageTitle");
        // Lets pending events run first, so that a relabelling done later through the event loop
        // would be caught too.
        QCoreApplication::processEvents();
        QCOMPARE(title->text(), QStringLiteral("苹果"));
        window->setLanguage(QStringLiteral("en"));
        QCOMPARE(title->text(), QStringLiteral("苹果"));
    }

    // The reply for an instrument the user has already left is dropped.
    void lateReplyOfAnEarlierInstrumentIsDropped()
    {
        // AAPL answers after 500 ms with 50 candles, MSFT without delay with 7, so the AAPL reply
        // arrives when MSFT is already shown.
        serveChart(QStringLiteral("AAPL"), 50, 500);
        serveChart(QStringLiteral("MSFT"), 7);
        window->choose(findInstrument(universe(), QStringLiteral("AAPL")));
        window->choose(findInstrument(universe(), QStringLiteral("MSFT")));
        QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(7));
        // Confirms that the AAPL read really went out; without it the test would pass with nothing
        // to drop. The 800 ms wait then outlasts the 500 ms delay.
        QTRY_COMPARE(chartReads(QStringLiteral("AAPL"), QStringLiteral("1y")), 1);
        QTest::qWait(800);
        QCOMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(7));
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("MSFT"));
        QVERIFY(status().contains(QStringLiteral("7 根日线")));
    }

    // The save dialog answers later; the page writes the series it was asked for, or nothing.
    void historyExportWaitsForTheSaveDialog_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing changes") << "" << true;
        QTest::newRow("cancelled") << "cancel" << false;
        QTest::newRow("another security") << "security" << false;
        QTest::newRow("another range") << "range" << false;
        QTest::newRow("window closed") << "close" << false;
    }

    void historyExportWaitsForTheSaveDialog()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, written);
        // Holds the page's callback, so the test decides when the dialog answers and what has
        // changed by then.
        SavePathAnswer pending;
        QString proposed;
        // The picker writes to locals by reference. The guard below is declared after them and so
        // removes the picker before they go. A failed title check leaves only this lambda, with
        // pending still empty, and the QVERIFY after the export then stops the test.
        setSavePathPicker([&](QWidget*, const QString& title, const QString& name, const QString&, SavePathAnswer answer) {
            QCOMPARE(title, QStringLiteral("导出历史行情"));
            proposed = name;
            pending = std::move(answer);
        });
        const auto restore = qScopeGuard([] { setSavePathPicker({}); });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));

        openGuest(QStringLiteral("AAPL"), 30);
        // The expected bytes are taken before the export is asked for, so the file is compared
        // with the series shown at that moment.
        const QByteArray shown = historyCsv(window->quotePage()->displayedPrices());
        window->quotePage()->exportCSV();
        QVERIFY(pending);
        QCOMPARE(proposed, QDir(documentsFolder()).filePath(QStringLiteral("AAPL-1y.csv")));

        // The replacement series have 7 and 20 candles against the first 30, so each wait ends
        // only when the new series is in place.
        if (meanwhile == QLatin1String("security")) {
            openGuest(QStringLiteral("MSFT"), 7);
        } else if (meanwhile == QLatin1String("range")) {
            serveChart(QStringLiteral("AAPL"), 20);
            rangeButton(QStringLiteral("6mo"))->click();
            QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(20));
        } else if (meanwhile == QLatin1String("close")) {
            // The page is destroyed with its answer outstanding; the callback must cope with that
            // and write nothing.
            window.reset();
        }
        // An empty path means the dialog was cancelled. The file is checked right after the call,
        // so the page has to write it before the callback returns.
        pending(meanwhile == QLatin1String("cancel") ? QString() : path);

        QCOMPARE(QFile::exists(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), shown);
        }
    }

    void fallbackRaceInTheWindow()
    {
        // The own service fails after 100 ms. Signed in, the page asks it first, then shows the 40
        // outside candles with a source text that says why they were used.
        fx.own->on("GET", historyPath, Reply{500, {}, R"({"error":"unavailable"})", 100});
        serveChart(QStringLiteral("AAPL"), 40);
        HistoryTiming timing;
        // A head start no test run reaches: the outside series can only come from the failure.
        timing.fallbackDelayMs = 600000;
        window->quotePage()->setHistoryTiming(timing);
        signIn();
        window->choose(findInstrument(universe(), QStringLiteral("AAPL")));
        QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(40));
        QVERIFY(window->quotePage()->displayedPrices().source.startsWith(QStringLiteral("Yahoo Finance · Tovra 日线暂不可用")));
        QVERIFY(status().startsWith(QStringLiteral("Yahoo Finance · Tovra 日线暂不可用   ·   ")));
    }

    void withoutAnyServiceThePageShowsItsError()
    {
        // Destroying both servers leaves nothing to answer, so each read fails. The status then
        // begins with the source that was asked: Yahoo Finance for the guest, Tovra after signing
        // in.
        fx.own.reset();
        fx.provider.reset();
        window->choose(findInstrument(universe(), QStringLiteral("AAPL")));
        QTRY_VERIFY(status().startsWith(QStringLiteral("Yahoo Finance  ·  ")));
        QVERIFY(status().endsWith(QStringLiteral("可在图表上方重新刷新。")));
        QCOMPARE(child<QLabel>("lastPrice")->text(), QStringLiteral("—"));
        QVERIFY(chartCandles().isEmpty());
        window->quotePage()->exportCSV();  // nothing to export: no dialog, no effect

        signIn();
        window->choose(findInstrument(universe(), QStringLiteral("00700.HK")));
        QTRY_VERIFY(status().startsWith(QStringLiteral("Tovra  ·  ")));
    }

    void functionRoutesOpenTheQuotePage()
    {
        openGuest(QStringLiteral("AAPL"), 10);
        // Leaving the quote page first means the route has to bring back the page as well as
        // select the tab.
        window->navigate(Window::HomePage);
        window->routeArea(QStringLiteral("stocks"), QStringLiteral("price-history"));
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(child<QTabWidget>("quoteTabs")->currentIndex(), 1);
        QCOMPARE(window->routes()->context().value(QStringLiteral("functionId")).toString(), QStringLiteral("price-history"));

        window->routeArea(QStringLiteral("stocks"), QStringLiteral("chart"));
        QCOMPARE(child<QTabWidget>("quoteTabs")->currentIndex(), 0);
        auto* tabs = child<QTabBar>("securityFunctions");
        QCOMPARE(tabs->tabData(tabs->currentIndex()).toString(), QStringLiteral("chart"));

        // Back past the overview that opening the chart recorded, to the price history.
        window->routes()->restore(-2);
        // The restored entry must bring back the tab together with the page: price history is tab
        // 1, the chart tab 0.
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(child<QTabWidget>("quoteTabs")->currentIndex(), 1);
    }

    void guestResultsPageAsksToSignIn()
    {
        showWindow();
        // setText fills the box without key events, so Ctrl+Return is the only key press the
        // window sees.
        box()->setText(QStringLiteral("apple"));
        QTest::keyClick(box(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(window->currentPage(), int(Window::SearchPage));
        auto* retry = child<QPushButton>("searchRetry");
        QVERIFY(retry->isEnabled());
        QVERIFY(child<QTableWidget>("searchResultsTable")->rowCount() == 0);
        QCOMPARE(resultsStatus(), QStringLiteral("登录后可搜索完整证券目录。"));
        // Retrying without an account gives the same answer, and the message already on the page
        // follows a change of language.
        retry->click();
        QCOMPARE(resultsStatus(), QStringLiteral("登录后可搜索完整证券目录。"));
        window->setLanguage(QStringLiteral("en"));
        QCOMPARE(resultsStatus(), QStringLiteral("Sign in to search the full security directory."));
    }

    // The chat panes take Ctrl+Return only in their drafts: in the box the key still opens the
    // results with either pane, or both, open.
    void resultsKeyBesideTheChatPanes_data()
    {
        QTest::addColumn<bool>("dock");
        QTest::addColumn<bool>("assistant");
        QTest::newRow("dock") << true << false;
        QTest::newRow("compact assistant") << false << true;
        QTest::newRow("both") << true << true;
    }

    void resultsKeyBesideTheChatPanes()
    {
        QFETCH(bool, dock);
        QFETCH(bool, assistant);
        // The panes are opened before showWindow, which ends by giving the box the keyboard; in
        // the other order a pane could hold it when the key is pressed.
        if (dock)
            window->assistant().openDock();
        if (assistant)
            window->assistant().openAssistant();
        showWindow();
        box()->setText(QStringLiteral("apple"));
        QTest::keyClick(box(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(window->currentPage(), int(Window::SearchPage));
    }

    // Results resolve through the window's list; double-clicking a row opens it, and the row
    // list it came from is emptied on the way.
    void signedInResultsOpenAnInstrument()
    {
        // Four rows go in and two come out. The bare lower-case aapl resolves to the AAPL already
        // listed, and NOPE.XX, which has only a code, is left out. That puts APLE in row 1.
        const QJsonArray rows{
            QJsonObject{{"ts_code", "AAPL"}, {"name", "Apple Inc."}, {"asset", "us-stock"}, {"marketId", "us"}, {"currency", "USD"}},
            QJsonObject{{"symbol", "aapl"}},
            QJsonObject{{"ts_code", "APLE"}, {"name", "Apple Hospitality"}, {"asset", "us-stock"}, {"marketId", "us"}, {"currency", "USD"}},
            QJsonObject{{"ts_code", "NOPE.XX"}},
        };
        fx.own->on("GET", ownSearchPath, Reply::json(200, compactJson(QJsonObject{{"data", rows}})));
        // Registered by path alone, so these 15 rows also answer the 00700.HK read below.
        fx.own->on("GET", historyPath, Reply::json(200, quote_replies::ownRows("APLE", 15, last)));
        signIn();
        window->choose(findInstrument(universe(), QStringLiteral("00700.HK")));
        QTRY_COMPARE(window->quotePage()->displayedPrices().candles.size(), qsizetype(15));
        // A tab other than the first, so that returning from the results can be seen to restore
        // the tab along with the page and the instrument.
        child<QTabWidget>("quoteTabs")->setCurrentIndex(2);
        showWindow();
        box()->setText(QStringLiteral("apple"));
        window->searchBox()->openResults();
        auto* table = child<QTableWidget>("searchResultsTable");
        QTRY_COMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("APLE"));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("stock"));

        // Re-opening keeps the first return point.
        box()->setText(QStringLiteral("apple h"));
        window->searchBox()->openResults();
        QTRY_COMPARE(table->rowCount(), 2);
        window->searchBox()->returnFromResults();
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(child<QTabWidget>("quoteTabs")->currentIndex(), 2);
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("00700.HK"));

        box()->setText(QStringLiteral("apple"));
        window->searchBox()->openResults();
        QTRY_COMPARE(table->rowCount(), 2);
        // Row 1 is APLE. The result list is emptied while the row is being opened, so the
        // instrument has to be taken out of it first; its name below is the one the search row
        // supplied.
        emit table->cellDoubleClicked(1, 0);
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QVERIFY(window->searchResultsPage()->searchResultList().isEmpty());
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("APLE"));
        QCOMPARE(window->quotePage()->findChild<QLabel*>("pageTitle")->text(), QStringLiteral("Apple Hospitality"));
        QVERIFY(!QSettings().contains(QStringLiteral("market/last")));
    }
};

TOVRA_TEST(QuotePageTest)

#include "quote_page_test.moc"
