/*
 * Drives the news tool against queued service replies and checks which articles are shown and
 * which requests went out. Editions are kept in memory and shown again while they are read anew,
 * searches page through the feed by cursor, and a security's news first needs a tag from the
 * catalog. Checks with QCOMPARE straight after an action see what the workspace shows without
 * waiting for the network, while QTRY_COMPARE lets the event loop run until an answer has arrived.
 * Replies are set up before the action that asks for them.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"
#include "terminal/workspace/workspace_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

using Reply = LoopbackServer::Reply;

namespace {

// Builds a reply body by hand. The extra text goes between the closing bracket of the array and
// the closing brace, so it has to start with its own comma: `,"next_cursor":"n1"` gives
// {"items":[...],"next_cursor":"n1"}. Ids are not escaped and must be plain text.
QByteArray items(const QStringList& ids, const QByteArray& extra = QByteArray())
{
    QByteArray body = "{\"items\":[";
    for (const QString& id : ids)
        body += "{\"id\":\"" + id.toUtf8() + "\",\"title\":\"T " + id.toUtf8() + "\",\"kind\":\"news\"},";
    // With no ids there is no trailing comma, and chopping would take the opening bracket of the
    // array instead.
    if (!ids.isEmpty())
        body.chop(1);
    return body + "]" + extra + "}";
}

}  // namespace

// The news feed on the workspace: the published edition and its cache, archive pages, the
// security news tag and the recovery from a stale cursor.
class WorkspaceNewsTest : public QObject {
    Q_OBJECT

    WorkspaceFixture fx;

    QStringList shownIds() const
    {
        // An article without an id shows up here as an empty string and is not skipped, which the
        // merge test relies on.
        QStringList ids;
        for (const QJsonValue& row : fx.ws->shownRecords())
            ids.append(row.toObject().value("id").toString());
        return ids;
    }
    QList<LoopbackServer::Request> sent(const QString& path) const
    {
        QList<LoopbackServer::Request> found;
        for (const LoopbackServer::Request& request : fx.service.own->requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

private slots:
    void init() { QVERIFY(fx.start()); }
    void cleanup() { fx.stop(); }

    void editionIsShownFromMemoryForUnderTwoMinutes()
    {
        // The first read is answered at once and the second is held back, so rows shown meanwhile
        // can only come from memory.
        fx.service.own->queue("GET", "/news/api/edition", Reply::json(200, items({"a", "b"})));
        Reply held = Reply::json(200, items({"c"}));
        held.hold = true;
        fx.service.own->queue("GET", "/news/api/edition", held);
        const QDateTime start = fx.now;
        fx.ws->tool("news");
        QTRY_COMPARE(shownIds(), (QStringList{"a", "b"}));
        QCOMPARE(sent("/news/api/edition").first().rawQuery, QByteArray("view=news&tag=global&lang=cn"));
        QVERIFY(fx.child<QListView>("terminalArticleGrid")->isVisibleTo(fx.ws.get()));

        // 119999 ms later the cached edition shows at once while it is read again.
        fx.now = start.addMSecs(119999);
        fx.ws->tool("news");
        // No waiting here: the rows must be present as soon as the call returns.
        QCOMPARE(shownIds(), (QStringList{"a", "b"}));
        QTRY_COMPARE(fx.service.own->heldCount(), 1);

        // At 120000 ms it is too old to show.
        fx.now = start.addMSecs(120000);
        fx.ws->tool("news");
        // The limit is exclusive: 119999 ms still shows the kept edition, 120000 ms does not. The
        // list stays empty until the held answer is released.
        QCOMPARE(shownIds(), QStringList());
        fx.service.own->release(0);
        QTRY_COMPARE(shownIds(), QStringList{"c"});
    }

    void aSearchReadsTheArchiveAndMergesPages()
    {
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(200, items({"a", "b"}, ",\"next_cursor\":\"n1\"")));
        // The second page repeats b, has one article without an id and carries no next cursor.
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(200, R"({"items":[{"id":"b","title":"again"},{"title":"no id"},{"id":"c","title":"C"}]})"));
        fx.ws->tool("news");
        auto* search = fx.child<QLineEdit>("terminalSearch");
        search->setText("chips");
        // setText does not emit returnPressed, so the search is started by hand.
        emit search->returnPressed();
        QTRY_COMPARE(shownIds(), (QStringList{"a", "b"}));
        QCOMPARE(sent("/news/api/feed").first().query.queryItemValue("q"), QStringLiteral("chips"));
        QCOMPARE(sent("/news/api/feed").first().query.queryItemValue("limit"), QStringLiteral("50"));
        auto* more = fx.child<QPushButton>("terminalNewsNext");
        QVERIFY(more->isVisibleTo(fx.ws.get()));
        more->click();
        // The repeated b is dropped, while the article without an id cannot be matched with
        // another and is kept, shown as "". With no further cursor the button disappears.
        QTRY_COMPARE(shownIds(), (QStringList{"a", "b", "", "c"}));
        QCOMPARE(sent("/news/api/feed").at(1).query.queryItemValue("cursor"), QStringLiteral("n1"));
        QVERIFY(!more->isVisibleTo(fx.ws.get()));
    }

    // Re-shown rows keep their cards only while they hold the same article: a changed title or
    // summary under a known id, or rows moved by one, show their new texts.
    void reshownRowsFollowTheirArticles()
    {
        // Waiting for this empty edition keeps its answer from arriving later and replacing the
        // rows the test shows.
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, items({})));
        fx.ws->setLanguage("en");
        fx.ws->tool("news");
        QTRY_VERIFY(fx.notice()->isVisibleTo(fx.ws.get()));  // the empty edition arrived
        const auto show = [this](const char* rows) {
            fx.ws->showRecords(jsonArray(rows), QString());
            QStringList cards;
            // Joins title and summary into one text per card; a card without a summary ends in a
            // bare "|".
            for (int r = 0; r < fx.rowCount(); ++r)
                cards.append(fx.cell(r, 0) + "|" + fx.records()->index(r, 0).data(Qt::UserRole + 1).toString());
            return cards;
        };
        QCOMPARE(show(R"([{"id":"a","title":"A","summary":"one"},{"id":"b","title":"B"}])"), (QStringList{"A|one", "B|"}));
        QCOMPARE(show(R"([{"id":"a","title":"A2","summary":"two"},{"id":"b","title":"B"},{"id":"c","title":"C"}])"),
                 (QStringList{"A2|two", "B|", "C|"}));
        // Dropping a moves b and c up one row, so row 0 must not keep the card it held for a.
        QCOMPARE(show(R"([{"id":"b","title":"B"},{"id":"c","title":"C"}])"), (QStringList{"B|", "C|"}));
        // The display title for the current language, English here, takes the place of the plain
        // title.
        QCOMPARE(show(R"([{"id":"b","title":"B","extra":{"display_title":{"en":"Bee"}}}])"), QStringList{"Bee|"});
    }

    // A stale cursor reloads from the first page once; a further 409 is an ordinary failure.
    void staleCursorRecoversOnce()
    {
        // Five replies in order: a first page, a 409 for cursor n1, the first page again with
        // cursor n2, a 409 for n2, and a 409 for the first page itself.
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(200, items({"a"}, ",\"next_cursor\":\"n1\"")));
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(409, R"({"error":"cursor expired"})"));
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(200, items({"a"}, ",\"next_cursor\":\"n2\"")));
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(409, R"({"error":"cursor expired"})"));
        fx.service.own->queue("GET", "/news/api/feed", Reply::json(409, R"({"error":"cursor expired"})"));
        fx.ws->setLanguage("en");
        fx.ws->tool("news");
        auto* search = fx.child<QLineEdit>("terminalSearch");
        search->setText("x");
        emit search->returnPressed();
        QTRY_COMPARE(shownIds(), QStringList{"a"});
        fx.child<QPushButton>("terminalNewsNext")->click();
        QTRY_COMPARE(fx.reads("/news/api/feed"), 3);
        QTRY_COMPARE(shownIds(), QStringList{"a"});
        // The third request is the automatic restart, and it must not carry the cursor that was
        // just refused.
        QVERIFY(!sent("/news/api/feed").at(2).query.hasQueryItem("cursor"));

        // The restart's own "More" answered 409 restarts once more, then a first page's 409 is shown.
        fx.child<QPushButton>("terminalNewsNext")->click();
        QTRY_COMPARE(fx.reads("/news/api/feed"), 5);
        // Gives a sixth request time to appear; without the pause, an endless restart could go
        // unnoticed.
        QTest::qWait(150);
        QCOMPARE(fx.reads("/news/api/feed"), 5);
        QCOMPARE(fx.notice()->text(), QStringLiteral("cursor expired"));
    }

    void securityNewsLooksUpItsTag()
    {
        // Only the last tag fits: the first has the right symbol but is a sector, and the second
        // is an instrument with another symbol.
        fx.service.own->on("GET", "/news/api/catalog",
                           Reply::json(200, R"({"tags":[{"id":"sector:tech","symbol":"AAPL"},{"id":"instrument:msft","symbol":"MSFT"},{"id":"instrument:aapl","symbol":"AAPL"}]})"));
        fx.service.own->on("GET", "/news/api/feed", Reply::json(200, items({"s1"})));
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "news");
        QTRY_COMPARE(fx.ws->shownRecords().size(), 1);
        QCOMPARE(sent("/news/api/catalog").first().rawQuery, QByteArray("q=AAPL&workspace=stocks&lang=cn"));
        QCOMPARE(sent("/news/api/feed").first().query.queryItemValue("tag"), QStringLiteral("instrument:aapl"));

        // Changing the language looks the tag up again. Now only a sector tag has the symbol, so a
        // notice takes the place of the articles.
        fx.service.own->on("GET", "/news/api/catalog", Reply::json(200, R"({"tags":[{"id":"sector:x","symbol":"AAPL"}]})"));
        fx.ws->setLanguage("en");
        QTRY_COMPARE(fx.notice()->text(), QStringLiteral("No news index for this instrument"));
    }

    void thirteenthEditionDropsTheLeastRecentlyUsed()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, items({"e"})));
        auto* scope = fx.child<QComboBox>("terminalDeskScope");
        QCOMPARE(scope->count(), 8);
        int reads = 0;
        // A step must cause exactly one read, and its rows must be shown before the next step, so
        // that the order of use is certain. By default a failed check returns from this lambda
        // only, not from the whole test.
        const auto visit = [&](const std::function<void()>& step) {
            step();
            ++reads;
            QTRY_COMPARE(fx.reads("/news/api/edition"), reads);
            QTRY_COMPARE(shownIds(), QStringList{"e"});
        };
        // Twelve editions: cn/news for the eight desks, then tw, en, and analysis in en and tw.
        visit([&] { fx.ws->tool("news"); });
        // Desk 0 was loaded by opening the tool, so this adds seven editions to make eight; the
        // four steps after the loop bring them to twelve. activated is emitted by hand because
        // setCurrentIndex does not send it.
        for (int i = 1; i < 8; ++i) {
            visit([&] {
                scope->setCurrentIndex(i);
                emit scope->activated(i);
            });
        }
        visit([&] { fx.ws->setLanguage("tw"); });
        visit([&] { fx.ws->setLanguage("en"); });
        visit([&] { fx.ws->tool("analysis"); });
        visit([&] { fx.ws->setLanguage("tw"); });
        // The thirteenth drops cn/news/global, the least recently used.
        visit([&] { fx.ws->setLanguage("cn"); });

        // The edition checks below run without waiting, so they tell a kept edition, which shows
        // at once, from a dropped one, which leaves the list empty.
        Reply held = Reply::json(200, items({"late"}));
        held.hold = true;
        fx.service.own->queue("GET", "/news/api/edition", held);
        fx.service.own->queue("GET", "/news/api/edition", held);
        fx.ws->setLanguage("en");
        fx.ws->tool("news");  // en/news/global is still kept
        QCOMPARE(shownIds(), QStringList{"e"});
        fx.ws->setLanguage("cn");  // cn/news/global is not
        QCOMPARE(shownIds(), QStringList());
        QTRY_COMPARE(fx.service.own->heldCount(), 2);
        // Lets both held requests finish before the test ends.
        fx.service.own->release(0);
        fx.service.own->release(1);
    }
};

TOVRA_TEST(WorkspaceNewsTest)
#include "workspace_news_test.moc"
