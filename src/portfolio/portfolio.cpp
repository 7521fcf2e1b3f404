/*
 * Builds the paper-trading page and draws the guest's side of it, the positions and trades worked
 * out from the local rows. Prices come in through updatePrice, are normalised, kept by position
 * key, and redraw the view in use. accountId picks the path: while it is empty, reload fills the
 * local tables and record opens the trade dialog; once it is set, both turn to the account views.
 * Rows carry their encoded instrument in the first cell, which a double click decodes to open it.
 */
#include "portfolio/portfolio.h"

#include "portfolio/portfolio_cells.h"
#include "portfolio/portfolio_journal.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using paper::table;

Portfolio::Portfolio(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(label(QStringLiteral("模拟投资组合"), "pageTitle"));
    statusLine = label(QString(), "muted");
    layout->addWidget(statusLine);
    tabs = new QTabWidget;
    layout->addWidget(tabs);

    positionsTable = table({QStringLiteral("证券"), QStringLiteral("币种"), QStringLiteral("数量"), QStringLiteral("平均成本"),
                            QStringLiteral("最近价格"), QStringLiteral("浮动盈亏"), QStringLiteral("已实现盈亏")});
    positionsTable->setObjectName(QStringLiteral("paperPositions"));
    tradesTable = table({QStringLiteral("本机成交时间"), QStringLiteral("证券"), QStringLiteral("方向"), QStringLiteral("数量"),
                         QStringLiteral("成交价"), QStringLiteral("费用"), QStringLiteral("币种")});
    tradesTable->setObjectName(QStringLiteral("paperTrades"));
    // The order of the tabs matters: 0 and 1 are the local tables and 2 is the account page, and
    // setRemote shows, hides and selects them by these numbers.
    tabs->addTab(positionsTable, QStringLiteral("持仓"));
    tabs->addTab(tradesTable, QStringLiteral("成交记录"));
    tabs->setObjectName(QStringLiteral("paperPageTabs"));

    accountPage = new QWidget(tabs);
    accountPage->setObjectName(QStringLiteral("paperAccountPage"));
    auto* accountLayout = new QVBoxLayout(accountPage);
    picker = new QComboBox;
    picker->setObjectName(QStringLiteral("paperAccountPicker"));
    keepAsWritten(picker);  // portfolio names, never relabelled
    setAccessibleNames(picker, QStringLiteral("我的投资组合"), QStringLiteral("我的投資組合"), QStringLiteral("My portfolios"));
    accountLayout->addWidget(picker);
    accountNote = label(QString(), "muted");
    accountLayout->addWidget(accountNote);

    cloudHoldings = table({QStringLiteral("证券"), QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("成本"),
                           QStringLiteral("权重"), QStringLiteral("币种"), QStringLiteral("最近价格"),
                           QStringLiteral("持仓市值"), QStringLiteral("浮动盈亏")});
    cloudHoldings->setObjectName(QStringLiteral("paperCloudHoldings"));
    connect(cloudHoldings, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* item = cloudHoldings->item(row, 0);
        if (!openInstrument || !item)
            return;
        const QJsonObject object = item->data(Qt::UserRole).toJsonObject();
        Instrument chosen = decodeInstrument(object);
        // The row's marketId replaces whatever market decoding gave; a row without that key leaves
        // it empty.
        chosen.market = object.value(QLatin1String("marketId")).toString();
        openInstrument(chosen);
    });

    makeCloudControls(accountLayout);
    tabs->addTab(accountPage, QStringLiteral("Tovra 账户组合"));
    // Stays hidden until setRemote finds that there is an account to show.
    tabs->setTabVisible(2, false);
    // Refilling the picker would fire this too, so setRemote blocks the picker's signals and
    // redraws once at its end.
    connect(picker, &QComboBox::currentIndexChanged, this, &Portfolio::showCloudPortfolio);
    connect(positionsTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* item = positionsTable->item(row, 0);
        if (openInstrument && item)
            openInstrument(decodeInstrument(item->data(Qt::UserRole).toJsonObject()));
    });
    // No account is bound yet, so this first fill takes the local path.
    reload();
}

Portfolio::~Portfolio() = default;

void Portfolio::setInstrument(const Instrument& chosen, double latest)
{
    instrument = chosen;
    price = latest;
    // Instrument and price are normalised as a pair, because a price means something only in the
    // unit its instrument states.
    paper::normalizeMinorUnit(instrument, price);
}

void Portfolio::updatePrice(const Instrument& quoted, double latest)
{
    // A NaN or infinite price is dropped before it is stored, so the last finite one stays in use
    // and the profit column stays computable.
    if (!std::isfinite(latest))
        return;
    Instrument copy = quoted;
    double converted = latest;
    paper::normalizeMinorUnit(copy, converted);
    // The key comes from the normalised copy. reload looks prices up by the keys of the book, so a
    // change to how either side is keyed would leave positions without a price.
    prices.insert(paper::positionKey(copy), converted);
    const QJsonObject listed = remoteInstrument(copy);
    // An instrument with an empty remote form gets no mark, as there is nothing to build its key
    // from.
    if (!listed.isEmpty())
        marks.insert(paper::markKey(listed), converted);
    if (!accountId.isEmpty())
        showCloudPortfolio();
    else
        reload();
}

void Portfolio::record(const Instrument& traded, double latest)
{
    // A continuous series joins successive contracts and cannot itself be bought or sold. Leaving
    // here also keeps the stored instrument and price as they were.
    if (isContinuousFuture(traded))
        return;
    setInstrument(traded, latest);
    if (!accountId.isEmpty()) {
        accountForm(QStringLiteral("trade"));
        return;
    }
    Instrument copy = traded;
    double converted = latest;
    // A code that still holds a lower-case letter after this step counts as unconverted below.
    paper::normalizeMinorUnit(copy, converted);
    // A currency the table cannot convert must be typed, price and all.
    if (copy.currency != copy.currency.toUpper()) {
        copy.currency.clear();
        converted = 0;
    }
    openTradeDialog(copy, converted);
}

void Portfolio::reload()
{
    if (!accountId.isEmpty()) {
        showCloudPortfolio();
        return;
    }
    // Both tables are emptied before the read, so after a read error they stay empty under the
    // message and show no outdated rows.
    positionsTable->setRowCount(0);
    tradesTable->setRowCount(0);
    QJsonArray rows;
    QString error;
    if (!paper::readRows(rows, error)) {
        statusLine->setText(error);
        return;
    }
    statusLine->setText(rows.isEmpty() ? QStringLiteral("在证券行情页选择「模拟交易」记录第一笔成交。成交记录仅保存在本机。")
                                       : QStringLiteral("本机账本 · 移动平均成本法 · 盈亏按每项资产的原币计价"));

    const QMap<QString, paper::Holding> book = paper::holdings(rows);
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        const paper::Holding& holding = it.value();
        const auto known = prices.constFind(it.key());
        const bool priced = known != prices.cend();
        // A position sold down to zero keeps its row for the realised profit, but it has no
        // average cost: dividing by its units would divide by zero.
        const bool held = holding.units > 0;
        // Cost is the total for the position, not per unit. With 10 units, a cost of 1000 and a
        // price of 110, the average is 100 and the unrealised profit is 10 × 110 − 1000 = 100.
        row(positionsTable, {holding.instrument.symbol, holding.instrument.currency, decimal(holding.units, 4),
                                held ? decimal(holding.cost / holding.units, 4) : QStringLiteral("—"),
                                priced ? decimal(known.value(), 4) : QStringLiteral("—"),
                                priced && held ? decimal(holding.units * known.value() - holding.cost, 2) : QStringLiteral("—"),
                                decimal(holding.realised, 2)});
        // Relies on row() appending at the end, so that the last row is the one just written.
        positionsTable->item(positionsTable->rowCount() - 1, 0)
            ->setData(Qt::UserRole, encodeInstrument(holding.instrument));
    }

    // Runs backwards, so the entry stored last is shown first.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QJsonObject entry = rows.at(i).toObject();
        const Instrument traded = decodeInstrument(entry.value(QLatin1String("asset")).toObject());
        const QDateTime time = QDateTime::fromString(entry.value(QLatin1String("time")).toString(), Qt::ISODate);
        const double units = entry.value(QLatin1String("units")).toDouble();
        // The side is held in the sign of the units: -5 is shown as a sale of 5. A time that does
        // not parse leaves its cell blank.
        row(tradesTable, {time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(),
                             traded.symbol, units > 0 ? tr3(QStringLiteral("买入"), QStringLiteral("買入"), QStringLiteral("Buy"))
                                       : tr3(QStringLiteral("卖出"), QStringLiteral("賣出"), QStringLiteral("Sell")),
                             decimal(std::abs(units), 4), decimal(entry.value(QLatin1String("price")).toDouble(), 4),
                             decimal(entry.value(QLatin1String("fee")).toDouble(), 2), traded.currency});
    }
    // Comes after the fill, as it can only reach cells that already exist.
    relabelWidgetTree(this);
}
