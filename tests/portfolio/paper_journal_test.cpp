/*
 * Exercises the paper journal on disk and the page that shows it. PaperJournalTest calls the
 * functions in paper directly: holdings folds rows into positions, and appendTrade checks a trade,
 * takes the lock and adds a row. PaperPageTest goes through Portfolio, whose dialog saves into the
 * same journal and whose tables are built from it. Both classes work on the one file at
 * paper::journalPath(), so init removes it before each test, and the tests cannot share that path
 * with others running at the same time.
 */
#include "support/test_registry.h"

#include "portfolio/portfolio.h"
#include "portfolio/portfolio_journal.h"
#include "portfolio_fixtures.h"
#include "support/keyboard_focus.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Negative units are a sale. The rows share one fixed UTC time, late enough in the day that zones
// well east of UTC show the next date.
QJsonObject tradeRow(const Instrument& instrument, double units, double price, double fee)
{
    return {{"asset", encodeInstrument(instrument)}, {"units", units}, {"price", price}, {"fee", fee},
            {"time", "2024-05-01T23:30:00Z"}};
}

void writeJournal(const QByteArray& bytes)
{
    QFile file(paper::journalPath());
    // A QVERIFY that fails in a helper marks the test as failed but returns only from the helper;
    // the calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is flushed and closed when it goes out of scope, so the bytes are there for the
    // code under test once this returns.
    file.write(bytes);
}

QByteArray journalBytes()
{
    QFile file(paper::journalPath());
    // A missing journal and an empty one both read as empty bytes, so tests that care use
    // QFile::exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonArray journalRows()
{
    // Bytes that are not a JSON array give no rows.
    return QJsonDocument::fromJson(journalBytes()).array();
}

}  // namespace

// The guest's journal: the fold, the checked append and the lock shared with other instances.
class PaperJournalTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QFile::remove(paper::journalPath()); }

    void foldByMovingAverage()
    {
        // The purchase costs 10 * 5 + 1 = 51, or 5.1 a unit. The sale brings in 4 * 6 - 1 = 23 and
        // takes out 4 * 5.1 = 20.4 of cost, which leaves a cost of 30.6 and a gain of 2.6.
        QMap<QString, paper::Holding> book =
            paper::holdings({tradeRow(apple, 10, 5, 1), tradeRow(apple, -4, 6, 1)});
        const paper::Holding held = book.value(paper::positionKey(apple));
        QCOMPARE(held.units, 6.0);
        QVERIFY(std::abs(held.cost - 30.6) < 1e-12);
        QVERIFY(std::abs(held.realised - 2.6) < 1e-12);

        // Selling everything closes the position but keeps it, with its gain.
        book = paper::holdings({tradeRow(apple, 10, 5, 0), tradeRow(apple, -10, 6, 0)});
        QCOMPARE(book.size(), 1);
        QCOMPARE(book.first().units, 0.0);
        QCOMPARE(book.first().cost, 0.0);
        QCOMPARE(book.first().realised, 10.0);
    }

    void foldOfJournalsWrittenElsewhere()
    {
        // The name is not part of the position key, so these rows join the first position and the
        // latest name is shown; the currency is part of it, so the pounds row opens a position of
        // its own.
        Instrument renamed = apple;
        renamed.name = QStringLiteral("Apple Inc.");
        Instrument pounds = apple;
        pounds.currency = QStringLiteral("GBP");
        // Rows with wrong types, and the bare number 42 below, must be passed over without
        // disturbing their neighbours.
        const QJsonObject wrongTypes{{"asset", "AAPL"}, {"units", "10"}, {"price", true}};
        const QMap<QString, paper::Holding> book = paper::holdings(
            {tradeRow(apple, -3, 5, 0), tradeRow(apple, 2, 5, 0), tradeRow(renamed, -5, 5, 0), tradeRow(renamed, -1, 5, 0),
             tradeRow(pounds, 1, 5, 0), wrongTypes, QJsonValue(42)});
        const paper::Holding usd = book.value(paper::positionKey(apple));
        // This is 2 - 5. The sale of 3 before the first purchase and the last sale of 1 have no
        // effect; adding up the four rows would give -7.
        QCOMPARE(usd.units, -3.0);  // oversold, and later sells change nothing
        QCOMPARE(usd.instrument.name, QStringLiteral("Apple Inc."));
        QVERIFY(book.contains(paper::positionKey(pounds)));
    }

    void minorUnits_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("major");
        QTest::addColumn<double>("price");
        QTest::newRow("GBp") << "GBp" << "GBP" << 12.34;
        QTest::newRow("GBX") << "GBX" << "GBP" << 12.34;
        QTest::newRow("ZAc") << "ZAc" << "ZAR" << 12.34;
        QTest::newRow("ILA") << "ILA" << "ILS" << 12.34;
        // The match is case-sensitive: "GBp" is pence and gets divided by 100, while "GBP" and
        // "gbp" keep both code and value.
        QTest::newRow("GBP") << "GBP" << "GBP" << 1234.0;
        QTest::newRow("gbp") << "gbp" << "gbp" << 1234.0;
    }
    void minorUnits()
    {
        QFETCH(QString, currency);
        QFETCH(QString, major);
        QFETCH(double, price);
        Instrument quoted = apple;
        quoted.currency = currency;
        double value = 1234;
        // Takes both arguments by reference and has to change them together; a converted price
        // under the old code would be wrong by a factor of 100.
        paper::normalizeMinorUnit(quoted, value);
        QCOMPARE(quoted.currency, major);
        QCOMPARE(value, price);
    }

    void appendChecksBeforeWriting_data()
    {
        QTest::addColumn<double>("units");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("fee");
        QTest::addColumn<QString>("currency");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero units") << 0.0 << 1.0 << 0.0 << "USD";
        QTest::newRow("NaN price") << 1.0 << std::nan("") << 0.0 << "USD";
        QTest::newRow("infinite units") << inf << 1.0 << 0.0 << "USD";
        QTest::newRow("infinite fee") << 1.0 << 1.0 << inf << "USD";
        // Fails for its lower case, not its blanks: appendAndSellLimits has " USD " accepted.
        QTest::newRow("lower case with blanks") << 1.0 << 1.0 << 0.0 << " usd ";
        QTest::newRow("two letters") << 1.0 << 1.0 << 0.0 << "US";
    }
    void appendChecksBeforeWriting()
    {
        QFETCH(double, units);
        QFETCH(double, price);
        QFETCH(double, fee);
        QFETCH(QString, currency);
        QCOMPARE(paper::appendTrade(apple, false, units, price, fee, currency),
                 QStringLiteral("请输入大于零的数量、价格和三位币种代码。"));
        // A refused trade must not even create an empty journal.
        QVERIFY(!QFile::exists(paper::journalPath()));
    }

    void appendAndSellLimits()
    {
        QCOMPARE(paper::appendTrade(apple, false, 10, 5, 1, " USD "), QString());
        QJsonArray rows = journalRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("asset").toObject().value("currency").toString(), QStringLiteral("USD"));
        QVERIFY(rows.first().toObject().value("time").toString().endsWith(QLatin1Char('Z')));
        // 10.001 is plainly more than the 10 held and is refused, whereas an excess of 5e-11
        // passes as rounding noise.
        QCOMPARE(paper::appendTrade(apple, true, 10.001, 5, 0, "USD"), QStringLiteral("卖出数量超过当前持仓。"));
        QCOMPARE(paper::appendTrade(apple, true, 10 + 5e-11, 5, 0, "USD"), QString());
        rows = journalRows();
        QCOMPARE(rows.size(), 2);
        // The row keeps the units as entered. The fuzzy comparison of QCOMPARE works to about 1
        // part in 10^12, fine enough to tell this value from -10.
        QCOMPARE(rows.last().toObject().value("units").toDouble(), -(10 + 5e-11));
        // The raw sum would be -5e-11, so the fold has to snap it to zero; a fuzzy comparison with
        // 0.0 accepts nothing but zero.
        QCOMPARE(paper::holdings(rows).first().units, 0.0);
    }

    void unreadableJournalIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("hello");
        // Valid JSON, but not the array a journal has to be, so it is refused like broken text.
        QTest::newRow("object") << QByteArray(R"({"rows": []})");
        QTest::newRow("truncated") << QByteArray(R"([{"asset": {"symbol": "AAPL"}, "units": 1)");
    }
    void unreadableJournalIsNeverOverwritten()
    {
        QFETCH(QByteArray, bytes);
        writeJournal(bytes);
        QCOMPARE(paper::appendTrade(apple, false, 1, 1, 0, "USD"), QStringLiteral("无法读取模拟成交记录。"));
        // Byte for byte the same: what cannot be understood is left for the user to rescue, not
        // replaced by a new list.
        QCOMPARE(journalBytes(), bytes);
        // The page must say that the journal is unreadable instead of showing the hint for an
        // empty one.
        Portfolio page;
        QCOMPARE(page.findChild<QLabel*>("muted")->text(), QStringLiteral("无法读取模拟成交记录。"));
        QCOMPARE(page.findChild<QTableWidget*>("paperPositions")->rowCount(), 0);
    }

    void wrongTypedRowsSurviveAnAppend()
    {
        // Unlike the cases above this is a valid array, so the append goes ahead. Rows it cannot
        // interpret have to be written back as they were, not dropped.
        const QByteArray odd = R"([{"asset": "AAPL", "units": "ten"}, 7])";
        writeJournal(odd);
        QCOMPARE(paper::appendTrade(apple, false, 1, 1, 0, "USD"), QString());
        const QJsonArray rows = journalRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).toInt(), 7);
    }

    // A second running instance holds the lock: the save gives up after its wait, untouched.
    void lockHeldByAnotherProcess()
    {
        writeJournal(R"([])");
        // Held for the whole test however slow the machine, yet younger than the 30 s after
        // which a lock counts as stale; the holder is killed at the end.
        const int holdMs = 25000;
        QProcess holder;
        // The helper program is expected beside the test binary. It adds ".lock" to the path
        // itself, so it is given the plain journal path.
        holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/journal_lock_holder"),
                     {paper::journalPath(), QString::number(holdMs)});
        QVERIFY(holder.waitForStarted());
        // Waiting for the word "locked" closes a race: a started process need not hold the lock
        // yet, and the append below could get in first.
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(paper::appendTrade(apple, false, 1, 1, 0, "USD"), QStringLiteral("账本正由其他窗口写入，请重试。"));
        const qint64 waited = clock.elapsed();
        // The lower bound shows that the save really waited for the lock, the upper one (12.5 s)
        // that it gave up by itself and did not outlast the holder.
        QVERIFY2(waited >= 1400 && waited < holdMs / 2, qPrintable(QString::number(waited)));
        QCOMPARE(journalBytes(), QByteArray("[]"));

        // The dialog says so and stays open.
        Portfolio page;
        // The same refusal by way of the page: the click runs the save, which waits for the lock
        // again and leaves its message in the dialog.
        page.record(apple, 5);
        auto* dialog = page.findChild<QDialog*>("paperTradeDialog");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog->findChild<QLabel*>("paperTradeMessage")->text(), QStringLiteral("账本正由其他窗口写入，请重试。"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(journalBytes(), QByteArray("[]"));
        // The holder would otherwise sleep out its time. Killed, it leaves the lock file behind,
        // but QLockFile takes over a lock whose process is gone, so the wait for its end keeps
        // later appends from being blocked.
        holder.kill();
        holder.waitForFinished();
    }
};

// The guest page over the journal: positions, trades, the dialog and the quote page's entry.
class PaperPageTest : public QObject {
    Q_OBJECT

private slots:
    // QFile::remove deletes files, not folders, so failedSaveKeepsTheTyping has to remove the
    // folder it makes.
    void init() { QFile::remove(paper::journalPath()); }
    // The language outlasts the page that was built under it. cleanup runs after a failed test
    // too, so the Chinese texts compared in the next test are not met by English ones.
    void cleanup() { setDesktopLanguage(QStringLiteral("cn"), nullptr); }

    void emptyJournalShowsTheHint()
    {
        Portfolio page;
        // A missing journal is not an error: the page shows its hint, not the message for an
        // unreadable file.
        QCOMPARE(page.findChild<QLabel*>("muted")->text(),
                 QStringLiteral("在证券行情页选择「模拟交易」记录第一笔成交。成交记录仅保存在本机。"));
    }

    void positionsAndTradesTables()
    {
        writeJournal(QJsonDocument(QJsonArray{tradeRow(apple, 10, 5, 1), tradeRow(apple, -4, 6, 1)}).toJson());
        Portfolio page;
        page.updatePrice(apple, 7);
        const QTableWidget* positions = page.findChild<QTableWidget*>("paperPositions");
        QCOMPARE(positions->rowCount(), 1);
        QStringList cells;
        for (int c = 0; c < positions->columnCount(); ++c)
            cells << positions->item(0, c)->text();
        // The average cost is 30.6 / 6 = 5.1, the open gain at a price of 7 is 6 * 7 - 30.6 =
        // 11.40, and the realised gain is 2.60.
        QCOMPARE(cells, QStringList({"AAPL", "USD", "6.0000", "5.1000", "7.0000", "11.40", "2.60"}));
        const QTableWidget* trades = page.findChild<QTableWidget*>("paperTrades");
        QCOMPARE(trades->rowCount(), 2);
        // The sale was written last and comes first. Its side has a column of its own, so the -4
        // units appear as 4.0000.
        QCOMPARE(trades->item(0, 2)->text(), QStringLiteral("卖出"));
        QCOMPARE(trades->item(0, 3)->text(), QStringLiteral("4.0000"));
        // The expected text goes through the same conversion to local time, so the test holds in
        // whatever zone it runs.
        QCOMPARE(trades->item(0, 0)->text(),
                 QDateTime::fromString("2024-05-01T23:30:00Z", Qt::ISODate).toLocalTime().toString("yyyy-MM-dd HH:mm"));

        Instrument opened;
        page.openInstrument = [&opened](Instrument chosen) { opened = chosen; };
        // Emitting a signal is a non-const call, hence the cast. The callback must run within the
        // emit, because the result is compared right after it.
        emit const_cast<QTableWidget*>(positions)->cellDoubleClicked(0, 3);
        QCOMPARE(opened, apple);
    }

    void recordOpensTheDialogInMajorUnits_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("shownCurrency");
        QTest::addColumn<double>("shownPrice");
        QTest::newRow("pence") << "GBp" << 1234.0 << "GBP" << 12.34;
        // A code that is not three capitals is not offered, and its price is dropped too, since an
        // amount without a known unit would mislead.
        QTest::newRow("lower case") << "usd" << 10.0 << "" << 0.0;
        // NaN cannot be shown in the spin box; the field starts at 0 and the currency stays.
        QTest::newRow("no price") << "USD" << std::nan("") << "USD" << 0.0;
    }
    void recordOpensTheDialogInMajorUnits()
    {
        QFETCH(QString, currency);
        QFETCH(double, price);
        QFETCH(QString, shownCurrency);
        QFETCH(double, shownPrice);
        Portfolio page;
        Instrument quoted = apple;
        quoted.currency = currency;
        page.record(quoted, price);
        // record must return while the dialog is open; a modal exec() there would hang this test
        // and the others that look for the dialog afterwards.
        auto* dialog = page.findChild<QDialog*>("paperTradeDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit*>("paperTradeCurrency")->text(), shownCurrency);
        QCOMPARE(dialog->findChild<QDoubleSpinBox*>("paperTradePrice")->value(), shownPrice);
        dialog->reject();
    }

    void continuousFutureNeverStartsATrade()
    {
        Portfolio page;
        // Currency and price are sound, so the refusal can only come from the instrument itself.
        page.record(Instrument{"GC=F", "Gold", "fut", "USD", "COMEX"}, 2000);
        QVERIFY(!page.findChild<QDialog*>("paperTradeDialog"));
    }

    void followsTheInterfaceLanguage()
    {
        setDesktopLanguage(QStringLiteral("en"), nullptr);
        Portfolio page;
        QCOMPARE(page.findChild<QLabel*>("pageTitle")->text(), QStringLiteral("Paper portfolio"));
        QCOMPARE(page.findChild<QLabel*>("muted")->text().left(25), QStringLiteral("Choose \"Paper trade\" on a"));
        // Passing the page has the new language applied to a window that already exists; the first
        // call came before there was one.
        setDesktopLanguage(QStringLiteral("tw"), &page);
        QCOMPARE(page.findChild<QLabel*>("pageTitle")->text(), QStringLiteral("模擬投資組合"));
        setDesktopLanguage(QStringLiteral("cn"), &page);
        QCOMPARE(page.findChild<QLabel*>("pageTitle")->text(), QStringLiteral("模拟投资组合"));
    }

    void dialogSavesAndRefusesInPlace()
    {
        Portfolio page;
        page.record(apple, 5);
        auto* dialog = page.findChild<QDialog*>("paperTradeDialog");
        QVERIFY(dialog);
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // Index 1 sells and index 0 buys. Nothing is held yet, so the sale is refused whatever
        // number of units the dialog starts with.
        dialog->findChild<QComboBox*>("paperTradeSide")->setCurrentIndex(1);
        ok->click();
        QCOMPARE(dialog->findChild<QLabel*>("paperTradeMessage")->text(), QStringLiteral("卖出数量超过当前持仓。"));
        QVERIFY(dialog->isVisible());
        dialog->findChild<QComboBox*>("paperTradeSide")->setCurrentIndex(0);
        dialog->findChild<QDoubleSpinBox*>("paperTradeUnits")->setValue(3);
        ok->click();
        // The closed dialog may stay a child of the page until the event loop deletes it, so the
        // check is repeated for a while.
        QTRY_VERIFY(!page.findChild<QDialog*>("paperTradeDialog"));
        QCOMPARE(journalRows().size(), 1);
        // The page has to reload its tables after a save without being told to.
        QCOMPARE(page.findChild<QTableWidget*>("paperPositions")->item(0, 2)->text(), QStringLiteral("3.0000"));
    }

    // A journal that cannot be saved keeps the dialog with what was typed, says why and gives
    // the keyboard back to the field, however the button was pressed; the next press saves.
    void failedSaveKeepsTheTyping()
    {
        // A folder where the journal belongs: it can be neither read nor replaced.
        QVERIFY(QDir().mkpath(paper::journalPath()));
        Portfolio page;
        // Key events and focus need an active window, so the page is shown before the dialog
        // opens.
        QVERIFY(showActive(&page));
        page.record(apple, 5);
        auto* dialog = page.findChild<QDialog*>("paperTradeDialog");
        QVERIFY(dialog && keyboardIn(dialog));
        // The dialog opens with the keyboard in the units field. Remembering that widget lets the
        // test check below that the focus comes back to it.
        QWidget* units = keyboard();
        QTest::keyClicks(units, "3");
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        auto* message = dialog->findChild<QLabel*>("paperTradeMessage");
        // The wording of the failure can differ between systems, so the test asks only that the
        // opening text has been replaced.
        QVERIFY(message->text() != QStringLiteral("这笔成交记入本机模拟组合。"));
        // The message may contain a path or system text, which must not be read as markup.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QDoubleSpinBox*>("paperTradeUnits")->value(), 3.0);
        // The mouse click may have moved the focus to the button; after the failure it has to be
        // back in the field.
        QCOMPARE(keyboard(), units);

        // rmdir removes only an empty folder, so this also shows that the failed save left nothing
        // inside it.
        QVERIFY(QDir().rmdir(paper::journalPath()));
        // Return in the field has to press the default button. Nothing is typed again, so the 3
        // units saved below come from the first attempt.
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!page.findChild<QDialog*>("paperTradeDialog"));
        const QJsonArray rows = journalRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("units").toDouble(), 3.0);
    }
};

// Both classes are declared in a .cpp file, so the moc output included below has to stay: it holds
// the meta-objects through which Qt Test finds their slots.
TOVRA_TEST(PaperJournalTest)
TOVRA_TEST(PaperPageTest)
#include "paper_journal_test.moc"
