/*
 * Drives the news filter bar as a user would and checks the query it builds, the catalog requests
 * it sends and the entries its combo boxes offer. Replies for the catalog path are queued before
 * the action that triggers the request, and the QTRY macros run the event loop until they have
 * arrived. Some tests skip the network and hand tags or news items straight to renderTags and
 * observe. Every test starts from a new bar, reset to English and the global workspace.
 */
#include "terminal/news/terminal_news_filters.h"

#include "news_fixtures.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString catalogPath = QStringLiteral("/news/api/catalog");

// Without a label the id doubles as one, so a test needs to give a label just where it checks the
// displayed text.
QJsonObject tag(const QString& id, const QString& workspace, const QString& label = QString())
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("workspace"), workspace},
                       {QStringLiteral("label"), label.isEmpty() ? id : label},
                       {QStringLiteral("symbol"), QStringLiteral("SYM")}};
}

QByteArray tagsBody(const QJsonArray& tags)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("tags"), tags}}).toJson(QJsonDocument::Compact);
}

// Reads the item data, not the visible text. The leading entry has empty data and shows up in the
// list as an empty string.
QStringList values(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

}  // namespace

class NewsFiltersTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared after fx, so it is destroyed first; its constructor receives a raw pointer taken
    // from there.
    std::unique_ptr<TerminalNewsFilters> bar;

private slots:
    // A failed QVERIFY returns before the bar is built. Qt then skips the test function, so no
    // test runs with a null bar.
    void init()
    {
        QVERIFY(fx.start());
        bar = std::make_unique<TerminalNewsFilters>(fx.api.get());
        bar->reset(QStringLiteral("en"), QStringLiteral("global"));
    }

    // This reset belongs to the smart pointer and destroys the widget; bar->reset in init is the
    // widget's own method.
    void cleanup() { bar.reset(); }

    // edition tells whether the unfiltered front view applies. Blank text still qualifies, while a
    // search word, a period or the library switch each rules it out.
    void afterResetNothingFilters()
    {
        QCOMPARE(bar->parameters().toString(), QStringLiteral("sort=latest"));
        QCOMPARE(bar->tag(QStringLiteral("global")), QStringLiteral("global"));
        QVERIFY(bar->edition(QStringLiteral("   ")));
        QVERIFY(!bar->edition(QStringLiteral("chips")));
        bar->period->setCurrentIndex(1);
        QCOMPARE(bar->parameters().queryItemValue(QStringLiteral("window")), QStringLiteral("24"));
        QVERIFY(!bar->edition(QString()));
        // The period goes back to its first entry so that the library switch alone explains the
        // next result.
        bar->period->setCurrentIndex(0);
        bar->library->setChecked(true);
        QVERIFY(!bar->edition(QString()));
        QVERIFY(bar->tagRow->isHidden());
        // Neither the reset nor the changed filters may load the catalog; it is first read when
        // the tag row opens.
        QCOMPARE(fx.own->requests().size(), 0);
    }

    // Typing sends one lookup 250 ms after the last key; only the newest lookup's reply counts.
    void typingLooksUpOnceAndOnlyTheNewestReplyCounts()
    {
        // Thirty matches exceed what the list offers: it shows 20, plus the leading empty entry,
        // which makes the 21 counted below.
        QJsonArray many;
        for (int i = 0; i < 30; ++i)
            many.append(tag(QStringLiteral("us:t%1").arg(i), QStringLiteral("us")));
        // The reply to the first lookup is held back, so that it can arrive after the reply to the
        // second.
        Reply slow = Reply::json(200, tagsBody({tag(QStringLiteral("old"), QStringLiteral("us"))}));
        slow.hold = true;
        fx.own->queue("GET", catalogPath, Reply::json(200, tagsBody({})));  // the catalog the tag row loads
        fx.own->queue("GET", catalogPath, slow);
        fx.own->queue("GET", catalogPath, Reply::json(200, tagsBody(many)));

        bar->show();
        QTest::keyClicks(bar->tagSearch, QStringLiteral("abc"));
        // Typing opens the tag row, which loads the catalog. That is request 0, so the lookup for
        // abc is request 1.
        QVERIFY(bar->more->isChecked());
        QTRY_COMPARE(fx.own->requests().size(), 2);
        QCOMPARE(fx.own->requests().at(1).query.queryItemValue(QStringLiteral("q")), QStringLiteral("abc"));
        // The next key must wait until the first lookup is really held, or the two replies could
        // not arrive in the wrong order.
        QTRY_COMPARE(fx.own->heldCount(), 1);

        // The extra letter and Return together cause one more lookup, not two: the total at the
        // end is 3.
        QTest::keyClick(bar->tagSearch, Qt::Key_D);
        QTest::keyClick(bar->tagSearch, Qt::Key_Return);
        QTRY_COMPARE(bar->tagStatus->text(), QStringLiteral("20"));
        QCOMPARE(bar->tagChoice->count(), 21);
        fx.own->releaseAll();
        // Gives the late reply time to be delivered. Without the wait the check for the old tag
        // would pass before the reply had arrived.
        QTest::qWait(50);
        QCOMPARE(bar->tagChoice->findData(QStringLiteral("old")), -1);
        QCOMPARE(fx.own->requests().size(), 3);
    }

    void catalogTagsAreOfferedByTheirRules()
    {
        bar->reset(QStringLiteral("en"), QStringLiteral("desk:cn"));
        // A market scope needs its kind and an id with a single colon: cn:a is offered as a
        // market, cn:a:b is not.
        QJsonObject scope = tag(QStringLiteral("cn:a"), QStringLiteral("cn"), QStringLiteral("A shares"));
        scope.insert(QStringLiteral("kind"), QStringLiteral("market_scope"));
        QJsonObject twoColons = tag(QStringLiteral("cn:a:b"), QStringLiteral("cn"));
        twoColons.insert(QStringLiteral("kind"), QStringLiteral("market_scope"));
        // In the cn desk an empty id, global and the desk's own id are no choices, and hk:main
        // belongs elsewhere. The instrument stays although its workspace is hk.
        const QJsonArray tags{tag(QString(), QStringLiteral("cn")), tag(QStringLiteral("global"), QStringLiteral("cn")),
                              tag(QStringLiteral("desk:cn"), QStringLiteral("cn")),
                              tag(QStringLiteral("instrument:cn:600000"), QStringLiteral("hk")),
                              tag(QStringLiteral("hk:main"), QStringLiteral("hk")), scope, twoColons};
        bar->renderTags(tags, true);
        QCOMPARE(values(bar->market), QStringList({QString(), QStringLiteral("cn:a")}));
        QCOMPARE(bar->market->itemText(1), QStringLiteral("A shares"));
        bar->renderTags(tags, false);
        QCOMPARE(values(bar->tagChoice), QStringList({QString(), QStringLiteral("instrument:cn:600000"),
                                                      QStringLiteral("cn:a"), QStringLiteral("cn:a:b")}));
    }

    void failedCatalogReadIsRecordedAndShown()
    {
        // The error text holds markup on purpose: the label must show the characters as they are,
        // which the plain text format ensures.
        fx.own->queue("GET", catalogPath, Reply::json(502, R"({"error":"<i>down</i>"})"));
        bar->more->setChecked(true);
        // Relies on setChecked raising the loading flag before it returns; otherwise this wait
        // would end at once.
        QTRY_VERIFY(!bar->catalogLoading);
        QCOMPARE(bar->catalogError, QStringLiteral("NATIVE_NEWS_CATALOG_READ_FAILED"));
        QCOMPARE(bar->tagStatus->text(), QStringLiteral("<i>down</i>"));
        QCOMPARE(bar->tagStatus->textFormat(), Qt::PlainText);
        // A failed read still moves the revision on.
        QCOMPARE(bar->catalogRevision, 1);
    }

    void sourcesFollowThePublishersSeen()
    {
        const auto publisher = [](const QString& name) { return QJsonObject{{QStringLiteral("publisher"), name}}; };
        // An empty publisher and one that is a number are mixed in with the real names.
        bar->observe({publisher(QStringLiteral("b")), publisher(QStringLiteral("A")), publisher(QString()),
                      QJsonObject{{QStringLiteral("publisher"), 7}}});
        bar->source->setCurrentIndex(bar->source->findData(QStringLiteral("b")));
        // The second batch spells the names in the other case, yet the selected b must survive the
        // rebuilt list.
        bar->observe({publisher(QStringLiteral("a")), publisher(QStringLiteral("B"))});
        const QStringList names = values(bar->source).mid(1);
        QCOMPARE(names.size(), 3);
        // Compared in lower case, so either spelling of a may lead the list.
        QCOMPARE(names.at(0).toLower(), QStringLiteral("a"));
        QCOMPARE(bar->source->currentData().toString(), QStringLiteral("b"));
    }
};

TOVRA_TEST(NewsFiltersTest)
#include "news_filters_test.moc"
