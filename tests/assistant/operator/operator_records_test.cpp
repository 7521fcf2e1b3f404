/*
 * Checks the `runRecords` functions by calling them directly with hand-made JSON, without an
 * operator, a server or a clock. The cases cover cutting results and history to their limits,
 * reading runs and calls, turning text into instants, native call ids and deadlines, and the
 * wording that counts as an explicit request. The functions share no state between tests; the one
 * thing changed outside them is the process's time zone, which `ZoneForTest` sets and puts back.
 */
#include "support/test_registry.h"

#include "assistant/operator/operator_records.h"
#include "native/receiver_capability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <ctime>

namespace {

// The process's time zone for the length of one test, the previous one put back after it.
class ZoneForTest {
public:
    // Whether TZ was set is kept apart from its value, since `qgetenv` gives an empty array both
    // for an unset and for an empty variable. Both are read before the new zone is written.
    explicit ZoneForTest(const QByteArray& zone) : had(qEnvironmentVariableIsSet("TZ")), previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone may leave the old zone in
        // effect.
        tzset();
    }
    // Runs also when a failed QCOMPARE returns early from the test, so one failure does not carry
    // its zone into the next row.
    ~ZoneForTest()
    {
        if (had)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back a second time, possibly while another zone is meant to be
    // in force.
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    bool had;
    QByteArray previous;
};

// Measures compact JSON in UTF-8 bytes, the unit in which the limits below are stated.
qsizetype sizeOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

// Each entry is its text plus 18 bytes of JSON for a one-digit id, 19 for two digits. The ids rise
// from 0, so a test can tell which end of the array was cut.
QJsonArray entries(int count, int bytes)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject{{"id", i}, {"text", QString(bytes, QLatin1Char('x'))}});
    return array;
}

}  // namespace

class OperatorRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void resultsAreCutToTheLimit()
    {
        // Under the limit: unchanged, unmarked.
        const QJsonObject small{{"watchlist", entries(60, 200)}};
        // 60 entries of 200 characters come to 13205 bytes.
        QVERIFY(sizeOf(small) < 15000);
        QCOMPARE(runRecords::bounded(small, {}).result, small);

        // A 20000-byte watchlist loses entries from its end down to 14500 bytes and is marked.
        const QJsonObject large{{"watchlist", entries(100, 190)}, {"revision", 7}};
        // 21018 bytes in all. Each entry with a two-digit id takes 210 bytes with its comma, so 68
        // entries give 14298 bytes and fit, while 69 give 14508 and do not.
        QVERIFY(sizeOf(large) >= 20000);
        const runRecords::BoundedResult cut = runRecords::bounded(large, {});
        QVERIFY(cut.error.isEmpty());
        QCOMPARE(cut.result.value("truncated"), QJsonValue(true));
        QCOMPARE(cut.result.value("revision"), QJsonValue(7));
        const QJsonArray kept = cut.result.value("watchlist").toArray();
        // The cut aims at 14500 before the mark is added; `"truncated":true` and its comma add 17
        // bytes, which the allowance of 20 covers.
        QVERIFY(sizeOf(cut.result) <= 14500 + 20);
        QVERIFY(sizeOf(cut.result) <= 15000);
        QCOMPARE(kept.first(), large.value("watchlist").toArray().first());
        // One entry more would have been over the cut's target.
        QJsonObject oneMore = cut.result;
        QJsonArray longer = kept;
        // `kept.size()` is the index of the first entry dropped. Adding it back, without the mark,
        // shows that the cut took no more than it had to.
        longer.append(large.value("watchlist").toArray().at(kept.size()));
        oneMore.insert("watchlist", longer);
        oneMore.remove("truncated");
        QVERIFY(sizeOf(oneMore) > 14500);

        // "turns" is cut before "entries"; "entries" stays when that was enough.
        const QJsonObject both{{"turns", entries(60, 180)}, {"entries", entries(40, 180)}};
        const QJsonObject bothCut = runRecords::bounded(both, {}).result;
        QCOMPARE(bothCut.value("entries"), both.value("entries"));
        QVERIFY(bothCut.value("turns").toArray().size() < 60);

        // One long text cannot be cut: an empty result with the code, whatever error was given.
        const runRecords::BoundedResult text = runRecords::bounded({{"text", QString(20000, 'y')}}, "OTHER");
        QCOMPARE(text.result, QJsonObject());
        QCOMPARE(text.error, QStringLiteral("TOOL_RESULT_TOO_LARGE"));

        // Errors go out cut to 160 characters; no error member when there is none.
        const QJsonObject body = runRecords::resultBody("tok", {}, QString(300, 'E'));
        QCOMPARE(body.value("error").toString().size(), 160);
        QVERIFY(!runRecords::resultBody("tok", {}, {}).contains("error"));
    }

    void historyKeepsTheNewestWithinItsBytes()
    {
        QJsonArray messages;
        // Each message starts with its number, which survives the cut at the end of the text and
        // shows which ones were kept. Thirteen are added and twelve stay, so "0:" is dropped.
        for (int i = 0; i < 13; ++i)
            runRecords::remember(messages, "user", QStringLiteral("%1:").arg(i) + QString(3000, 'm'));
        QCOMPARE(messages.size(), 12);
        QVERIFY(messages.first().toObject().value("content").toString().startsWith("1:"));

        const QJsonArray history = runRecords::historySlice(messages);
        qsizetype total = 0;
        for (const QJsonValue& entry : history) {
            QVERIFY(entry.toObject().value("content").toString().size() <= 2000);
            total += sizeOf(entry.toObject());
        }
        QVERIFY(total <= 21000);
        // Cut to 2000 characters, ten messages take a little over 20000 bytes and an eleventh
        // would pass 21000. Counted back from the newest, 12, that leaves 3 to 12, still in their
        // old order.
        QCOMPARE(history.size(), 10);
        QVERIFY(history.last().toObject().value("content").toString().startsWith("12:"));
        QVERIFY(history.first().toObject().value("content").toString().startsWith("3:"));
    }

    void callRecords()
    {
        const QJsonObject run{{"id", "r"}, {"toolCalls", QJsonArray{QJsonObject{{"id", "a"}, {"name", "x"}},
                                                                   QJsonObject{{"id", "a"}, {"name", "second"}}}}};
        // The run is accepted both inside a "run" member and bare. A "run" that is not an object
        // gives an empty result; the outer object is not taken in its place.
        QCOMPARE(runRecords::packet({{"run", run}}), run);
        QCOMPARE(runRecords::packet(run), run);
        QCOMPARE(runRecords::packet({{"run", "text"}}), QJsonObject());
        // Duplicated ids: the first is the call.
        QCOMPARE(runRecords::item(run, "a").value("name"), QJsonValue("x"));
        QCOMPARE(runRecords::item(run, "b"), QJsonObject());
        // A `toolCalls` of the wrong type is treated like an empty list.
        QCOMPARE(runRecords::item({{"toolCalls", "no"}}, "a"), QJsonObject());

        // Two records are the same call when they differ in status alone, as that moves on while
        // the call runs. Other arguments, or none, make it a different call.
        const QJsonObject a{{"id", "1"}, {"name", "n"}, {"arguments", QJsonObject{{"k", 1}}}, {"status", "PROPOSED"}};
        QJsonObject b = a;
        b.insert("status", "CLAIMED");
        QVERIFY(runRecords::same(a, b));
        b.insert("arguments", QJsonObject{{"k", 2}});
        QVERIFY(!runRecords::same(a, b));
        b = a;
        b.remove("arguments");
        QVERIFY(!runRecords::same(a, b));

        // The name is enough for some calls; others are the server's only when their executor says
        // so, as the two `open_asset` cases show.
        QVERIFY(runRecords::serverCall({{"name", "quant_operation"}}));
        QVERIFY(runRecords::serverCall({{"name", "open_asset"}, {"executor", "SERVER_DOMAIN"}}));
        QVERIFY(!runRecords::serverCall({{"name", "open_asset"}}));

        // A UUID in braces is accepted too.
        QVERIFY(runRecords::nonNilUuid("{7c1d2e3f-4a5b-4c6d-8e7f-901234567890}"));
        QVERIFY(!runRecords::nonNilUuid("00000000-0000-0000-0000-000000000000"));
        QVERIFY(!runRecords::nonNilUuid("token"));
        QCOMPARE(runRecords::instantOf("x"), runRecords::noInstant);
        QCOMPARE(runRecords::instantOf(QJsonValue()), runRecords::noInstant);
        QCOMPARE(runRecords::instantOf("2026-01-01T00:00:00.000Z"), qint64(1767225600000));
    }

    void instantsAreUtcUnlessTheyNameAnOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("instant");
        const qint64 newYear = 1767225600000;  // 2026-01-01T00:00:00Z
        // Zones far on either side of UTC, so no machine's own zone hides a local reading.
        for (const char* zone : {"<+14>-14", "<-11>11"}) {
            // The return type is spelled out because a deduced one would drop the reference and
            // try to copy the row.
            const auto row = [zone](const char* name) -> QTestData& { return QTest::addRow("%s, %s", name, zone); };
            row("UTC") << QByteArray(zone) << "2026-01-01T00:00:00.000Z" << newYear;
            row("no offset, milliseconds") << QByteArray(zone) << "2026-01-01T00:00:00.250" << newYear + 250;
            row("no offset") << QByteArray(zone) << "2026-01-01T00:00:00" << newYear;
            row("date only") << QByteArray(zone) << "2026-01-01" << newYear;
            row("east offset") << QByteArray(zone) << "2026-01-01T08:00:00+08:00" << newYear;
            // 19:00 at five hours behind UTC is midnight UTC, already the next day and year.
            row("west offset") << QByteArray(zone) << "2025-12-31T19:00:00.000-05:00" << newYear;
            row("not a time") << QByteArray(zone) << "2026-01-01T25:00:00" << runRecords::noInstant;
        }
        // Clocks of this zone go from 02:00 to 03:00 on 2026-03-08: 02:30 is no local time at all.
        QTest::newRow("no offset, in a skipped local hour")
            << QByteArray("<+14>-14<+15>,M3.2.0/2,M11.1.0/2") << "2026-03-08T02:30:00" << qint64(1772937000000);
    }
    void instantsAreUtcUnlessTheyNameAnOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(qint64, instant);
        // Must be in place before the text is read, and stays until the comparison is done.
        const ZoneForTest inZone(zone);
        QCOMPARE(runRecords::instantOf(text), instant);
    }

    void nativeCallIdsAndDeadlines()
    {
        const QJsonObject arguments{{"category", "navigation"}, {"command", QJsonObject{{"canonicalActionKey", "chart:range"}}}};
        // The id holds the cursor and the first 16 characters of this digest, so the same
        // arguments at another cursor give another id.
        const QString digest = TovraNative::digest(arguments);
        QCOMPARE(runRecords::nativeCallId(3, arguments), "native_ui_3_" + digest.left(16));
        QCOMPARE(runRecords::nativeCallId(runRecords::nativeCursor({}), arguments), "native_ui_-1_" + digest.left(16));
        // A missing cursor and one that is not a whole number both read as -1, which then shows in
        // the id as "native_ui_-1_".
        QCOMPARE(runRecords::nativeCursor({{"cursor", 2.5}}), qint64(-1));
        QCOMPARE(runRecords::nativeCursor({{"cursor", 7}}), qint64(7));

        // The loop ends 12000 ms after the apply unless the operation's limit comes first.
        QCOMPARE(runRecords::confirmBy(1000, 50000, 12000), qint64(13000));
        // 1000 + 12000 is 13000, but the operation's own limit of 5000 comes first.
        QCOMPARE(runRecords::confirmBy(1000, 5000, 12000), qint64(5000));
        // Adding 12000 to a time this close to the largest value would overflow, so the sum has to
        // stop at the maximum and not wrap to a negative time.
        QCOMPARE(runRecords::confirmBy(std::numeric_limits<qint64>::max() - 5, std::numeric_limits<qint64>::max(), 12000),
                 std::numeric_limits<qint64>::max());
    }

    void explicitRequestGates_data()
    {
        // Each message goes through both gates, so a row also proves that the other gate stays
        // shut.
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("newChat");
        QTest::newRow("remember in capitals") << "Please REMEMBER this" << true << false;
        QTest::newRow("remember inside a word") << "remembering things" << false << false;
        QTest::newRow("记住 anywhere") << "帮我记住偏好" << true << false;
        QTest::newRow("new chat in English") << "Start a new conversation please" << false << true;
        QTest::newRow("新建对话") << "新建对话" << false << true;
        QTest::newRow("six characters between") << "开始一个新的对话" << false << true;
        // Only so much text may stand between 开始 and 对话 for the two to count as one request; seven
        // characters are too many.
        QTest::newRow("seven characters between") << "开始一二三四五六七对话" << false << false;
        QTest::newRow("unrelated") << "看看茅台" << false << false;
        // Word boundaries are ASCII ones: Chinese text next to the English words leaves them
        // words of their own, letters, digits and the underscore do not.
        QTest::newRow("remember between Chinese") << "帮我remember一下" << true << false;
        QTest::newRow("new chat after Chinese") << "开个new chat" << false << true;
        QTest::newRow("new chat before Chinese") << "NEW CHAT吧" << false << true;
        QTest::newRow("rememberance") << "rememberance" << false << false;
        QTest::newRow("remember after a digit") << "2remember" << false << false;
        QTest::newRow("remember before an underscore") << "remember_me" << false << false;
        // "new chat" is in this text letter for letter, but the letters before it make it part of
        // another word. The plural below fails in the same way at its other end.
        QTest::newRow("renew chat") << "renew chat" << false << false;
        QTest::newRow("new chats") << "new chats" << false << false;
    }
    void explicitRequestGates()
    {
        QFETCH(QString, message);
        QFETCH(bool, memory);
        QFETCH(bool, newChat);
        QCOMPARE(runRecords::asksToRemember(message), memory);
        QCOMPARE(runRecords::asksForNewChat(message), newChat);
    }
};

TOVRA_TEST(OperatorRecordsTest)
#include "operator_records_test.moc"
