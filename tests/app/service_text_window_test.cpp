/*
 * Checks that an article summary written as a JSON object of sections is shown as readable text
 * wherever the window displays it. A loopback service hands out one such article, the window loads
 * it, and a data-driven test reads it back from the news page's story or from the terminal
 * workspace's record table. Each row names a place, a language and the expected text. The replies
 * have to be in place before the window is built, and the readers wait for the article to arrive.
 */
#include "support/test_registry.h"

#include "app/window.h"
#include "support/service_fixture.h"
#include "terminal/workspace/terminal_record_model.h"
#include "terminal/workspace/terminal_workspace.h"
#include "quote/news_list_page.h"

#include <QAbstractProxyModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTest>

#include <memory>

using Reply = LoopbackServer::Reply;

namespace {

// Shared by the served article and by openHeadline, which finds the home page's button through
// this title.
const QString analysisTitle = QStringLiteral("美联储会前观察");

// An analysis article whose summary the service wrote as a JSON object of sections.
QJsonObject analysisArticle()
{
    // The summary is a string that itself holds JSON, so the window has to parse it a second time
    // to reach the two facts and the one judgment.
    return {{QStringLiteral("id"), QStringLiteral("a1")},
            {QStringLiteral("kind"), QStringLiteral("analysis")},
            {QStringLiteral("title"), analysisTitle},
            {QStringLiteral("publisher"), QStringLiteral("Tovra Research")},
            {QStringLiteral("published_at"), QStringLiteral("2026-12-16T02:05:00Z")},
            {QStringLiteral("summary"), QStringLiteral(R"({"facts":["核心通胀回落。","就业放缓。"],"judgments":["年内降息两次。"]})")}};
}

}  // namespace

// Every place of the window that shows an article's summary reads a JSON object of sections as
// the news reader does: headed lists in a story, the points on one line in a cell.
class ServiceTextWindowTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared after the fixture, so it is destroyed before it: members go in reverse order.
    std::unique_ptr<Window> window;

    // Plain text turns the story's lists into lines that start with a bullet, the form the
    // expected strings use.
    QString story() const { return window->newsListPage()->findChild<QTextBrowser*>()->toPlainText(); }

    // The search is repeated on every poll, because the button appears only after the news reply
    // has arrived. It goes by accessible name and takes visible buttons only.
    void openHeadline()
    {
        QPushButton* link = nullptr;
        QTRY_VERIFY((link = [this]() -> QPushButton* {
            for (QPushButton* button : window->findChildren<QPushButton*>()) {
                if (button->accessibleName() == analysisTitle && button->isVisible())
                    return button;
            }
            return nullptr;
        }()));
        link->click();
        QCOMPARE(window->currentPage(), int(Window::NewsPage));
    }

    // The table shows a proxy model, so the record model is fetched from behind it. The cast is
    // not checked at run time: the proxy's source has to be a TerminalRecordModel.
    TerminalRecordModel* records() const
    {
        auto* table = window->terminalWorkspace()->findChild<QTableView*>(QStringLiteral("terminalRecords"));
        return static_cast<TerminalRecordModel*>(qobject_cast<QAbstractProxyModel*>(table->model())->sourceModel());
    }
    QTreeWidget* inspector() const
    {
        return window->terminalWorkspace()->findChild<QTreeWidget*>(QStringLiteral("terminalRecordInspector"));
    }

    // The summary of the first record in the workspace's table, once shown: its cell, its tool
    // tip or its line in the inspector.
    void readRecordSummary(const QString& what, QString* shown)
    {
        // A failed check in this helper returns from the helper alone and leaves shown unset, so
        // callers ask currentTestFailed before they use the text.
        QTRY_COMPARE(records()->rowCount(), 1);
        // The position of summary among the fields serves twice: as the table's column and as the
        // number of the inspector's line. indexOf gives -1 when the field is absent.
        const int column = int(records()->fields().indexOf(QStringLiteral("summary")));
        QVERIFY(column >= 0);
        if (what == QLatin1String("inspector")) {
            // The inspector may fill later than the table, so this waits until the line at that
            // position exists. Its value is in the second column, text(1).
            QTRY_VERIFY(inspector()->topLevelItemCount() > column);
            *shown = inspector()->topLevelItem(column)->text(1);
            return;
        }
        *shown = records()->index(0, column).data(what == QLatin1String("tip") ? Qt::ToolTipRole : Qt::DisplayRole).toString();
    }

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
        // One body with a single article serves both the edition and the feed, which is why
        // readRecordSummary expects exactly one row.
        const QByteArray items = QJsonDocument(QJsonObject{{QStringLiteral("items"), QJsonArray{analysisArticle()}}}).toJson();
        fx.own->on("GET", QStringLiteral("/news/api/edition"), Reply::json(200, items));
        fx.own->on("GET", QStringLiteral("/news/api/feed"), Reply::json(200, items));
        // The security's own news index, whatever security the window holds.
        fx.own->serve("GET", QStringLiteral("/news/api/catalog"), [](const LoopbackServer::Request& request) {
            // The tag repeats the symbol asked for in q, so a search for any security finds a
            // match and the test need not know which one the window holds.
            const QJsonObject tag{{QStringLiteral("id"), QStringLiteral("instrument:chosen")},
                                  {QStringLiteral("symbol"), request.query.queryItemValue(QStringLiteral("q"))}};
            return Reply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("tags"), QJsonArray{tag}}}).toJson());
        });
        window = std::make_unique<Window>();
        // The window has to be on screen, since isVisible is false for every button of a hidden
        // window.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first, so that settings it might still write while closing are cleared
        // as well.
        window.reset();
        QSettings().clear();
    }

    void summariesReadAsTheReaderReadsThem_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        const QString headed = QStringLiteral("已报道事实\n• 核心通胀回落。\n• 就业放缓。\n\nAI 分析\n• 年内降息两次。");
        // A cell has no room for headings, so the three points follow each other, separated by
        // spaces.
        const QString line = QStringLiteral("核心通胀回落。 就业放缓。 年内降息两次。");
        QTest::newRow("news page from a home headline") << "headline" << "cn" << headed;
        // Only the headings follow the language; the points stay as the service wrote them. The
        // same holds for the tw row below.
        QTest::newRow("news page's own list, English") << "news list" << "en"
                                                       << "Reported facts\n• 核心通胀回落。\n• 就业放缓。\n\nAI analysis\n• 年内降息两次。";
        QTest::newRow("news page after a language switch") << "headline" << "tw"
                                                           << "已報道事實\n• 核心通胀回落。\n• 就业放缓。\n\nAI 分析\n• 年内降息两次。";
        QTest::newRow("company news cell") << "company cell" << "cn" << line;
        QTest::newRow("company news tool tip") << "company tip" << "cn" << line;
        QTest::newRow("company news inspector") << "company inspector" << "en" << line;
        QTest::newRow("market news cell") << "market cell" << "tw" << line;
    }

    void summariesReadAsTheReaderReadsThem()
    {
        QFETCH(QString, place);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // The headline is opened before the language changes, unlike in the other branches, so
        // this one tests a story already on screen.
        if (place == QLatin1String("headline")) {
            openHeadline();
            // The story is shown again in the language chosen after it.
            window->setLanguage(language);
            // Only the end is compared, because the story may have other text, such as the title,
            // above the summary.
            QVERIFY2(story().endsWith(shown), qPrintable(story()));
        } else if (place == QLatin1String("news list")) {
            window->setLanguage(language);
            window->navigate(Window::NewsPage);
            // Here the page is opened without choosing an article, so the story is awaited until
            // the list has loaded.
            QTRY_VERIFY2(story().endsWith(shown), qPrintable(story()));
        } else if (place.startsWith(QLatin1String("company"))) {
            window->setLanguage(language);
            window->routeArea(QStringLiteral("stocks"), QStringLiteral("news"));
            QString summary;
            // Takes what follows the first space of the row's place: company tip gives tip,
            // company inspector gives inspector.
            readRecordSummary(place.section(u' ', 1), &summary);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(summary, shown);
        } else {
            window->setLanguage(language);
            // The function is named here, since the market area with an empty function means the
            // home page.
            window->routeArea(QStringLiteral("market"), QStringLiteral("overview"));
            QString summary;
            readRecordSummary(QStringLiteral("cell"), &summary);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(summary, shown);
        }
    }
};

// As in other tests defined in a source file, the moc output follows the class, because Q_OBJECT
// is used here and not in a header.
TOVRA_TEST(ServiceTextWindowTest)
#include "service_text_window_test.moc"
