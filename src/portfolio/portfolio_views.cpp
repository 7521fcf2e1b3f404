/*
 * Fills the tables of the account view from the portfolios the page already holds; the only
 * request made here is for benchmark history. showCloudPortfolio is the entry point: it sets the
 * buttons, then shows either the sums over all portfolios or one portfolio with its cash, flows,
 * observations, holdings and analytics. Tables are emptied and rebuilt on each call, so the
 * methods can be repeated after a change of data or language. showAnalytics also runs by itself
 * when loadBenchmark clears or fills the benchmark. Prices come from the shared marks, looked up
 * by the listing's mark key.
 */
#include "portfolio/portfolio.h"

#include "portfolio/cloud_ledger.h"
#include "portfolio/portfolio_cells.h"
#include "service/tovra_api.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString dash = QStringLiteral("—");

// Four decimals of a JSON number; a dash for anything else.
QString numberCell(const QJsonValue& value, int decimals = 4)
{
    return value.isDouble() ? decimal(value.toDouble(), decimals) : dash;
}

QString percent(const QJsonValue& value)
{
    // The value is a fraction: 0.125 is shown as 12.5 percent, to two decimals.
    return value.isDouble() ? decimal(value.toDouble() * 100, 2) + QLatin1Char('%') : dash;
}

QString flowKind(const QJsonObject& entry)
{
    // The entry's members tell its sort: "kind" marks a cash entry, "side" a trade, and an entry
    // with neither is taken as a currency conversion.
    if (entry.contains(QLatin1String("kind")))
        return entry.value(QLatin1String("kind")).toString() == QLatin1String("deposit")
            ? tr3(QStringLiteral("入金"), QStringLiteral("入金"), QStringLiteral("Deposit"))
            : tr3(QStringLiteral("出金"), QStringLiteral("出金"), QStringLiteral("Withdraw"));
    if (entry.contains(QLatin1String("side")))
        return entry.value(QLatin1String("side")).toString() == QLatin1String("buy")
            ? tr3(QStringLiteral("买入"), QStringLiteral("買入"), QStringLiteral("Buy"))
            : tr3(QStringLiteral("卖出"), QStringLiteral("賣出"), QStringLiteral("Sell"));
    return tr3(QStringLiteral("换汇"), QStringLiteral("換匯"), QStringLiteral("FX"));
}

QString flowSubject(const QJsonObject& entry)
{
    if (entry.contains(QLatin1String("instrumentId"))) {
        const QString id = entry.value(QLatin1String("instrumentId")).toString();
        // Keeps what follows the last "|": "us|AAPL" gives "AAPL". Without a "|" lastIndexOf
        // returns -1, the cut starts at 0 and the whole id is shown.
        return id.mid(id.lastIndexOf(QLatin1Char('|')) + 1);
    }
    if (entry.value(QLatin1String("currency")).isString())
        return entry.value(QLatin1String("currency")).toString();
    // An entry with neither an instrument nor a single currency is shown as a pair, such as "USD →
    // HKD".
    return entry.value(QLatin1String("fromCurrency")).toString() + QStringLiteral(" → ")
        + entry.value(QLatin1String("toCurrency")).toString();
}

QString benchmarkNote(qsizetype closes)
{
    return tr3(QStringLiteral("基准数据 · Yahoo Finance · %1 个收盘价"), QStringLiteral("基準資料 · Yahoo Finance · %1 個收盤價"),
               QStringLiteral("Benchmark · Yahoo Finance · %1 closes"))
        .arg(closes);
}

}  // namespace

void Portfolio::showCloudPortfolio()
{
    // Emptied before the branch below, so no rows of the portfolio shown before remain when none
    // is selected.
    cloudHoldings->setRowCount(0);
    cashTable->setRowCount(0);
    flowTable->setRowCount(0);
    navTable->setRowCount(0);
    const bool bound = !accountId.isEmpty();
    verifyButton->setVisible(bound && !pending.isEmpty());
    verifyButton->setEnabled(!busy);
    // The picker's item for all portfolios has empty data, so it counts as no choice.
    const bool chosen = !picker->currentData().toString().isEmpty();
    for (QPushButton* button : std::as_const(commandButtons)) {
        const bool create = button->property("command").toString() == QLatin1String("create");
        // Creating a portfolio needs only a signed-in account; the other commands act on the
        // chosen one. All of them wait while a command is pending or the page is busy.
        button->setEnabled(pending.isEmpty() && !busy && bound && (create || chosen));
    }
    if (bound)
        statusLine->setText(QStringLiteral("TOVRA 账户模拟交易"));

    const QJsonObject portfolio = selectedPortfolio();
    accountStack->setCurrentIndex(portfolio.isEmpty() ? 0 : 1);
    if (portfolio.isEmpty()) {
        showAllPortfolios();
        // Relabelled here as well, because this return skips the call at the end.
        relabelWidgetTree(this);
        return;
    }
    showAnalytics();

    const CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio);
    // The rows follow the currencies that have a cash balance; realised gains and fees are looked
    // up beside it and default to 0.
    for (auto it = snapshot.cash.cbegin(); it != snapshot.cash.cend(); ++it)
        row(cashTable, {it.key(), decimal(it.value(), 4), decimal(snapshot.realized.value(it.key(), 0.0), 4),
                        decimal(snapshot.fees.value(it.key(), 0.0), 4)});

    const QJsonObject account = portfolio.value(QLatin1String("account")).toObject();
    QList<QJsonObject> entries;
    // The three lists are kept apart in the account but share one sequence number, which lets them
    // be merged into a single flow table.
    for (const char* key : {"cashEntries", "trades", "conversions"}) {
        const QJsonArray list = account.value(QLatin1String(key)).toArray();
        for (const QJsonValue& value : list)
            entries.append(value.toObject());
    }
    std::sort(entries.begin(), entries.end(), [](const QJsonObject& a, const QJsonObject& b) {
        // Newest first, by sequence number rather than by time, so entries with the same or an
        // unreadable time still keep their order.
        return a.value(QLatin1String("seq")).toInteger() > b.value(QLatin1String("seq")).toInteger();
    });
    for (const QJsonObject& entry : std::as_const(entries)) {
        const QDateTime at = QDateTime::fromString(entry.value(QLatin1String("at")).toString(), Qt::ISODateWithMs);
        // Only trades carry a quantity; the other entries show their amount in the same column.
        const bool traded = entry.contains(QLatin1String("quantity"));
        QString rate = dash;
        if (entry.contains(QLatin1String("price")))
            rate = decimal(entry.value(QLatin1String("price")).toDouble(), 4);
        else if (entry.contains(QLatin1String("rate")))
            rate = decimal(entry.value(QLatin1String("rate")).toDouble(), 6);
        row(flowTable, {QString::number(entry.value(QLatin1String("seq")).toInteger()),
                        at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(),
                        flowKind(entry), flowSubject(entry),
                        decimal(entry.value(QLatin1String(traded ? "quantity" : "amount")).toDouble(), 4), rate,
                        entry.contains(QLatin1String("fee")) ? decimal(entry.value(QLatin1String("fee")).toDouble(), 4) : dash});
    }

    const QJsonArray observations = account.value(QLatin1String("observations")).toArray();
    for (const QJsonValue& value : observations) {
        const QJsonObject observation = value.toObject();
        row(navTable, {observation.value(QLatin1String("date")).toString(),
                       observation.value(QLatin1String("baseCurrency")).toString(),
                       decimal(observation.value(QLatin1String("netAssetValue")).toDouble(), 2),
                       numberCell(observation.value(QLatin1String("externalFlow")), 2)});
    }

    statusLine->setText(QStringLiteral("TOVRA 账户模拟交易"));
    accountNote->setText(tr3(QStringLiteral("Tovra 账户组合 · 计价币种 "), QStringLiteral("Tovra 帳戶組合 · 計價幣種 "), QStringLiteral("Tovra account portfolio · base currency ")) + portfolio.value(QLatin1String("baseCurrency")).toString()
                         + tr3(QStringLiteral(" · 按账户记录显示"), QStringLiteral(" · 按帳戶記錄顯示"), QStringLiteral(" · as recorded in the account")));

    const QJsonArray holdings = portfolio.value(QLatin1String("holdings")).toArray();
    for (const QJsonValue& value : holdings) {
        const QJsonObject holding = value.toObject();
        const QJsonObject listed = holding.value(QLatin1String("instrument")).toObject();
        const QJsonValue quantity = holding.value(QLatin1String("quantity"));
        const QJsonValue cost = holding.value(QLatin1String("cost"));
        const auto known = marks.constFind(paper::markKey(listed));
        // An unknown mark, quantity or cost is NaN and not 0. NaN carries through the arithmetic,
        // so a missing mark cannot pass for a price of zero or show the whole cost as a loss.
        const double mark = known != marks.cend() ? known.value() : std::nan("");
        const double units = quantity.isDouble() ? quantity.toDouble() : std::nan("");
        const double unitCost = cost.isDouble() ? cost.toDouble() : std::nan("");
        row(cloudHoldings, {listed.value(QLatin1String("symbol")).toString(), listed.value(QLatin1String("name")).toString(),
                            numberCell(quantity), numberCell(cost), numberCell(holding.value(QLatin1String("weight"))),
                            listed.value(QLatin1String("currency")).toString(), decimal(mark, 4), decimal(units * mark, 4),
                            decimal((mark - unitCost) * units, 4)});
        // The listing goes along with the row's first cell, so the row can be traced back to its
        // instrument without reading the displayed text.
        cloudHoldings->item(cloudHoldings->rowCount() - 1, 0)->setData(Qt::UserRole, listed);
    }
    relabelWidgetTree(this);
}

void Portfolio::showAllPortfolios()
{
    allPortfolios->setRowCount(0);
    allBalances->setRowCount(0);
    allHoldings->setRowCount(0);
    // The analytics tables belong to a single portfolio and are only emptied here.
    metricsTable->setRowCount(0);
    returnsTable->setRowCount(0);

    // Sums for one currency. Nothing is converted, so amounts in different currencies are never
    // added together.
    struct Totals {
        double cash = 0;
        double fees = 0;
        double realized = 0;
        double marketValue = 0;
        // Turns false once a position in this currency has no known quantity or no usable mark.
        // Market value and total then show a dash, while cash, gains and fees still stand.
        bool complete = true;
    };
    // One security summed over all portfolios. The cost is the total paid, not the cost per unit
    // as in a holding.
    struct Position {
        QJsonObject instrument;
        double quantity = 0;
        double cost = 0;
        bool quantityKnown = true;
        bool costKnown = true;
    };
    QMap<QString, Totals> totals;
    // Keyed by currency and then listing id. The map is ordered, so the rows come out grouped by
    // currency, and one id held in two currencies stays two positions.
    QMap<std::pair<QString, QString>, Position> positions;

    for (const QJsonValue& value : std::as_const(portfolios)) {
        const QJsonObject portfolio = value.toObject();
        const QJsonArray holdings = portfolio.value(QLatin1String("holdings")).toArray();
        row(allPortfolios, {portfolio.value(QLatin1String("name")).toString(), QString::number(holdings.size()),
                            portfolio.value(QLatin1String("baseCurrency")).toString()});
        allPortfolios->item(allPortfolios->rowCount() - 1, 0)
            ->setData(Qt::UserRole, portfolio.value(QLatin1String("id")).toString());
        const CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio);
        for (auto it = snapshot.cash.cbegin(); it != snapshot.cash.cend(); ++it)
            totals[it.key()].cash += it.value();
        for (auto it = snapshot.fees.cbegin(); it != snapshot.fees.cend(); ++it)
            totals[it.key()].fees += it.value();
        for (auto it = snapshot.realized.cbegin(); it != snapshot.realized.cend(); ++it)
            totals[it.key()].realized += it.value();
        for (const QJsonValue& held : holdings) {
            const QJsonObject holding = held.toObject();
            const QJsonObject listed = holding.value(QLatin1String("instrument")).toObject();
            Position& position = positions[{listed.value(QLatin1String("currency")).toString(),
                                            listed.value(QLatin1String("id")).toString()}];
            position.instrument = listed;
            const QJsonValue quantity = holding.value(QLatin1String("quantity"));
            const QJsonValue cost = holding.value(QLatin1String("cost"));
            if (quantity.isDouble()) {
                const double q = quantity.toDouble();
                position.quantity += q;
                // Units without a cost make the summed cost unknown, but a quantity of 0 needs
                // none: a null cost reads as 0 and adds nothing. Holdings of 10 at 5 and 20 at 8
                // sum to 30 units and a cost of 50 + 160 = 210.
                if (q != 0 && !cost.isDouble())
                    position.costKnown = false;
                else
                    position.cost += cost.toDouble() * q;
            } else {
                // One holding without a quantity is enough to put a dash for the position's
                // quantity, cost and value, since a partial sum would look complete.
                position.quantityKnown = false;
            }
        }
    }

    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        const Position& position = it.value();
        const auto known = marks.constFind(paper::markKey(position.instrument));
        double value = 0;
        bool missing = !position.quantityKnown;
        // A position that sums to 0 needs no mark: its value is 0 and the currency's total stays
        // complete.
        if (position.quantityKnown && position.quantity != 0) {
            if (known != marks.cend() && std::isfinite(known.value()))
                value = position.quantity * known.value();
            else
                missing = true;
        }
        // Creates the entry when the currency has holdings but no cash, so such a currency also
        // gets a balance row. This is why the balances are written only after this loop.
        Totals& total = totals[it.key().first];
        total.marketValue += value;
        if (missing)
            total.complete = false;
        row(allHoldings, {position.instrument.value(QLatin1String("symbol")).toString(),
                          position.instrument.value(QLatin1String("name")).toString(), it.key().first,
                          position.quantityKnown ? decimal(position.quantity, 4) : dash,
                          position.quantityKnown && position.costKnown ? decimal(position.cost, 4) : dash,
                          missing ? dash : decimal(value, 4)});
    }
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        const Totals& total = it.value();
        row(allBalances, {it.key().isEmpty() ? dash : it.key(), decimal(total.cash, 4),
                          total.complete ? decimal(total.marketValue, 4) : dash,
                          total.complete ? decimal(total.cash + total.marketValue, 4) : dash, decimal(total.realized, 4),
                          decimal(total.fees, 4)});
    }
    accountNote->setText(portfolios.isEmpty()
                             ? QStringLiteral("你的第一个投资组合 · 新建组合即可开始记录模拟成交。")
                             : tr3(QStringLiteral("我的投资组合 · %1 个组合 · %2 个标的"), QStringLiteral("我的投資組合 · %1 個組合 · %2 個標的"), QStringLiteral("My portfolios · %1 portfolios · %2 securities")).arg(portfolios.size()).arg(positions.size()));
}

void Portfolio::showAnalytics()
{
    // Emptied before the check for a portfolio, so without one the tables stay blank.
    metricsTable->setRowCount(0);
    returnsTable->setRowCount(0);
    const QJsonObject portfolio = selectedPortfolio();
    if (portfolio.isEmpty())
        return;
    const QJsonArray observations =
        portfolio.value(QLatin1String("account")).toObject().value(QLatin1String("observations")).toArray();
    {
        // Clearing and refilling would emit the box's change signals for states that last only a
        // moment. The braces end the silence before the chosen currency is read.
        const QSignalBlocker quiet(navCurrencyBox);
        const QString remembered = navCurrencyBox->currentText();
        navCurrencyBox->clear();
        // The portfolio's own currency comes first and is the fallback when the remembered one is
        // gone. Observations add the others, since the base currency may have changed over the
        // portfolio's life.
        navCurrencyBox->addItem(portfolio.value(QLatin1String("baseCurrency")).toString());
        for (const QJsonValue& value : observations) {
            const QString currency = value.toObject().value(QLatin1String("baseCurrency")).toString();
            // Whole text and exact case, so a currency is listed once and is never taken for a
            // longer text that contains it.
            if (navCurrencyBox->findText(currency, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
                navCurrencyBox->addItem(currency);
        }
        const int again = navCurrencyBox->findText(remembered, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        navCurrencyBox->setCurrentIndex(again >= 0 ? again : 0);
    }
    const QString currency = navCurrencyBox->currentText();
    const int months = periodBox->currentData().toInt();
    QDate latest;
    for (const QJsonValue& value : observations) {
        const QJsonObject observation = value.toObject();
        const QDate date = QDate::fromString(observation.value(QLatin1String("date")).toString(), Qt::ISODate);
        // Only observations in the chosen currency count, and unreadable dates are passed over.
        // The largest date is searched for, so the list need not be sorted.
        if (date.isValid() && observation.value(QLatin1String("baseCurrency")).toString() == currency
            && (!latest.isValid() || date > latest))
            latest = date;
    }
    // The period runs back from the last observation, not from today, so an account that has been
    // quiet for long still shows a full period. Zero months, or no observation, gives an invalid
    // date, meaning no start limit. Qt keeps the day within the month: 31 May less three months is
    // the last day of February.
    const QDate start = months != 0 && latest.isValid() ? latest.addMonths(-months) : QDate();
    const QJsonObject result = CloudLedger::performance(observations, currency, benchmark, start);

    const QList<std::pair<QString, const char*>> percents{
        {tr3(QStringLiteral("累计回报"), QStringLiteral("累計回報"), QStringLiteral("Total return")), "totalReturn"},
        {tr3(QStringLiteral("年化回报"), QStringLiteral("年化回報"), QStringLiteral("Annualised return")), "annualizedReturn"},
        {tr3(QStringLiteral("最大回撤"), QStringLiteral("最大回撤"), QStringLiteral("Max drawdown")), "maxDrawdown"},
        {tr3(QStringLiteral("年化波动率"), QStringLiteral("年化波動率"), QStringLiteral("Annualised volatility")), "volatility"},
        {tr3(QStringLiteral("基准回报"), QStringLiteral("基準回報"), QStringLiteral("Benchmark return")), "benchmarkReturn"},
        {tr3(QStringLiteral("超额回报"), QStringLiteral("超額回報"), QStringLiteral("Excess return")), "excessReturn"},
        {tr3(QStringLiteral("追踪误差"), QStringLiteral("追蹤誤差"), QStringLiteral("Tracking error")), "trackingError"}};
    // A figure missing from the result is not a number and shows as a dash, so the table keeps the
    // same rows whatever the data allow.
    for (const auto& [caption, key] : percents)
        row(metricsTable, {caption, percent(result.value(QLatin1String(key)))});
    row(metricsTable, {QStringLiteral("Beta"), numberCell(result.value(QLatin1String("beta")), 2)});
    row(metricsTable, {tr3(QStringLiteral("相关系数"), QStringLiteral("相關係數"), QStringLiteral("Correlation")),
                       numberCell(result.value(QLatin1String("correlation")), 2)});

    const QJsonArray timeline = result.value(QLatin1String("timeline")).toArray();
    for (const QJsonValue& value : timeline) {
        const QJsonObject line = value.toObject();
        row(returnsTable, {line.value(QLatin1String("date")).toString(), numberCell(line.value(QLatin1String("nav")), 2),
                           numberCell(line.value(QLatin1String("flow")), 2), percent(line.value(QLatin1String("return"))),
                           percent(line.value(QLatin1String("benchmark")))});
    }
}

void Portfolio::relabel()
{
    // The stored function builds the text anew, so the status appears in the language now in use.
    if (syncText)
        syncStatus->setText(syncText());
    if (accountId.isEmpty())
        return;
    // The picker holds portfolio names, which are never relabelled, after this one item.
    if (picker->count() > 0 && picker->itemData(0).toString().isEmpty())
        picker->setItemText(0, paper::allPortfoliosItem());
    if (!benchmark.isEmpty())
        analyticsNote->setText(benchmarkNote(benchmark.size()));
    // Cells filled through tr3 hold finished text in one language, so the tables are built again
    // rather than relabelled.
    showCloudPortfolio();
}

void Portfolio::loadBenchmark()
{
    // Each call makes earlier requests outdated. If one starts as 4 and the next as 5, the answer
    // to 4 finds 5 here and is dropped, even when it arrives last.
    const int started = ++benchmarkGeneration;
    benchmark.clear();
    analyticsNote->clear();
    // Shown at once without a benchmark, so figures of the previous one do not stand while the new
    // history loads, or for good when none is chosen.
    showAnalytics();
    const QString symbol = benchmarkBox->currentData().toString();
    if (symbol.isEmpty() || !api || accountId.isEmpty())
        return;
    analyticsNote->setText(QStringLiteral("正在读取基准历史…"));
    const QPointer<Portfolio> page(this);
    api->publicHistory(symbol, QStringLiteral("max"), [page, started](const TovraResult& result) {
        if (!page || page->benchmarkGeneration != started)
            return;
        if (result.succeeded()) {
            const Prices series = parseHistory(result.body, true);
            for (const Candle& candle : series.candles) {
                // A close that is zero, negative or not finite cannot serve as a base for a return
                // and is left out.
                if (std::isfinite(candle.close) && candle.close > 0)
                    page->benchmark.insert(series.clockTime(candle).date(), candle.close);  // the exchange's day
            }
        }
        // A failed request and an answer without a usable close end the same way: the benchmark is
        // empty and the note says that no history matches.
        page->analyticsNote->setText(page->benchmark.isEmpty() ? QStringLiteral("当前无可匹配的基准历史。") : benchmarkNote(page->benchmark.size()));
        page->showAnalytics();
        relabelWidgetTree(page);
    });
}
