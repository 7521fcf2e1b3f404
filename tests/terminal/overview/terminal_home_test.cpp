/*
 * Runs the home dashboard against two loopback servers, the provider's charts and the own service,
 * and judges it by its widgets' texts and properties and by the requests the servers counted. A
 * test installs its replies first, then starts a load through refresh, setLanguage or setAccount,
 * and waits until the page or the client settles, because loads run through the event loop. The
 * fixture and the page are members used by all tests, and init and cleanup build and destroy the
 * page around each test function and data row. The helpers above the class build reply bodies and
 * collect the texts on the page.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "market/market_model.h"
#include "overview_fixtures.h"
#include "support/loopback_server.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"
#include "terminal/overview/home_tables.h"
#include "terminal/overview/home_text.h"
#include "terminal/overview/market_globe.h"
#include "terminal/overview/pulse_plot.h"
#include "terminal/overview/terminal_home.h"
#include "terminal/overview/volume_bars.h"
#include "ui/fitting/eliding_button.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// Own-service history, read for a member when the front page lacks the chosen region's ETF. A
// guest's page reads chartPath() from the provider instead.
const QString historyPath = QStringLiteral("/api/terminal/history");

// Index codes go through providerSymbol() before they come here; stocks and ETFs are passed as
// they are. Replies are installed and reads counted under the same path, so a wrong symbol would
// leave a count at 0.
QString chartPath(const QString& symbol)
{
    return QStringLiteral("/v8/finance/chart/") + symbol;
}

// The UTC date, read anew on each call. Replies and expected texts both take their dates from it,
// so the fixtures move along with the calendar.
QDate today()
{
    return QDateTime::currentDateTimeUtc().date();
}

// An edition of `count` articles, the first `untitled` without any title.
QByteArray edition(int count, const QString& prefix, int untitled = 0)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        QJsonObject item{{"id", QString::number(i)}, {"publisher", "Wire"}, {"published_at", "2026-11-18T08:00:00Z"}};
        // The number in a title is the item's position, not a running count of titles: with
        // untitled = 1 the first title ends in 1. The id carries the same number, which lets a
        // test match a clicked headline to its article.
        if (i >= untitled)
            item.insert("title", prefix + QString::number(i));
        items.append(item);
    }
    return compactJson({{"items", items}});
}

// A signed-in front page: pulse rows of every index over the last 40 days, 21 sessions of
// ASHR volume with a turnover amount on the latest, two desks, mainland activity and focus.
QJsonObject frontPage(const QJsonObject& focus)
{
    QJsonArray pulseRows;
    // All indices share one series that climbs by 2 a day, from 1000 forty days ago to 1080 today,
    // so every day is a common base. The bounds further down start 30 days back, which leaves ten
    // earlier days that the chart must cut off.
    for (const HomeIndex& index : homeIndices())
        for (int day = 40; day >= 0; --day)
            pulseRows.append(QJsonObject{{"ts_code", index.code},
                                         {"trade_date", dayText(today().addDays(-day))},
                                         {"close", 1000 + (40 - day) * 2}});
    QJsonArray volumeRows;
    for (int day = 20; day >= 0; --day) {
        // Twenty sessions of 100 followed by 250 give a multiple of exactly 2.50 if the average
        // takes only the earlier sessions. Counting the latest one among the twenty would give 250
        // / 107.5, about 2.33.
        QJsonObject row{{"ts_code", "ASHR"}, {"trade_date", dayText(today().addDays(-day))}, {"vol", day == 0 ? 250 : 100}};
        if (day == 0)
            row.insert("amount", 1234567890.0);
        volumeRows.append(row);
    }
    // The two desks have different shapes: the stock preview shows a row's values, while the
    // supply preview shows only how long its two arrays are, 3 and 1.
    const QJsonObject desks{
        {"stocks", QJsonObject{{"rows", QJsonArray{QJsonObject{{"ts_code", "600519.SH"}, {"trade_date", "2026-11-18"}, {"close", 1500.5}}}}}},
        {"supply", QJsonObject{{"data", QJsonObject{{"entities", QJsonArray{1, 2, 3}}, {"relationships", QJsonArray{1}}}}}}};
    const QJsonObject home{
        {"pulse", QJsonObject{{"rows", pulseRows},
                              {"bounds", QJsonObject{{"start", dayText(today().addDays(-30))}, {"end", dayText(today())}}}}},
        {"volume", QJsonObject{{"rows", volumeRows},
                               {"activity", QJsonObject{{"date", "20261118"}, {"amount", 9876.5}, {"volume", "812.25"}}}}},
        {"desks", desks},
        {"focus", focus}};
    return {{"data", QJsonObject{{"home", home}}}};
}

QJsonObject selected(const QString& symbol, const QString& name)
{
    return {{"selected", QJsonArray{QJsonObject{{"symbol", symbol}, {"name", name}, {"currency", "USD"}, {"market", "us"},
                                                 {"marketCapUsd", 3.21e12},
                                                 {"quote", QJsonObject{{"price", 412.5}, {"changePct", -1.234},
                                                                       {"asOf", "2025-03-14T19:59:00Z"},
                                                                       {"status", "intraday"}}}}}}};
}

// Uses isHidden() and not isVisible(), because most tests leave the page unshown and then none of
// its children is visible. A widget inside a hidden parent still counts as shown unless it was
// hidden itself. Results come in child order, on which callers that pick by position depend; an
// empty name matches any widget of the type.
template <typename T>
QList<T*> shown(QWidget* root, const QString& name = {})
{
    QList<T*> found;
    for (T* widget : root->findChildren<T*>(name))
        if (!widget->isHidden())
            found.append(widget);
    return found;
}

QStringList labelTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    for (QLabel* label : shown<QLabel>(root, name))
        texts << label->text();
    return texts;
}

// Unlike labelTexts(), this also finds a hidden label. A missing label and an empty one both read
// as an empty string.
QString text(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

QStringList buttonTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    for (QPushButton* button : shown<QPushButton>(root, name))
        texts << button->text();
    return texts;
}

}  // namespace

// The home dashboard against the loopback services, as a guest and as a member.
class TerminalHomeTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // The page is built on a raw pointer to the client in fx. Being declared after fx, it is also
    // destroyed before it.
    std::unique_ptr<TerminalHome> home;

    // Standing replies of a guest's feeds: a year of every index, a month of the focus
    // stocks, three months of every regional ETF, and an edition of six stories.
    void guestReplies()
    {
        // Replies set with on() answer every read of a path. An index chart's 300 daily candles
        // reach back beyond the nine months of a guest's pulse, so a base can be found at its
        // start.
        for (const HomeIndex& index : homeIndices()) {
            const QString symbol = providerSymbol(index.code);
            fx.provider->on("GET", chartPath(symbol), Reply::json(200, quote_replies::chartReply(symbol, 300, today())));
        }
        for (const char* symbol : {"AMD", "DELL", "000660.KS"})
            fx.provider->on("GET", chartPath(QLatin1String(symbol)),
                            Reply::json(200, quote_replies::chartReply(QLatin1String(symbol), 30, today())));
        for (const HomeRegion& region : homeRegions())
            fx.provider->on("GET", chartPath(region.etf), Reply::json(200, quote_replies::chartReply(region.etf, 90, today())));
        fx.own->on("GET", editionPath, Reply::json(200, edition(6, QStringLiteral("Story "))));
    }

    int providerReads(const QString& symbol) const { return fx.provider->count("GET", chartPath(symbol)); }

    // Three focus quotes, each with a price.
    bool quotesShown() const
    {
        // The count is needed as well as the search for the dash: an empty list contains no dash
        // either, and would pass before the card has been filled.
        const QStringList prices = labelTexts(home.get(), QStringLiteral("focusPrice"));
        return prices.size() == 3 && !prices.contains(QStringLiteral("—"));
    }

    PulsePlot* plot() const { return home->findChild<PulsePlot*>(QStringLiteral("marketPulse")); }

    // The leading :: reaches the support function; without it the name would find this method,
    // which takes no argument. Tests wait for idleness before they compare final counts, so that
    // no read still under way can change them.
    bool clientIdle() const { return ::clientIdle(*fx.api); }

    // The page's reload period, fired `times` more times from now.
    bool reloadPeriodsPass(int times) const
    {
        QTimer* period = nullptr;
        // The timer has no name to search by, so it is recognised by its interval among the page's
        // direct children. Another direct child timer with the same interval would be mistaken for
        // it.
        for (QTimer* timer : home->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            period = timer->interval() == home->refreshInterval() ? timer : period;
        if (!period)
            return false;
        // The spy sees the timer fire whether or not the page reloads in response, so periods can
        // be counted while the page is hidden and sends nothing.
        QSignalSpy fired(period, &QTimer::timeout);
        return TOVRA_WAIT_FOR([&fired, times] { return fired.count() >= times; });
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        // The page is built but not shown. Only the tests that need the timed reload or a real
        // column width show it.
        home = std::make_unique<TerminalHome>(fx.api.get());
        home->resize(1200, 900);
    }

    void cleanup()
    {
        // The page goes before the next init() starts the fixture again, as it still points to the
        // client.
        home.reset();
    }

    // Three refreshes in a row give one reload: one edition read and each guest history once.
    void coalescedRefresh()
    {
        guestReplies();
        // The calls follow each other without a return to the event loop, so they meet before any
        // read is sent.
        home->refresh();
        home->refresh();
        home->refresh();
        QTRY_VERIFY(quotesShown());
        QTRY_COMPARE(plot()->property("seriesCount").toInt(), 5);
        // The headlines read and the ninth quote read each arrive on a connection of their own.
        QTRY_COMPARE(fx.own->count("GET", editionPath), 1);
        QTRY_COMPARE(providerReads(QStringLiteral("ASHR")), 1);
        // QTRY_COMPARE stops at the first match and would miss a duplicate read that comes later.
        // The counts are therefore compared again when the client is idle.
        QTRY_VERIFY(clientIdle());
        QCOMPARE(fx.own->count("GET", editionPath), 1);
        for (const HomeIndex& index : homeIndices())
            QCOMPARE(providerReads(providerSymbol(index.code)), 1);
        for (const char* symbol : {"AMD", "DELL", "000660.KS", "ASHR"})
            QCOMPARE(providerReads(QLatin1String(symbol)), 1);
        QCOMPARE(fx.own->requests().constFirst().query.toString(), QStringLiteral("view=home&tag=global&lang=cn"));
        // Five indices, three focus stocks and the ASHR volume.
        QCOMPARE(fx.provider->requests().size(), 9);

        // Only calls that are waiting together merge; once a load is done, the next refresh reads
        // again.
        home->refresh();
        QTRY_COMPARE(fx.own->count("GET", editionPath), 2);
    }

    // What a guest sees: quotes with the guest status, four headlines, the pulse of five
    // indices, and the selected region's ETF volume with its multiple.
    void guestPage()
    {
        guestReplies();
        // The switch to English starts the load by itself, so no refresh() is called. The replies
        // have to be installed before it.
        home->setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(buttonTexts(home.get(), QStringLiteral("textLink")).count(QStringLiteral("Story 3")), 1);
        QTRY_VERIFY(quotesShown());
        QTRY_VERIFY(!text(home.get(), "homeTurnoverValue").startsWith(QStringLiteral("—")));

        const QStringList names = buttonTexts(home.get(), QStringLiteral("focusName"));
        QCOMPARE(names, (QStringList{"Advanced Micro Devices, Inc.", "Dell Technologies Inc.", "SK hynix Inc."}));
        QVERIFY(labelTexts(home.get(), QStringLiteral("muted"))
                    .contains(isoDay(today()) + QStringLiteral("   ·   Guest watch · Yahoo Finance daily")));
        // The edition has six stories, numbered from 0, and the page stops after the fourth, Story
        // 3.
        QVERIFY(!buttonTexts(home.get(), QStringLiteral("textLink")).contains(QStringLiteral("Story 4")));
        QVERIFY(labelTexts(home.get(), QStringLiteral("muted")).contains(QStringLiteral("Wire    2026-11-18")));

        QTRY_COMPARE(plot()->property("seriesCount").toInt(), 5);
        QCOMPARE(plot()->dates.constLast(), today());
        QCOMPARE(labelTexts(home.get(), QStringLiteral("legendValue")).count(QStringLiteral("—")), 0);

        QCOMPARE(text(home.get(), "mapRegion"), QStringLiteral("Mainland China"));
        QCOMPARE(text(home.get(), "mapEdition"), QStringLiteral("ASHR  ·  ") + isoDay(today()));
        QCOMPARE(text(home.get(), "mapUnit"), QStringLiteral("ETF volume · shares"));
        QVERIFY(text(home.get(), "volumeDetail").contains(QStringLiteral("vs. 20-session avg.")));
        auto* ashr = home->findChild<QPushButton*>(QStringLiteral("turnover-cn"));
        QVERIFY(ashr->isChecked());
        QVERIFY(ashr->text().startsWith(QStringLiteral("Mainland China\n1.0")));
        QVERIFY(ashr->text().endsWith(u'×'));
        // Replies exist for every regional ETF, but a guest's page reads only the selected one.
        // Other regions keep the dash until they are chosen.
        QCOMPARE(home->findChild<QPushButton*>(QStringLiteral("turnover-kr"))->text(), QStringLiteral("South Korea\n—"));
        QCOMPARE(home->findChildren<MarketGlobe*>().size(), 1);
        QVERIFY(home->findChild<MarketGlobe*>()->multiples.contains(QStringLiteral("ASHR")));
        QCOMPARE(home->findChild<VolumeBars*>()->candles.size(), 90);
        QVERIFY(home->findChild<QFrame*>(QStringLiteral("mainlandExchangeStrip"))->isHidden());

        // Scrolling the page across the region box leaves the region alone.
        auto* box = home->findChild<QComboBox*>(QStringLiteral("volumeMarket"));
        // An angle of -120 is one wheel notch down, which would move a plain combo box to its next
        // entry. The event is sent straight to the box, so it arrives although the page is not
        // shown.
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(home->selectedRegion(), 1);
    }

    // A member's front page feeds the focus card, the pulse within its bounds, the turnover
    // in US dollars, the mainland strip and the desk previews; no index history is read.
    void memberFrontPage()
    {
        // The provider gets no replies here; the test later requires that it was not asked at all.
        fx.own->on("GET", frontPath, Reply::json(200, compactJson(frontPage(selected("AAPL", "Apple & Co")))));
        fx.own->on("GET", editionPath, Reply::json(200, edition(2, QStringLiteral("Member "))));
        home->setLanguage(QStringLiteral("en"));
        home->setAccount(QStringLiteral("acc-1"));
        QCOMPARE(home->property("activeOwner").toString(), QStringLiteral("acc-1"));
        // Checked before control returns to the event loop, so no reply can have arrived and the
        // loading text must still be there.
        QCOMPARE(labelTexts(home.get(), QStringLiteral("muted")).count(QStringLiteral("Loading quotes…")), 1);
        QTRY_COMPARE(labelTexts(home.get(), QStringLiteral("focusPrice")), QStringList{"412.50"});
        QTRY_COMPARE(buttonTexts(home.get(), QStringLiteral("textLink")).count(QStringLiteral("Member 1")), 1);

        QPushButton* name = shown<QPushButton>(home.get(), QStringLiteral("focusName")).constFirst();
        // A button takes a single "&" as the mark of a shortcut key and does not draw it, so the
        // text doubles it. The tool tip and the accessible name keep the plain form.
        QCOMPARE(name->text(), QStringLiteral("Apple && Co"));
        QCOMPARE(name->toolTip(), QStringLiteral("Apple & Co"));
        QCOMPARE(name->accessibleName(), QStringLiteral("Apple & Co"));
        QCOMPARE(labelTexts(home.get(), QStringLiteral("focusChange")), QStringList{"-1.23%"});
        QCOMPARE(shown<QLabel>(home.get(), QStringLiteral("focusChange")).constFirst()->styleSheet(),
                 QStringLiteral("color:#be3047"));
        const QStringList muted = labelTexts(home.get(), QStringLiteral("muted"));
        // The quote's time is 19:59 UTC, which is 15:59 in New York on that March day, when
        // daylight saving time is in force.
        QVERIFY(muted.contains(QStringLiteral("03/14 15:59   ·   Intraday")));
        // 亿 is a hundred million: 3.21e12 / 1e8 = 32,100.
        QVERIFY(muted.contains(QStringLiteral("Market cap   USD 32,100.00 亿")));
        QCOMPARE(shown<QLabel>(home.get(), QStringLiteral("focusPrice")).constFirst()->property("editionOwner").toString(),
                 QStringLiteral("acc-1"));

        QCOMPARE(plot()->property("seriesCount").toInt(), 5);
        // Every index has a close on the first day of the bounds, so that day is the base. From 30
        // days back to today, both ends included, makes 31 dates; the ten older rows do not
        // appear.
        QCOMPARE(plot()->base, today().addDays(-30));
        QCOMPARE(plot()->dates.size(), 31);
        // 1,234,567,890 / 1,000,000, rounded to two decimals. The latest row has an amount, so the
        // page shows turnover in dollars; without one, as for a guest, it shows the volume in
        // shares.
        QCOMPARE(text(home.get(), "homeTurnoverValue"), QStringLiteral("1,234.57"));
        QCOMPARE(text(home.get(), "mapUnit"), QStringLiteral("ETF turnover · USD million"));
        QCOMPARE(text(home.get(), "volumeDetail"), QStringLiteral("Volume   250\nvs. 20-session avg.   2.50×"));
        QCOMPARE(home->findChild<QPushButton*>(QStringLiteral("turnover-cn"))->text(), QStringLiteral("Mainland China\n2.50×"));
        QCOMPARE(home->findChild<QPushButton*>(QStringLiteral("turnover-cn"))->accessibleName(),
                 QStringLiteral("Mainland China · ASHR · 2.50×"));
        QVERIFY(!home->findChild<QFrame*>(QStringLiteral("mainlandExchangeStrip"))->isHidden());
        QCOMPARE(text(home.get(), "mainlandAmount"), QStringLiteral("Turnover 9,876.50 CNY 100m"));
        QCOMPARE(text(home.get(), "mainlandShareVolume"), QStringLiteral("Volume 812.25 × 100m shares"));
        QCOMPARE(home->findChild<QFrame*>(QStringLiteral("mainlandExchangeStrip"))->toolTip(), QStringLiteral("2026-11-18"));
        QVERIFY(muted.contains(QStringLiteral("600519.SH     1,500.50     2026-11-18")));
        QVERIFY(muted.contains(QStringLiteral("Companies  3   ·   Links  1")));
        QVERIFY(buttonTexts(home.get(), QStringLiteral("deskPreviewTitle")).contains(QStringLiteral("FX    Money && Currency    ↗")));

        QCOMPARE(fx.provider->requests().size(), 0);
        QCOMPARE(fx.own->count("GET", frontPath), 1);
        QCOMPARE(fx.own->count("GET", historyPath), 0);
        // The front page and the edition are requested side by side and may reach the server in
        // either order, so the query is picked by its path.
        const QUrlQuery front = fx.own->requests().at(0).path == frontPath ? fx.own->requests().at(0).query
                                                                           : fx.own->requests().at(1).query;
        QCOMPARE(front.toString(), QStringLiteral("view=home&lang=en"));

        // A region whose ETF the front page did not carry is read from the service once.
        fx.own->on("GET", historyPath, Reply::json(200, quote_replies::ownRows(QStringLiteral("EWH"), 30, today())));
        home->findChild<QPushButton*>(QStringLiteral("turnover-hk"))->click();
        QCOMPARE(home->selectedRegion(), 2);
        QCOMPARE(home->findChild<QComboBox*>(QStringLiteral("volumeMarket"))->currentIndex(), 2);
        QCOMPARE(home->findChild<MarketGlobe*>()->region, 2);
        QTRY_COMPARE(text(home.get(), "mapEdition"), QStringLiteral("EWH  ·  ") + isoDay(today()));
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("asset")), QStringLiteral("us-stock"));
        // Going away and back finds the EWH rows already held. No event marks a read that is not
        // sent, so the test waits 50 ms to give an unwanted one time to arrive before it counts.
        home->findChild<QPushButton*>(QStringLiteral("turnover-cn"))->click();
        home->findChild<QPushButton*>(QStringLiteral("turnover-hk"))->click();
        QTest::qWait(50);
        QCOMPARE(fx.own->count("GET", historyPath), 1);
    }

    // An empty selection ranks the universe; text prices are no candidates.
    void memberUniverse()
    {
        // Korea stands first in the reply and has the larger change, 9 against 1, yet America must
        // lead. TXT is dropped because its price is the text "1" and not a number.
        const QJsonObject focus{{"selected", QJsonArray()},
                                {"focusUniverse", QJsonArray{
                                     QJsonObject{{"symbol", "KRX"}, {"name", "Korea"}, {"market", "kr"},
                                                 {"quote", QJsonObject{{"price", 1}, {"changePct", 9}, {"status", "intraday"}}}},
                                     QJsonObject{{"symbol", "TXT"}, {"market", "us"}, {"quote", QJsonObject{{"price", "1"}, {"changePct", 1}}}},
                                     QJsonObject{{"symbol", "USA"}, {"name", "America"}, {"market", "us"},
                                                 {"quote", QJsonObject{{"price", 2}, {"changePct", 1}}}}}}};
        fx.own->on("GET", frontPath, Reply::json(200, compactJson(frontPage(focus))));
        // A failed edition ends in the same "no headlines" text as an empty one. The text is
        // Chinese because this test leaves the initial language in place.
        fx.own->on("GET", editionPath, Reply::json(500, "{}"));
        home->setAccount(QStringLiteral("acc-1"));
        QTRY_COMPARE(buttonTexts(home.get(), QStringLiteral("focusName")), (QStringList{"America", "Korea"}));
        QTRY_VERIFY(labelTexts(home.get(), QStringLiteral("muted")).contains(QStringLiteral("暂无可用的已发布要闻")));
    }

    // Replies of the guest fetch that arrive after a sign-in leave nothing on the page.
    void accountChangeDropsOldReplies()
    {
        guestReplies();
        Reply held = Reply::json(200, {});
        // A held reply stays on the server until releaseAll(), so the sign-in can be placed
        // between the request and its answer. Replies set with queue() are taken ahead of the
        // standing ones from guestReplies().
        held.hold = true;
        for (const HomeIndex& index : homeIndices()) {
            const QString symbol = providerSymbol(index.code);
            held.body = quote_replies::chartReply(symbol, 300, today());
            fx.provider->queue("GET", chartPath(symbol), held);
        }
        held.body = quote_replies::chartReply(QStringLiteral("ASHR"), 90, today());
        fx.provider->queue("GET", chartPath(QStringLiteral("ASHR")), held);
        // As the member's front page fails, it brings no values that could cover up old ones. Any
        // quote, series or volume seen at the end would have to come from the guest's replies.
        fx.own->on("GET", frontPath, Reply::json(503, R"({"error":"down"})"));
        home->setLanguage(QStringLiteral("en"));
        // Six held replies fill the client's connections to the host; the focus reads wait.
        QVERIFY(fx.provider->waitForRequests(6));
        // The names are on the page before any price has come, which shows that the guest card was
        // there and that the sign-in has something to clear.
        QTRY_COMPARE(buttonTexts(home.get(), QStringLiteral("focusName")).size(), 3);

        home->setAccount(QStringLiteral("acc-2"));
        QTRY_COMPARE(fx.own->count("GET", frontPath), 1);
        // Every held read has reached the server, the volume read sent last included.
        QTRY_COMPARE(fx.provider->heldCount(), 6);
        fx.provider->releaseAll();
        // The three focus reads that waited for a connection still go out after the release, 6 + 3
        // = 9. Waiting for them makes sure that late answers, too, have had the chance to reach
        // the page.
        QVERIFY(fx.provider->waitForRequests(9));
        QTRY_VERIFY(clientIdle());
        QCOMPARE(buttonTexts(home.get(), QStringLiteral("focusName")), QStringList());
        // The focus card tells of the failed front page in the client's words.
        auto* focus = home->findChild<QFrame*>(QStringLiteral("homeFocusColumn"));
        QTRY_COMPARE(labelTexts(focus, QStringLiteral("muted")).size(), 1);
        // Any text but the loading one will do; this makes sure that the card does not go on
        // waiting after the failure.
        QVERIFY(labelTexts(focus, QStringLiteral("muted")).constFirst() != QStringLiteral("Loading quotes…"));
        QCOMPARE(plot()->property("seriesCount").toInt(), 0);
        QCOMPARE(labelTexts(home.get(), QStringLiteral("legendValue")), QStringList(5, QStringLiteral("—")));
        QCOMPARE(text(home.get(), "homeTurnoverValue"), QStringLiteral("—"));
        QCOMPARE(text(home.get(), "volumeDetail"), QStringLiteral("Volume unavailable"));
        // The held ASHR chart carried 90 candles; none of them may reach the bars.
        QCOMPARE(home->findChild<VolumeBars*>()->candles.size(), 0);
    }

    // Each row pairs a broken edition with a broken chart. The %1 in a chart is filled with the
    // requested symbol, so a chart is turned down for its data and not for a symbol that does not
    // match.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("editionBody");
        QTest::addColumn<QByteArray>("chartBody");
        QTest::newRow("another schema") << QByteArray(R"({"schemaVersion":"other/v9","data":[{"headline":1},{"x":2}]})")
                                        << QByteArray(R"({"chart":{"result":[{"meta":{"symbol":"%1"},"timestamp":"soon"}],"error":null}})");
        QTest::newRow("no items") << QByteArray(R"({"items":[]})")
                                  << QByteArray(R"({"chart":{"result":[{"meta":{"symbol":"%1"},"timestamp":[1,2],
                                       "indicators":{"quote":[{"close":["a",null],"open":[1,1],"high":[1,1],"low":[1,1]}]}}],"error":null}})");
        QTest::newRow("not JSON") << QByteArray("<html>")
                                  << QByteArray(R"({"chart":{"result":[{"meta":{"symbol":"%1"},"timestamp":[],
                                       "indicators":{"quote":[{}]}}],"error":null}})");
        // A bare NaN is not valid JSON, so this chart body fails as a whole, whereas those above
        // parse and fail on their contents.
        QTest::newRow("wrong types") << QByteArray(R"({"items":"many"})")
                                     << QByteArray(R"({"chart":{"result":[{"meta":{"symbol":"%1"},"timestamp":[1700000000],
                                          "indicators":{"quote":[{"close":[NaN]}]}}],"error":null}})");
    }

    // Malformed editions and histories give the empty states.
    void badInput()
    {
        QFETCH(QByteArray, editionBody);
        QFETCH(QByteArray, chartBody);
        fx.own->on("GET", editionPath, Reply::json(200, editionBody));
        const auto chart = [&](const QString& symbol) {
            return Reply::json(200, QString::fromUtf8(chartBody).arg(symbol).toUtf8());
        };
        for (const HomeIndex& index : homeIndices())
            fx.provider->on("GET", chartPath(providerSymbol(index.code)), chart(providerSymbol(index.code)));
        for (const char* symbol : {"AMD", "DELL", "000660.KS", "ASHR"})
            fx.provider->on("GET", chartPath(QLatin1String(symbol)), chart(QLatin1String(symbol)));
        home->setLanguage(QStringLiteral("en"));
        QTRY_VERIFY(labelTexts(home.get(), QStringLiteral("muted")).contains(QStringLiteral("Published headlines unavailable")));
        QTRY_COMPARE(fx.provider->requests().size(), 9);
        QTRY_VERIFY(clientIdle());
        // The three focus stocks keep their places and show a dash for the price; a failed history
        // does not remove the name.
        QCOMPARE(labelTexts(home.get(), QStringLiteral("focusPrice")), QStringList(3, QStringLiteral("—")));
        QCOMPARE(plot()->property("seriesCount").toInt(), 0);
        QVERIFY(!plot()->base.isValid());
        QCOMPARE(plot()->emptyText, QStringLiteral("Waiting for index history"));
        QCOMPARE(text(home.get(), "volumeDetail"), QStringLiteral("Volume unavailable"));
        // Painting is forced here because the page is never shown in this test. The plot has to
        // draw with no series and an invalid base.
        plot()->grab();
    }

    // Member replies that say nothing usable: the focus card tells so, the page stays whole.
    void emptyMemberQuotes()
    {
        // Nearly every part has the wrong type: text or an object where a list belongs, a number
        // for a date, a list where an object belongs, and quotes without a price. Here "home" is
        // at the top level, while frontPage() wraps it in "data".
        fx.own->on("GET", frontPath, Reply::json(200, R"({"home":{"pulse":{"rows":"x","bounds":{"start":5}},
                    "volume":{"rows":[{"ts_code":"ASHR","trade_date":"20261118","vol":"NaN"}],"activity":[]},
                    "desks":[],"focus":{"selected":{},"focusUniverse":[{"quote":{}},3]}}})"));
        fx.own->on("GET", editionPath, Reply::json(200, R"({"items":[]})"));
        home->setLanguage(QStringLiteral("en"));
        home->setAccount(QStringLiteral("acc-1"));
        QTRY_VERIFY(labelTexts(home.get(), QStringLiteral("muted")).contains(QStringLiteral("Focus quotes unavailable")));
        QCOMPARE(plot()->property("seriesCount").toInt(), 0);
        // The strip shows for a member even without usable activity, with a dash for the amount
        // and no date in the tool tip. For a guest it is hidden altogether.
        QVERIFY(!home->findChild<QFrame*>(QStringLiteral("mainlandExchangeStrip"))->isHidden());
        QCOMPARE(text(home.get(), "mainlandAmount"), QStringLiteral("Turnover — CNY 100m"));
        QCOMPARE(home->findChild<QFrame*>(QStringLiteral("mainlandExchangeStrip"))->toolTip(), QString());
    }

    // The reload period runs only while the page is visible.
    void timedReload()
    {
        QCOMPARE(home->refreshInterval(), 60000);
        guestReplies();
        // The short period has to be set before reloadPeriodsPass(), which finds the timer by the
        // interval in force.
        home->setRefreshInterval(20);
        // Six periods pass with the page unshown, and the count of 0 below proves that none of
        // them caused a read.
        QVERIFY(reloadPeriodsPass(6));
        QTRY_VERIFY(clientIdle());
        QCOMPARE(fx.own->count("GET", editionPath), 0);
        home->show();
        QTRY_VERIFY(fx.own->count("GET", editionPath) >= 1);
        home->hide();
        // A reload asked just before the hide still goes out; its reads reach the server.
        QVERIFY(reloadPeriodsPass(1));
        QTRY_VERIFY(clientIdle());
        // The count is taken only when the last reload has finished, so ten further periods
        // without a change mean that hiding has stopped the reloads.
        const int settled = fx.own->count("GET", editionPath);
        QVERIFY(reloadPeriodsPass(10));
        QTRY_VERIFY(clientIdle());
        QCOMPARE(fx.own->count("GET", editionPath), settled);
    }

    // A language switch rebuilds and reloads; the same language does neither; an unknown one
    // reads Simplified Chinese and still asks the edition in its own code.
    void languageSwitch()
    {
        guestReplies();
        // "cn" is the language the page starts with, so this call changes nothing and must not
        // start a load either.
        home->setLanguage(QStringLiteral("cn"));
        QTest::qWait(50);
        QCOMPARE(fx.own->count("GET", editionPath), 0);
        home->setLanguage(QStringLiteral("tw"));
        QTRY_COMPARE(fx.own->count("GET", editionPath), 1);
        QCOMPARE(text(home.get(), "homeHero"), QStringLiteral("市場總覽"));
        QTRY_COMPARE(buttonTexts(home.get(), QStringLiteral("textLink")).count(QStringLiteral("Story 0")), 1);
        home->setLanguage(QStringLiteral("de"));
        QTRY_COMPARE(fx.own->count("GET", editionPath), 2);
        QCOMPARE(fx.own->requests().constLast().path, editionPath);
        QCOMPARE(text(home.get(), "homeHero"), QStringLiteral("市场总览"));
        // The date on the page is the local one, so it is compared with currentDate() and not with
        // today(), which is UTC. For the unknown language it is written in the Simplified Chinese
        // form, like the heading.
        QCOMPARE(text(home.get(), "editionDate"), QLocale(QStringLiteral("zh_CN")).toString(QDate::currentDate(), QLocale::LongFormat));
        bool askedInCode = false;
        for (const LoopbackServer::Request& request : fx.own->requests())
            askedInCode = askedInCode || request.query.queryItemValue(QStringLiteral("lang")) == QLatin1String("de");
        QVERIFY(askedInCode);
        // Old headlines stay on the rebuilt page until the new edition arrives.
        QVERIFY(buttonTexts(home.get(), QStringLiteral("textLink")).contains(QStringLiteral("Story 0")));
    }

    // Clicks reach the window's callbacks with plain data; "&" in names is no mnemonic.
    void callbacks()
    {
        guestReplies();
        home->setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(buttonTexts(home.get(), QStringLiteral("textLink")).count(QStringLiteral("Story 0")), 1);
        // Nothing installed: clicks do nothing.
        for (const char* name : {"textLink", "focusName", "legendLink", "deskPreviewTitle", "openMainlandMarkets"})
            for (QPushButton* button : shown<QPushButton>(home.get(), QLatin1String(name)))
                button->click();
        QCOMPARE(home->selectedRegion(), 1);

        QList<Instrument> opened;
        QList<QPair<QString, QString>> areas;
        QList<QJsonObject> articles;
        home->openInstrument = [&](Instrument instrument) { opened.append(instrument); };
        home->openArea = [&](QString area, QString function) { areas.append({area, function}); };
        home->openArticle = [&](QJsonObject article) { articles.append(article); };

        QPushButton* spx = nullptr;
        // The link is found by its accessible name, which holds "S&P 500" as written; its visible
        // text has the "&" doubled.
        for (QPushButton* link : shown<QPushButton>(home.get(), QStringLiteral("legendLink")))
            if (link->accessibleName() == QLatin1String("S&P 500"))
                spx = link;
        QVERIFY(spx);
        QCOMPARE(spx->text(), QStringLiteral("S&&P 500"));
        spx->click();
        QCOMPARE(opened.constLast(), (Instrument{"SPX", "S&P 500", "index", "USD", "us"}));
        shown<QPushButton>(home.get(), QStringLiteral("focusName")).at(2)->click();
        QCOMPARE(opened.constLast(), (Instrument{"000660.KS", "SK hynix Inc.", "stock", "KRW", "kr"}));

        for (QPushButton* link : shown<QPushButton>(home.get(), QStringLiteral("textLink"))) {
            if (link->text() == QLatin1String("Story 2"))
                link->click();
            // This link leads to the desk of the selected region, Mainland China, so it gives the
            // same area and function as the openMainlandMarkets button. That is why {"stocks",
            // "@cn"} is expected twice.
            if (link->text() == QStringLiteral("Explore market ↗"))
                link->click();
        }
        QCOMPARE(articles.size(), 1);
        QCOMPARE(articles.constFirst().value(QStringLiteral("id")).toString(), QStringLiteral("2"));
        home->findChild<QPushButton*>(QStringLiteral("openMainlandMarkets"))->click();
        shown<QPushButton>(home.get(), QStringLiteral("deskPreviewTitle")).at(6)->click();
        QCOMPARE(areas, (QList<QPair<QString, QString>>{{"stocks", "@cn"}, {"stocks", "@cn"}, {"money", ""}}));

        // A double click on a globe node selects the region and opens its desk.
        home->findChild<MarketGlobe*>()->regionChosen(4, true);
        QCOMPARE(home->selectedRegion(), 4);
        QCOMPARE(areas.constLast(), (QPair<QString, QString>{"stocks", "@jp"}));
        // Selecting the region through the globe also loads its ETF, which had not been read
        // before.
        QTRY_COMPARE(providerReads(QStringLiteral("EWJ")), 1);
    }

    // A long headline is elided on its link; the tool tip and accessible name keep it whole
    // and as written, markup-like text included.
    void longHeadline()
    {
        // The long run of x has no place to break. The tags and the "&" show whether the text is
        // taken literally everywhere.
        const QString title = QStringLiteral("<b>Rates</b> & markets: ") + QString(30, u'x') + QStringLiteral(" end of a very long story");
        fx.own->on("GET", editionPath,
                   Reply::json(200, compactJson({{"items", QJsonArray{QJsonObject{{"title", title}, {"publisher", "Wire"}}}}})));
        // Cut to the width its column has on screen.
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home.get()));
        home->refresh();
        QPushButton* link = nullptr;
        // The search is repeated until the headline has arrived, and the assignment inside the
        // condition keeps the link for the checks below. It goes by the accessible name because
        // the visible text is cut and escaped.
        QTRY_VERIFY((link = [&]() -> QPushButton* {
            for (QPushButton* candidate : shown<QPushButton>(home.get(), QStringLiteral("textLink")))
                if (candidate->accessibleName() == title)
                    return candidate;
            return nullptr;
        }()));
        auto* eliding = dynamic_cast<ElidingButton*>(link);
        QVERIFY(eliding);
        // The cut depends on the width the layout gives the link, which may settle after the link
        // appears, so this is retried.
        QTRY_VERIFY(eliding->shownText().endsWith(u'…'));
        QVERIFY(eliding->shownText().startsWith(QStringLiteral("<b>Rates</b> && markets")));
        // Qt would render a tool tip that looks like markup as rich text and lose the tags.
        // Escaping the title inside <qt> makes it show them as characters.
        QCOMPARE(link->toolTip(), QStringLiteral("<qt>") + title.toHtmlEscaped() + QStringLiteral("</qt>"));
        // The article has no publication date, so only the publisher and the gap before the date
        // remain.
        QVERIFY(labelTexts(home.get(), QStringLiteral("muted")).contains(QStringLiteral("Wire    ")));
    }

    // A guest quote after a zero close shows its price and no change, never an infinite one.
    void zeroPreviousClose()
    {
        guestReplies();
        QJsonObject body = quote_replies::chartBody(QStringLiteral("AMD"), 30, today());
        // Qt's JSON values are copies, so each level is taken out, and after the change each has
        // to be put back into its parent, from the innermost outwards. A level left out would send
        // the original closes.
        QJsonObject chart = body.value("chart").toObject();
        QJsonArray results = chart.value("result").toArray();
        QJsonObject result = results.at(0).toObject();
        QJsonObject indicators = result.value("indicators").toObject();
        QJsonArray quotes = indicators.value("quote").toArray();
        QJsonObject quote = quotes.at(0).toObject();
        for (const char* key : {"open", "high", "low", "close"}) {
            QJsonArray values = quote.value(QLatin1String(key)).toArray();
            // With 30 candles, index 29 is the latest and 28 the one before it, which the change
            // is measured against. Dividing by its close of 0 would give infinity.
            values.replace(28, 0);
            quote.insert(QLatin1String(key), values);
        }
        quotes.replace(0, quote);
        indicators.insert("quote", quotes);
        result.insert("indicators", indicators);
        results.replace(0, result);
        chart.insert("result", results);
        body.insert("chart", chart);
        // Takes the place of the AMD reply that guestReplies() installed, so it has to come after
        // that call. AMD is the first focus stock, hence constFirst() below.
        fx.provider->on("GET", chartPath(QStringLiteral("AMD")), Reply::json(200, compactJson(body)));
        home->refresh();
        QTRY_VERIFY(quotesShown());
        QCOMPARE(labelTexts(home.get(), QStringLiteral("focusChange")).constFirst(), QStringLiteral("—"));
        QCOMPARE(shown<QLabel>(home.get(), QStringLiteral("focusChange")).constFirst()->styleSheet(), QString());
    }

    // The pulse links open their sections and the methodology names the source.
    void pulseToggles()
    {
        guestReplies();
        home->setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(plot()->property("seriesCount").toInt(), 5);
        QStringList links = buttonTexts(home.get(), QStringLiteral("textLink"));
        QVERIFY(links.contains(QStringLiteral("▸  Daily change")));
        QVERIFY(links.contains(QStringLiteral("▸  Data && methodology")));
        // QFAIL returns only from this lambda, so after a missing link the test goes on to its
        // next check with the failure already recorded.
        auto click = [&](const QString& textShown) {
            for (QPushButton* link : shown<QPushButton>(home.get(), QStringLiteral("textLink")))
                if (link->text() == textShown)
                    return link->click();
            QFAIL(qPrintable(textShown));
        };
        click(QStringLiteral("▸  Daily change"));
        QTRY_VERIFY(buttonTexts(home.get(), QStringLiteral("textLink")).contains(QStringLiteral("▾  Daily change")));
        // One label holds the lines of all the indices, so the filter must find a single entry
        // that names the Nikkei as well.
        const QStringList lines = labelTexts(home.get(), QStringLiteral("muted")).filter(QStringLiteral("Hang Seng   "));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.constFirst().contains(QStringLiteral("Nikkei 225   ")));
        click(QStringLiteral("▸  Data && methodology"));
        QTRY_VERIFY(!labelTexts(home.get(), QStringLiteral("muted")).filter(QStringLiteral("Yahoo Finance   ·   Uses")).isEmpty());
        // The arrow is part of the text: an open section is closed by clicking the link with the
        // downward arrow, after which the sideways one returns.
        click(QStringLiteral("▾  Daily change"));
        QTRY_VERIFY(buttonTexts(home.get(), QStringLiteral("textLink")).contains(QStringLiteral("▸  Daily change")));
    }
};

TOVRA_TEST(TerminalHomeTest)
#include "terminal_home_test.moc"
