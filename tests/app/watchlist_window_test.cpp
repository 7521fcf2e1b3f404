/*
 * Drives whole windows against a loopback service to check the guest's watchlist in the settings,
 * the member's account document on the service, and the dialog that edits its folders. A test
 * scripts the replies to GET and POST of the personal path, acts through buttons, keys or the
 * window's watchlists, and then compares widgets, stored bytes and the requests received. Held
 * replies stop a write halfway, so that the state in between can be checked before they are
 * released. The member helper starts at revision 7, so a write has to name 7 and an accepted one
 * shows as 8. Settings are cleared around each test, because guest windows take their state from
 * them.
 */
#include "support/test_registry.h"

#include "account_support.h"
#include "app/watchlists.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "quote/market_table_page.h"
#include "quote/quote_page.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/visible_texts.h"
#include "ui/look/theme.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// The member helper signs in under this id and puts the same id in the document it scripts, so
// that the document read belongs to the account on screen.
const QString account = QStringLiteral("acc-1");

// Reads the stored list through a QSettings of its own, after a sync that takes in what other
// instances wrote. The tests thereby see what was saved, not what a window holds in memory. A
// missing key gives an empty array, which differs from the stored empty list "[]".
QByteArray storedWatch()
{
    QSettings settings;
    settings.sync();
    return settings.value(QStringLiteral("watch/instruments")).toByteArray();
}

// Makes the instrument the one a window opens on. It has to run before the window is built: the
// test with two windows calls it again between them to give each its own instrument.
void startOn(const Instrument& instrument)
{
    QSettings().setValue(QStringLiteral("market/last"), compactJson(encodeInstrument(instrument)));
}

// Picks the writes of the personal document out of the recorded requests and keeps their order, so
// first() and last() are the earliest and latest of them. Its size is how the tests prove that a
// write was sent once, again, or not at all.
QList<LoopbackServer::Request> posts(const LoopbackServer& server)
{
    QList<LoopbackServer::Request> found;
    for (const LoopbackServer::Request& request : server.requests()) {
        if (request.method == "POST" && request.path == personalPath)
            found.append(request);
    }
    return found;
}

}  // namespace

// The quote page's watch toggle for guests (the locked local list) and for members (the
// account document under revision checks), and the folder dialog.
class WatchlistWindowTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Held by pointer so that init() can make a fresh one for each test and a test can drop it
    // early to answer the input boxes itself.
    std::unique_ptr<ModalAnswerer> answerer;
    // One home serves the whole run. It is made before the first test and has to outlive the last
    // one, as the lock file's path lies inside it.
    std::unique_ptr<PrivateHome> home;

    Instrument listed() const { return universe().at(1); }  // AAPL: has a service listing
    // The id the account document knows the instrument by. init() refuses to go on when it is
    // empty, since comparisons of ids would then prove nothing.
    QString listedId() const { return remoteInstrument(listed()).value(QStringLiteral("id")).toString(); }

    // A member window whose personal document (revision 7) has been read.
    std::unique_ptr<Window> member(const QJsonArray& watchlist = {}, const QJsonArray& folders = {})
    {
        // Scripted before the sign-in, because signing in is what asks for the document. The same
        // reply answers later reads too, until a test sets another, so a read after a failed write
        // finds revision 7 again.
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(account, 7, watchlist, folders))));
        startOn(listed());
        auto window = std::make_unique<Window>();
        window->show();
        window->membership(QStringLiteral("alice"), account);
        // QVERIFY returns without a value and cannot stand in a function that returns a pointer. A
        // document that does not load in time therefore gives null, which the callers check first.
        if (!TOVRA_SHARED_STEP("the member's sign-in", [&] { return window->watchlists()->personalLoaded(); }))
            return nullptr;
        return window;
    }

    // The window's folder dialog with one folder, `name`, added through its name box; null when
    // the dialog does not open or the folder is not listed.
    QDialog* folderEditorWith(Window& window, const QString& name)
    {
        window.watchlists()->manageFolders();
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("watchFolderEditor"));
        if (!dialog)
            return nullptr;
        // The name has to be in place before the click, because the box that asks for it is
        // answered from this list.
        answerer->inputs = {name};
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // The button is found by its Chinese text, so this helper works only while the window
            // speaks Chinese.
            if (button->text() == QStringLiteral("新建分组"))
                button->click();
        }
        // The splitter's first pane is the list of folders and its second the list of instruments
        // that can be ticked into one.
        auto* names = qobject_cast<QListWidget*>(dialog->findChild<QSplitter*>()->widget(0));
        // Waits for exactly one folder, so the member passed in must not have any yet: with one
        // already there, the count would go to 2 and the helper would return null.
        return TOVRA_WAIT_FOR([names] { return names->count() == 1; }) ? dialog : nullptr;
    }

private slots:
    // The private home has to exist before the lock path is checked. If the path lay outside it,
    // the tests would contend for the lock with a program running on the same machine.
    void initTestCase()
    {
        home = std::make_unique<PrivateHome>();
        QVERIFY(localWatchLockPath().startsWith(home->path()));
    }
    void cleanupTestCase() { home.reset(); }

    // Settings are cleared before the test builds its window, or a list or last instrument left by
    // an earlier run would decide what the window opens on.
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
        answerer = std::make_unique<ModalAnswerer>();
        QVERIFY(!listedId().isEmpty());
    }

    // Runs after a failed test as well. Resetting the answerer is harmless when the test has
    // already dropped it, as an empty unique_ptr ignores it.
    void cleanup()
    {
        answerer.reset();
        QSettings().clear();
    }

    // Adds through the button and removes through the watchlists' own call, so both ways have to
    // act on the same list. A guest's change must reach the settings without a message and without
    // a request to the service.
    void guestTogglesTwice()
    {
        startOn(listed());
        Window window;
        window.choose(listed());
        auto* toggle = window.findChild<QPushButton*>(QStringLiteral("watchButton"));
        QCOMPARE(toggle->text(), QStringLiteral("☆  加入自选"));
        toggle->click();
        QCOMPARE(window.watchlists()->localWatchlist(), QList<Instrument>{listed()});
        QCOMPARE(decodeWatchlist(storedWatch()), QList<Instrument>{listed()});
        QCOMPARE(toggle->text(), QStringLiteral("★  已在自选"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("从本机自选列表移除"));
        window.watchlists()->toggleWatch();
        QVERIFY(window.watchlists()->localWatchlist().isEmpty());
        // Removing the last entry stores an empty JSON array. The key itself stays, so the stored
        // bytes are "[]" and not nothing.
        QCOMPARE(storedWatch(), QByteArray("[]"));
        QVERIFY(answerer->boxes.isEmpty());
        QCOMPARE(fx.own->requests().count(), 0);
    }

    // Each window holds its own copy of the list, so a toggle has to start from what is stored
    // now. The first window stores instrument 0; the second, whose copy is still empty, must end
    // with 0 and 2. Writing its own copy plus the new entry would leave only 2.
    void twoWindowsMergeTheirChanges()
    {
        startOn(universe().at(0));
        Window first;
        startOn(universe().at(2));
        Window second;
        first.watchlists()->toggleWatch();
        second.watchlists()->toggleWatch();
        QCOMPARE(decodeWatchlist(storedWatch()), (QList<Instrument>{universe().at(0), universe().at(2)}));
        QCOMPARE(second.watchlists()->localWatchlist(), (QList<Instrument>{universe().at(0), universe().at(2)}));

        // The first window still believes only its own entry is there; removing it keeps
        // the second window's entry.
        first.watchlists()->toggleWatch();
        // The removal, too, works on the stored list: 0 and 2 become 2. The first window must also
        // take over the merged result, so its copy now holds an entry it never added itself.
        QCOMPARE(decodeWatchlist(storedWatch()), QList<Instrument>{universe().at(2)});
        QCOMPARE(first.watchlists()->localWatchlist(), QList<Instrument>{universe().at(2)});
    }

    void storedEntryIsAdoptedNotDoubled()
    {
        startOn(listed());
        Window window;
        // Stored only after the window was built, so the window still takes the instrument for
        // unwatched. Its toggle therefore means "add", and finding the entry already there must
        // neither double it nor remove it.
        QSettings().setValue(QStringLiteral("watch/instruments"),
                             QJsonDocument(QJsonArray{encodeInstrument(listed())}).toJson(QJsonDocument::Compact));
        window.watchlists()->toggleWatch();
        QCOMPARE(window.watchlists()->localWatchlist(), QList<Instrument>{listed()});
        QCOMPARE(decodeWatchlist(storedWatch()).size(), 1);
    }

    // Checks that a writer who cannot get the lock changes neither the stored bytes nor the list
    // on screen, and tells the user instead. One entry is saved beforehand, so that a loss would
    // be seen.
    void heldLockMakesTheWriterGiveUp()
    {
        startOn(listed());
        Window window;
        window.watchlists()->toggleWatch();
        const QByteArray before = storedWatch();
        const QList<Instrument> shown = window.watchlists()->localWatchlist();

        // Another window of the program is in the middle of its own change.
        QLockFile other(localWatchLockPath());
        // A timeout of 0 takes the lock at once or fails, so the test never waits here. The lock
        // stays held until the end of the test, beyond the writer's patience.
        QVERIFY(other.tryLock(0));
        // This calls the answerer's own reset, with the arrow. The dot form used in cleanup()
        // would destroy the object whose boxes are read below.
        answerer->reset();
        window.watchlists()->toggleWatch();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        const ModalAnswerer::Box box = answerer->boxes.first();
        QCOMPARE(box.title, QStringLiteral("自选列表"));
        QCOMPARE(box.text, QStringLiteral("其他窗口正在写入，请重试。"));
        QCOMPARE(box.icon, QMessageBox::Information);
        // The message may come neither at once nor late: 950 ms or more shows that the writer
        // waited for the lock first, and less than 2500 ms that it gave up in reasonable time.
        QVERIFY2(box.shownAfterMs >= 950 && box.shownAfterMs < 2500, QByteArray::number(box.shownAfterMs));
        QCOMPARE(storedWatch(), before);
        QCOMPARE(window.watchlists()->localWatchlist(), shown);
        QVERIFY(QJsonDocument::fromJson(storedWatch()).isArray());
    }

    void unreadableStoredListIsNotOverwritten()
    {
        startOn(listed());
        Window window;
        // Broken only after the window was built, so it is the toggle that meets the unreadable
        // value. It has to stop there: writing a new list would destroy whatever the user could
        // still recover from the old bytes.
        QSettings().setValue(QStringLiteral("watch/instruments"), QByteArray("{broken"));
        window.watchlists()->toggleWatch();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes.first().text, QStringLiteral("本机自选文件无法读取。"));
        QCOMPARE(answerer->boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(storedWatch(), QByteArray("{broken"));
        QVERIFY(window.watchlists()->localWatchlist().isEmpty());
    }

    // Follows one accepted write from the click to the new revision. The reply is held so that the
    // button's waiting state can be seen: it says that it is syncing and is disabled, which keeps
    // a second click from sending a second write.
    void accountWriteCarriesTheRevision()
    {
        const std::unique_ptr<Window> window = member();
        QVERIFY(window);
        QJsonArray watched{remoteInstrument(listed())};
        Reply held = Reply::json(200, compactJson(personalReply(account, 8, watched)));
        held.hold = true;
        fx.own->on("POST", personalPath, held);
        window->choose(listed());
        auto* toggle = window->findChild<QPushButton*>(QStringLiteral("watchButton"));
        QCOMPARE(toggle->text(), QStringLiteral("☆  加入账户自选"));
        QVERIFY(toggle->isEnabled());
        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("正在同步…"));
        QVERIFY(!toggle->isEnabled());
        // The request has to have arrived before releaseAll(), or there would be no held reply to
        // let go.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();
        QTRY_COMPARE(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 8);
        QVERIFY(cloudWatched(window->watchlists()->personalDocument(), listedId()));
        QCOMPARE(toggle->text(), QStringLiteral("★  账户自选"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("从账户自选列表移除"));

        const QList<LoopbackServer::Request> sent = posts(*fx.own);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = bodyOf(sent.first().body);
        QCOMPARE(body.value(QStringLiteral("accountId")).toString(), account);
        // Compared as a JSON value, so the number 7 passes while the text "7" or a missing field
        // does not.
        QCOMPARE(body.value(QStringLiteral("expectedRevision")), QJsonValue(7));
        const QJsonObject state = body.value(QStringLiteral("state")).toObject();
        QCOMPARE(state.value(QStringLiteral("watchlist")).toArray(), watched);
        // The write carries the state as a whole. Parts that the toggle does not touch, such as
        // the portfolios, must therefore go out just as they were read.
        QCOMPARE(state.value(QStringLiteral("portfolios")), personalReply(account, 7).value(QStringLiteral("state")).toObject().value(QStringLiteral("portfolios")));
        QCOMPARE(state.value(QStringLiteral("version")).toInt(), 2);
        // A member's toggle belongs to the account alone: the local list, which the guest would
        // see, stays empty.
        QVERIFY(window->watchlists()->localWatchlist().isEmpty());
        QVERIFY(answerer->boxes.isEmpty());
    }

    // Three ways for a write not to be confirmed: the revision is refused, the service fails, or
    // it answers 200 with something that is not the document. In each case the text promises a new
    // read, and the test checks that it happens.
    void refusedWriteReReadsAndIsNotRepeated_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("409") << 409 << QByteArray(R"({"error":"revision_conflict"})")
                             << QStringLiteral("账户数据已在其他设备更改。正在读取最新列表，请核对后再操作。");
        // The error holds markup on purpose. Together with the check for plain text below, it
        // shows that words from the service appear as written and are not rendered.
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"<i>busy</i>"})") << QStringLiteral("正在重新读取服务器状态。<i>busy</i>");
        QTest::newRow("accepted but not a document") << 200 << QByteArray(R"({"ok":true})") << QStringLiteral("正在重新读取服务器状态。");
    }

    void refusedWriteReReadsAndIsNotRepeated()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        const std::unique_ptr<Window> window = member();
        QVERIFY(window);
        // Counted after the member's document has loaded, so that reads + 1 later stands for
        // exactly the one read the failed write asked for.
        const int reads = fx.own->count("GET", personalPath);
        fx.own->on("POST", personalPath, Reply::json(status, reply));
        window->watchlists()->toggleWatch();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes.first().title, QStringLiteral("账户自选"));
        QCOMPARE(answerer->boxes.first().text, text);
        QCOMPARE(answerer->boxes.first().format, Qt::PlainText);
        QTRY_COMPARE(fx.own->count("GET", personalPath), reads + 1);
        QTRY_VERIFY(window->watchlists()->personalLoaded());
        // That something does not happen cannot be waited for with QTRY, which passes on the first
        // good look. This pause gives a wrongly repeated write the time to arrive before the
        // writes are counted.
        QTest::qWait(200);
        QCOMPARE(posts(*fx.own).size(), 1);
        QCOMPARE(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 7);
    }

    // A document of an unknown version must not be used in part: the list counts as unloaded, the
    // document stays empty, the button is disabled and a toggle sends nothing.
    void refusedDocumentLeavesTheListUnloaded()
    {
        QJsonObject wrong = personalReply(account, 7);
        QJsonObject state = wrong.value(QStringLiteral("state")).toObject();
        // Only the version differs from a good document: the window itself writes version 2. The
        // refusal can thus have no other cause.
        state.insert(QStringLiteral("version"), 3);
        wrong.insert(QStringLiteral("state"), state);
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(wrong)));
        Window window;
        window.membership(QStringLiteral("alice"), account);
        QTRY_COMPARE(fx.own->count("GET", personalPath), 1);
        // The service counts the request before the window has handled the reply, so the checks
        // need this pause to see the outcome of the read and not the state before it.
        QTest::qWait(200);
        QVERIFY(!window.watchlists()->personalLoaded());
        QVERIFY(window.watchlists()->personalDocument().isEmpty());
        // The quote page built only now shows the state its button would have had all along.
        auto* toggle = window.quotePage()->findChild<QPushButton*>(QStringLiteral("watchButton"));
        QVERIFY(!toggle->isEnabled());
        QCOMPARE(toggle->toolTip(), QStringLiteral("尚未确认账户自选状态"));
        window.watchlists()->toggleWatch();  // nothing to base a write on
        QTest::qWait(100);
        QCOMPARE(posts(*fx.own).size(), 0);
    }

    // Two reads overlap: the first account's is held while the second account signs in and is
    // answered. When the held one arrives at last, it must be dropped, or the list would go back
    // to acc-1 at revision 7 under the other member's name.
    void lateReadOfAnotherAccountIsDropped()
    {
        Reply held = Reply::json(200, compactJson(personalReply(account, 7)));
        held.hold = true;
        // The queued reply goes to the first read only. The one set with on() answers the read
        // after it, which is the second account's.
        fx.own->queue("GET", personalPath, held);
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(QStringLiteral("acc-2"), 3))));
        Window window;
        window.membership(QStringLiteral("alice"), account);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        window.membership(QStringLiteral("bob"), QStringLiteral("acc-2"));
        QTRY_VERIFY(window.watchlists()->personalLoaded());
        fx.own->releaseAll();
        QTest::qWait(200);
        QCOMPARE(window.watchlists()->personalDocument().value(QStringLiteral("accountId")).toString(), QStringLiteral("acc-2"));
        QCOMPARE(window.watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 3);
    }

    // Folder names are the member's own and stay as written; the picker's item for all folders
    // is the program's and follows the interface language, on a switch too.
    void folderPickerNamesAllFoldersInTheLanguage()
    {
        // The folder bears characters that also occur in the program's own item. In Traditional
        // the item becomes 全部分組, while the folder must stay 分组, so a conversion applied to every
        // item of the picker would be caught.
        const QJsonArray folders{QJsonObject{{"id", "f1"}, {"name", "分组"}, {"instrumentIds", QJsonArray{}}}};
        const std::unique_ptr<Window> window = member({}, folders);
        QVERIFY(window);
        QComboBox* picker = window->watchTablePage()->folderBox();
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(0), QStringLiteral("全部分组"));
        const QList<std::pair<const char*, const char*>> switches{{"en", "All folders"}, {"tw", "全部分組"}};
        for (const auto& [language, all] : switches) {
            window->setLanguage(QString::fromLatin1(language));
            QCOMPARE(picker->itemText(0), QString::fromUtf8(all));
            QCOMPARE(picker->itemText(1), QStringLiteral("分组"));
        }
        // A read fills the picker anew, and the item for all folders must then be written in the
        // language in use, not in the one the window started with. The count is 2 because the
        // sign-in made the first read.
        window->watchlists()->refreshPersonal();
        QTRY_COMPARE(fx.own->count("GET", personalPath), 2);
        QTRY_COMPARE(picker->itemText(0), QStringLiteral("全部分組"));
    }

    // The watchlist and markets pages say their own texts in the language switched to, in
    // every state of the info line: none stays in Chinese in English, and the info lines take
    // their Traditional forms.
    void tablePagesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");  // "guest", "guest listing", "member", "member unread"
        QTest::addColumn<QString>("watchInfo");
        // Depends on guest or member only, since that decides where quotes come from. The two
        // guest rows of a language therefore expect the same text here, and so do its two member
        // rows, while watchInfo differs in all four.
        QTest::addColumn<QString>("marketsInfo");
        const QString yahoo = QStringLiteral("Market watch · Double-click a security to open its chart · Quotes from Yahoo Finance");
        const QString tovra = QStringLiteral("Market watch · Double-click a security to open its chart · Quotes from TOVRA");
        QTest::newRow("English, guest") << "en" << "guest" << "On the quote page, choose “Add to watchlist”." << yahoo;
        QTest::newRow("English, guest listing")
            << "en" << "guest listing" << "Local watchlist · Double-click a security to open its chart · Quotes from Yahoo Finance" << yahoo;
        QTest::newRow("English, member") << "en" << "member" << "Tovra account watchlist · Double-click to open · Quotes from TOVRA" << tovra;
        QTest::newRow("English, member unread")
            << "en" << "member unread" << "The account watchlist is not read yet · Click Refresh" << tovra;
        QTest::newRow("Traditional, guest") << "tw" << "guest" << "在證券行情頁選擇「加入自選」。" << "市場觀察 · 雙擊證券開啟圖表 · 行情來自 Yahoo Finance";
        QTest::newRow("Traditional, guest listing")
            << "tw" << "guest listing" << "本機自選 · 雙擊證券開啟圖表 · 行情來自 Yahoo Finance" << "市場觀察 · 雙擊證券開啟圖表 · 行情來自 Yahoo Finance";
        QTest::newRow("Traditional, member") << "tw" << "member" << "Tovra 帳戶自選 · 雙擊開啟 · 行情來自 TOVRA" << "市場觀察 · 雙擊證券開啟圖表 · 行情來自 TOVRA";
        QTest::newRow("Traditional, member unread")
            << "tw" << "member unread" << "帳戶自選尚未讀取 · 可點擊重新整理" << "市場觀察 · 雙擊證券開啟圖表 · 行情來自 TOVRA";
    }

    // Brings the window into the state of the row, shows both table pages in Chinese, switches the
    // language and checks the pages as relabelled. Then it makes them write their texts again,
    // through the categories and a refresh, and checks them once more.
    void tablePagesFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, state);
        QFETCH(QString, watchInfo);
        QFETCH(QString, marketsInfo);
        std::unique_ptr<Window> window;
        if (state == QLatin1String("member")) {
            window = member();
            QVERIFY(window);
        } else if (state == QLatin1String("member unread")) {
            // The read is set to fail before the sign-in, which leaves a member signed in without
            // a document.
            fx.own->on("GET", personalPath, Reply::json(500, R"({"error":"down"})"));
            window = std::make_unique<Window>();
            window->show();
            window->membership(QStringLiteral("alice"), account);
            QTRY_VERIFY(fx.own->count("GET", personalPath) >= 1);
        } else {
            // Both guest states start alike. Only "guest listing" adds the instrument, because the
            // info line of an empty list gives a hint on how to fill it instead.
            startOn(listed());
            window = std::make_unique<Window>();
            window->show();
            if (state == QLatin1String("guest listing")) {
                window->choose(listed());
                window->watchlists()->toggleWatch();
            }
        }
        const auto infoOf = [](MarketTablePage* page) { return page->findChild<QLabel*>(QStringLiteral("muted"))->text(); };
        // Texts of the page still in Chinese; empty in Chinese, where none is left out.
        const auto leftInChinese = [&language](QWidget* page) {
            QStringList left;
            if (language != QLatin1String("en"))
                return left;
            // Matches any Han character, and Traditional texts have them too. The search for
            // leftovers is therefore limited to English, and for Traditional the exact info lines
            // have to do.
            static const QRegularExpression han(QStringLiteral("\\p{Han}"));
            const QMap<QString, QString> texts = visibleTexts(page);
            for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
                if (text.value().contains(han))
                    left << text.key() + QStringLiteral(": ") + text.value();
            }
            return left;
        };
        // Shown in Chinese first: the switch relabels what is shown, a later fill writes anew.
        window->navigate(Window::WatchPage);
        MarketTablePage* watch = window->watchTablePage();
        window->navigate(Window::MarketsPage);
        MarketTablePage* markets = window->marketsTablePage();
        // No quote service answers here: the price cells say that their quotes are missing.
        auto* prices = markets->findChild<QTableWidget*>();
        // Waits until the missing quote has been written into the cell in Chinese. Only then does
        // the check after the switch prove that an existing cell is relabelled, and not that a
        // late fill happened to use the new language.
        QTRY_COMPARE(prices->item(0, 3)->text(), QStringLiteral("暂无数据"));
        window->setLanguage(language);
        QCOMPARE(prices->item(0, 3)->text(), language == QLatin1String("en") ? QStringLiteral("No data") : QStringLiteral("暫無資料"));
        QCOMPARE(infoOf(markets), marketsInfo);
        QVERIFY2(leftInChinese(markets).isEmpty(), qPrintable(leftInChinese(markets).join(u'|')));
        auto* categories = markets->findChild<QComboBox*>();
        // Walks down from the last category so that the first step is a real change when the box
        // stands on its first entry: setting the index it already has would signal nothing and
        // fill no table.
        for (int category = categories->count() - 1; category >= 0; --category) {
            categories->setCurrentIndex(category);
            QCOMPARE(infoOf(markets), marketsInfo);
            QVERIFY2(leftInChinese(markets).isEmpty(), qPrintable(leftInChinese(markets).join(u'|')));
        }
        window->navigate(Window::WatchPage);
        QCOMPARE(infoOf(watch), watchInfo);
        QVERIFY2(leftInChinese(watch).isEmpty(), qPrintable(leftInChinese(watch).join(u'|')));
        watch->refresh(true);
        QTRY_COMPARE(infoOf(watch), watchInfo);
        QVERIFY2(leftInChinese(watch).isEmpty(), qPrintable(leftInChinese(watch).join(u'|')));
        window->setLanguage(QStringLiteral("cn"));
    }

    // Takes the dialog through a whole life: closing unchanged, a save with an unusable answer,
    // the read that shows nothing was saved, and a second save that succeeds. The writes counted
    // along the way are 0, 1 and 2.
    void folderDialogSavesOneWrite()
    {
        const QJsonObject entry = remoteInstrument(listed());
        const std::unique_ptr<Window> window = member(QJsonArray{entry});
        QVERIFY(window);
        window->watchlists()->manageFolders();
        QPointer<QDialog> dialog = window->findChild<QDialog*>(QStringLiteral("watchFolderEditor"));
        QVERIFY(dialog);
        // The dialog deletes itself on closing, so the guarded pointer turning null is how the
        // tests here see that it closed. Plain pointers to its children are invalid from then on,
        // which is why the box is looked up again after reopening.
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        auto* box = dialog->findChild<QDialogButtonBox*>();

        // Saving without a change closes the dialog and sends nothing.
        box->button(QDialogButtonBox::Save)->click();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(posts(*fx.own).size(), 0);

        window->watchlists()->manageFolders();
        dialog = window->findChild<QDialog*>(QStringLiteral("watchFolderEditor"));
        QVERIFY(dialog);
        box = dialog->findChild<QDialogButtonBox*>();
        auto* splitter = dialog->findChild<QSplitter*>();
        const QList<QListWidget*> lists{qobject_cast<QListWidget*>(splitter->widget(0)),
                                        qobject_cast<QListWidget*>(splitter->widget(1))};
        QListWidget* members = lists.at(1);
        QPushButton* add = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("新建分组"))
                add = button;
        }
        QVERIFY(add);
        // Spaces at the ends must go and runs inside must shrink to one, so this becomes "Chips
        // and memory", both in the list and in the write.
        answerer->inputs = {QStringLiteral("   Chips   and  memory ")};
        add->click();
        QTRY_COMPARE(lists.at(0)->count(), 1);
        QCOMPARE(lists.at(0)->item(0)->text(), QStringLiteral("Chips and memory"));
        // The second pane lists the account's one watched instrument. It starts unticked, because
        // a new folder has no members.
        QCOMPARE(members->count(), 1);
        QCOMPARE(members->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(members->item(0)->text(), entry.value(QStringLiteral("symbol")).toString() + QStringLiteral("   ")
                                               + entry.value(QStringLiteral("name")).toString());
        members->item(0)->setCheckState(Qt::Checked);

        // Status 200 with an empty object counts as neither saved nor refused. It is held so that
        // the disabled buttons can be checked while the write is out.
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("POST", personalPath, held);
        box->button(QDialogButtonBox::Save)->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QVERIFY(!box->isEnabled());
        box->button(QDialogButtonBox::Save)->click();  // disabled: no second write
        const QJsonObject body = bodyOf(posts(*fx.own).first().body);
        QCOMPARE(body.value(QStringLiteral("expectedRevision")), QJsonValue(7));
        const QJsonArray folders = body.value(QStringLiteral("state")).toObject().value(QStringLiteral("folders")).toArray();
        QCOMPARE(folders.size(), 1);
        const QJsonObject made = folders.first().toObject();
        QCOMPARE(made.value(QStringLiteral("name")).toString(), QStringLiteral("Chips and memory"));
        QCOMPARE(made.value(QStringLiteral("id")).toString().size(), 36);
        // The folder refers to its members by id alone, and only the ticked instrument may be in
        // it.
        QCOMPARE(made.value(QStringLiteral("instrumentIds")).toArray(), QJsonArray{entry.value(QStringLiteral("id"))});

        // The service answers with something that is not the document: the dialog stays,
        // says so, and a fresh read is asked for (held here, so that it settles nothing yet).
        const int reads = fx.own->count("GET", personalPath);
        Reply unchanged = Reply::json(200, compactJson(personalReply(account, 7, QJsonArray{entry})));
        unchanged.hold = true;
        // Set before the write is released, because its answer sets off the read straight away.
        // With the old reply still in place the read would finish at once, and the "unconfirmed"
        // text checked below would already be replaced.
        fx.own->on("GET", personalPath, unchanged);
        fx.own->releaseAll();
        // Again one held reply, but now it is the read: the write went out with releaseAll().
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QTRY_COMPARE(fx.own->count("GET", personalPath), reads + 1);
        QVERIFY(box->isEnabled());
        auto* status = dialog->findChild<QLabel*>(QStringLiteral("muted"));
        QVERIFY(status->text().startsWith(QStringLiteral("保存未确认，已请求最新账户状态。 ")));
        QCOMPARE(posts(*fx.own).size(), 1);
        // The document read back is still at the revision the dialog was opened at: not saved.
        fx.own->releaseAll();
        QTRY_COMPARE(status->text(), QStringLiteral("未保存：账户仍是打开分组时的版本，可修改后再次保存。"));

        // A retry by the user goes out with the same revision and closes on success.
        QJsonObject saved = personalReply(account, 8, QJsonArray{entry}, folders);
        fx.own->on("POST", personalPath, Reply::json(200, compactJson(saved)));
        QTRY_VERIFY(window->watchlists()->personalLoaded());
        box->button(QDialogButtonBox::Save)->click();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(posts(*fx.own).size(), 2);
        QCOMPARE(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 8);
    }

    // A save that fails keeps the dialog with its folders. While the write is out, the
    // keyboard rests on the dialog: Return sends nothing more and Escape does not close it;
    // then it is back on Save, the failure is said, and Return sends once more, also when the
    // account could not be read again meanwhile.
    void failedFolderSaveIsSentAgain()
    {
        const QJsonObject entry = remoteInstrument(listed());
        const std::unique_ptr<Window> window = member(QJsonArray{entry});
        QVERIFY(window);
        QVERIFY(showActive(window.get()));
        window->watchlists()->manageFolders();
        QPointer<QDialog> dialog = window->findChild<QDialog*>(QStringLiteral("watchFolderEditor"));
        QVERIFY(dialog);
        QVERIFY(keyboardIn(dialog));
        auto* names = qobject_cast<QListWidget*>(dialog->findChild<QSplitter*>()->widget(0));
        answerer->inputs = {QStringLiteral("Chips")};
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("新建分组"))
                button->click();
        }
        QTRY_COMPARE(names->count(), 1);
        // The offscreen platform gives no window the keyboard back when the name's box closes.
        QApplication::setActiveWindow(dialog);
        QVERIFY(keyboardIn(dialog));

        Reply failed = Reply::json(500, R"({"error":"unavailable"})");
        failed.hold = true;
        fx.own->on("POST", personalPath, failed);
        // The read after the failure fails as well, so the window ends without a loaded document.
        // The second Return must still be able to send, from what the dialog itself kept.
        fx.own->on("GET", personalPath, Reply::json(500, R"({"error":"unavailable"})"));
        const int reads = fx.own->count("GET", personalPath);
        QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        save->setFocus();
        QCOMPARE(keyboard(), save);
        // The keys go to whichever widget has the keyboard, not to the Save button by name. That
        // makes the test cover where the focus goes while Save is disabled and whether it comes
        // back.
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QVERIFY(!names->isEnabled());
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        // Checked while the write is still held. The guarded pointer is tested first, as a closed
        // dialog would have been deleted.
        QVERIFY(dialog && dialog->isVisible());

        fx.own->releaseAll();
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("muted"))->text().startsWith(
            QStringLiteral("保存未确认，已请求最新账户状态。 ")));
        QCOMPARE(keyboard(), save);
        QTRY_COMPARE(fx.own->count("GET", personalPath), reads + 1);
        QTRY_VERIFY(!window->watchlists()->personalLoaded());
        QCOMPARE(names->item(0)->text(), QStringLiteral("Chips"));
        QCOMPARE(posts(*fx.own).size(), 1);

        // The folders of the first write serve twice: as the content of the accepting reply, and
        // as the measure for the second write, which must repeat them unchanged.
        const QJsonArray sent = bodyOf(posts(*fx.own).first().body).value(QStringLiteral("state")).toObject().value(
            QStringLiteral("folders")).toArray();
        fx.own->on("POST", personalPath, Reply::json(200, compactJson(personalReply(account, 8, QJsonArray{entry}, sent))));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(dialog.isNull());
        const QList<LoopbackServer::Request> written = posts(*fx.own);
        QCOMPARE(written.size(), 2);
        // The retry still names 7 although no document is loaded any more, so the revision has to
        // come from the dialog's opening.
        QCOMPARE(bodyOf(written.last().body).value(QStringLiteral("expectedRevision")), QJsonValue(7));
        QCOMPARE(bodyOf(written.last().body).value(QStringLiteral("state")).toObject().value(QStringLiteral("folders")).toArray(),
                 sent);
        QCOMPARE(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 8);
    }

    // A dialog holding still for its write closes once another account signed in meanwhile:
    // its folders are not that account's to save.
    void folderSaveOvertakenByAnotherAccountCloses()
    {
        const std::unique_ptr<Window> window = member(QJsonArray{remoteInstrument(listed())});
        QVERIFY(window);
        QPointer<QDialog> dialog = folderEditorWith(*window, QStringLiteral("New"));
        QVERIFY(dialog);
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("POST", personalPath, held);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // Escape ends in reject() too. While the write is out it must be ignored, or the outcome
        // would have no dialog left to be reported in.
        dialog->reject();
        QVERIFY(!dialog.isNull() && dialog->isVisible());

        window->membership(QStringLiteral("bob"), QStringLiteral("acc-2"));
        fx.own->releaseAll();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(posts(*fx.own).size(), 1);
    }

    // A folder save whose outcome is unknown is never made twice. The document read back
    // tells: a save seen there closes the dialog; one not seen there may go again, the very
    // same under the revision the dialog was opened at, which the service refuses once the
    // first has landed after all. Until then nothing edits what was sent.
    void unknownFolderSaveIsNeverMadeTwice_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("landed");
        QTest::addColumn<bool>("readable");
        // The number of writes expected. One is enough only when the save landed and the read
        // could show it; in the other cases the user has to press Save again.
        QTest::addColumn<int>("saves");
        for (const bool cut : {false, true}) {
            const char* how = cut ? "cut" : "500";
            QTest::addRow("%s, landed, read back", how) << cut << true << true << 1;
            // Here the first write is applied and raises the service to revision 8, but neither
            // its answer nor the read tells. The second write names 7 again, is refused with 409
            // and changes nothing, so the folders are still applied once.
            QTest::addRow("%s, landed, read fails", how) << cut << true << false << 2;
            // Here the read shows revision 7, so the save is known to be missing. The second write
            // names 7, matches and brings the service to 8.
            QTest::addRow("%s, not landed, read back", how) << cut << false << true << 2;
            QTest::addRow("%s, not landed, read fails", how) << cut << false << false << 2;
        }
    }
    void unknownFolderSaveIsNeverMadeTwice()
    {
        QFETCH(bool, cut);
        QFETCH(bool, landed);
        QFETCH(bool, readable);
        QFETCH(int, saves);
        const QJsonArray watched{remoteInstrument(listed())};
        const std::unique_ptr<Window> window = member(watched);
        QVERIFY(window);
        QPointer<QDialog> dialog = folderEditorWith(*window, QStringLiteral("Chips"));
        QVERIFY(dialog);
        auto* names = qobject_cast<QListWidget*>(dialog->findChild<QSplitter*>()->widget(0));
        QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);

        // The service under revision checks: the first save answers 500 or is cut off, applied
        // or not; the read right after it fails or not.
        int revision = 7;
        QJsonArray folders;
        int applied = 0;
        // Lets one read fail at most, the one right after the first save. Later reads succeed, so
        // the window can find its way back to the account's document.
        int failedReads = readable ? 0 : 1;
        int saved = 0;
        fx.own->serve("POST", personalPath, [&](const LoopbackServer::Request& request) {
            const QJsonObject body = bodyOf(request.body);
            // Counts each write that arrives, also one refused afterwards. The handler for reads
            // uses the same counter to know that the first save has happened.
            const bool first = ++saved == 1;
            if (body.value(QStringLiteral("expectedRevision")).toInt() != revision)
                return Reply::json(409, R"({"error":"revision_conflict"})");
            // The "landed" column concerns the first write only. A later one with the right
            // revision is always applied.
            if (!first || landed) {
                ++revision;
                ++applied;
                folders = body.value(QStringLiteral("state")).toObject().value(QStringLiteral("folders")).toArray();
            }
            if (!first)
                return Reply::json(200, compactJson(personalReply(account, revision, watched, folders)));
            if (!cut)
                return Reply::json(500, R"({"error":"unavailable"})");
            Reply dropped;
            // Cuts the connection without any answer, so the window cannot tell whether the write
            // was received.
            dropped.drop = true;
            return dropped;
        });
        fx.own->serve("GET", personalPath, [&](const LoopbackServer::Request&) {
            if (saved > 0 && failedReads > 0) {
                --failedReads;
                return Reply::json(500, R"({"error":"unavailable"})");
            }
            return Reply::json(200, compactJson(personalReply(account, revision, watched, folders)));
        });
        const int reads = fx.own->count("GET", personalPath);
        save->click();
        QTRY_COMPARE(fx.own->count("GET", personalPath), reads + 1);
        if (landed && readable) {
            QTRY_VERIFY(dialog.isNull());
        } else {
            QTRY_VERIFY(save->isEnabled());
            if (!readable) {
                // Nobody knows yet whether it landed: only that very save may go again.
                QVERIFY(!names->isEnabled());
                QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("muted"))->text().startsWith(
                    QStringLiteral("保存未确认，已请求最新账户状态。")));
            } else {
                // Known not to have landed: the folders may change again.
                QTRY_VERIFY(names->isEnabled());
                QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("muted"))->text(),
                         QStringLiteral("未保存：账户仍是打开分组时的版本，可修改后再次保存。"));
            }
            // Pressed with the folders untouched in both cases, so the second write can be
            // compared with the first in full.
            save->click();
            QTRY_VERIFY(dialog.isNull());
        }
        const QList<LoopbackServer::Request> written = posts(*fx.own);
        QCOMPARE(written.size(), saves);
        for (const LoopbackServer::Request& request : written) {
            QCOMPARE(bodyOf(request.body).value(QStringLiteral("expectedRevision")), QJsonValue(7));
            // Each write must hold the very folders the service ended up with. A retry that gave
            // the folder a new id would fail here, even with the same name.
            QCOMPARE(bodyOf(request.body).value(QStringLiteral("state")).toObject().value(QStringLiteral("folders")), QJsonValue(folders));
        }
        QCOMPARE(applied, 1);
        QCOMPARE(folders.size(), 1);
        // Waited for, since the dialog may close before the window has the new document. Revision
        // 8 in all rows again means a single applied save.
        QTRY_COMPARE(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 8);
    }

    // The status line says how the save goes: progress while it is out, also on a second
    // press after a failure, a refusal as a refusal with the folders free to change, an
    // unknown outcome as unknown with the folders kept as sent.
    void folderSaveSaysHowItWent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // A 409 or 422 is a clear no, so the folders may be changed at once. After a 500 the write
        // may have landed, so they stay locked as they were sent.
        QTest::addColumn<bool>("editable");
        QTest::newRow("409") << 409 << QStringLiteral("账户已在其他设备更新，未保存。请重新打开分组。") << true;
        QTest::newRow("422") << 422 << QStringLiteral("服务器拒绝了此次保存。") << true;
        QTest::newRow("500") << 500 << QStringLiteral("保存未确认，已请求最新账户状态。") << false;
    }
    void folderSaveSaysHowItWent()
    {
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(bool, editable);
        const std::unique_ptr<Window> window = member(QJsonArray{remoteInstrument(listed())});
        QVERIFY(window);
        QPointer<QDialog> dialog = folderEditorWith(*window, QStringLiteral("New"));
        QVERIFY(dialog);
        auto* names = qobject_cast<QListWidget*>(dialog->findChild<QSplitter*>()->widget(0));
        QLabel* line = dialog->findChild<QLabel*>(QStringLiteral("muted"));
        QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        // The read after the failure fails too, so that it settles nothing.
        fx.own->on("GET", personalPath, Reply::json(503, R"({"error":"unavailable"})"));
        const int reads = fx.own->count("GET", personalPath);
        // Queued for one use, so that the held reply set further down answers the second press.
        fx.own->queue("POST", personalPath, Reply::json(status, R"({"error":"no"})"));
        save->click();
        QTRY_COMPARE(fx.own->count("GET", personalPath), reads + 1);
        QTRY_VERIFY(save->isEnabled());
        QVERIFY2(line->text().startsWith(said), qPrintable(line->text()));
        // Ties the wording to the lock: a line that calls the save unconfirmed must not stand
        // beside folders that can be edited.
        QVERIFY(!line->text().startsWith(QStringLiteral("保存未确认")) || !editable);
        QCOMPARE(names->isEnabled(), editable);

        Reply held = Reply::json(500, R"({"error":"unavailable"})");
        held.hold = true;
        fx.own->on("POST", personalPath, held);
        save->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // The second press has to replace the failure text with progress, or the old failure would
        // seem to be the answer to the new write.
        QCOMPARE(line->text(), QStringLiteral("正在保存…"));
        fx.own->releaseAll();
        QTRY_VERIFY(save->isEnabled());
        QCOMPARE(posts(*fx.own).size(), 2);
    }

    // A sign-out or another account closes the folder dialog at once, even while its save is
    // out; the late answer changes nothing.
    void folderDialogClosesWithTheAccount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("next");
        // An empty name and an empty id stand for signing out.
        QTest::newRow("sign-out") << QString() << QString();
        QTest::newRow("another account") << QStringLiteral("bob") << QStringLiteral("acc-2");
    }
    void folderDialogClosesWithTheAccount()
    {
        QFETCH(QString, name);
        QFETCH(QString, next);
        const QJsonArray watched{remoteInstrument(listed())};
        const std::unique_ptr<Window> window = member(watched);
        QVERIFY(window);
        QPointer<QDialog> dialog = folderEditorWith(*window, QStringLiteral("New"));
        QVERIFY(dialog);
        // The late answer is a complete document at revision 8 for the old account, one that would
        // count as a success had the member stayed. If it is ignored, the change of account must
        // be the reason.
        const QJsonArray sent{QJsonObject{{"id", "f1"}, {"name", "New"}, {"instrumentIds", QJsonArray{}}}};
        Reply held = Reply::json(200, compactJson(personalReply(account, 8, watched, sent)));
        held.hold = true;
        fx.own->on("POST", personalPath, held);
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(next, 3))));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);

        window->membership(name, next);
        // Checked without waiting: the dialog has to be out of sight when membership() returns.
        // Its deletion may follow from the event loop, so only that is waited for.
        QVERIFY(!dialog || !dialog->isVisible());
        QTRY_VERIFY(dialog.isNull());
        fx.own->releaseAll();
        // The late answer has to have been handled before the next checks, or they would pass
        // merely because it was still on its way.
        QTRY_VERIFY(clientIdle(*window->client()));
        // Compared with 8 only, as the rows end differently: after a sign-out there may be no
        // document, which reads as 0, and the other account's is at 3.
        QVERIFY(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt() != 8);
        QCOMPARE(window->watchlists()->personalWriting(), false);
        QCOMPARE(posts(*fx.own).size(), 1);
    }

    void folderSaveAfterAnotherRevisionSendsNothing()
    {
        const std::unique_ptr<Window> window = member(QJsonArray{remoteInstrument(listed())});
        QVERIFY(window);
        QPointer<QDialog> dialog = folderEditorWith(*window, QStringLiteral("New"));
        QVERIFY(dialog);

        // The account moves on to revision 9 while the dialog still shows what it read at 7.
        // Saving now would put old folders over newer ones, so the dialog has to refuse by itself,
        // without asking the service.
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(account, 9))));
        window->watchlists()->refreshPersonal();
        QTRY_COMPARE(window->watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 9);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        // Compared right after the click, with no waiting, since the refusal needs no reply.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("muted"))->text(), QStringLiteral("账户版本已更新，请重新打开分组。"));
        QVERIFY(!dialog.isNull());
        QTest::qWait(100);
        QCOMPARE(posts(*fx.own).size(), 0);

        // After a change of account the dialog closes on Save, still sending nothing.
        window->membership(QStringLiteral("bob"), QStringLiteral("acc-2"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(posts(*fx.own).size(), 0);
    }

    // The name is asked for without blocking: it goes to the folder it was asked for, and
    // nowhere once that folder or the dialog is gone.
    void folderRowsHoldTheirNamesAndOneSelection_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("focused");
        QTest::newRow("light, keyboard in the list") << false << QStringLiteral("cn") << true;
        QTest::newRow("dark, keyboard in the list") << true << QStringLiteral("cn") << true;
        QTest::newRow("dark, traditional, keyboard elsewhere") << true << QStringLiteral("tw") << false;
        QTest::newRow("light, english, keyboard elsewhere") << false << QStringLiteral("en") << false;
    }

    // Each folder's name lies inside its own row, and the selection band covers exactly the
    // selected row, in the selection colour with a bar in the text colour at its left, whether
    // the keyboard is in the list or not, after a switch of theme and language. No focus frame
    // is drawn over the selected name.
    void folderRowsHoldTheirNamesAndOneSelection()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        QFETCH(bool, focused);
        const QJsonArray folders{QJsonObject{{"id", "f1"}, {"name", "科技龙头"}, {"instrumentIds", QJsonArray{}}},
                                 QJsonObject{{"id", "f2"}, {"name", "港股通 · 高股息"}, {"instrumentIds", QJsonArray{}}},
                                 QJsonObject{{"id", "f3"}, {"name", "Watch later"}, {"instrumentIds", QJsonArray{}}}};
        const std::unique_ptr<Window> window = member({}, folders);
        QVERIFY(window);
        // The opposite theme comes first so that the second call is a real switch whatever theme
        // the window started in.
        window->applyTheme(!dark);
        window->applyTheme(dark);
        window->setLanguage(language);
        window->watchlists()->manageFolders();
        QPointer<QDialog> dialog = window->findChild<QDialog*>(QStringLiteral("watchFolderEditor"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* names = qobject_cast<QListWidget*>(dialog->findChild<QSplitter*>()->widget(0));
        names->setFocus(Qt::TabFocusReason);
        // The middle row of three has a neighbour on each side, so a selection band that spills
        // over either edge would be caught.
        names->setCurrentRow(1);
        QTRY_VERIFY(names->hasFocus());
        // The list had the keyboard first and now loses it, which is the state where a style could
        // draw the selection in another colour.
        if (!focused) {
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(!names->hasFocus());
        }

        const ThemeColours colours = themeColours(dark);
        const QImage shot = names->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        // Gives the part of a rectangle's pixels that have exactly the given colour. Rectangles
        // are in logical units and the image in device pixels, hence the scaling; both ends are
        // included. At scale 1 a bar 3 wide and 40 high has 120 pixels, and the share is 1.0 only
        // when all 120 match.
        const auto share = [&shot, scale](const QRect& rect, const QColor& colour) {
            const QRect pixels(QPoint(qRound(rect.left() * scale), qRound(rect.top() * scale)),
                               QPoint(qRound(rect.right() * scale), qRound(rect.bottom() * scale)));
            int matching = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    matching += shot.pixelColor(x, y).rgb() == colour.rgb();
            }
            return qreal(matching) / (pixels.width() * pixels.height());
        };
        int lastBottom = -1;
        for (int row = 0; row < names->count(); ++row) {
            // The rectangle is relative to the viewport, which is why the viewport was grabbed and
            // not the whole list.
            const QRect rect = names->visualItemRect(names->item(row));
            const QString text = names->item(row)->text();
            // Padding above and below, and the row line.
            QVERIFY2(rect.height() >= names->fontMetrics().height() + 2 * 9 + 1, qPrintable(text));
            // A QRect's bottom is its last own pixel row. Rows that touch, say 0 to 39 and 40 to
            // 79, pass, while sharing a single pixel line fails. Starting at -1 lets the first row
            // begin at 0.
            QVERIFY2(rect.top() > lastBottom, qPrintable(text));
            lastBottom = rect.bottom();
            // The row line under the name is whole: no name is drawn across it.
            const QRect line(rect.left() + 3, rect.bottom(), rect.width() - 4, 1);
            QVERIFY2(share(line, colours.edge) == 1.0, qPrintable(text));
            const QRect inside = rect.adjusted(0, 0, 0, -1);
            const QRect bar(rect.left(), rect.top(), 3, rect.height() - 1);
            if (row == names->currentRow()) {
                // Not the full area, because the name and the bar cover some of it. The row line
                // is already left out of this rectangle.
                QVERIFY2(share(inside, colours.selected) > 0.8, qPrintable(text));
                // The bar must be unbroken, so a focus frame drawn across it in another colour
                // would show here.
                QVERIFY2(share(bar, colours.text) == 1.0, qPrintable(text));
            } else {
                QVERIFY2(share(inside, colours.selected) == 0.0, qPrintable(text));
                QVERIFY2(share(bar, colours.text) == 0.0, qPrintable(text));
            }
        }
        delete dialog.data();
    }

    // Answers the name box late, in three situations: nothing changed meanwhile, the folder in
    // question was removed, and the dialog itself was deleted. None of them may rename another
    // folder or write to the account.
    void folderNameAnsweredLater()
    {
        const QJsonArray folders{QJsonObject{{"id", "f1"}, {"name", "One"}, {"instrumentIds", QJsonArray{}}},
                                 QJsonObject{{"id", "f2"}, {"name", "Two"}, {"instrumentIds", QJsonArray{}}}};
        const std::unique_ptr<Window> window = member({}, folders);
        QVERIFY(window);
        answerer.reset();  // the input dialogs stay open for the test to answer
        window->watchlists()->manageFolders();
        QPointer<QDialog> dialog = window->findChild<QDialog*>(QStringLiteral("watchFolderEditor"));
        QVERIFY(dialog);
        auto* names = qobject_cast<QListWidget*>(dialog->findChild<QSplitter*>()->widget(0));
        const auto action = [&dialog](const QString& text) {
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == text)
                    return button;
            }
            // The cast gives both returns of the lambda the same type, which its deduced return
            // type needs; a bare nullptr would not compile.
            return static_cast<QPushButton*>(nullptr);
        };
        // Looked up anew at each call, since every question opens a box of its own. Null means
        // that no question is open.
        const auto input = [&dialog] { return dialog->findChild<QInputDialog*>(QStringLiteral("watchFolderName")); };

        // Renamed as asked.
        names->setCurrentRow(1);
        action(QStringLiteral("重命名"))->click();
        QVERIFY(input() && input()->isVisible());
        // The box opens with the folder's present name, and the answer loses its outer spaces: "
        // Second " is listed as "Second".
        QCOMPARE(input()->textValue(), QStringLiteral("Two"));
        input()->setTextValue(QStringLiteral("  Second "));
        input()->accept();
        QCOMPARE(names->item(1)->text(), QStringLiteral("Second"));

        // The folder asked about is removed meanwhile: the row now holding another folder keeps its name.
        QTRY_VERIFY(!input());
        names->setCurrentRow(0);
        action(QStringLiteral("重命名"))->click();
        QPointer<QInputDialog> asking = input();
        QVERIFY(asking);
        // Removes "One" while its new name is being asked for, so "Second" moves from row 1 up to
        // row 0. An answer applied by row number would now rename the wrong folder.
        action(QStringLiteral("移除分组"))->click();
        asking->setTextValue(QStringLiteral("Renamed"));
        asking->accept();
        QCOMPARE(names->count(), 1);
        QCOMPARE(names->item(0)->text(), QStringLiteral("Second"));

        // The dialog goes away while a name is asked for.
        QTRY_VERIFY(!input());
        action(QStringLiteral("新建分组"))->click();
        asking = input();
        QVERIFY(asking);
        // The open name box must go together with the dialog, and the next check does not wait for
        // it. A box left behind could still be accepted for a dialog that no longer exists.
        delete dialog.data();
        QVERIFY(!asking);
        // Renaming and removing change the dialog's own copy only. Save was never pressed, so
        // nothing may have been sent.
        QCOMPARE(posts(*fx.own).size(), 0);
    }
};

TOVRA_TEST(WatchlistWindowTest)

#include "watchlist_window_test.moc"
