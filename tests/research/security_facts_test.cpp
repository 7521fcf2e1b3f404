/*
 * Shows a SecurityFacts panel against a loopback service and reads back the text of its labels.
 * showFor() with an empty account gives the sign-in text and sends nothing; with an account it
 * asks for the record, shows a placeholder, and then shows either the figures or a single note.
 * The reply counts only if it names the security asked for and the panel has not moved on in the
 * meantime.
 */
#include "research_fixtures.h"

#include "research/security_facts.h"

#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTest>

namespace {

const QString detailPath = QStringLiteral("/api/terminal/stock-detail");
const Instrument tencent{QStringLiteral("0700.HK"), QStringLiteral("腾讯控股"), QStringLiteral("stock"), QStringLiteral("HKD"),
                         QStringLiteral("HK")};
const Instrument apple{QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
                       QStringLiteral("US")};

// The record mixes good and awkward values on purpose: markup in texts, a pb given as text, a
// numeric area and a null industry override. The caller picks the symbol, and with it whether the
// record matches.
QByteArray record(const QJsonValue& symbol)
{
    const QJsonObject metrics{
        {"pe", QJsonObject{{"value", 18.5}, {"unit", "ratio"}, {"validation", "same-listing-currency-quotient"},
                           {"source", "filings"}, {"sourceDocUrl", "https://example.com/a?x=1&y=<b>"}}},
        {"marketCap", QJsonObject{{"value", 1000}, {"unit", "currency"}, {"currency", "HKD"},
                                  {"validation", "explicit-source-currency"}, {"source", "<b>exchange</b>"}}},
        {"pb", QJsonObject{{"value", "2"}, {"unit", "ratio"}}}};
    const QJsonObject data{
        {"profile", QJsonObject{{"fullName", "<i>Tencent</i>"}, {"industry", "Internet"}, {"area", 86}}},
        {"f10", QJsonObject{{"symbol", symbol}, {"metrics", metrics}, {"profile", QJsonObject{{"industry", QJsonValue()}}}}}};
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

QStringList texts(SecurityFacts& panel)
{
    // A panel without a widget, as after reset(), yields an empty list, so callers need no null
    // check before comparing the whole list.
    QStringList shown;
    if (panel.widget()) {
        for (QLabel* label : panel.widget()->findChildren<QLabel*>())
            shown.append(label->text());
    }
    return shown;
}

}  // namespace

class SecurityFactsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init() { QVERIFY(fx.start()); }

    void guestsSeeTheSignInText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("cn") << "cn" << "登录以查看 Tovra F10 资料。";
        QTest::newRow("tw") << "tw" << "登入以查看 Tovra F10 資料。";
        QTest::newRow("en") << "en" << "Sign in for Tovra fundamentals.";
    }
    void guestsSeeTheSignInText()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        SecurityFacts panel(fx.api.get());
        panel.showFor(apple, QString(), language);
        QCOMPARE(texts(panel), (QStringList{QStringLiteral("Apple   /   AAPL"), text}));
        // A request would reach the server only through the event loop, so the loop has to run for
        // a while before a count of zero means anything.
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), 0);
    }

    void memberSeesTheVerifiedRecord()
    {
        // Three spellings of one security meet here: the instrument says 0700.HK, the query asks
        // for 00700.HK and the record answers 700.HK. They must be treated as equal despite the
        // leading zeros.
        fx.own->on("GET", detailPath, Reply::json(200, record(QStringLiteral("700.HK"))));
        SecurityFacts panel(fx.api.get());
        panel.showFor(tencent, QStringLiteral("acct-1"), QStringLiteral("cn"));
        // Has to be checked before the event loop runs again, since the reply replaces the
        // placeholder.
        QCOMPARE(texts(panel).last(), QStringLiteral("…"));
        QTRY_VERIFY(texts(panel).contains(QStringLiteral("市盈率")));
        const LoopbackServer::Request request = fx.own->requests().constFirst();
        QCOMPARE(request.rawQuery, QByteArray("symbol=00700.HK&view=customer&asset=hk-stock"));

        const QStringList shown = texts(panel);
        QVERIFY(shown.contains(QStringLiteral("估值与股本")));
        QVERIFY(shown.contains(QStringLiteral("HKD 1,000.00")));
        QVERIFY(!shown.contains(QStringLiteral("市净率")));  // a value given as text is left out
        QVERIFY(shown.contains(QStringLiteral("<i>Tencent</i>")));
        QVERIFY(shown.contains(QStringLiteral("Internet")));  // a null override keeps the base
        QVERIFY(shown.contains(QStringLiteral("<b>exchange</b>")));
        QVERIFY(!shown.contains(QStringLiteral("86")));
        // None of the metrics in the record belongs under this heading, so the heading must not be
        // drawn either.
        QVERIFY(!shown.contains(QStringLiteral("财务摘要")));
        // Only the source link may carry markup, with its ampersand escaped and its angle brackets
        // percent-encoded. The other labels must be plain text, so that tags sent by the service
        // appear as typed characters.
        for (QLabel* label : panel.widget()->findChildren<QLabel*>()) {
            if (label->text().contains(QLatin1String("href")))
                QCOMPARE(label->text(), QStringLiteral("<a href=\"https://example.com/a?x=1&amp;y=%3Cb%3E\">filings</a>"));
            else
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void failuresAndOtherRecords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::newRow("another security") << 200 << record(QStringLiteral("AAPL")) << "tw" << "暂无匹配证券的已核验记录。";
        QTest::newRow("no identity") << 200 << record(QJsonValue()) << "en" << "No verified record for this security.";
        // The note of this row is not compared: for a status other than 200 the test only asks for
        // some text in place of the placeholder.
        QTest::newRow("refused") << 403 << QByteArray(R"({"error":"FORBIDDEN"})") << "cn" << "HTTP 403";
    }
    void failuresAndOtherRecords()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(QString, note);
        fx.own->on("GET", detailPath, Reply::json(status, body));
        SecurityFacts panel(fx.api.get());
        panel.showFor(tencent, QStringLiteral("acct-1"), language);
        QTRY_COMPARE(texts(panel).size(), 2);
        // Waits for the placeholder to go as well, since the label count alone does not tell a
        // loading panel from a finished one.
        QTRY_VERIFY(texts(panel).last() != QStringLiteral("…") && texts(panel).last() != QStringLiteral("Loading…"));
        if (status == 200)
            QCOMPARE(texts(panel).last(), note);
        else
            QVERIFY(!texts(panel).last().isEmpty());
    }

    // Another security or an account change drops a reply still on its way.
    void lateRepliesAreDropped()
    {
        // The server holds this reply until releaseAll(), which lets the panel change while the
        // request is open.
        fx.own->on("GET", detailPath, Reply{200, {}, record(QStringLiteral("00700.HK")), 0, false, false, true});
        SecurityFacts panel(fx.api.get());
        panel.showFor(tencent, QStringLiteral("acct-1"), QStringLiteral("cn"));
        QVERIFY(fx.own->waitForRequests(1));
        panel.showFor(apple, QString(), QStringLiteral("cn"));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();
        // Gives the released reply time to arrive; without the wait the check would pass even if a
        // late reply were shown.
        QTest::qWait(100);
        QCOMPARE(texts(panel).last(), QStringLiteral("登录以查看 Tovra F10 资料。"));

        // The same again with reset(): the late reply must not bring the widget back.
        panel.showFor(tencent, QStringLiteral("acct-1"), QStringLiteral("cn"));
        QVERIFY(fx.own->waitForRequests(2));
        panel.reset();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();
        QTest::qWait(100);
        QVERIFY(!panel.widget());
    }
};

TOVRA_TEST(SecurityFactsTest)
#include "security_facts_test.moc"
