/*
 * Drives a Portfolio page against a loopback service holding one personal document, and checks how
 * a submitted ledger command is written and what the page says about the outcome. The path under
 * test is a pre-read, a save that carries the revision just read, and, when the answer proves
 * nothing, another read that looks for the command. A receipt in QSettings spans that path, so a
 * page built later can take up the question again. The tests steer the service through the save
 * mode, the shared state and revision, or a queued reply; these are set before the submit that
 * meets them, and the status text is then awaited.
 */
#include "support/test_registry.h"

#include "ledger_commands.h"
#include "personal_service.h"
#include "portfolio/portfolio.h"
#include "support/service_fixture.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// Selects by the dynamic property "command", not by object name. The button that checks a receipt
// is not in the list, which is why it can be enabled while anyCommandEnabled() is false.
QList<QPushButton*> commandButtons(Portfolio& page)
{
    QList<QPushButton*> list;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->property("command").isValid())
            list.append(button);
    }
    return list;
}

// An empty button list also gives false, so a test that wants the buttons back has to check for
// true after the receipt is gone.
bool anyCommandEnabled(Portfolio& page)
{
    for (QPushButton* button : commandButtons(page)) {
        if (button->isEnabled())
            return true;
    }
    return false;
}

// The object name has to match the one the page gives its label: findChild returns null for an
// unknown name, and the result is used directly.
QString syncText(Portfolio& page)
{
    return page.findChild<QLabel*>("paperSyncStatus")->text();
}

// Reads the persisted copy, not the page's pendingReceipt(), and so shows what a restarted page
// would find. A missing key or unreadable JSON comes back as an empty object.
QJsonObject storedReceipt(const Portfolio& page)
{
    return QJsonDocument::fromJson(QSettings().value(page.receiptKey()).toByteArray()).object();
}

}  // namespace

// Writes of ledger commands to the personal document under its revision, and the receipts
// that keep an unconfirmed write from being lost or sent twice.
class AccountWritesTest : public QObject {
    Q_OBJECT

    ServiceFixture service;
    // The service side of the test: its state and revision are what a read returns, and its save
    // mode decides how a POST ends. Tests also change them mid-way to play another device or a
    // late write.
    PersonalService personal;
    // Works with a raw pointer to the fixture's API client, so it must go before the fixture does.
    // Declaring it after the fixture gives that order on destruction too.
    std::unique_ptr<Portfolio> page;
    // Calls of refreshPersonal since the last bind(), which sets it back to 0.
    int refreshes = 0;

    // A page bound to account A showing the service's portfolios, "p1" selected.
    void bind()
    {
        // Calling bind() twice in a test stands for a restart: the new page shares nothing with
        // the old one except QSettings and the service.
        page = std::make_unique<Portfolio>();
        refreshes = 0;
        page->refreshPersonal = [this] { ++refreshes; };
        page->bindAccount(service.api.get(), accountA);
        // Kept outside the page so that a test can still look up account A's receipt after the
        // page has been bound to no account.
        personal.receiptKey = page->receiptKey();
        page->setRemote(personal.state.value("portfolios").toArray(), true);
        auto* picker = page->findChild<QComboBox*>("paperAccountPicker");
        // Needs the portfolios from setRemote() in the picker first. Otherwise findData gives -1,
        // and setting that index clears the selection.
        picker->setCurrentIndex(picker->findData("p1"));
    }

    // The form's copy of the portfolio, taken afresh from the service's state on every call. A
    // command other than a create is refused when this copy differs from what the pre-read
    // returns.
    QJsonObject base() const { return ledgertest::portfolio(personal.state); }

    // Time 2 lies after the account's existing deposit "d" at time 1; the ledger refuses a command
    // older than its latest entry.
    QJsonObject deposit(const QString& id) const { return ledgertest::cash(id, "deposit", 5, "USD", 2); }

private slots:
    // If the service does not start, init() fails and Qt Test skips the test function.
    void init() { QVERIFY(startPersonal(service, personal)); }
    void cleanup()
    {
        // Done while the API client still exists, since the page points to it.
        page.reset();
        // The language is a global setting and most expected texts are Chinese. Resetting it here
        // also covers a language test that stops halfway at a failed check.
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
    }

    void saveConfirmedByItsReply()
    {
        bind();
        page->submitCommand(deposit("c1"), base());
        // Checked before the event loop runs again, so submitCommand() itself must set the busy
        // state and disable the buttons, not a later reply.
        QVERIFY(page->isBusy());
        QVERIFY(!anyCommandEnabled(*page));
        QTRY_COMPARE(syncText(*page), QStringLiteral("服务器已确认记录 · c1"));
        // One read before the save and none after it: the reply to the save is proof enough.
        QCOMPARE(service.own->count("GET", personalPath), 1);
        QCOMPARE(service.own->count("POST", personalPath), 1);
        // One save arrived, and the receipt was already stored by then. Storing it later would
        // leave a gap in which a crash loses track of the write.
        QCOMPARE(personal.receiptAtSave, QList<bool>{true});
        QVERIFY(!QSettings().contains(page->receiptKey()));
        QCOMPARE(refreshes, 1);
        QVERIFY(!page->isBusy());
        const QJsonObject sent = QJsonDocument::fromJson(service.own->requests().last().body).object();
        // QJsonObject::keys() is sorted, so the expected list is alphabetical. The exact match
        // also fails when a field is added to the request.
        QCOMPARE(sent.keys(), QStringList({"accountId", "expectedRevision", "state"}));
        // The document starts at revision 3, the value the pre-read returned.
        QCOMPARE(sent.value("expectedRevision").toInt(), 3);
    }

    void droppedSaveSettledByTheReread()
    {
        // The service applies the save, taking the revision from 3 to 4, but the reply is lost.
        // The page can learn the outcome only by reading again.
        personal.save = PersonalService::Save::DropAfterApply;
        bind();
        page->submitCommand(deposit("c2"), base());
        QTRY_COMPARE(syncText(*page), QStringLiteral("已在服务器核实目标状态 · c2"));
        QCOMPARE(personal.revision, 4);
        QVERIFY(page->pendingReceipt().isEmpty());
        QVERIFY(!QSettings().contains(page->receiptKey()));
        // The first read precedes the save, the second finds c2 in the document and settles the
        // receipt.
        QCOMPARE(service.own->count("GET", personalPath), 2);
    }

    void serverErrorWithoutTraceKeepsTheReceipt()
    {
        // The save fails and leaves nothing in the document. A missing entry does not prove that
        // the write will not land later, so the receipt stays and new commands are blocked.
        personal.save = PersonalService::Save::Fail500;
        bind();
        page->submitCommand(deposit("c3"), base());
        QTRY_COMPARE(syncText(*page), QStringLiteral("写入结果未确认。请刷新并核对流水，记录编号 c3"));
        QCOMPARE(storedReceipt(*page).value("id").toString(), QStringLiteral("c3"));
        // The revision from the pre-read is stored along with the id.
        QCOMPARE(storedReceipt(*page).value("baseRevision").toInt(), 3);
        QVERIFY(!anyCommandEnabled(*page));
        auto* verify = page->findChild<QPushButton*>("paperVerifyReceipt");
        QVERIFY(verify->isVisibleTo(page.get()));
        QVERIFY(verify->isEnabled());

        // The user's check finds no trace and asks; No keeps the receipt.
        verify->click();
        QMessageBox* question = nullptr;
        // The assignment sits inside the macro so that it is repeated until the dialog exists; the
        // question opens only after the read has been answered.
        QTRY_VERIFY((question = page->findChild<QMessageBox*>("paperStopTracking")));
        QCOMPARE(syncText(*page), QStringLiteral("当前服务器流水中未找到原记录 · c3"));
        question->button(QMessageBox::No)->click();
        // The old dialog has to be gone before the next check, or the search by name could find it
        // again and click a closed question.
        QTRY_VERIFY(!page->findChild<QMessageBox*>("paperStopTracking"));
        QVERIFY(!page->pendingReceipt().isEmpty());

        verify->click();
        QTRY_VERIFY((question = page->findChild<QMessageBox*>("paperStopTracking")));
        // Only Yes gives up the receipt, both in memory and in QSettings, and that frees the
        // command buttons.
        question->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(page->pendingReceipt().isEmpty());
        QVERIFY(!QSettings().contains(page->receiptKey()));
        QVERIFY(anyCommandEnabled(*page));
        QCOMPARE(service.own->count("POST", personalPath), 1);  // never sent again
    }

    void conflictsAndRefusalsEndTracking_data()
    {
        // The mode travels as int, which Qt's metatype system knows without a declaration, and is
        // cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        // The save mode is the ordinary one here; the conflict comes from the revision moved
        // during the pre-read.
        QTest::newRow("another device wrote first") << int(PersonalService::Save::Apply)
                                                    << QStringLiteral("版本冲突。请核对最新账本后再操作。");
        QTest::newRow("refused") << int(PersonalService::Save::Reject422)
                                 << QStringLiteral("服务器拒绝了此操作。state too large");
    }
    // Both answers say for certain that nothing was written, unlike a 500. So the receipt is
    // dropped and the account is refreshed once.
    void conflictsAndRefusalsEndTracking()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        personal.save = PersonalService::Save(mode);
        bind();
        // The other device's write lands between the pre-read and the save.
        connect(service.own.get(), &LoopbackServer::requestArrived, this, [this](int index) {
            // Index 0 is the pre-read. Without this test the arriving save would move the revision
            // a second time.
            if (index == 0)
                ++personal.revision;
        });
        page->submitCommand(deposit("c4"), base());
        QTRY_COMPARE(syncText(*page), text);
        QVERIFY(page->pendingReceipt().isEmpty());
        QVERIFY(!QSettings().contains(page->receiptKey()));
        QCOMPARE(refreshes, 1);
        // The context object is the test class, which outlives this row, so the handler would
        // otherwise stay connected.
        disconnect(service.own.get(), nullptr, this, nullptr);
    }

    // The client answers 409 itself when the session changes while the save is on its way; the
    // save may have landed, so without proof the receipt stays.
    void clientSessionConflictKeepsTheReceipt()
    {
        personal.save = PersonalService::Save::Hold;
        bind();
        page->submitCommand(deposit("c5"), base());
        // Wait until the save has reached the service; dropping the session earlier would test a
        // request that was not yet on its way.
        QTRY_COMPARE(service.own->heldCount(), 1);
        service.api->dropSession();
        service.own->releaseAll();
        QTRY_COMPARE(syncText(*page), QStringLiteral("写入结果未确认。请刷新并核对流水，记录编号 c5"));
        QCOMPARE(storedReceipt(*page).value("id").toString(), QStringLiteral("c5"));
    }

    // A pre-read that cannot be trusted writes nothing and says what was wrong and what to do.
    void readsThatCannotBeTrusted_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("revision");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("shown");
        const QString incomplete = QStringLiteral("账户账本的回复缺少有效的版本号或组合列表，本次未写入。请点击“刷新账户”后再试。");
        // This row and the next two show that 3.5, -1 and "3" are refused, not rounded or
        // converted, because the save must send back the exact revision.
        QTest::newRow("fraction") << 200 << QJsonValue(3.5) << accountA << incomplete;
        QTest::newRow("negative") << 200 << QJsonValue(-1) << accountA << incomplete;
        QTest::newRow("text") << 200 << QJsonValue("3") << accountA << incomplete;
        QTest::newRow("missing") << 200 << QJsonValue(QJsonValue::Undefined) << accountA << incomplete;
        QTest::newRow("other account") << 200 << QJsonValue(3) << QStringLiteral("acct-b")
                                       << QStringLiteral("服务返回的是另一个账户的账本，本次未写入。请重新登录后再试。");
        QTest::newRow("signed out") << 401 << QJsonValue(3) << accountA
                                    << QStringLiteral("登录已失效，无法核对账户账本，本次未写入。请重新登录后再试。");
    }
    void readsThatCannotBeTrusted()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, revision);
        QFETCH(QString, owner);
        QFETCH(QString, shown);
        // The rest of the body is valid, so the message shown can be put down to the one thing the
        // row changes.
        QJsonObject body{{"ok", true}, {"scope", "account"}, {"accountId", owner}, {"state", personal.state}};
        // The "missing" row leaves the key out altogether.
        if (!revision.isUndefined())
            body.insert("revision", revision);
        // Queued ahead of the submit and used up by the pre-read. With no receipt waiting, bind()
        // sends no read that could take it first.
        service.own->queue("GET", personalPath, LoopbackServer::Reply::json(status, QJsonDocument(body).toJson()));
        bind();
        page->submitCommand(deposit("c6"), base());
        QTRY_COMPARE(syncText(*page), shown);
        QCOMPARE(service.own->count("POST", personalPath), 0);
    }

    void nothingSentWhenTheReadSettlesIt()
    {
        bind();
        // Already in the account.
        page->submitCommand(ledgertest::cash("d", "deposit", 1000, "USD", 1), base());
        // The pre-read already holds "d" with the same time and amount, so the command counts as
        // done and no save follows.
        QTRY_COMPARE(syncText(*page), QStringLiteral("已核实账户当前状态。"));
        // The form's copy is outdated.
        QJsonObject stale = base();
        // A changed name alone makes the copy outdated; the holdings need not differ.
        stale["name"] = "Old";
        page->submitCommand(deposit("c7"), stale);
        QTRY_COMPARE(syncText(*page), QStringLiteral("组合已在其他设备更新，请核对最新持仓后重新提交。"));
        // The ledger refuses.
        page->submitCommand(ledgertest::cash("c8", "withdraw", 5000, "USD", 3), base());
        // The text is the ledger's own refusal, passed on to the status line.
        QTRY_COMPARE(syncText(*page), QStringLiteral("USD 可用现金不足。"));
        // Counted before the create below, which does send a save.
        QCOMPARE(service.own->count("POST", personalPath), 0);
        // A create is never compared with the form's copy.
        page->submitCommand(ledgertest::create("p2", "Second"), stale);
        QTRY_COMPARE(syncText(*page), QStringLiteral("服务器已确认记录 · p2"));
    }

    void secondSubmitWhileBusyIsIgnored()
    {
        bind();
        page->submitCommand(deposit("c9"), base());
        // Both calls run before any reply can arrive, so this one meets a busy page. It is
        // dropped, not queued: only c9 is ever saved.
        page->submitCommand(deposit("c10"), base());
        QTRY_COMPARE(syncText(*page), QStringLiteral("服务器已确认记录 · c9"));
        QCOMPARE(service.own->count("POST", personalPath), 1);
    }

    void settingsReceiptCarriesTheDigest()
    {
        personal.save = PersonalService::Save::Fail500;
        bind();
        QJsonObject settings{{"id", "s1"}, {"type", "settings"}, {"portfolioId", "p1"}, {"name", "Renamed"},
                             {"currency", "USD"}, {"mode", "quantity"}, {"holdings", QJsonArray()}};
        page->submitCommand(settings, base());
        QTRY_VERIFY(syncText(*page).startsWith(QStringLiteral("写入结果未确认")));
        const QJsonObject receipt = storedReceipt(*page);
        // The receipt keeps a digest of the portfolio the settings should lead to, in place of the
        // holdings, so its size does not grow with them.
        QVERIFY(!receipt.contains("holdings"));
        QCOMPARE(receipt.value("targetDigest").toString().size(), 64);

        // The write did land after all: a restart finds it through the digest, without asking.
        personal.state = CloudLedger::apply(personal.state, settings).document;
        personal.revision = 4;
        bind();
        // The waiting text is there as soon as bind() returns; the check then runs by itself,
        // without a click.
        QCOMPARE(syncText(*page), QStringLiteral("上次写入等待核对 · s1"));
        QTRY_COMPARE(syncText(*page), QStringLiteral("已在服务器核对原记录 · s1"));
        QVERIFY(!QSettings().contains(page->receiptKey()));
    }

    void restartCheckNeverAsks()
    {
        personal.save = PersonalService::Save::Fail500;
        bind();
        page->submitCommand(deposit("c11"), base());
        QTRY_VERIFY(!page->isBusy());
        // The second page finds the receipt in QSettings and checks it unasked. Finding no trace,
        // it only reports that; the question is kept for a check the user starts.
        bind();
        QTRY_COMPARE(syncText(*page), QStringLiteral("当前服务器流水中未找到原记录 · c11"));
        // The absence of a dialog cannot be awaited, so a short fixed pause gives one time to
        // appear.
        QTest::qWait(50);
        QVERIFY(!page->findChild<QMessageBox*>());
        QVERIFY(!page->pendingReceipt().isEmpty());
    }

    void anotherInstancesReceiptIsAdopted()
    {
        bind();
        const QJsonObject theirs{{"id", "theirs"}, {"type", "cash"}, {"portfolioId", "p1"}, {"baseRevision", 3}};
        // Written under the same key after this page was bound, so the page does not know of it
        // until it submits.
        QSettings().setValue(page->receiptKey(), QJsonDocument(theirs).toJson(QJsonDocument::Compact));
        page->submitCommand(deposit("c12"), base());
        QTRY_COMPARE(syncText(*page), QStringLiteral("无法保存本机核对编号，请检查本机存储后重试。"));
        // The page must not overwrite the foreign receipt with c12. It takes it over as its own
        // pending one, sends nothing and keeps commands off until that write is settled.
        QCOMPARE(page->pendingReceipt().value("id").toString(), QStringLiteral("theirs"));
        QCOMPARE(service.own->count("POST", personalPath), 0);
        QVERIFY(!anyCommandEnabled(*page));
    }

    // What the sync status line says is said again in the language the window switches to,
    // the ids and the service's words it carries included.
    void syncTextFollowsALanguageSwitch_data()
    {
        QTest::addColumn<int>("save");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("said");
        const int apply = int(PersonalService::Save::Apply);
        const int fail = int(PersonalService::Save::Fail500);
        QTest::newRow("confirmed, en") << apply << 200 << false << "en" << "Confirmed by the service · c14";
        QTest::newRow("confirmed, tw") << apply << 200 << false << "tw" << "伺服器已確認記錄 · c14";
        QTest::newRow("unconfirmed, en") << fail << 200 << false << "en"
                                         << "The write is unconfirmed. Refresh and check the journal, entry c14";
        QTest::newRow("unconfirmed, tw") << fail << 200 << false << "tw" << "寫入結果未確認。請重新整理並核對流水，記錄編號 c14";
        QTest::newRow("changed elsewhere, en")
            << apply << 200 << true << "en" << "The portfolio changed on another device. Check the latest holdings and submit again.";
        QTest::newRow("signed out, en") << apply << 401 << false << "en"
                                        << "Your sign-in has expired, so the account ledger could not be checked; nothing was "
                                           "written. Sign in again and retry.";
        QTest::newRow("unreadable, tw") << apply << 500 << false << "tw"
                                        << "無法讀取帳戶帳本（storage down），本次未寫入。請點選「重新整理帳戶」後再試。";
    }
    void syncTextFollowsALanguageSwitch()
    {
        QFETCH(int, save);
        QFETCH(int, readStatus);
        QFETCH(bool, stale);
        QFETCH(QString, language);
        QFETCH(QString, said);
        personal.save = PersonalService::Save(save);
        // Status 200 means no reply is queued and the service answers the pre-read from its own
        // state.
        if (readStatus != 200)
            service.own->queue("GET", personalPath, LoopbackServer::Reply::json(readStatus, R"({"ok":false,"error":"storage down"})"));
        bind();
        QJsonObject copy = base();
        if (stale)
            copy["name"] = "Old";
        page->submitCommand(deposit("c14"), copy);
        QTRY_VERIFY(!page->isBusy());
        const QString before = syncText(*page);
        setDesktopLanguage(language, nullptr);
        // relabel() comes after the language is set, since it has to speak the new one. The call
        // below then gets the page itself, and the status text must be right after both steps.
        page->relabel();
        setDesktopLanguage(language, page.get());
        QCOMPARE(syncText(*page), said);
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        page->relabel();
        setDesktopLanguage(QStringLiteral("cn"), page.get());
        // Going back must restore the first text exactly, so the id and the service's words have
        // to survive both switches.
        QCOMPARE(syncText(*page), before);
    }

    // A read of the account the user asked for supersedes what the status line said of an
    // earlier write; a receipt still waiting for its check stays said, and a read that failed
    // supersedes nothing.
    void refreshedAccountClearsTheOldOutcome_data()
    {
        QTest::addColumn<int>("save");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QString>("after");
        const int apply = int(PersonalService::Save::Apply);
        // An empty expected text means the old outcome is cleared by the successful refresh.
        QTest::newRow("unreadable ledger") << apply << 500 << true << QString();
        QTest::newRow("refused") << int(PersonalService::Save::Reject422) << 200 << true << QString();
        // Here a receipt is still pending, so the line changes from the outcome to the reminder
        // that c15 waits for its check.
        QTest::newRow("unconfirmed") << int(PersonalService::Save::Fail500) << 200 << true << QStringLiteral("上次写入等待核对 · c15");
        QTest::newRow("refresh failed") << apply << 500 << false << QStringLiteral("无法读取账户账本（storage down），本次未写入。请点击“刷新账户”后再试。");
    }
    void refreshedAccountClearsTheOldOutcome()
    {
        QFETCH(int, save);
        QFETCH(int, readStatus);
        QFETCH(bool, readBack);
        QFETCH(QString, after);
        personal.save = PersonalService::Save(save);
        if (readStatus != 200)
            service.own->queue("GET", personalPath, LoopbackServer::Reply::json(readStatus, R"({"ok":false,"error":"storage down"})"));
        bind();
        page->submitCommand(deposit("c15"), base());
        QTRY_VERIFY(!page->isBusy());
        QVERIFY(!syncText(*page).isEmpty());
        // Replaces the counter set by bind(). It is installed only once the write is over, because
        // a refused write calls refreshPersonal as well and would clear the text too early.
        page->refreshPersonal = [this, readBack] {
            page->setRemote(readBack ? personal.state.value("portfolios").toArray() : QJsonArray(), readBack);
        };
        page->findChild<QPushButton*>("paperRefreshAccount")->click();
        // Compared without waiting: the click runs the callback, and with it setRemote(), before
        // it returns.
        QCOMPARE(syncText(*page), after);
    }

    void signingOutMidWriteLeavesTheReceiptForLater()
    {
        personal.save = PersonalService::Save::Hold;
        bind();
        page->submitCommand(deposit("c13"), base());
        QTRY_COMPARE(service.own->heldCount(), 1);
        // An empty account id signs the page out while the service still holds the save.
        page->bindAccount(service.api.get(), QString());
        service.own->releaseAll();
        // Nothing is expected to change, so there is nothing to wait for; the pause lets the late
        // reply arrive and be ignored.
        QTest::qWait(100);
        QCOMPARE(syncText(*page), QString());
        // The page has no pending receipt without an account, yet account A's stays in QSettings
        // for its next sign-in.
        QVERIFY(page->pendingReceipt().isEmpty());
        QSettings settings;
        QVERIFY(settings.contains(personal.receiptKey));
        QCOMPARE(refreshes, 0);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the .moc include has to stay below it.
TOVRA_TEST(AccountWritesTest)
#include "account_writes_test.moc"
