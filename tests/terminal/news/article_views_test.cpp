/*
 * Checks how news articles become grid cells, card footers, source lists, reading text and a
 * working reader window. The first tests call static functions on plain JSON or numbers. The later
 * ones build a real reader against the fixture's server: a reply is queued, the reader is
 * constructed, and the test waits for its widgets to change. The sample from article() feeds the
 * source list, the text tests and two of the reader tests, so a change to it shifts their expected
 * strings.
 */
#include "terminal/news/terminal_article_grid.h"
#include "terminal/news/terminal_article_reader.h"

#include "news_fixtures.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/url_recorder.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

namespace {

// Keys in extra replace whole top-level values and are not merged into nested ones. Passing only a
// summary, for example, swaps that string and leaves the body and the sources as they are.
QJsonObject article(const QJsonObject& extra = {})
{
    // The values depend on each other: the summary is the start of the body cut off with an
    // ellipsis, and source_url appears again as the first entry of sources. Of the other entries,
    // only the last is a plain web address with a host and no login, and it has no title.
    QJsonObject a{{QStringLiteral("id"), QStringLiteral("a-1")},
                  {QStringLiteral("title"), QStringLiteral("Chip output rises")},
                  {QStringLiteral("publisher"), QStringLiteral("Wire")},
                  {QStringLiteral("summary"), QStringLiteral("Output rose sharply in May…")},
                  {QStringLiteral("body"), QStringLiteral("Output rose sharply in May, the bureau said.")},
                  {QStringLiteral("source_url"), QStringLiteral("https://wire.test/story")},
                  {QStringLiteral("sources"),
                   QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://wire.test/story")},
                                          {QStringLiteral("title"), QStringLiteral("dup")}},
                              QJsonObject{{QStringLiteral("url"), QStringLiteral("ftp://files.test/x")}},
                              QJsonObject{{QStringLiteral("url"), QStringLiteral("https://user:pw@evil.test/")}},
                              QJsonObject{{QStringLiteral("url"), QStringLiteral("https:///nohost")}},
                              QJsonObject{{QStringLiteral("url"), QStringLiteral("http://b.test/page")}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

}  // namespace

// QtTest finds the rows for a slot by its name plus "_data", so the two must be renamed together
// or QFETCH finds no data.
class ArticleViewsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    UrlRecorder recorder;

private slots:
    void init()
    {
        QVERIFY(fx.start());
        // One test object serves each slot in turn, so URLs left from an earlier test would upset
        // the exact list comparison after the click on the open button.
        recorder.opened.clear();
    }

    // The expected widths fit (width - 12) / columns, rounded down: 978 / 3 = 326, 977 / 2 = 488
    // and 612 / 1 = 612. A width of 60 would leave 48, and the row expects 80 instead. Widths 990
    // and 989 pin the exact switch from three columns to two.
    void gridCellsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cell");
        QTest::newRow("three") << 990 << 326;
        QTest::newRow("two") << 989 << 488;
        QTest::newRow("one") << 624 << 612;
        QTest::newRow("narrow") << 60 << 80;
    }

    void gridCellsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, cell);
        QCOMPARE(TerminalArticleGrid::cellSize(width), QSize(cell, 277));
    }

    void cardFooterNamesTheTagAndCountsSources_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("footer");
        // The three sources are empty objects and still count as 3, so the footer counts entries
        // and not usable links. There is no "tw" label list, and that row expects the count alone,
        // without borrowing the Chinese or English tag.
        const QByteArray tagged = R"({"extra":{"tag_labels":{"en":["Semiconductors","Asia"],"cn":["半导体"]}},"sources":[{},{},{}]})";
        QTest::newRow("en") << tagged << "en" << "Semiconductors   ·   3 sources";
        QTest::newRow("cn") << tagged << "cn" << "半导体   ·   3 个来源";
        QTest::newRow("tw without its labels") << tagged << "tw" << "3 個來源";
        // The QByteArray wrapper is needed because QtTest stores a bare string literal as a
        // QString, which would not match the type of the item column.
        QTest::newRow("one source") << QByteArray(R"({"sources":[{}]})") << "en" << "1 source";
        QTest::newRow("nothing") << QByteArray(R"({"sources":{},"extra":{"tag_labels":[]}})") << "en" << "";
    }

    void cardFooterNamesTheTagAndCountsSources()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, language);
        QFETCH(QString, footer);
        QCOMPARE(TerminalArticleGrid::footerText(QJsonDocument::fromJson(item).object(), language), footer);
    }

    // Five entries plus source_url come down to two. The main link comes first under the
    // publisher's name, so its repeat titled "dup" is dropped. The ftp link, the one with a login
    // and the one without a host are left out, and the untitled http link is named after its host.
    void sourcesAreWebLinksOnlyAndListedOnce()
    {
        const auto listed = TerminalArticleReader::sources(article());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0).first, QStringLiteral("Wire"));
        QCOMPARE(listed.at(1).first, QStringLiteral("b.test"));
    }

    // With its ellipsis set aside, the default summary is a prefix of the body, so only the body
    // is expected. The headline and reference rows expect the reverse, the summary without the
    // body. A summary that differs is placed above the body after a blank line.
    void summaryIsNotRepeatedAboveTheBody_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("summary begins the body") << QJsonObject{} << "Output rose sharply in May, the bureau said.";
        QTest::newRow("headline only")
            << QJsonObject{{QStringLiteral("content_status"), QStringLiteral("headline_only")}}
            << "Output rose sharply in May…";
        QTest::newRow("reference only")
            << QJsonObject{{QStringLiteral("_read_meta"), QJsonObject{{QStringLiteral("referenceOnly"), true}}}}
            << "Output rose sharply in May…";
        QTest::newRow("different summary")
            << QJsonObject{{QStringLiteral("summary"), QStringLiteral("Short take.")}}
            << "Short take.\n\nOutput rose sharply in May, the bureau said.";
    }

    void summaryIsNotRepeatedAboveTheBody()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, text);
        QCOMPARE(TerminalArticleReader::articleText(article(extra), QStringLiteral("en")), text);
    }

    void readerShowsTheArticleAndOpensOnlyWebSources()
    {
        fx.own->queue("GET", QStringLiteral("/news/api/article/a-1"),
                      Reply::json(200, QJsonDocument(article()).toJson(QJsonDocument::Compact)));
        QString prompt;
        TerminalArticleReader::Context context{QStringLiteral("en"), [&prompt](QString text) { prompt = text; }, {}};
        // The reader has no parent and goes away by itself after the research click. QPointer
        // turns null at that moment, which is what the final wait checks; a raw pointer would
        // dangle.
        QPointer<TerminalArticleReader> reader =
            new TerminalArticleReader(fx.api.get(), QStringLiteral("a-1"), QJsonObject{}, context, nullptr);
        // Buttons are picked by their place in the child list, so reordering them in the reader
        // would swap the two roles here.
        auto* open = reader->findChildren<QPushButton*>().at(0);
        auto* research = reader->findChildren<QPushButton*>().at(1);
        // Waiting for the button also guarantees that the request has arrived, so reading
        // requests().at(0) afterwards is valid.
        QTRY_VERIFY(open->isEnabled());
        QCOMPARE(fx.own->requests().at(0).query.queryItemValue(QStringLiteral("lang")), QStringLiteral("en"));
        QCOMPARE(reader->findChild<QComboBox*>()->count(), 2);
        open->click();
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://wire.test/story"))});
        QVERIFY(research->isEnabled());
        research->click();
        QVERIFY(prompt.startsWith(QStringLiteral("Chip output rises\n\nOutput rose")));
        QTRY_VERIFY(!reader);
    }

    void failedReadKeepsThePreviewAndSaysWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The markup must show up literally. Were the message rendered as HTML, toPlainText()
        // would return just "busy" and the comparison would fail.
        QTest::newRow("service message") << 500 << QByteArray(R"({"error":"<b>busy</b>"})") << "<b>busy</b>";
        // Status 200 is not enough: this reply carries id a-2 while a-1 was asked for, and the
        // next one has an object where the list of sources belongs.
        QTest::newRow("another article") << 200 << QByteArray(R"({"id":"a-2","title":"x","sources":[]})")
                                         << "Full article unavailable";
        QTest::newRow("sources not a list") << 200 << QByteArray(R"({"title":"x","sources":{}})")
                                            << "Full article unavailable";
    }

    void failedReadKeepsThePreviewAndSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        fx.own->queue("GET", QStringLiteral("/news/api/article/a-1"), Reply::json(status, body));
        const QJsonObject preview{{QStringLiteral("title"), QStringLiteral("Preview")},
                                  {QStringLiteral("summary"), QStringLiteral("Seen before.")}};
        auto* reader = new TerminalArticleReader(fx.api.get(), QStringLiteral("a-1"), preview,
                                                 {QStringLiteral("en"), {}, {}}, nullptr);
        auto* text = reader->findChild<QTextBrowser*>();
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("Seen before.\n\n") + error);
        QVERIFY(!reader->findChildren<QPushButton*>().at(0)->isEnabled());
        QCOMPARE(reader->findChild<QLabel*>()->text(), QStringLiteral("Preview"));
        reader->close();
    }

    void aReplyForAReaderTheOwnerLeftChangesNothing()
    {
        Reply held = Reply::json(200, QJsonDocument(article()).toJson(QJsonDocument::Compact));
        held.hold = true;
        fx.own->queue("GET", QStringLiteral("/news/api/article/a-1"), held);
        bool current = true;
        auto* reader = new TerminalArticleReader(fx.api.get(), QStringLiteral("a-1"), QJsonObject{},
                                                 {QStringLiteral("cn"), {}, [&current] { return current; }}, nullptr);
        // The request has to be held by the server before the owner moves on, so that the reply is
        // truly still pending when current turns false.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        current = false;
        fx.own->releaseAll();
        // Nothing visible is expected to happen, so there is no condition to wait for. The fixed
        // pause gives the released reply time to arrive; without it the check could pass merely
        // because the reply was late.
        QTest::qWait(100);
        QCOMPARE(reader->findChild<QTextBrowser*>()->toPlainText(), QStringLiteral("正在读取…"));
        reader->close();
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its generated moc code has to be included after
// it, or the build lacks the slot metadata.
TOVRA_TEST(ArticleViewsTest)
#include "article_views_test.moc"
