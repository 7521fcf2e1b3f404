/*
 * Checks the watchlist functions and the feedback report builder by direct calls, without a
 * window. The local list tests share two things, the application's QSettings store and the lock
 * file, so settings are wiped around each test and the lock path must lie inside a private home
 * made before the first one. The cloud tests share nothing: small helpers build JSON values, the
 * functions under test take them, and the returned JSON is compared. A slot whose name ends in
 * _data fills the table for the slot of the same name, which then runs once per row.
 */
#include "support/test_registry.h"

#include "account_support.h"
#include "app/feedback_submission.h"
#include "app/watchlists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// The symbol is everything from the fourth field of the id on, so "stocks|us|stock|AAPL" gives
// "AAPL". An id with fewer than three bars gives an empty symbol.
QJsonObject entry(const QString& id)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("symbol"), id.section(u'|', 3)}, {QStringLiteral("name"), id}};
}

QJsonObject folder(const QString& id, const QString& name, const QJsonArray& members)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("instrumentIds"), members}};
}

// An argument that is QJsonValue::Undefined leaves its member out altogether, which is how the
// "missing" rows are made. The version sits inside the state, while the other three sit beside it
// at the top level.
QJsonObject document(const QJsonValue& ok, const QJsonValue& account, const QJsonValue& revision, const QJsonValue& version)
{
    QJsonObject state{{QStringLiteral("watchlist"), QJsonArray()},
                      {QStringLiteral("folders"), QJsonArray()},
                      {QStringLiteral("portfolios"), QJsonArray()}};
    // This has to come before the reply is built, because the reply takes a copy of the state and
    // would not see a later insert.
    if (!version.isUndefined())
        state.insert(QStringLiteral("version"), version);
    QJsonObject reply{{QStringLiteral("state"), state}};
    if (!ok.isUndefined())
        reply.insert(QStringLiteral("ok"), ok);
    if (!account.isUndefined())
        reply.insert(QStringLiteral("accountId"), account);
    if (!revision.isUndefined())
        reply.insert(QStringLiteral("revision"), revision);
    return reply;
}

// Gives the raw bytes rather than a decoded list, so tests can prove that a refused toggle left
// the value untouched. A missing key reads as an empty array of bytes.
QByteArray stored()
{
    QSettings settings;
    settings.sync();
    return settings.value(QStringLiteral("watch/instruments")).toByteArray();
}

const Instrument apple{QStringLiteral("AAPL"), QStringLiteral("苹果 Apple"), QStringLiteral("stock"), QStringLiteral("USD"), QStringLiteral("NASDAQ")};
// Here the Hong Kong code has five digits. A test below stores the same security with four, as
// "0700.HK".
const Instrument tencent{QStringLiteral("00700.HK"), QStringLiteral("腾讯控股"), QStringLiteral("stock"), QStringLiteral("HKD"), QStringLiteral("HKEX")};

}  // namespace

// The watchlists' logic without a window: the locked local list, the personal document's
// checks and edits, the watch folders and the feedback report.
class WatchlistsLogicTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateHome> home;

private slots:
    // Runs once, before any other slot. The home has to exist before the lock path is asked for,
    // and the check stops the run if that path lies elsewhere, since later tests really take the
    // lock.
    void initTestCase()
    {
        home = std::make_unique<PrivateHome>();
        QVERIFY(localWatchLockPath().startsWith(home->path()));
    }
    void cleanupTestCase() { home.reset(); }
    // QtTest calls this before every test and every data row, so no row sees a list stored by the
    // one before it.
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    // The second argument is what the caller believes: false asks to add, true asks to remove. The
    // outcome is worked out against the stored list, which goes [apple], [apple, tencent],
    // [tencent] and finally empty.
    void localToggleMergesWithTheStoredList()
    {
        LocalWatchChange change = toggleLocalWatch(apple, false);
        QCOMPARE(change.result, LocalWatchResult::Changed);
        QCOMPARE(change.list, QList<Instrument>{apple});

        // Another writer added Tencent meanwhile; this caller's view did not know it.
        change = toggleLocalWatch(tencent, false);
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping, so the comma in the list would otherwise split the macro's arguments.
        QCOMPARE(change.list, (QList<Instrument>{apple, tencent}));
        // Adding what is already there, or removing what is gone, changes nothing.
        QCOMPARE(toggleLocalWatch(tencent, false).list, (QList<Instrument>{apple, tencent}));
        QCOMPARE(toggleLocalWatch(apple, true).list, QList<Instrument>{tencent});
        QCOMPARE(toggleLocalWatch(apple, true).list, QList<Instrument>{tencent});
        QCOMPARE(decodeWatchlist(stored()), QList<Instrument>{tencent});
        QCOMPARE(toggleLocalWatch(tencent, true).list, QList<Instrument>{});
        // An emptied list is stored as an empty JSON array. Removing the key instead would make
        // stored() return no bytes at all and fail here.
        QCOMPARE(stored(), QByteArray("[]"));
    }

    // Adds "0700.HK" and removes "00700.HK". The names differ too, so equality of all fields
    // cannot be what finds the entry to remove.
    void localToggleMatchesAcrossSymbolForms()
    {
        const Instrument providerForm{QStringLiteral("0700.HK"), QStringLiteral("Tencent"), QStringLiteral("stock"),
                                      QStringLiteral("HKD"), QStringLiteral("HKEX")};
        QVERIFY(toggleLocalWatch(providerForm, false).result == LocalWatchResult::Changed);
        QCOMPARE(toggleLocalWatch(tencent, true).list, QList<Instrument>{});
    }

    void unreadableStoredListIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("value");
        // The rows fail at different points: text that does not parse, JSON whose root is not an
        // array, and an array without its closing bracket.
        QTest::newRow("not JSON") << QByteArray("watch me");
        QTest::newRow("an object") << QByteArray(R"({"symbol":"AAPL"})");
        QTest::newRow("cut array") << QByteArray(R"([{"symbol":"AAPL"})");
    }

    void unreadableStoredListIsLeftAlone()
    {
        QFETCH(QByteArray, value);
        QSettings().setValue(QStringLiteral("watch/instruments"), value);
        QCOMPARE(toggleLocalWatch(apple, false).result, LocalWatchResult::Unreadable);
        // The bytes must be the same as before. Taking an unreadable value for an empty list would
        // replace it with a list holding Apple alone.
        QCOMPARE(stored(), value);
    }

    void heldLockWritesNothing()
    {
        QVERIFY(toggleLocalWatch(apple, false).result == LocalWatchResult::Changed);
        const QByteArray before = stored();
        QLockFile other(localWatchLockPath());
        // QLockFile also keeps out a second lock object in the same process, so no other process
        // is needed to play the rival writer. Zero means try once without waiting.
        QVERIFY(other.tryLock(0));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(toggleLocalWatch(tencent, false, 300).result, LocalWatchResult::Busy);
        // The toggle is given 300 ms to get the lock. The lower bound allows 20 ms of timer slack
        // and proves it really waited; the upper one proves it gave up.
        QVERIFY(clock.elapsed() >= 280);
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(stored(), before);
        other.unlock();
        // With the lock free the same toggle succeeds, and Tencent appears once, so the busy
        // attempt left nothing behind.
        QCOMPARE(toggleLocalWatch(tencent, false).list, (QList<Instrument>{apple, tencent}));
    }

    void watchButtonLooks_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        const QString key = QStringLiteral("stocks|us|stock|AAPL");
        QTest::newRow("not loaded") << false << false << key << false << false << "☆  加入账户自选" << "尚未确认账户自选状态";
        // While saving, the button is disabled and its text changes, but the tip still follows the
        // watched flag.
        QTest::newRow("saving") << true << true << key << true << false << "正在同步…" << "从账户自选列表移除";
        QTest::newRow("watched") << true << false << key << true << true << "★  账户自选" << "从账户自选列表移除";
        QTest::newRow("not watched") << true << false << key << false << true << "☆  加入账户自选" << "添加到账户自选列表";
        // An empty key disables the button even when the state is loaded, and the tip then gives
        // the reason.
        QTest::newRow("no listing") << true << false << QString() << false << false << "☆  加入账户自选"
                                    << "当前证券没有可确认的 Tovra 市场标识";
    }

    void watchButtonLooks()
    {
        QFETCH(bool, ready);
        QFETCH(bool, saving);
        QFETCH(QString, key);
        QFETCH(bool, watched);
        const WatchButtonLook look = cloudWatchLook(ready, saving, key, watched);
        // QTEST compares with the column of that name in the current row.
        QTEST(look.enabled, "enabled");
        QTEST(look.text, "text");
        QTEST(look.toolTip, "tip");

        QCOMPARE(localWatchLook(true).text, QStringLiteral("★  已在自选"));
        QCOMPARE(localWatchLook(false).toolTip, QStringLiteral("添加到本机自选列表"));
    }

    void personalDocumentChecks_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("valid");
        // An Undefined value tells document() to omit the member. A null value would be inserted
        // and test something else.
        const QJsonValue none(QJsonValue::Undefined);
        const QString account = QStringLiteral("acc-1");
        // Each refused row below departs from a valid reply in one member only. Revision 0 is
        // accepted here, so -1 is the first integer below the range.
        QTest::newRow("valid, version 1") << document(true, account, 0, 1) << true;
        QTest::newRow("valid, version 2") << document(true, account, 12, 2) << true;
        QTest::newRow("ok missing") << document(none, account, 1, 1) << false;
        QTest::newRow("ok as text") << document(QStringLiteral("true"), account, 1, 1) << false;
        QTest::newRow("other account") << document(true, QStringLiteral("acc-2"), 1, 1) << false;
        QTest::newRow("revision -1") << document(true, account, -1, 1) << false;
        QTest::newRow("revision as text") << document(true, account, QStringLiteral("1"), 1) << false;
        QTest::newRow("revision 1.5") << document(true, account, 1.5, 1) << false;
        QTest::newRow("revision missing") << document(true, account, none, 1) << false;
        QTest::newRow("version 3") << document(true, account, 1, 3) << false;
        QTest::newRow("version missing") << document(true, account, 1, none) << false;
        QJsonObject noFolders = document(true, account, 1, 1);
        // toObject() returns a copy, so the edited state has to be inserted again for the removal
        // to reach the reply.
        QJsonObject state = noFolders.value(QStringLiteral("state")).toObject();
        state.remove(QStringLiteral("folders"));
        noFolders.insert(QStringLiteral("state"), state);
        QTest::newRow("folders missing") << noFolders << false;
        QJsonObject textState = document(true, account, 1, 1);
        textState.insert(QStringLiteral("state"), QStringLiteral("{}"));
        QTest::newRow("state as text") << textState << false;
    }

    void personalDocumentChecks()
    {
        QFETCH(QJsonObject, reply);
        QTEST(validPersonal(reply, QStringLiteral("acc-1")), "valid");
        // An empty expected account refuses every row, also those that are valid for "acc-1".
        QVERIFY(!validPersonal(reply, QString()));
    }

    void cloudToggleRemovesFromEveryFolder()
    {
        const QString a = QStringLiteral("stocks|us|stock|AAPL");
        const QString b = QStringLiteral("stocks|us|stock|MSFT");
        const QJsonArray portfolios{QJsonObject{{QStringLiteral("id"), QStringLiteral("p")}}};
        const QJsonObject state{
            {QStringLiteral("version"), 2},
            {QStringLiteral("watchlist"), QJsonArray{entry(a), entry(b)}},
            {QStringLiteral("folders"), QJsonArray{folder(QStringLiteral("f1"), QStringLiteral("One"), {a, b, a}),
                                                   folder(QStringLiteral("f2"), QStringLiteral("Two"), {b})}},
            {QStringLiteral("portfolios"), portfolios}};

        const QJsonObject removed = toggleCloudWatch(state, entry(a));
        QCOMPARE(removed.value(QStringLiteral("watchlist")).toArray(), QJsonArray{entry(b)});
        const QJsonArray folders = removed.value(QStringLiteral("folders")).toArray();
        QCOMPARE(folders.at(0).toObject().value(QStringLiteral("instrumentIds")).toArray(), QJsonArray{b});
        QCOMPARE(folders.at(1).toObject().value(QStringLiteral("instrumentIds")).toArray(), QJsonArray{b});
        // Members the toggle has no business with, here the portfolios and the version, must come
        // through unchanged.
        QCOMPARE(removed.value(QStringLiteral("portfolios")).toArray(), portfolios);
        QCOMPARE(removed.value(QStringLiteral("version")).toInt(), 2);

        // Toggling again does not undo the removal. The entry goes to the end of the watchlist,
        // giving [b, a], and its former folders do not get it back.
        const QJsonObject added = toggleCloudWatch(removed, entry(a));
        QCOMPARE(added.value(QStringLiteral("watchlist")).toArray(), (QJsonArray{entry(b), entry(a)}));
        QCOMPARE(added.value(QStringLiteral("folders")), removed.value(QStringLiteral("folders")));

        // cloudWatched takes the whole reply and looks inside its state, whereas toggleCloudWatch
        // takes the state itself.
        const QJsonObject reply{{QStringLiteral("state"), added}};
        QVERIFY(cloudWatched(reply, a));
        QVERIFY(!cloudWatched(reply, QStringLiteral("stocks|us|stock|TSLA")));
        QVERIFY(!cloudWatched(reply, QString()));
    }

    void foldersAreEdited()
    {
        WatchFolders folders(QJsonArray{folder(QStringLiteral("f1"), QStringLiteral("One"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")})});
        folders.setMember(0, QStringLiteral("x"), false);  // the last occurrence goes
        QCOMPARE(folders.items().at(0).toObject().value(QStringLiteral("instrumentIds")).toArray(),
                 (QJsonArray{QStringLiteral("x"), QStringLiteral("y")}));
        // Adding a member twice must leave one z, so setting a membership can be repeated without
        // harm.
        folders.setMember(0, QStringLiteral("z"), true);
        folders.setMember(0, QStringLiteral("z"), true);
        QCOMPARE(folders.items().at(0).toObject().value(QStringLiteral("instrumentIds")).toArray(),
                 (QJsonArray{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
        folders.setMember(3, QStringLiteral("z"), true);  // no such row

        // Outer blanks go and each inner run of blanks, tabs included, becomes one space. A name
        // with nothing left after that is refused.
        QVERIFY(folders.rename(0, QStringLiteral("  Chips \t and   memory ")));
        QCOMPARE(folders.name(0), QStringLiteral("Chips and memory"));
        QVERIFY(!folders.rename(0, QStringLiteral("   ")));
        QVERIFY(!folders.rename(1, QStringLiteral("Nope")));

        // A name may have 60 characters; 61 is refused and adds no folder, as the later count
        // confirms.
        QVERIFY(!folders.add(QString(61, u'a'), QStringLiteral("id")));
        QVERIFY(folders.add(QString(60, u'a'), QStringLiteral("id-60")));
        // The loop runs i from 2 to 19 and adds 18 folders. With "f1" and "id-60" already there,
        // that makes 20, the limit.
        for (int i = 2; i < WatchFolders::maxFolders; ++i)
            QVERIFY(folders.add(QStringLiteral("F%1").arg(i), QStringLiteral("id-%1").arg(i)));
        QCOMPARE(folders.count(), 20);
        QVERIFY(!folders.canAdd());
        QVERIFY(!folders.add(QStringLiteral("twenty-first"), QStringLiteral("id-21")));
        // Removing row 1 takes out "id-60", so "id-2" moves up into its place. The 19 folders left
        // end at row 18, which is why row 19 is refused.
        QVERIFY(folders.remove(1));
        QVERIFY(!folders.remove(19));
        QCOMPARE(folders.count(), 19);
        QCOMPARE(folders.items().at(1).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("id-2"));
        QCOMPARE(folders.items().at(1).toObject().value(QStringLiteral("instrumentIds")).toArray(), QJsonArray());
    }

    void feedbackReport()
    {
        const QJsonObject report = feedbackSubmission(QStringLiteral("6f1c5f0e-6f7c-4b8a-9a53-6a0c3b5b9f10"), QStringLiteral("data"),
                                                      0, QStringLiteral("  line one\nline two \n"), false,
                                                      QStringLiteral("en"), QStringLiteral("0.3.5"));
        QCOMPARE(report.size(), 11);
        QCOMPARE(report.value(QStringLiteral("schemaVersion")), QJsonValue(1));
        // A rating of 0 becomes JSON null, while 3 further down stays a number.
        QVERIFY(report.value(QStringLiteral("rating")).isNull());
        // Only the ends of the message are trimmed; the line break between the two lines is kept.
        QCOMPARE(report.value(QStringLiteral("message")).toString(), QStringLiteral("line one\nline two"));
        // The member must be present as an empty string. A missing one would read as Undefined and
        // not compare equal.
        QCOMPARE(report.value(QStringLiteral("website")), QJsonValue(QString()));
        QCOMPARE(report.value(QStringLiteral("pagePath")).toString(), QStringLiteral("/terminal/dashboard"));
        QCOMPARE(report.value(QStringLiteral("pageTitle")).toString(), QStringLiteral("Tovra Desktop"));
        QCOMPARE(feedbackSubmission(QString(), QStringLiteral("bug"), 3, QStringLiteral("x"), true, QStringLiteral("cn"),
                                    QString()).value(QStringLiteral("rating")),
                 QJsonValue(3));
        QCOMPARE(feedbackLength(QStringLiteral(" \n\t ")), 0);
        QCOMPARE(feedbackCategories().size(), 8);
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a source
// file, and it must come after that class.
TOVRA_TEST(WatchlistsLogicTest)

#include "watchlists_test.moc"
