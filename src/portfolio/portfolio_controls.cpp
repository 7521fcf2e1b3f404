/*
 * Builds the account part of the portfolio page from top to bottom: a bar of commands, a stack
 * that holds a summary of all portfolios and a tabbed detail view, then a button for checking an
 * unconfirmed write and a status line. The tables and the currency box start without data and are
 * kept in members for other methods to fill. Command buttons lead to accountForm() with their key,
 * the analytics boxes lead to showAnalytics() or loadBenchmark(), and a click in the summary works
 * through the page's picker.
 */
#include "portfolio/portfolio.h"

#include "portfolio/portfolio_cells.h"
#include "ui/layouts/flow_layout.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using paper::table;

// cloudHoldings has to exist before this runs, because it becomes the first tab of the detail view
// and is reparented there. The picker is first used when a summary row is clicked, so it need not
// be filled yet.
void Portfolio::makeCloudControls(QVBoxLayout* layout)
{
    commandBar = new QWidget;
    // The commands wrap onto a second line in a narrow window, each whole.
    auto* bar = new FlowLayout(commandBar);
    const QList<std::pair<QString, QString>> commands{
        {QStringLiteral("create"), QStringLiteral("新建组合")}, {QStringLiteral("cash"), QStringLiteral("出入金")},
        {QStringLiteral("trade"), QStringLiteral("买卖")},       {QStringLiteral("fx"), QStringLiteral("换汇")},
        {QStringLiteral("observe"), QStringLiteral("记录净值")}, {QStringLiteral("settings"), QStringLiteral("组合设置")}};
    // The key, not the caption, identifies a command. It is stored as a property, ends the object
    // name (account_cash for "cash") and is passed to accountForm(), whose branches compare
    // against these same words. Change a key here and there together.
    for (const auto& entry : commands) {
        const QString key = entry.first;
        auto* command = button(entry.second, nullptr);
        command->setProperty("command", key);
        command->setObjectName(QStringLiteral("account_") + key);
        command->setEnabled(false);  // until an account is bound
        bar->addWidget(command);
        commandButtons.append(command);
        connect(command, &QPushButton::clicked, this, [this, key] { accountForm(key); });
    }
    // Refresh is not added to commandButtons and starts enabled, so code that walks that list does
    // not reach it. Its click handler makes its own checks instead.
    auto* refresh = button(QStringLiteral("刷新账户"), "paperRefreshAccount");
    bar->addWidget(refresh);
    layout->addWidget(commandBar);

    auto* detail = new QTabWidget;
    cashTable = table({QStringLiteral("币种"), QStringLiteral("现金余额"), QStringLiteral("已实现盈亏"), QStringLiteral("累计费用")});
    flowTable = table({QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("类型"), QStringLiteral("证券 / 币种"),
                       QStringLiteral("数量 / 金额"), QStringLiteral("价格 / 汇率"), QStringLiteral("费用")});
    navTable = table({QStringLiteral("日期"), QStringLiteral("计价币种"), QStringLiteral("净值"), QStringLiteral("外部资金流")});
    metricsTable = table({QStringLiteral("指标"), QStringLiteral("数值")});
    returnsTable = table({QStringLiteral("日期"), QStringLiteral("净值"), QStringLiteral("外部现金流"), QStringLiteral("组合收益"),
                          QStringLiteral("基准收益")});
    detail->addTab(cloudHoldings, QStringLiteral("持仓"));
    detail->addTab(cashTable, QStringLiteral("现金"));
    detail->addTab(flowTable, QStringLiteral("资金及成交流水"));
    detail->addTab(navTable, QStringLiteral("净值历史"));

    auto* analytics = new QWidget;
    auto* analyticsLayout = new QVBoxLayout(analytics);
    QHBoxLayout* choices = nullptr;
    // strip() hands back the row's layout through choices. The three boxes are added to it further
    // down, once they exist.
    analyticsLayout->addWidget(strip(&choices, 0));
    periodBox = new QComboBox;
    periodBox->setObjectName(QStringLiteral("paperPeriod"));
    setAccessibleNames(periodBox, QStringLiteral("观测区间"), QStringLiteral("觀測區間"), QStringLiteral("Observation period"));
    // The number of months travels as item data, so a caption can be reworded without changing the
    // period: 12 stands for one year, 36 for three, and 0 for all observations.
    for (const auto& [caption, months] : QList<std::pair<QString, int>>{{QStringLiteral("全部观测"), 0},
                                                                       {QStringLiteral("近一个月"), 1},
                                                                       {QStringLiteral("近三个月"), 3},
                                                                       {QStringLiteral("近一年"), 12},
                                                                       {QStringLiteral("近三年"), 36}})
        periodBox->addItem(caption, months);
    benchmarkBox = new QComboBox;
    benchmarkBox->setObjectName(QStringLiteral("paperBenchmark"));
    setAccessibleNames(benchmarkBox, QStringLiteral("比较基准"), QStringLiteral("比較基準"), QStringLiteral("Benchmark"));
    // As with the periods, the item data carries the value that counts: choosing 恒生指数 yields ^HSI.
    // The caption is for display.
    for (const auto& [caption, symbol] : QList<std::pair<QString, QString>>{{QStringLiteral("无比较基准"), QString()},
                                                                           {QStringLiteral("标普 500"), QStringLiteral("^GSPC")},
                                                                           {QStringLiteral("恒生指数"), QStringLiteral("^HSI")},
                                                                           {QStringLiteral("纳斯达克综合"), QStringLiteral("^IXIC")},
                                                                           {QStringLiteral("沪深 300"), QStringLiteral("000300.SS")}})
        benchmarkBox->addItem(caption, symbol);
    navCurrencyBox = new QComboBox;
    navCurrencyBox->setObjectName(QStringLiteral("paperNavCurrency"));
    keepAsWritten(navCurrencyBox);
    setAccessibleNames(navCurrencyBox, QStringLiteral("选择按该币种记录的历史净值"), QStringLiteral("選擇按該幣種記錄的歷史淨值"),
                       QStringLiteral("Net asset value history in this currency"));
    choices->addWidget(periodBox);
    choices->addWidget(benchmarkBox);
    choices->addWidget(navCurrencyBox);
    choices->addStretch();
    analyticsNote = label(QString(), "paperAnalyticsNote");
    analyticsNote->setWordWrap(true);
    analyticsLayout->addWidget(analyticsNote);
    // These tabs sit inside the analytics tab, below the boxes and the note, so the choices stay
    // in view while the user switches between the metrics and the returns by date.
    auto* figures = new QTabWidget;
    figures->addTab(metricsTable, QStringLiteral("回报及风险"));
    figures->addTab(returnsTable, QStringLiteral("逐期收益"));
    analyticsLayout->addWidget(figures);
    detail->addTab(analytics, QStringLiteral("收益与风险"));

    accountStack = new QStackedWidget;
    accountStack->setObjectName(QStringLiteral("paperAccountStack"));
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    allPortfolios = table({QStringLiteral("我的投资组合"), QStringLiteral("持仓标的"), QStringLiteral("计价币种")});
    allPortfolios->setObjectName(QStringLiteral("paperAllPortfolios"));
    allBalances = table({QStringLiteral("币种"), QStringLiteral("现金余额"), QStringLiteral("持仓市值"), QStringLiteral("总资产"),
                         QStringLiteral("已实现盈亏"), QStringLiteral("累计费用")});
    allBalances->setObjectName(QStringLiteral("paperAllBalances"));
    allBalances->setToolTip(QStringLiteral("按原币合计。缺少数量或已载入的行情时，市值和总资产显示为 —。"));
    allHoldings = table({QStringLiteral("证券"), QStringLiteral("名称"), QStringLiteral("币种"), QStringLiteral("总数量"),
                         QStringLiteral("持仓成本"), QStringLiteral("持仓市值")});
    allHoldings->setObjectName(QStringLiteral("paperAllHoldings"));
    // The stretch factors 1 and 2 share the height: the portfolio list gets about a third and the
    // totals below it two thirds.
    summaryLayout->addWidget(allPortfolios, 1);
    auto* totals = new QTabWidget;
    totals->addTab(allBalances, QStringLiteral("按币种汇总"));
    totals->addTab(allHoldings, QStringLiteral("全部持仓"));
    summaryLayout->addWidget(totals, 2);
    // The order of these two calls fixes the page indexes: the summary is 0 and the detail view is
    // 1. The first page added is also the one a QStackedWidget shows at the start.
    accountStack->addWidget(summary);
    accountStack->addWidget(detail);
    layout->addWidget(accountStack);

    connect(refresh, &QPushButton::clicked, this, [this] {
        // refreshPersonal is a callback that may be unset, so it is tested before the call. A
        // press while the page is busy is dropped, not queued.
        if (busy || !refreshPersonal)
            return;
        // Set before the call, so that code running inside the callback already finds the flag
        // true.
        refreshAsked = true;
        refreshPersonal();
    });
    // A click in any column selects the whole row's portfolio, because the id is read from column
    // 0. If that item is missing or the picker has no such id, the index is -1 and nothing
    // happens. Moving the picker, instead of switching the page here, keeps the two in step.
    connect(allPortfolios, &QTableWidget::cellClicked, this, [this](int clicked, int) {
        const QTableWidgetItem* item = allPortfolios->item(clicked, 0);
        const int index = item ? picker->findData(item->data(Qt::UserRole)) : -1;
        if (index >= 0)
            picker->setCurrentIndex(index);
    });
    // These connections come after the boxes were given their items. Adding the first item to a
    // combo box changes its current index, which would otherwise call showAnalytics() or
    // loadBenchmark() while the page is still being built.
    connect(periodBox, &QComboBox::currentIndexChanged, this, &Portfolio::showAnalytics);
    connect(navCurrencyBox, &QComboBox::currentIndexChanged, this, &Portfolio::showAnalytics);
    connect(benchmarkBox, &QComboBox::currentIndexChanged, this, &Portfolio::loadBenchmark);
    verifyButton = button(QStringLiteral("核对未确认记录"), "paperVerifyReceipt");
    verifyButton->hide();
    // The lambda drops the button's own checked argument and passes a fixed true to
    // checkPending().
    connect(verifyButton, &QPushButton::clicked, this, [this] { checkPending(true); });
    layout->addWidget(verifyButton);
    syncStatus = label(QString(), "paperSyncStatus");
    // Its texts are made in the interface language (saySync).
    keepAsWritten(syncStatus);
    syncStatus->setWordWrap(true);
    layout->addWidget(syncStatus);
}
