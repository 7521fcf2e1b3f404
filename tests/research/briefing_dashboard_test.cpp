/*
 * Drives a live BriefingDashboard with hand-made briefing documents and checks what its labels,
 * tab bars, grid and properties show. Most slots build a dashboard, pass document() to setData
 * with a ranking number, and then search the widget tree for exact texts. User actions are
 * simulated by clicking or by moving a tab, and the dashboard answers through its callback
 * members. Relayout, recolouring and deletion of old cards may need the event loop, so those
 * checks spin it or retry.
 */
#include "research/briefing_dashboard.h"

#include "support/test_registry.h"
#include "support/theme_restore.h"

#include <QApplication>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>

namespace {

// Symbols stay within three characters up to R99. rankingArgumentPicksList relies on that to tell
// a symbol from a name such as Row 0.
QJsonArray rows(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"name", QStringLiteral("Row %1").arg(i)}, {"symbol", QStringLiteral("R%1").arg(i)},
                                {"currency", "USD"}, {"price", 10.5}, {"changePct", 1.0}, {"volume", 123456}});
    return list;
}

// One document with good and bad parts side by side: a full index, one with a null price, one
// unavailable with a reason, one with no status, and a breadth section whose fourth count is text.
// The active list holds more rows than the card shows, and the losers list is empty. Several tests
// compare literal texts worked out from these numbers, so a change here must be followed there.
QJsonObject document()
{
    const QString t = QStringLiteral("2024-05-06T07:30:00Z");
    return {
        {"editionId", "ed-7"},
        {"indices",
         QJsonArray{QJsonObject{{"name", QJsonObject{{"cn", "标普 500"}, {"en", "S&P 500"}}}, {"status", "available"},
                                {"price", 3245.678}, {"changePct", -1.2}, {"session", "REGULAR"}, {"asOf", t},
                                {"points", QJsonArray{QJsonObject{{"time", t}, {"value", 1}}, QJsonObject{{"time", t}, {"value", 2}}}}},
                    QJsonObject{{"name", "空价"}, {"status", "available"}, {"price", QJsonValue()}},
                    QJsonObject{{"name", "未发布"}, {"status", "unavailable"}, {"price", 10}, {"reason", "EQUITY_POOL_INCOMPLETE"}},
                    QJsonObject{{"name", "无状态"}, {"price", 10}, {"session", "PRE"}}}},
        {"temperature", QJsonObject{{"status", "available"}, {"ratio", 1.236}, {"score", 62}, {"symbol", "SPY"},
                                    {"name", "SPDR"}, {"volume", 123456}, {"mean20", 99999999}}},
        {"breadth", QJsonObject{{"status", "available"}, {"bins", QJsonArray{QJsonObject{{"count", 1}}, QJsonObject{{"count", 2}},
                                                                            QJsonObject{{"count", 3}}, QJsonObject{{"count", "4"}},
                                                                            QJsonObject{{"count", 5}}}}}},
        {"sectors", QJsonObject{{"status", "partial"}, {"items", QJsonArray{QJsonObject{{"name", "科技"}, {"changePct", 1}, {"marketCap", 3}}}}}},
        {"rankings", QJsonObject{{"active", rows(25)}, {"gainers", rows(3)}, {"losers", QJsonArray()}}},
    };
}

// isVisibleTo asks whether a label would show if root were shown, so this also works on a
// dashboard that was never shown. Hidden cards that still await deletion are left out.
QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root))
            texts.append(label->text());
    }
    return texts;
}

// Returns the first visible label whose whole text matches, or null, so callers can use the result
// as a condition.
QLabel* shownLabel(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text() == text)
            return label;
    }
    return nullptr;
}

// Gives null while there is no ranking card. Ask again after each setData, because a rebuild
// replaces the tab bar.
QTabBar* rankingTabs(BriefingDashboard& dashboard)
{
    return dashboard.ranking() ? dashboard.ranking()->findChild<QTabBar*>() : nullptr;
}

// Sizes the dashboard so that its viewport is `width` pixels wide, scroll bar or not.
void fitViewport(BriefingDashboard& dashboard, int width)
{
    // The outer width is corrected by the difference seen in the viewport: 985 wide when 999 is
    // wanted adds 14. A resize can make the scroll bar come or go, which changes the viewport
    // again, hence up to three tries with the events processed in between.
    for (int tries = 0; tries < 3 && dashboard.viewport()->width() != width; ++tries) {
        dashboard.resize(dashboard.width() + width - dashboard.viewport()->width(), 700);
        QCoreApplication::processEvents();
    }
    QCOMPARE(dashboard.viewport()->width(), width);
}

}  // namespace

// Every slot makes its own dashboard, so the slots share no widget state. The palette and style
// sheet of the application are shared, and changeColoursFollowAThemeSwitch changes them.
class BriefingDashboardTest : public QObject {
    Q_OBJECT

private slots:
    void marketTabsRunTheCallbackOnlyForTheUser()
    {
        BriefingDashboard dashboard;
        QStringList chosen;
        dashboard.marketChosen = [&chosen](const QString& code) { chosen.append(code); };
        QCOMPARE(dashboard.markets()->currentIndex(), 0);
        dashboard.setMarket(QStringLiteral("hk"));
        QCOMPARE(dashboard.markets()->tabText(dashboard.markets()->currentIndex()), QStringLiteral("香港"));
        // An unknown code leaves the selection where it was, here on index 2 from the call before.
        dashboard.setMarket(QStringLiteral("xx"));
        QCOMPARE(dashboard.markets()->currentIndex(), 2);
        QVERIFY(chosen.isEmpty());
        // Moving the tab bar directly stands for the user. The list compared next must hold
        // exactly one code, so neither setMarket call may have reported anything.
        dashboard.markets()->setCurrentIndex(4);
        QCOMPARE(chosen, QStringList{QStringLiteral("jp")});

        int refreshed = 0;
        dashboard.refresh = [&refreshed] { ++refreshed; };
        dashboard.refreshControl()->click();
        QCOMPARE(refreshed, 1);
    }

    // 3, 4 and 5 pick gainers, losers and active; other numbers, tried with 0 and 7, fall back to
    // active. The active list has 25 rows in the document but 10 on screen, so shownRows is the
    // capped count.
    void rankingArgumentPicksList_data()
    {
        QTest::addColumn<int>("ranking");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("shownRows");
        QTest::newRow("gainers") << 3 << QStringLiteral("涨幅榜") << 3;
        QTest::newRow("losers") << 4 << QStringLiteral("跌幅榜") << 0;
        QTest::newRow("active") << 5 << QStringLiteral("成交量榜") << 10;
        QTest::newRow("zero") << 0 << QStringLiteral("成交量榜") << 10;
        QTest::newRow("seven") << 7 << QStringLiteral("成交量榜") << 10;
    }
    void rankingArgumentPicksList()
    {
        QFETCH(int, ranking);
        QFETCH(QString, tab);
        QFETCH(int, shownRows);
        BriefingDashboard dashboard;
        int calls = 0;
        dashboard.rankingChosen = [&calls](int) { ++calls; };
        dashboard.setData(document(), ranking);
        QTabBar* tabs = rankingTabs(dashboard);
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), tab);
        // Selecting the tab from the setData argument must stay silent. An owner that calls
        // setData from this callback would otherwise be called again by its own answer.
        QCOMPARE(calls, 0);
        // Names start with R as well, but Row 0 has five characters and fails the length test, so
        // what is counted is the symbols R0, R1 and so on.
        int symbols = 0;
        for (const QString& text : shownTexts(dashboard.ranking()))
            symbols += text.startsWith(u'R') && text.size() <= 3 ? 1 : 0;
        QCOMPARE(symbols, shownRows);
        // The height follows the rows shown and not the rows supplied: 10 rows give 801 and 3 rows
        // give 374. An empty list shows the note instead.
        if (shownRows == 0)
            QVERIFY(shownLabel(dashboard.ranking(), QStringLiteral("暂无可用数据")));
        else
            QCOMPARE(dashboard.ranking()->minimumHeight(), 61 * shownRows + 191);
        QCOMPARE(dashboard.property("editionId").toString(), QStringLiteral("ed-7"));
        // All four entries count, including the unavailable one and the one with a null price.
        QCOMPARE(dashboard.property("indexCount").toInt(), 4);
    }

    void cardsFollowTheDocument()
    {
        BriefingDashboard dashboard;
        dashboard.setData(document(), 5);
        QWidget* page = dashboard.widget();
        QLabel* price = shownLabel(page, QStringLiteral("3,245.68"));
        QVERIFY(price);
        QLabel* change = shownLabel(page, QStringLiteral("-1.20%"));
        QVERIFY(change);
        // Both the light and the dark red are accepted, because this test does not set a palette
        // and takes whichever the application has.
        QVERIFY(change->styleSheet() == QLatin1String("color:#ae402d") || change->styleSheet() == QLatin1String("color:#ee9985"));
        const QStringList texts = shownTexts(page);
        // The time is converted from UTC to Hong Kong time, so 07:30Z reads 15:30.
        QVERIFY(texts.contains(QStringLiteral("交易中  ·  05月06日 15:30 HKT")));
        // Of the indices only the first has an asOf. Without one, the line keeps its separator and
        // ends there.
        QVERIFY(texts.contains(QStringLiteral("交易状态未提供  ·  ")));
        QVERIFY(texts.contains(QStringLiteral("股票池数据不完整，暂未发布统计。")));
        // The empty losers list adds no third note, since ranking 5 shows the active list. The
        // partial sectors section counts as published and adds none either.
        QCOMPARE(texts.count(QStringLiteral("暂无可用数据")), 2);  // the null price and the breadth with a text count
        // 123456 / 10000 is 12.3456, shown as 12.35. The mean of 99999999 becomes 9999.9999 and
        // rounds up to 10,000 without moving to the next unit.
        QVERIFY(texts.contains(QStringLiteral("成交量 12.35 万 · 20 日均量 10,000 万")));
        QVERIFY(texts.contains(QStringLiteral("SPDR (SPY)")));
        // Data is plain text and not the dictionary's to relabel.
        QCOMPARE(price->textFormat(), Qt::PlainText);
        QVERIFY(price->property("userContent").toBool());
    }

    // A theme switch recolours the shown changes at once, without a new document.
    void changeColoursFollowAThemeSwitch()
    {
        // The palette and style sheet belong to the whole application. The guard is held to the
        // end of the function, which includes an early return from a failed check.
        const auto restore = restoreThemeAtEnd();
        QPalette theme = QApplication::palette();
        theme.setColor(QPalette::Window, QColor(QStringLiteral("#f7f7f2")));
        QApplication::setPalette(theme);
        BriefingDashboard dashboard;
        dashboard.setData(document(), 5);
        dashboard.show();
        // Both labels are looked up once and kept. The later checks read the same objects, so they
        // pass only if the existing labels are recoloured rather than replaced.
        QLabel* index = shownLabel(dashboard.widget(), QStringLiteral("-1.20%"));
        QLabel* ranking = shownLabel(dashboard.ranking(), QStringLiteral("+1.00%"));
        QVERIFY(index && ranking);
        QCOMPARE(index->styleSheet(), QStringLiteral("color:#ae402d"));
        QCOMPARE(ranking->styleSheet(), QStringLiteral("color:#17694b"));

        theme.setColor(QPalette::Window, QColor(QStringLiteral("#1b1d1c")));
        QApplication::setPalette(theme);
        qApp->setStyleSheet(QStringLiteral("QWidget { background: #1b1d1c; }"));
        // The retry runs the event loop until the ranking label has changed. The index label is
        // then compared without a retry, so it must have been recoloured by that time too.
        QTRY_COMPARE(ranking->styleSheet(), QStringLiteral("color:#79c7a4"));
        QCOMPARE(index->styleSheet(), QStringLiteral("color:#ee9985"));
        QCOMPARE(dashboard.property("editionId").toString(), QStringLiteral("ed-7"));

        // Going back to light shows that the switch works in both directions and that the dark
        // colours do not stick.
        theme.setColor(QPalette::Window, QColor(QStringLiteral("#f7f7f2")));
        QApplication::setPalette(theme);
        qApp->setStyleSheet(QStringLiteral("QWidget { background: #f7f7f2; }"));
        QTRY_COMPARE(ranking->styleSheet(), QStringLiteral("color:#17694b"));
        QCOMPARE(index->styleSheet(), QStringLiteral("color:#ae402d"));
    }

    void wideAndNarrowLayouts()
    {
        BriefingDashboard dashboard;
        dashboard.show();
        dashboard.setData(document(), 5);
        // 999 and 1000 sit on either side of the breakpoint. Below it the ranking card is in the
        // second row and column 0 takes all the stretch; from 1000 on it sits beside the other
        // content and the columns share the width 7 to 5.
        fitViewport(dashboard, 999);
        QGridLayout* grid = dashboard.grid();
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(dashboard.ranking()), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPair(row, column), QPair(1, 0));
        QCOMPARE(QPair(grid->columnStretch(0), grid->columnStretch(1)), QPair(1, 0));
        fitViewport(dashboard, 1000);
        grid->getItemPosition(grid->indexOf(dashboard.ranking()), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPair(row, column), QPair(0, 1));
        QCOMPARE(QPair(grid->columnStretch(0), grid->columnStretch(1)), QPair(7, 5));
        fitViewport(dashboard, 1300);
        // Still two items after several layout changes, so a relayout must move the existing items
        // and not add them again.
        QCOMPARE(grid->count(), 2);
        QVERIFY(dashboard.widget()->minimumHeight() > 360);
    }

    // Four index cards in a narrow viewport: every price is shown whole, in one size.
    void narrowIndexCardsKeepTheirPrices()
    {
        QJsonObject briefing = document();
        QJsonArray indices;
        for (const double price : {6048.21, 19873.6, 43910.02, 2345.67})
            indices.append(QJsonObject{{"name", "指数"}, {"price", price}, {"changePct", -0.41}});
        // insert replaces the value under an existing key, so the other sections of the document
        // stay as they were.
        briefing.insert(QStringLiteral("indices"), indices);
        BriefingDashboard dashboard;
        dashboard.setData(briefing, 5);
        dashboard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
        for (const int width : {600, 1300}) {
            fitViewport(dashboard, width);
            // findChildren also returns hidden labels, so this waits until there is exactly one
            // value label for each of the four indices.
            QTRY_VERIFY(dashboard.widget()->findChildren<QLabel*>(QStringLiteral("briefValue")).size() == 4);
            QSet<int> sizes;
            for (QLabel* price : dashboard.widget()->findChildren<QLabel*>(QStringLiteral("briefValue"))) {
                // Compares the width of the text in the label's own font with the room inside the
                // label. The retry gives a pending layout or font change time to arrive.
                QTRY_VERIFY2(price->fontMetrics().horizontalAdvance(price->text()) <= price->contentsRect().width(),
                             qPrintable(QStringLiteral("%1 at %2").arg(price->text()).arg(width)));
                sizes.insert(price->fontInfo().pixelSize());
            }
            // A set with one entry means that all four cards use the same pixel size, even though
            // the prices differ in length.
            QCOMPARE(sizes.size(), 1);
            if (width == 1300)
                QCOMPARE(*sizes.begin(), 30);
        }
    }

    // The owner answers a ranking click with a new edition while the old tab bar is still
    // delivering its notification: the old cards must outlive that notification.
    void rebuildFromInsideAClick()
    {
        BriefingDashboard dashboard;
        dashboard.show();
        dashboard.setStatus(QStringLiteral("已更新"));
        dashboard.setData(document(), 5);
        QList<int> chosen;
        // Calls setData from inside the notification of the old tab bar, which is the reentrant
        // case under test. A rebuild that reported its tab would call this again, and chosen would
        // hold more than one entry.
        dashboard.rankingChosen = [&](int ranking) {
            chosen.append(ranking);
            dashboard.setData(document(), ranking);
        };
        // QPointer turns null when the object is destroyed, so the checks below can tell a hidden
        // tab bar from a deleted one.
        QPointer<QTabBar> old = rankingTabs(dashboard);
        old->setCurrentIndex(1);
        QCOMPARE(chosen, QList<int>{3});
        // The order matters: right after the click the old bar must still exist but be hidden, and
        // once the event loop has run it must be gone.
        QVERIFY(old);
        QVERIFY(!old->isVisibleTo(dashboard.widget()));
        QTRY_VERIFY(!old);
        QCOMPARE(rankingTabs(dashboard)->currentIndex(), 1);

        // An empty document removes the cards and the grid but leaves the status text and the
        // refresh button, so a reload stays possible.
        dashboard.setData(QJsonObject(), 5);
        QCOMPARE(dashboard.widget()->minimumHeight(), 0);
        QVERIFY(!dashboard.grid());
        QCOMPARE(dashboard.status()->text(), QStringLiteral("已更新"));
        QVERIFY(dashboard.refreshControl()->isEnabled());
        QTRY_VERIFY(dashboard.widget()->findChildren<QFrame*>(QStringLiteral("briefCard")).isEmpty());
    }

    // Sections have the wrong JSON type or unusable values: an object for the indices, text for
    // the temperature, an array for the breadth and a negative market cap. The ranking rows are
    // valid, but their section is marked unavailable, so the note must win over the rows.
    void badDocumentsDrawWhatTheyCan()
    {
        BriefingDashboard dashboard;
        dashboard.show();
        QJsonObject bad{{"indices", QJsonObject{{"oops", 1}}}, {"temperature", "hot"}, {"breadth", QJsonArray{1, 2}},
                        {"sectors", QJsonObject{{"status", "available"}, {"items", QJsonArray{QJsonObject{{"marketCap", -1}, {"changePct", 1}}}}}},
                        {"rankings", QJsonObject{{"status", "unavailable"}, {"active", rows(2)}}}};
        dashboard.setData(bad, 5);
        dashboard.resize(1200, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
        // grab renders the page at once, so the paint code also runs over the bad data.
        dashboard.widget()->grab();
        QVERIFY(shownLabel(dashboard.ranking(), QStringLiteral("暂无可用数据")));
        QCOMPARE(dashboard.property("indexCount").toInt(), 0);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc file has to be
// included after it.
TOVRA_TEST(BriefingDashboardTest)
#include "briefing_dashboard_test.moc"
