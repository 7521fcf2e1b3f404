/*
 * Drives the market desk, its price panel and its plot as real widgets, with a service fixture
 * that answers their requests. A test fills the desk through reset(), then news() or market(),
 * finds the parts by object name and compares texts, counts and geometry. A refill leaves its old
 * widgets to deleteLater(), so tests that count children first send the pending DeferredDelete
 * events; without that, old and new widgets would be counted together. The price panel is checked
 * by queueing history replies and holding one back.
 */
#include "terminal/data/terminal_desk.h"
#include "terminal/data/terminal_prices.h"

#include "data_fixtures.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QFrame>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QLayout>
#include <QTableWidget>
#include <QTest>

namespace {

// The default change is a JSON null, not undefined, so leaving it out still writes "pct_chg":
// null. The key is left out just for an explicitly undefined value.
QJsonObject quote(const QString& symbol, const QString& day, double close, const QJsonValue& change = QJsonValue())
{
    QJsonObject row{{QStringLiteral("ts_code"), symbol}, {QStringLiteral("trade_date"), day}, {QStringLiteral("close"), close}};
    if (!change.isUndefined())
        row.insert(QStringLiteral("pct_chg"), change);
    return row;
}

QList<QPushButton*> buttonsNamed(const QWidget& widget, const QString& name)
{
    QList<QPushButton*> found;
    // findChildren() also returns hidden buttons; the filter keeps those that are hidden but not
    // yet deleted out of the count.
    for (QPushButton* button : widget.findChildren<QPushButton*>(name)) {
        if (!button->isHidden())
            found << button;
    }
    return found;
}

}  // namespace

class TerminalDeskTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    // QtTest calls this before each test function and skips that function if the check fails, so
    // no test body runs without a started service.
    void init() { QVERIFY(fx.start()); }

    void overviewShowsNineRegionsAndOpensOne()
    {
        TerminalDesk desk(fx.api.get());
        desk.show();
        QStringList opened;
        desk.openRegion = [&opened](QString id) { opened << id; };
        // An empty region id asks for the overview of all regions; an id such as "us" asks for the
        // desk of that region.
        desk.reset(QStringLiteral("stocks"), QString(), QStringLiteral("en"));
        const QList<QPushButton*> links = buttonsNamed(desk, QStringLiteral("deskRegionLink"));
        QCOMPARE(links.size(), 9);
        QCOMPARE(links.first()->text(), QStringLiteral("South Korea   ›"));
        links.first()->click();
        QCOMPARE(opened, QStringList{QStringLiteral("kr")});
        // No quotes have been handed over through market() yet, so the state line still says it is
        // loading.
        QCOMPARE(desk.findChild<QLabel*>(QStringLiteral("deskMarketState"))->text(), QStringLiteral("Loading quotes…"));
    }

    // A click whose handler refills the desk deletes the button it runs in only later.
    void aCardMayRefillTheDeskFromItsOwnClick()
    {
        TerminalDesk desk(fx.api.get());
        desk.show();
        // The handler calls reset() while the clicked button's own signal is still being
        // delivered, so deleting that button at once would pull it from under the running click.
        desk.openRegion = [&desk](QString id) { desk.reset(QStringLiteral("stocks"), id, QStringLiteral("cn")); };
        desk.reset(QStringLiteral("stocks"), QString(), QStringLiteral("cn"));
        buttonsNamed(desk, QStringLiteral("deskRegionLink")).at(1)->click();
        // Runs the postponed deletions now, after the click has returned, so a button destroyed
        // too early or left behind shows up here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(buttonsNamed(desk, QStringLiteral("deskRegionLink")).size(), 0);
    }

    void headlinesAreCappedAtNine()
    {
        TerminalDesk desk(fx.api.get());
        QJsonArray articles;
        // Twelve articles are three more than the desk lists. The titles carry markup characters.
        for (int i = 0; i < 12; ++i)
            articles.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("a%1").arg(i)},
                                        {QStringLiteral("title"), QStringLiteral("<b>T%1</b>").arg(i)},
                                        {QStringLiteral("published_at"), QStringLiteral("2026-05-06T02:30:00+08:00")}});
        desk.news(articles, QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(desk.findChildren<QPushButton*>(QStringLiteral("deskStoryLink")).size(), 9);
        // An article without an id gets no link, so the nine old ones must go and the message take
        // their place.
        desk.news({QJsonObject{{QStringLiteral("title"), QStringLiteral("no id")}}}, QStringLiteral("none here"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(desk.findChildren<QPushButton*>(QStringLiteral("deskStoryLink")).size(), 0);
        bool found = false;
        // The message is looked for by its text among all labels of the desk.
        for (QLabel* label : desk.findChildren<QLabel*>())
            found = found || label->text() == QLatin1String("none here");
        QVERIFY(found);
    }

    // In a narrow window a headline wraps onto more lines: its card grows with it, and the
    // title covers neither the source line above it nor the link below.
    void headlinesKeepEveryLineInANarrowDesk()
    {
        TerminalDesk desk(fx.api.get());
        desk.reset(QStringLiteral("stocks"), QString(), QStringLiteral("en"));
        QJsonArray articles;
        for (int i = 0; i < 3; ++i)
            articles.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("a%1").arg(i)},
                                        {QStringLiteral("publisher"), QStringLiteral("Reuters")},
                                        {QStringLiteral("title"), QStringLiteral("TSMC November revenue rises 34% as demand for AI chips stays strong")},
                                        {QStringLiteral("published_at"), QStringLiteral("2026-12-16T02:30:00+08:00")}});
        desk.news(articles, QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The size is set before the desk is shown, so the titles are wrapped for the narrow width
        // from the first layout.
        desk.resize(660, 420);
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        const QList<QPushButton*> links = desk.findChildren<QPushButton*>(QStringLiteral("deskStoryLink"));
        QCOMPARE(links.size(), 3);
        for (QPushButton* link : links) {
            QWidget* card = link->parentWidget();
            for (QLabel* text : card->findChildren<QLabel*>()) {
                // Labels that do not wrap are passed over; the height check is about text that can
                // take more lines.
                if (!text->wordWrap())
                    continue;
                // heightForWidth() gives the height the whole text needs at its present width. The
                // check is retried because the layout may still be settling after the window is
                // exposed.
                QTRY_VERIFY2(text->height() >= text->heightForWidth(text->width()),
                             qPrintable(QStringLiteral("%1 tall for %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
                // geometry() is relative to the parent, so the two edges can be compared for a
                // label that sits directly in the card, as the link does.
                QVERIFY(text->geometry().bottom() < link->geometry().top());
            }
        }
    }

    void regionDeskListsSixCardsAndTheLargestMovers()
    {
        TerminalDesk desk(fx.api.get());
        QJsonArray rows;
        // Fifteen symbols, S00 to S14, get a row for each of two days. The change is i % 7, so S06
        // and S13 share the largest, 6, and S03 has none.
        for (int i = 0; i < 15; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
            rows.append(quote(symbol, QStringLiteral("20260104"), 10 + i, i == 3 ? QJsonValue() : QJsonValue(double(i % 7))));
            rows.append(quote(symbol, QStringLiteral("20260105"), 11 + i, i == 3 ? QJsonValue() : QJsonValue(double(i % 7))));
        }
        // History requests fail with a 500, so what is checked below has to come from the rows
        // given to market().
        fx.own->on("GET", QStringLiteral("/api/terminal/history"), Reply::json(500, "{}"));
        QList<QJsonObject> opened;
        desk.openQuote = [&opened](QJsonObject row) { opened << row; };
        desk.reset(QStringLiteral("stocks"), QStringLiteral("us"), QStringLiteral("en"));
        desk.market(rows, {}, QStringLiteral("source"), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QFrame*> cards = desk.findChildren<QFrame*>(QStringLiteral("deskRegionCard"));
        QCOMPARE(cards.size(), 6);
        auto* table = desk.findChild<QTableWidget*>(QStringLiteral("deskMarketQuotes"));
        // Thirty rows went in, but each symbol counts once with its latest day, and the 15 that
        // remain are cut to 12.
        QCOMPARE(table->rowCount(), 12);
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("6.00%"));
        // The table is as tall as its rows, with no empty band under them, however tall the desk.
        desk.resize(1200, 3000);
        desk.show();
        QCoreApplication::processEvents();
        // Twelve rows at 41 pixels make 492, and the viewport may be at most 8 pixels taller.
        QVERIFY2(table->viewport()->height() >= 41 * 12 && table->viewport()->height() <= 41 * 12 + 8,
                 qPrintable(QString::number(table->viewport()->height())));

        for (int r = 0; r < 12; ++r)
            QVERIFY(table->item(r, 0)->text() != QLatin1String("S03"));  // no change: last, and cut
        // Emits the table's signal directly, so the test does not depend on where the row is on
        // screen.
        emit table->cellDoubleClicked(0, 1);
        QCOMPARE(opened.size(), 1);
        // Both days of the symbol were supplied; the row handed to openQuote is the later one.
        QCOMPARE(opened.first().value(QStringLiteral("trade_date")).toString(), QStringLiteral("20260105"));
    }

    // A service name with "&" is no mnemonic on its card, nor escaped in its tool tip.
    void serviceNamesShowAsWritten()
    {
        const QString name = QStringLiteral("AT&T Inc.");
        const QString symbol = QStringLiteral("T&X");
        setDesktopLanguage(QStringLiteral("tw"), nullptr);
        TerminalDesk desk(fx.api.get());
        QJsonObject row = quote(symbol, QStringLiteral("20260105"), 10, 1.0);
        row.insert(QStringLiteral("name"), name);
        fx.own->on("GET", QStringLiteral("/api/terminal/history"), Reply::json(500, "{}"));
        desk.reset(QStringLiteral("stocks"), QStringLiteral("us"), QStringLiteral("tw"));
        desk.market({row}, {}, QStringLiteral("source"), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desk.show();
        QCoreApplication::processEvents();
        // The language is changed back ahead of the checks, because a failed QCOMPARE returns at
        // once and would leave "tw" set for the tests that follow.
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        const QList<QPushButton*> links = buttonsNamed(desk, QStringLiteral("deskRegionLink"));
        QCOMPARE(links.size(), 1);
        // Button text treats a single "&" as a shortcut mark, so the card has to hold "AT&&T Inc."
        // to show the name as written.
        QCOMPARE(links.first()->text(), QString(name).replace(u'&', QLatin1String("&&")) + QStringLiteral("   ›"));
        auto* value = desk.findChild<QLabel*>(QStringLiteral("deskQuoteValue"));
        // The tool tip has no such rule: the symbol must stay "T&X", neither doubled nor turned
        // into an HTML entity.
        QCOMPARE(value->toolTip(), symbol + QStringLiteral("   20260105"));
        auto* table = desk.findChild<QTableWidget*>(QStringLiteral("deskMarketQuotes"));
        QCOMPARE(table->item(0, 0)->text(), name);
    }

    // The overview's cards, heading and table stay together at the top of a tall desk.
    void overviewPartsStayTogether()
    {
        TerminalDesk desk(fx.api.get());
        QJsonArray rows;
        for (const char* symbol : {"000001.SH", "399001.SZ", "000300.SH"})
            rows.append(quote(QLatin1String(symbol), QStringLiteral("20260105"), 3000, 1.5));
        desk.reset(QStringLiteral("stocks"), QString(), QStringLiteral("en"));
        desk.market(rows, {}, QStringLiteral("source"), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desk.resize(1200, 3000);
        desk.show();
        QCoreApplication::processEvents();
        auto* table = desk.findChild<QTableWidget*>(QStringLiteral("deskMarketQuotes"));
        // The layout that holds the table also holds the other parts of the overview, so walking
        // its items covers them all.
        QLayout* column = table->parentWidget()->layout();
        for (int i = 0; i < column->count(); ++i) {
            const QLayoutItem* item = column->itemAt(i);
            // No item may grow more than a pixel past the larger of its size hint and minimum, so
            // the spare height of a 3000 pixel desk cannot open gaps between the parts.
            QVERIFY2(item->geometry().height() <= std::max(item->sizeHint().height(), item->minimumSize().height()) + 1,
                     qPrintable(QStringLiteral("item %1: %2 tall").arg(i).arg(item->geometry().height())));
        }
    }

    void pricePanelOrdersSymbolsAndDropsStaleHistory()
    {
        // The map iterates by key, AAPL, N225, SPX, while the box is expected to list SPX, N225,
        // AAPL; the order therefore comes from the panel.
        QMap<QString, QList<QJsonObject>> observations;
        for (const char* symbol : {"N225", "AAPL", "SPX"})
            observations.insert(QLatin1String(symbol), {quote(QLatin1String(symbol), QStringLiteral("20260105"), 10)});
        // This reply is a sound bar, with open and close of 5 between 4 and 6. It is held back
        // until releaseAll(), so it arrives after the answer for the next symbol.
        Reply held = Reply::json(200, R"({"rows":[{"ts_code":"SPX","trade_date":"20260102","close":5,"open":5,"high":6,"low":4}]})");
        held.hold = true;
        fx.own->queue("GET", QStringLiteral("/api/terminal/history"), held);
        // Here trade_date is a number, where the held reply has a string; the bar must be read all
        // the same.
        fx.own->queue("GET", QStringLiteral("/api/terminal/history"),
                      Reply::json(200, R"({"source_endpoint":"daily","rows":[{"ts_code":"N225","trade_date":20260102,"close":7,"open":7,"high":6,"low":6}]})"));
        TerminalPrices prices(fx.api.get(), QStringLiteral("stocks"), QStringLiteral("en"), observations, false);
        QCOMPARE(prices.symbolBox->itemText(0), QStringLiteral("SPX"));
        QCOMPARE(prices.symbolBox->itemText(1), QStringLiteral("N225"));
        QCOMPARE(prices.symbolBox->itemText(2), QStringLiteral("AAPL"));
        // Building the panel already starts the first load. Waiting until its reply is held makes
        // sure that SPX took the first queued answer and that the second is left for N225.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // The panel is opened for "stocks", but the service is asked for "stock".
        QCOMPARE(fx.own->requests().at(0).query.queryItemValue(QStringLiteral("asset")), QStringLiteral("stock"));
        prices.symbolBox->setCurrentIndex(1);
        prices.load();
        // The status joins the reply's source_endpoint and the number of bars, here one.
        QTRY_COMPARE(prices.status->text(), QStringLiteral("daily   ·   1"));
        fx.own->releaseAll();
        // The late SPX answer should change nothing, so there is no condition to poll for; a fixed
        // wait gives it time to arrive.
        QTest::qWait(50);
        // Each reply holds one bar, so the count alone does not tell them apart. The flag below
        // does: the SPX bar would be valid, the N225 bar is not.
        QCOMPARE(prices.candles.size(), 1);
        QVERIFY(!prices.ohlcValid);  // high below the close: drawn flat, the whole series as a line
        QVERIFY(!prices.plot->candleMode);
    }

    void plotReadsOutTheHoveredBar()
    {
        TerminalPricePlot plot;
        plot.resize(400, 240);
        Candle candle;
        candle.time = QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC);
        candle.open = 10;
        candle.high = 12;
        candle.low = 9.5;
        candle.close = 11.25;
        plot.candles = {candle};
        // A move with no button pressed: hovering alone must pick a bar.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers the move before it returns, so hover and tool tip can be read
        // straight away. With one bar in the plot, the index is 0.
        QCoreApplication::sendEvent(&plot, &move);
        QCOMPARE(plot.hover, 0);
        // Prices are written without padding zeros: 12 stays "12", while 9.5 and 11.25 keep their
        // decimals.
        QCOMPARE(plot.toolTip(), QStringLiteral("2024-01-05    O 10    H 12    L 9.5    C 11.25"));
    }
};

TOVRA_TEST(TerminalDeskTest)
#include "terminal_desk_test.moc"
