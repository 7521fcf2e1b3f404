/*
 * Runs the free function mergeFeedPage over a table of JSON arrays and compares the whole
 * resulting array, so that order counts as well as content. Qt pairs the test slot with the slot
 * of the same name plus _data and runs it once per row.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"
#include "terminal/news/terminal_news_feed.h"

#include <QTest>

// A feed page merged behind the shown items: repeats dropped by text id only, empty and
// non-object entries skipped, the analysis tool keeping analysis items alone.
class NewsFeedTest : public QObject {
    Q_OBJECT

private slots:
    void mergeFeedPage_data()
    {
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("analysisOnly");
        QTest::addColumn<QByteArray>("merged");
        // Item c comes twice within the page itself, so the page is checked against its own
        // earlier items as well as the shown ones.
        QTest::newRow("repeat keeps its first place")
            << QByteArray(R"([{"id":"a","t":1},{"id":"b"}])") << QByteArray(R"([{"id":"a","t":2},{"id":"c"},{"id":"c","t":3}])")
            << false << QByteArray(R"([{"id":"a","t":1},{"id":"b"},{"id":"c"}])");
        // The number 7, a missing id and an empty string do not count as ids here: two shown items
        // and four page items give six.
        QTest::newRow("ids that are no text never repeat")
            << QByteArray(R"([{"id":7},{"t":1}])") << QByteArray(R"([{"id":7},{"t":1},{"id":""},{"id":""}])") << false
            << QByteArray(R"([{"id":7},{"t":1},{"id":7},{"t":1},{"id":""},{"id":""}])");
        QTest::newRow("empty and non-object entries") << QByteArray("[]") << QByteArray(R"([{},"x",3,null,[],{"id":"a"}])")
                                                      << false << QByteArray(R"([{"id":"a"}])");
        // An item without a kind counts as not analysis, so c is dropped together with b.
        QTest::newRow("analysis keeps its kind alone")
            << QByteArray("[]") << QByteArray(R"([{"id":"a","kind":"analysis"},{"id":"b","kind":"news"},{"id":"c"}])") << true
            << QByteArray(R"([{"id":"a","kind":"analysis"}])");
        // The lead analysis of an appended page is put in front of it and is already shown.
        QTest::newRow("lead analysis shown before")
            << QByteArray(R"([{"id":"lead","kind":"analysis"},{"id":"a","kind":"analysis"}])")
            << QByteArray(R"([{"id":"lead","kind":"analysis","v":2},{"id":"b","kind":"analysis"}])") << true
            << QByteArray(R"([{"id":"lead","kind":"analysis"},{"id":"a","kind":"analysis"},{"id":"b","kind":"analysis"}])");
    }

    void mergeFeedPage()
    {
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, page);
        QFETCH(bool, analysisOnly);
        QFETCH(QByteArray, merged);
        // The leading :: is needed, because inside the class the plain name finds the slot, which
        // takes no arguments and hides the free function.
        QCOMPARE(::mergeFeedPage(jsonArray(shown.constData()), jsonArray(page.constData()), analysisOnly),
                 jsonArray(merged.constData()));
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is defined in a .cpp file.
TOVRA_TEST(NewsFeedTest)
#include "news_feed_test.moc"
