/*
 * Checks that status text already on screen follows a change of the interface language. Each data
 * row names a page state, a language and the expected line. reach() scripts the server replies in
 * the fixture, drives the window into that state and returns the label, which the test then reads
 * across a switch and back. init() starts the fixture and builds a new window for every row.
 */
#include "support/test_registry.h"

#include "app/window.h"
#include "market/market_model.h"
#include "quote/history_loading.h"
#include "quote/quote_page.h"
#include "research/research_panel.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

using Reply = LoopbackServer::Reply;

// Status lines of the window's pages: a line the page said in the interface language is said
// again in the language a switch brings, and a success that supersedes an error replaces it.
class StatusLanguageTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    std::unique_ptr<Window> window;

    QLabel* quoteStatus() const { return window->quotePage()->findChild<QLabel*>(QStringLiteral("quoteProvenance")); }
    // Finds the label by its traits: selectable by mouse, word-wrapped and starting with the
    // Simplified text. After a switch to another language it no longer matches, so callers must
    // keep the pointer from before. Null when no label fits.
    QLabel* researchStatus() const
    {
        const QList<QLabel*> labels = window->researchPage()->findChildren<QLabel*>();
        for (QLabel* label : labels) {
            if (label->textInteractionFlags() & Qt::TextSelectableByMouse && label->wordWrap()
                && label->text().startsWith(QStringLiteral("目录")))
                return label;
        }
        return nullptr;
    }

    // Brings `page` to the state its row names and returns its status line.
    QLabel* reach(const QString& page)
    {
        if (page == QLatin1String("quote failure")) {
            // A guest's outside read that yields no candles, with no offline copy to stand in.
            fx.provider->on("GET", QStringLiteral("/v8/finance/chart/AAPL"),
                            Reply{200, {}, quote_replies::chartReply(QStringLiteral("AAPL"), 0, QDate::currentDate()), 0});
            window->choose(findInstrument(universe(), QStringLiteral("AAPL")));
            const QString said = QStringLiteral("Yahoo Finance  ·  此资产或时段没有可用 OHLC 数据。  ·  可在图表上方重新刷新。");
            // On failure QTRY_COMPARE executes a plain return, which a function returning QLabel*
            // can't contain. The lambda gives it a void function to leave; reach() then carries
            // on, with the failure already recorded.
            [&] { QTRY_COMPARE(quoteStatus()->text(), said); }();
            return quoteStatus();
        }
        if (page == QLatin1String("research catalog")) {
            const QJsonObject dataset{{"id", "daily"}, {"label", "日线"}, {"domain", "A股"}};
            fx.own->on("GET", QStringLiteral("/api/tovra-workbench/catalog"),
                       Reply::json(200, QJsonDocument(QJsonObject{{"datasets", QJsonArray{dataset}}}).toJson()));
            window->membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
            window->routeFeature(QStringLiteral("data"));
            // The label doesn't match until the catalog has been answered, so every poll tests for
            // null first. The count of 1 comes from the single dataset in the reply above.
            [&] { QTRY_VERIFY(researchStatus() && researchStatus()->text() == QStringLiteral("目录包含 1 个数据集。")); }();
            return researchStatus();
        }
        // An unknown state name gives null, which the caller's QVERIFY turns into a failure.
        return nullptr;
    }

private slots:
    void init()
    {
        QSettings().clear();
        // A history saved by an earlier test could stand in for the empty reply and hide the
        // failure line.
        QDir(offlineHistoryDirectory()).removeRecursively();
        QVERIFY(fx.start());
        window = std::make_unique<Window>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first, so that anything it stores while closing is cleared too.
        window.reset();
        QSettings().clear();
    }

    void saidAgainOnASwitch_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("quote page's failed read, English")
            << "quote failure" << "en"
            << "Yahoo Finance  ·  No OHLC data for this instrument or period.  ·  Use Refresh above the chart to try again.";
        QTest::newRow("quote page's failed read, Traditional")
            << "quote failure" << "tw" << "Yahoo Finance  ·  此資產或時段沒有可用 OHLC 資料。  ·  可在圖表上方重新整理。";
        QTest::newRow("research catalog count, English") << "research catalog" << "en" << "The catalog holds 1 datasets.";
        QTest::newRow("research catalog count, Traditional") << "research catalog" << "tw" << "目錄包含 1 個資料集。";
    }

    // The line the page said before the switch, now in the new language, and back again.
    void saidAgainOnASwitch()
    {
        QFETCH(QString, page);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QLabel* line = reach(page);
        QVERIFY(line);
        // Still in Simplified Chinese, since init() cleared the settings and "cn" is the default.
        const QString before = line->text();
        window->setLanguage(language);
        // Compared without waiting and on the same label, so setLanguage() must change the text in
        // place before it returns, not after another server reply.
        QCOMPARE(line->text(), shown);
        window->setLanguage(QStringLiteral("cn"));
        QCOMPARE(line->text(), before);
    }
};

TOVRA_TEST(StatusLanguageTest)
#include "status_language_test.moc"
