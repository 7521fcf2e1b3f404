/*
 * Tests the TerminalHot page against a local service fixture that answers its GET requests with
 * canned JSON. Small builders make stories, activity rows and a front page. A test then either
 * goes through load() and waits for the page's flags while the replies arrive, or fills the page's
 * fields and calls one of its methods directly, with no request at all. Both kinds judge the
 * result by the page's widgets, flags and counters, or by the service's list of requests. The page
 * reads its time from a field of the test class, so a test can move time by writing that field.
 */
#include "terminal/overview/terminal_hot.h"

#include "overview_fixtures.h"
#include "support/json_fixtures.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/theme_restore.h"
#include "terminal/overview/terminal_hot_widgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTest>

namespace {

// Qt::ISODate has no milliseconds, so the fraction of a second is lost here. Tests of exact limits
// must therefore start from a whole second.
QString iso(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Builds a story that has a summary and a source time in extra. Entries of more are inserted last
// and replace equal keys, so passing extra there replaces the whole object, source time included.
QJsonObject story(const QString& id, const QString& source, const QJsonObject& more = {})
{
    QJsonObject s{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), QStringLiteral("Story ") + id},
                  {QStringLiteral("summary"), QStringLiteral("Summary of ") + id},
                  {QStringLiteral("extra"), QJsonObject{{QStringLiteral("source_published_at"), source}}}};
    for (auto it = more.begin(); it != more.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// A story that carries a homepage selection. The insert replaces the extra object made by story(),
// so source_published_at is gone and the time stands only in sourceDate.
QJsonObject selectedStory(const QString& id, const QString& source, const QString& reason, bool fallback = false)
{
    QJsonObject s = story(id, source);
    s.insert(QStringLiteral("extra"),
             QJsonObject{{QStringLiteral("homepage_selection"),
                          QJsonObject{{QStringLiteral("schemaVersion"), QStringLiteral("tovra.news.homepage-selection/v1")},
                                      {QStringLiteral("sourceDate"), source},
                                      {QStringLiteral("reason"), reason},
                                      {QStringLiteral("fallback"), fallback}}}});
    return s;
}

// Builds a row with a rise of 1.25 percent and a close of 10.5, unless more replaces them. The
// amount is a JSON value rather than a number so that a test can also send text such as "abc". The
// name is the first three characters of the code: 600000.SH becomes "600".
QJsonObject activityRow(const QString& code, const QJsonValue& amount, const QString& date, const QJsonObject& more = {})
{
    QJsonObject row{{QStringLiteral("ts_code"), code}, {QStringLiteral("name"), code.left(3)},
                    {QStringLiteral("amount"), amount}, {QStringLiteral("trade_date"), date},
                    {QStringLiteral("close"), 10.5},    {QStringLiteral("pct_chg"), 1.25}};
    for (auto it = more.begin(); it != more.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The smallest front page these tests need: schema version 1, one focus security with a price, and
// the given rows as the stocks activity. Tests of rejection or of names start from this object and
// change one part.
QJsonObject activityFrontPage(const QJsonArray& activityRows)
{
    return QJsonObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("editionId"), QStringLiteral("e-1")},
        {QStringLiteral("hot"),
         QJsonObject{{QStringLiteral("focus"),
                      QJsonObject{{QStringLiteral("selected"),
                                   QJsonArray{QJsonObject{{QStringLiteral("symbol"), QStringLiteral("AAPL")},
                                                          {QStringLiteral("quote"), QJsonObject{{QStringLiteral("price"), 1.5}}}}}}}},
                     {QStringLiteral("activity"),
                      QJsonObject{{QStringLiteral("stocks"), QJsonObject{{QStringLiteral("ok"), true},
                                                                         {QStringLiteral("data"), activityRows}}}}}}}};
}

}  // namespace

// One object runs all the tests, while init() and cleanup() replace the page around each test
// function and each data row. The service fixture is declared before the page, so the page, which
// is built on the fixture's api pointer, is destroyed first.
class TerminalHotTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    std::unique_ptr<TerminalHot> page;
    // The page's time in milliseconds since the epoch. It carries over from one test to the next
    // because init() does not set it back, so a test that depends on the absolute time must assign
    // it first, as leadStoryRanking() does.
    qint64 now = 1'800'000'000'000;
    // A whole second near the real time, so the stories' dates are today's.
    const qint64 leadNow = QDateTime::currentSecsSinceEpoch() * 1000;

    void serveAll()
    {
        // The global edition and the desk's stories are read from the same path, so this one reply
        // answers both with stories a and b. With the front page that makes three requests for a
        // load.
        fx.own->on("GET", editionPath,
                   Reply::json(200, compactJson({{QStringLiteral("items"),
                                                  QJsonArray{story(QStringLiteral("a"), iso(QDateTime::currentDateTimeUtc())),
                                                             story(QStringLiteral("b"), iso(QDateTime::currentDateTimeUtc()))}}})));
        fx.own->on("GET", frontPath,
                   Reply::json(200, compactJson(activityFrontPage({activityRow(QStringLiteral("600000.SH"), 5e8, QStringLiteral("20260105"))}))));
    }

    // A load's three replies are in. The global edition's has no flag of its own; its request goes
    // out beside the other two, and a count read before its reply may miss it.
    void loaded()
    {
        // The flags change only when replies are handled, and QTRY_VERIFY keeps the event loop
        // running while it polls. A plain QVERIFY here would look before a reply could arrive.
        QTRY_VERIFY(page->frontPageLoaded && page->storiesLoaded && page->activityLoaded && page->editionAnswered);
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        // This setting is application-wide and the reduced motion test turns it off. Setting it
        // here gives each page the same start, even when that test ended early on a failed check.
        QApplication::setEffectEnabled(Qt::UI_General, true);
        // The lambda reads the field at each call, so adding to now in the middle of a test moves
        // the page's time at once.
        TerminalHot::setClock([this] { return now; });
        page = std::make_unique<TerminalHot>(fx.api.get());
        page->resize(1400, 1000);
        // The page has to be visible: rotate() leaves the highlight where it is on a hidden page.
        page->show();
    }

    // Destroys the page before the next init() starts the fixture again.
    void cleanup() { page.reset(); }

    // "&" in a lane name, a security name or a focus name is shown as written: no mnemonic in
    // the lane menu, no entity in the tool tips.
    void ampersandsShowAsWritten()
    {
        QJsonObject front = activityFrontPage({activityRow(QStringLiteral("600000.SH"), 5e8, QStringLiteral("20260105"),
                                                           {{QStringLiteral("name"), QStringLiteral("P&G")}})});
        // value() returns a copy, so the changed hot object has to be inserted into the front page
        // again below.
        QJsonObject hot = front.value(QStringLiteral("hot")).toObject();
        hot.insert(QStringLiteral("focus"),
                   QJsonObject{{QStringLiteral("selected"),
                                QJsonArray{QJsonObject{{QStringLiteral("symbol"), QStringLiteral("T")},
                                                       {QStringLiteral("name"), QStringLiteral("AT&T Inc.")},
                                                       {QStringLiteral("quote"), QJsonObject{{QStringLiteral("price"), 1.5}}}}}}});
        front.insert(QStringLiteral("hot"), hot);
        fx.own->on("GET", editionPath, Reply::json(200, compactJson({{QStringLiteral("items"), QJsonArray{}}})));
        fx.own->on("GET", frontPath, Reply::json(200, compactJson(front)));
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        // The stories are not waited for, since the lane menu, the turnover table and the focus
        // tiles checked below do not depend on them.
        QTRY_VERIFY(page->frontPageLoaded && page->activityLoaded);
        // In an action's text a single ampersand marks a mnemonic and a doubled one is drawn as
        // one. The tool tips below are expected with the plain character.
        QCOMPARE(page->laneActions.value(QStringLiteral("money"))->text(), QStringLiteral("Money && Currency"));
        QCOMPARE(page->turnover->item(0, 1)->toolTip(), QStringLiteral("P&G   600000.SH"));
        QCOMPARE(page->focusQuotes.at(0)->toolTip(), QStringLiteral("T AT&T Inc."));
    }

    // A complete load stays fresh for 60000 ms on the page's clock. At 59999 ms load() sends
    // nothing; one millisecond later it sends all three requests again. The clock stands still
    // between the additions, so the limit is tested exactly, however slow the machine is.
    void loadWithinAMinuteOfACompleteLoadSendsNothing()
    {
        serveAll();
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        loaded();
        const int sent = fx.own->requests().size();
        QCOMPARE(sent, 3);
        now += 59999;
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        // Gives an unwanted request time to reach the service; without the wait the count would be
        // compared before one could show.
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), sent);
        now += 1;
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        QTRY_COMPARE(fx.own->requests().size(), sent + 3);
    }

    // A reply for a desk the user has already left must not fill the list of the new desk. The
    // global edition is served empty, so the story "old" can come only from the held desk reply.
    void lateDeskReplyChangesNothing()
    {
        serveAll();
        Reply held = Reply::json(200, compactJson({{QStringLiteral("items"), QJsonArray{story(QStringLiteral("old"), iso(QDateTime::currentDateTimeUtc()))}}}));
        held.hold = true;
        // The queued replies are used in the order of the requests, so this relies on load()
        // asking for the global edition before the desk's stories. If that order changes, these
        // two entries must be swapped.
        fx.own->queue("GET", editionPath, Reply::json(200, compactJson({{QStringLiteral("items"), QJsonArray{}}})));  // global
        fx.own->queue("GET", editionPath, held);  // first desk
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        // The first desk's request must have reached the service before the desk changes, or the
        // held reply could go to the wrong read.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        page->desk->setCurrentIndex(1);  // another desk: its own read
        QTRY_VERIFY(page->storiesLoaded);
        fx.own->releaseAll();
        // Lets the released reply reach the page, so that the loop below looks at the list after
        // it was handled.
        QTest::qWait(100);
        for (int i = 0; i < page->storyList->count(); ++i)
            QVERIFY(page->storyList->item(i)->data(Qt::UserRole).toString() != QLatin1String("old"));
    }

    // A front page that was not accepted feeds neither the focus tiles nor the activity.
    void rejectedFrontPageEmptiesTilesAndActivity()
    {
        QJsonObject wrong = activityFrontPage({activityRow(QStringLiteral("600000.SH"), 5e8, QStringLiteral("20260105"))});
        // The schema version is the only thing wrong. The row itself is valid, so an empty table
        // below shows that the whole front page was refused.
        wrong.insert(QStringLiteral("schemaVersion"), 2);
        fx.own->on("GET", editionPath, Reply::json(200, compactJson({{QStringLiteral("items"), QJsonArray{}}})));
        fx.own->on("GET", frontPath, Reply::json(200, compactJson(wrong)));
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        QTRY_COMPARE(page->focusNote->text(), QStringLiteral("Focus quotes unavailable"));
        QVERIFY(page->focusQuotes.at(0)->isHidden());
        QTRY_COMPARE(page->activityStatus->text(), QStringLiteral("Trading activity unavailable"));
        QCOMPARE(page->turnover->rowCount(), 0);
    }

    // Each row gives the global stories, the desk's stories and the id expected to lead; an empty
    // id means that no story may lead.
    void leadStoryRanking_data()
    {
        QTest::addColumn<QJsonArray>("global");
        QTest::addColumn<QJsonArray>("desk");
        QTest::addColumn<QString>("lead");
        // The page's clock stands still at t, a whole second: the limits are exact.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(leadNow, Qt::UTC);
        // The selected story is 20 days old and far past the 72 hours that limit unselected ones,
        // yet its selection reason still ranks it above a story published this second.
        QTest::newRow("earlier selection reason beats a fresh unselected story")
            << QJsonArray{story(QStringLiteral("fresh"), iso(t)),
                          selectedStory(QStringLiteral("older"), iso(t.addDays(-20)), QStringLiteral("OLDER_SOURCE_FALLBACK"))}
            << QJsonArray{} << "older";
        // The fallback flag outweighs a reason that would otherwise rank high: fb is dated now,
        // but the unselected story from a minute earlier leads.
        QTest::newRow("fallback never leads")
            << QJsonArray{selectedStory(QStringLiteral("fb"), iso(t), QStringLiteral("RECENT_MARKET_WIDE"), true),
                          story(QStringLiteral("plain"), iso(t.addSecs(-60)))}
            << QJsonArray{} << "plain";
        // The two reasons differ but share one priority, so the source time decides: y is 60
        // seconds old, x is 600.
        QTest::newRow("equal priority: later source wins")
            << QJsonArray{selectedStory(QStringLiteral("x"), iso(t.addSecs(-600)), QStringLiteral("RECENT_EVIDENCED_LARGE_ISSUER")),
                          selectedStory(QStringLiteral("y"), iso(t.addSecs(-60)), QStringLiteral("RECENT_MARKET_WIDE"))}
            << QJsonArray{} << "y";
        QTest::newRow("unselected older than 72 hours")
            << QJsonArray{story(QStringLiteral("old"), iso(t.addSecs(-73 * 3600)))} << QJsonArray{} << "";
        // With the next row this pins the tolerance for source times ahead of the page's clock:
        // 299 seconds passes and 301 does not.
        QTest::newRow("299 seconds ahead is accepted")
            << QJsonArray{story(QStringLiteral("soon"), iso(t.addSecs(299)))} << QJsonArray{} << "soon";
        QTest::newRow("301 seconds ahead is rejected")
            << QJsonArray{story(QStringLiteral("later"), iso(t.addSecs(301)))} << QJsonArray{} << "";
        // The global copy of "same" is two hours old and the desk's copy is dated now. Only the
        // global one counts, so "other", one hour old, leads. If the desk's copy were ranked,
        // "same" would win.
        QTest::newRow("one id ranked once, as the global one")
            << QJsonArray{story(QStringLiteral("same"), iso(t.addSecs(-7200)))}
            << QJsonArray{story(QStringLiteral("same"), iso(t)), story(QStringLiteral("other"), iso(t.addSecs(-3600)))}
            << "other";
        // An importance sent as text and a missing summary do not keep a story from leading.
        QTest::newRow("text importance without summary")
            << QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("imp")},
                                      {QStringLiteral("title"), QStringLiteral("T")},
                                      {QStringLiteral("importance"), QStringLiteral("0.5")},
                                      {QStringLiteral("extra"), QJsonObject{{QStringLiteral("source_published_at"), iso(t)}}}}}
            << QJsonArray{} << "imp";
    }

    void leadStoryRanking()
    {
        QFETCH(QJsonArray, global);
        QFETCH(QJsonArray, desk);
        QFETCH(QString, lead);
        // The data rows are dated relative to leadNow, so the page's clock must stand at the same
        // moment for the 72 hour and 300 second limits to hold.
        now = leadNow;
        page->globalStories = global;
        page->deskStories = desk;
        // Puts the page in the state it has after both story replies, though no request was sent.
        page->editionAnswered = true;
        page->storiesAnswered = true;
        page->renderLead();
        // With no lead, the shown object has no id and toString() gives an empty string, which
        // matches the empty expectation.
        QCOMPARE(page->leadStory->shown().value(QStringLiteral("id")).toString(), lead);
        QCOMPARE(page->leadStory->isEnabled(), !lead.isEmpty());
    }

    // Each row gives the language, the raw rows, the codes expected from top to bottom and the
    // text of the first amount.
    void tradingActivity_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("firstAmount");
        const QString day = QStringLiteral("20260105");
        // The unit follows the language. 250000 is 25 times ten thousand, hence 25万 here, and 0.25
        // M in the English row; 1e8 is one 億 in the tw row.
        QTest::newRow("units cn") << "cn" << QJsonArray{activityRow(QStringLiteral("600000.SH"), 250000, day)}
                                  << QStringList{"600000.SH"} << "25万";
        QTest::newRow("units tw") << "tw" << QJsonArray{activityRow(QStringLiteral("600000.SH"), 1e8, day)}
                                  << QStringList{"600000.SH"} << "1億";
        QTest::newRow("units en") << "en" << QJsonArray{activityRow(QStringLiteral("600000.SH"), 250000, day)}
                                  << QStringList{"600000.SH"} << "0.25 M";
        // One row is left of seven. The 9e8 row is the largest Chinese one but a day older,
        // 000001.SZ keeps its 11:00 row of 2e6 over the 10:00 one, NaN and abc are no amounts, and
        // the .US code and the usd row are left out.
        QTest::newRow("newest date only, later time wins, bad amounts dropped")
            << "en"
            << QJsonArray{activityRow(QStringLiteral("600000.SH"), 9e8, QStringLiteral("20260104")),
                          activityRow(QStringLiteral("000001.SZ"), 1e6, day, {{QStringLiteral("trade_time"), QStringLiteral("10:00")}}),
                          activityRow(QStringLiteral("000001.SZ"), 2e6, day, {{QStringLiteral("trade_time"), QStringLiteral("11:00")}}),
                          activityRow(QStringLiteral("000002.SZ"), QStringLiteral("NaN"), day),
                          activityRow(QStringLiteral("000003.SZ"), QStringLiteral("abc"), day),
                          activityRow(QStringLiteral("AAPL.US"), 1e9, day),
                          activityRow(QStringLiteral("000004.SZ"), 3e6, day, {{QStringLiteral("currency"), QStringLiteral("usd")}})}
            << QStringList{"000001.SZ"} << "2 M";
        // Ten securities: the eight largest by turnover, equal turnover in code order, and of
        // two rows at the same time the first.
        QJsonArray ten;
        // The amounts are 1 to 10 million, except that i = 3 gets 8 million and ties with i = 7.
        // So 600003 stands before 600007, and the two smallest, 600000 and 600001, fall out of the
        // eight.
        for (int i = 0; i < 10; ++i)
            ten.append(activityRow(QStringLiteral("60000%1.SH").arg(i), 1e6 * (i == 3 ? 8 : i + 1), day));
        // A second row for the top code with the same date and no time. If the later row won,
        // 600009.SH would have a turnover of 1 and drop out of the list.
        ten.append(activityRow(QStringLiteral("600009.SH"), 1, day));
        QTest::newRow("eight largest, ties by code, first of equal times")
            << "en" << ten
            << QStringList{"600009.SH", "600008.SH", "600003.SH", "600007.SH", "600006.SH", "600005.SH", "600004.SH", "600002.SH"}
            << "10 M";
    }

    // Passes the rows straight to showActivity(), so the language, which load() is otherwise
    // given, has to be set by hand. The codes are read from the user data of column 1 and the
    // amount from column 4.
    void tradingActivity()
    {
        QFETCH(QString, language);
        QFETCH(QJsonArray, rows);
        QFETCH(QStringList, shown);
        QFETCH(QString, firstAmount);
        page->language = language;
        page->showActivity(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), rows}}, QString(),
                           QStringLiteral("stocks"));
        QStringList codes;
        for (int row = 0; row < page->turnover->rowCount(); ++row)
            codes << page->turnover->item(row, 1)->data(Qt::UserRole).toString();
        QCOMPARE(codes, shown);
        QCOMPARE(page->turnover->item(0, 4)->text(), firstAmount);
        // showActivity() itself must set this flag; the tests that go through load() wait for it.
        QVERIFY(page->activityLoaded);
    }

    void futuresChangeComesFromPrices()
    {
        page->language = QStringLiteral("en");
        // The close of 10.5 comes from activityRow(). Against a previous close of 10.0 that is
        // (10.5 - 10.0) / 10.0 = 5 percent, while the 99 in pct_chg must be ignored for
        // derivatives.
        const QJsonObject row = activityRow(QStringLiteral("CU2602.SHF"), 10, QStringLiteral("20260105"),
                                            {{QStringLiteral("pre_close"), 10.0}, {QStringLiteral("pct_chg"), 99}});
        page->showActivity(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), QJsonArray{row}}}, QString(),
                           QStringLiteral("derivatives"));
        QCOMPARE(page->turnover->item(0, 3)->text(), QStringLiteral("+5.00%"));
        QCOMPARE(page->turnover->item(0, 4)->text(), QStringLiteral("0.1 M"));  // ten thousand yuan units
    }

    // A theme switch while rows are shown recolours the changes for the new background; the
    // window switches themes with the application's palette and style sheet.
    void changeColoursFollowAThemeSwitch()
    {
        // Kept in a variable so that it lasts until the test ends; the palette and the style sheet
        // changed below belong to the whole application.
        const auto restore = restoreThemeAtEnd();
        QPalette theme = QApplication::palette();
        // Sets the light background explicitly, so the first pair of colours does not depend on
        // the theme of the machine that runs the test.
        theme.setColor(QPalette::Base, Qt::white);
        QApplication::setPalette(theme);
        const QJsonArray rows{activityRow(QStringLiteral("600000.SH"), 5e8, QStringLiteral("20260105")),
                              activityRow(QStringLiteral("600001.SH"), 4e8, QStringLiteral("20260105"),
                                          {{QStringLiteral("pct_chg"), -2.0}})};
        page->showActivity(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), rows}}, QString(),
                           QStringLiteral("stocks"));
        const auto colour = [this](int row) { return page->turnover->item(row, 3)->foreground().color().name(); };
        QCOMPARE(colour(0), QStringLiteral("#167050"));
        QCOMPARE(colour(1), QStringLiteral("#b5402f"));
        theme.setColor(QPalette::Base, QColor(QStringLiteral("#1b1d1c")));
        QApplication::setPalette(theme);
        qApp->setStyleSheet(QStringLiteral("QTableView { background: #1b1d1c; }"));
        // The rows are not passed in again, so the page has to recolour the cells it already
        // shows. The change may arrive through events, hence the retry; by the time the first row
        // has its new colour, the second must have it too.
        QTRY_COMPARE(colour(0), QStringLiteral("#69d3a7"));
        QCOMPARE(colour(1), QStringLiteral("#fa927f"));
    }

    // rotate() goes from no row to row 0 and then to row 1. The build counter must stay the same,
    // because moving the highlight may not rebuild the list.
    void rotationMovesOnlyTheHighlight()
    {
        page->deskStories = QJsonArray{story(QStringLiteral("1"), QString()), story(QStringLiteral("2"), QString())};
        page->filter();
        const int builds = page->storyListBuilds;
        page->rotate();
        QCOMPARE(page->storyList->currentRow(), 0);
        page->rotate();
        QCOMPARE(page->storyList->currentRow(), 1);
        QCOMPARE(page->storyListBuilds, builds);
        // The moved row is the highlighted one, not only the keyboard's current row.
        QCOMPARE(page->storyList->selectedItems(), QList<QListWidgetItem*>{page->storyList->item(1)});

        page->pause->setChecked(true);
        page->rotate();
        QCOMPARE(page->storyList->currentRow(), 1);
        // The pause is taken off before the page is hidden, so that being hidden is the only thing
        // left to stop the next rotate().
        page->pause->setChecked(false);
        page->hide();
        page->rotate();
        QCOMPARE(page->storyList->currentRow(), 1);
        page->show();
        // With a single story there is nothing to rotate through: after the rebuild no row is
        // current, and rotate() must leave it at -1.
        page->deskStories = QJsonArray{story(QStringLiteral("1"), QString())};
        page->filter();
        page->rotate();
        QCOMPARE(page->storyList->currentRow(), -1);
    }

    // With interface effects off, load() checks the pause button before it returns, so no reply is
    // waited for. The assistant's command to resume then gets an empty object and changes nothing,
    // while a command to pause is accepted even though the page is already paused.
    void reducedMotionPausesAndTheAssistantMayNotResume()
    {
        serveAll();
        QApplication::setEffectEnabled(Qt::UI_General, false);
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        QVERIFY(page->pause->isChecked());
        // The action key appears both in the command and in the target, the form in which the page
        // accepts a control command.
        const auto apply = [this](bool paused) {
            return page->action(QStringLiteral("apply_hot_native"),
                                {{QStringLiteral("command"),
                                  QJsonObject{{QStringLiteral("canonicalActionKey"), QStringLiteral("hot-page:pause")},
                                              {QStringLiteral("args"), QJsonObject{{QStringLiteral("paused"), paused}}}}},
                                 {QStringLiteral("target"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("native-hot-control")},
                                                                        {QStringLiteral("action"), QStringLiteral("hot-page:pause")}}}});
        };
        QVERIFY(apply(false).isEmpty());
        QCOMPARE(apply(true), QJsonObject({{QStringLiteral("acted"), true}}));
        QApplication::setEffectEnabled(Qt::UI_General, true);
    }

    void assistantGateAndRefreshRevision()
    {
        serveAll();
        // No load() has named an account yet, so the read is refused with an empty object.
        QVERIFY(page->action(QStringLiteral("read_hot_native"), {}).isEmpty());  // a guest: nothing
        page->load(QStringLiteral("en"), QStringLiteral("acct"));
        loaded();
        const QJsonObject seen = page->action(QStringLiteral("read_hot_native"),
                                              {{QStringLiteral("key"), QStringLiteral("hot-page:desk")},
                                               {QStringLiteral("args"), QJsonObject{{QStringLiteral("desk"), QStringLiteral("stocks")}}}});
        QCOMPARE(seen.value(QStringLiteral("schemaVersion")).toString(), QStringLiteral("tovra.native-hot-observation/v1"));
        QVERIFY(seen.value(QStringLiteral("deskAvailable")).toBool());
        // The observation carries the page's current revision, from which the caller plans its
        // refresh.
        const qint64 revision = seen.value(QStringLiteral("refreshRevision")).toInteger();
        // A refresh must name the revision that it will produce, one above the current one. If the
        // page is at 4, a command planned for 4 is refused and one planned for 5 runs and moves
        // the page to 5, so sending the same command again does nothing.
        const auto refresh = [this](qint64 planned) {
            return page->action(QStringLiteral("apply_hot_native"),
                                {{QStringLiteral("command"), QJsonObject{{QStringLiteral("canonicalActionKey"), QStringLiteral("hot-page:refresh")}}},
                                 {QStringLiteral("target"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("native-hot-control")},
                                                                        {QStringLiteral("action"), QStringLiteral("hot-page:refresh")},
                                                                        {QStringLiteral("refreshRevision"), planned}}}});
        };
        const int sent = fx.own->requests().size();
        QVERIFY(refresh(revision).isEmpty());
        // A refused refresh must also send nothing, so the service gets time to see a stray
        // request before the count is compared.
        QTest::qWait(30);
        QCOMPARE(fx.own->requests().size(), sent);
        QCOMPARE(refresh(revision + 1), QJsonObject({{QStringLiteral("acted"), true}}));
        QTRY_COMPARE(page->refreshRevision, revision + 1);
    }
};

// The class declares Q_OBJECT in a source file, so moc's output has to be included below, after
// the class is complete; Qt Test finds the private slots through it.
TOVRA_TEST(TerminalHotTest)
#include "terminal_hot_test.moc"
