/*
 * Builds the quote page and turns its clicks into either a load of price history, a redraw of the
 * loaded series or a call to one of the window's hooks. The security in current feeds the title
 * lines, the function row, the company panel and the fundamentals tab. The range and the period
 * box steer each other: setRange starts a load, while changePeriod redraws or goes through
 * setRange. updateQuoteToolbar refills the function row and so loses its selection, which
 * markFunction has to set again afterwards. Counters for account, security and control changes are
 * raised as those change.
 */
#include "quote/quote_page.h"

#include "quote/company_panel.h"
#include "research/security_facts.h"
#include "terminal/data/terminal_core.h"

#include "chart/chart.h"
#include "market/date_range.h"
#include "market/history_model.h"
#include "market/language_text.h"
#include "market/quote_texts.h"
#include "market/terminal_catalog.h"
#include "ui/dates/date_range_note.h"
#include "ui/form_row.h"
#include "ui/layouts/flow_layout.h"
#include "ui/layouts/page_scroll.h"
#include "ui/look/combo_fit.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

namespace {

// The smallest chart that still shows its drawing rail.
constexpr QSize chartMinimum(420, 260);

// Range keys in button order; "custom" has no button.
const char* const rangeKeys[] = {"1d", "5d", "1mo", "3mo", "6mo", "1y", "5y", "10y", "20y", "max"};

// Chart periods in item order, with their item texts (Simplified, Traditional, English).
struct Period {
    const char* name;
    const char* cn;
    const char* tw;
    const char* en;
};
// Positions matter here: the period box is filled in this order and relabelled by index,
// intradayItem names the last position, and setRange falls back to position 0, the daily bars. A
// new period put before "intraday" moves intradayItem with it.
const Period periodNames[] = {
    {"day", "日 K", "日 K", "Daily"},
    {"week", "周 K", "週 K", "Weekly"},
    {"month", "月 K", "月 K", "Monthly"},
    {"year", "年 K", "年 K", "Yearly"},
    {"intraday", "分时", "分時", "Intraday"},
};
constexpr int intradayItem = 4;

// Titles of the page's tabs, in tab order.
struct TabTitle {
    const char* cn;
    const char* tw;
    const char* en;
};
// Matched to the tabs purely by index in relabelTabs, so the order has to equal both the addTab
// calls of the constructor and the Tab enum: entry 3 is CompanyTab, for example.
const TabTitle tabTitles[] = {
    {"价格图表", "價格圖表", "Price & volume"},
    {"历史行情", "歷史行情", "Price history"},
    {"技术分析", "技術分析", "Technicals"},
    {"公司与财务", "公司與財務", "Company & financials"},
    {"F10 资料", "F10 資料", "Fundamentals"},
};

// A summary column: caption over value.
QLabel* summaryColumn(QHBoxLayout* row, const QString& caption)
{
    // The layouts hand the labels to the widget that carries the row, so the returned pointer is
    // borrowed and must not be deleted. The equal stretch of 1 gives the columns equal shares of
    // spare width, and the dash holds the value's place until a candle is shown.
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(label(caption, "muted"));
    QLabel* value = label(QStringLiteral("—"), "stat");
    column->addWidget(value);
    row->addLayout(column, 1);
    return value;
}

}  // namespace

// Creates the controls once, with Simplified Chinese texts that relabel and updateQuoteToolbar
// later replace. The openFunction, functionChosen and toggleWatch hooks are called without a test,
// so the window has to supply them: calling an empty std::function throws. The trade and accountId
// hooks may be left empty.
QuotePage::QuotePage(TovraApi* client, Hooks pageHooks, QWidget* parent)
    : QWidget(parent)
    , api(client)
    , hooks(std::move(pageHooks))
{
    // A window too short for the chart's drawing tools scrolls the page instead.
    QVBoxLayout* layout = scrollingPageLayout(this);
    layout->setSpacing(11);

    auto* functionRow = new QHBoxLayout;
    functionTabs = new QTabBar;
    functionTabs->setObjectName(QStringLiteral("securityFunctions"));
    functionTabs->setExpanding(false);
    functionTabs->setDrawBase(false);
    researchBox = new QComboBox;
    researchBox->setObjectName(QStringLiteral("moreResearch"));
    setAccessibleNames(researchBox, QStringLiteral("更多研究"), QStringLiteral("更多研究"), QStringLiteral("More research"));
    // Refilled for each security and language, beside the tabs: its text stays whole.
    keepCurrentTextWhole(researchBox);
    functionRow->addWidget(functionTabs);
    functionRow->addWidget(researchBox);
    functionRow->addStretch();
    layout->addLayout(functionRow);
    // tabBarClicked reports user clicks, including one on the tab that is already current, and
    // stays silent when markFunction selects a tab. With currentChanged, marking the route's
    // function would open it again.
    connect(functionTabs, &QTabBar::tabBarClicked, this, &QuotePage::functionTabClicked);
    connect(researchBox, &QComboBox::activated, this, [this](int index) {
        // Item 0 is the "More research" heading and carries no function id, so choosing it does
        // nothing. As activated comes from the user alone, resetting the box to 0 in code opens
        // nothing either.
        if (index > 0)
            hooks.openFunction(workspaceOfInstrument(), researchBox->itemData(index).toString());
    });

    QHBoxLayout* eyebrowRow = nullptr;
    layout->addWidget(strip(&eyebrowRow, 0));
    eyebrowLabel = label(QString(), "eyebrow");
    eyebrowRow->addWidget(eyebrowLabel);
    eyebrowRow->addStretch();
    watchToggle = button(QStringLiteral("加入自选"), "watchButton");
    connect(watchToggle, &QPushButton::clicked, this, [this] { hooks.toggleWatch(); });
    eyebrowRow->addWidget(watchToggle);
    auto* trade = button(QStringLiteral("模拟交易"), "tradeButton");
    connect(trade, &QPushButton::clicked, this, [this] {
        if (!hooks.trade)
            return;
        // The currency of the shown series overrides the one recorded with the security, and the
        // change stays in current after the hook returns.
        if (!prices.currency.isEmpty())
            current.currency = prices.currency;
        // NaN stands for "no price", since 0 could be taken for a real close. The test also keeps
        // constLast() from being called on an empty candle list.
        hooks.trade(current, prices.isEmpty() ? std::nan("") : prices.candles.constLast().close);
    });
    eyebrowRow->addWidget(trade);
    auto* ask = button(QStringLiteral("AI 研究"), "askResearch");
    connect(ask, &QPushButton::clicked, this, [this] {
        if (hooks.askResearch)
            hooks.askResearch();
    });
    eyebrowRow->addWidget(ask);

    QHBoxLayout* titleRow = nullptr;
    layout->addWidget(strip(&titleRow, 0));
    titleLabel = label(QString(), "pageTitle");
    // The security's name and listing are data: shown as the service gives them.
    keepAsWritten(eyebrowLabel);
    keepAsWritten(titleLabel);
    sessionLabel = label(QString(), "muted");
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    titleRow->addWidget(sessionLabel);

    // The price and the day's figures share a line where there is room; in a narrow window
    // the figures go under the price, each whole.
    auto* summary = new QFrame;
    summary->setObjectName(QStringLiteral("quoteSummary"));
    auto* summaryFlow = new FlowLayout(summary);
    summaryFlow->setContentsMargins(18, 11, 18, 13);
    summaryFlow->setSpacing(16);
    summaryFlow->setLineSpacing(8);
    auto* priceBox = new QWidget;
    auto* priceColumn = new QVBoxLayout(priceBox);
    priceColumn->setContentsMargins(0, 0, 0, 0);
    priceColumn->setSpacing(0);
    priceLabel = label(QStringLiteral("—"), "lastPrice");
    priceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    changeLabel = label(QString(), "muted");
    priceColumn->addWidget(priceLabel);
    priceColumn->addWidget(changeLabel);
    summaryFlow->addWidget(priceBox);
    auto* figures = new QWidget;
    // Expanding lets the figures take the width left beside the price box, which the four equal
    // columns then divide among themselves.
    figures->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* summaryRow = new QHBoxLayout(figures);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(16);
    summaryFlow->addWidget(figures);
    openLabel = summaryColumn(summaryRow, QStringLiteral("开盘"));
    highLabel = summaryColumn(summaryRow, QStringLiteral("最高"));
    lowLabel = summaryColumn(summaryRow, QStringLiteral("最低"));
    volumeLabel = summaryColumn(summaryRow, QStringLiteral("成交量"));
    layout->addWidget(summary);

    quoteTabs = new QTabWidget;
    quoteTabs->setObjectName(QStringLiteral("quoteTabs"));
    layout->addWidget(quoteTabs, 1);

    // Tab 0: the chart under its toolbar.
    auto* chartTab = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartTab);
    chartLayout->setContentsMargins(12, 10, 12, 6);
    chartLayout->setSpacing(5);
    // The ranges and the chart's tools wrap onto two lines in a narrow window, each group
    // whole, the tools kept to the right.
    auto* toolbarRow = new QWidget;
    auto* toolbarFlow = new FlowLayout(toolbarRow);
    toolbarFlow->setLastFlushRight(true);
    toolbarFlow->setLineSpacing(5);
    QHBoxLayout* ranges = nullptr;
    toolbarFlow->addWidget(strip(&ranges, 0));
    QHBoxLayout* toolbar = nullptr;
    toolbarFlow->addWidget(strip(&toolbar, 0));
    chartLayout->addWidget(toolbarRow);
    for (const char* key : rangeKeys) {
        const QString rangeKey = QString::fromLatin1(key);
        QPushButton* choice = button(rangeKey, "periodButton");
        choice->setCheckable(true);
        choice->setProperty("range", rangeKey);
        // range starts as "1y", so that button is the one checked before any load.
        choice->setChecked(rangeKey == range);
        // A click toggles a checkable button by itself, so a click on the selected range would
        // uncheck it. setRange writes the checked state of all the buttons again, which keeps the
        // current one down.
        connect(choice, &QPushButton::clicked, this, [this, rangeKey] { setRange(rangeKey); });
        rangeButtons.append(choice);
        ranges->addWidget(choice);
    }
    periodBox = new QComboBox;
    periodBox->setObjectName(QStringLiteral("period"));
    setAccessibleNames(periodBox, QStringLiteral("K 线周期"), QStringLiteral("K 線週期"), QStringLiteral("Bar period"));
    for (const Period& period : periodNames)
        periodBox->addItem(QString::fromUtf8(period.cn));
    // Connected after the items are added: the first addItem moves the index from -1 to 0, and
    // changePeriod would then run before the chart exists.
    connect(periodBox, &QComboBox::currentIndexChanged, this, &QuotePage::changePeriod);
    toolbar->addWidget(periodBox);
    QPushButton* refresh = button(QStringLiteral("刷新"), "refreshPrices");
    // Refresh passes false for useCache and leaves range, period and controlSequence as they are.
    connect(refresh, &QPushButton::clicked, this, [this] { loadHistory(false); });
    toolbar->addWidget(refresh);
    QPushButton* settings = button(QString(), "chartPreferences");
    // The menu is built before the chart exists. That works because its handlers look up the chart
    // member when the menu opens or an action fires, not while it is being built.
    settings->setMenu(chartSettingsMenu());
    toolbar->addWidget(settings);
    QPushButton* dates = button(QStringLiteral("日期区间…"), "dateBounds");
    connect(dates, &QPushButton::clicked, this, &QuotePage::openDateRange);
    toolbar->addWidget(dates);
    expandButton = button(QString(), "expandChart");
    connect(expandButton, &QPushButton::clicked, this, [this] { expandChart(!expanded); });
    toolbar->addWidget(expandButton);
    // Escape anywhere in the window collapses the chart; only while it is expanded, so the
    // chart keeps the key for its drawings otherwise.
    collapseShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { expandChart(false); });
    collapseShortcut->setContext(Qt::WindowShortcut);
    relabelExpand();
    chart = new ChartWidget;
    chart->setObjectName(QStringLiteral("chart"));
    chart->setMinimumSize(chartMinimum);
    chartLayout->addWidget(chart, 1);
    quoteTabs->addTab(chartTab, QStringLiteral("价格图表"));

    // Tab 1: the candle table and its export.
    auto* historyTab = new QWidget;
    auto* historyLayout = new QVBoxLayout(historyTab);
    QHBoxLayout* exportRow = nullptr;
    historyLayout->addWidget(strip(&exportRow, 0));
    exportRow->addStretch();
    QPushButton* exportButton = button(QStringLiteral("导出 CSV"), nullptr);
    connect(exportButton, &QPushButton::clicked, this, &QuotePage::exportCSV);
    exportRow->addWidget(exportButton);
    historyModel = new HistoryModel(this);
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("historyTable"));
    table->setModel(historyModel);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(32);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    historyLayout->addWidget(table, 1);
    quoteTabs->addTab(historyTab, QStringLiteral("历史行情"));

    // Tab 2: statistics of the displayed series.
    auto* statsTab = new QWidget;
    auto* statsLayout = new QVBoxLayout(statsTab);
    statsNote = label(QString(), "muted");
    statsTable = grid({QStringLiteral("指标"), QStringLiteral("数值"), QStringLiteral("计算口径")});
    statsLayout->addWidget(statsNote);
    statsLayout->addWidget(statsTable, 1);
    quoteTabs->addTab(statsTab, QStringLiteral("技术分析"));

    CompanyPanel::Hooks companyHooks;
    // The panel gets copies of the account hooks, so assigning new functions to the page's hooks
    // later would not reach it.
    companyHooks.accountId = this->hooks.accountId;
    companyHooks.memberName = this->hooks.memberName;
    companyHooks.signIn = this->hooks.signIn;
    // Both tests are needed: the company tab can be the current one while the whole page is hidden
    // behind another view of the window.
    companyHooks.onScreen = [this] { return isVisible() && quoteTabs->currentIndex() == CompanyTab; };
    companyHooks.tr3 = [](QString cn, QString tw, QString en) { return tr3(cn, tw, en); };
    company = new CompanyPanel(api, std::move(companyHooks));
    quoteTabs->addTab(company, QStringLiteral("公司与财务"));
    facts = new SecurityFacts(api);
    quoteTabs->addTab(facts, QStringLiteral("F10 资料"));
    // Connected once all tabs are in place, so neither handler can run before company and facts
    // are created. The signal comes only when the index changes; code that finds its tab already
    // in front has to load for itself, as showInstrument and showCore do.
    connect(quoteTabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == CompanyTab)
            refreshCompany();
        else if (tab == FundamentalsTab)
            showFacts();
    });

    quoteStatus = label(QString(), "quoteProvenance");
    quoteStatus->setProperty("role", QStringLiteral("muted"));
    quoteStatus->setWordWrap(true);
    layout->addWidget(quoteStatus);
}

// From here on the trade button, the function links and showFacts use the new security, while the
// titles, the function row and the company panel keep the earlier one until showInstrument runs.
void QuotePage::setInstrument(const Instrument& instrument)
{
    current = instrument;
}

// Records the security first, because showFacts and updateQuoteToolbar read it from current. It
// starts no history load, and the rebuilt function row needs markFunction afterwards.
void QuotePage::showInstrument(const Instrument& instrument)
{
    current = instrument;
    ++instrumentGeneration;
    company->setInstrument(instrument);
    facts->reset();
    // With the fundamentals tab already in front no currentChanged will come, so the facts just
    // reset are requested here. Otherwise they wait until the tab is opened.
    if (quoteTabs->currentIndex() == FundamentalsTab)
        showFacts();
    QStringList eyebrow;
    // Empty parts are left out so that no separator stands alone: without a market, the line holds
    // the asset name and the symbol with one slash between them.
    for (const QString& part : {assetName(instrument.asset), instrument.market, instrument.symbol}) {
        if (!part.isEmpty())
            eyebrow.append(part);
    }
    eyebrowLabel->setText(eyebrow.join(QStringLiteral("   /   ")));
    titleLabel->setText(instrument.name.isEmpty() ? instrument.symbol : instrument.name);
    updateQuoteToolbar();
}

// Only stores the state. The range buttons and the intraday period follow at the next
// updateQuoteToolbar, which asks intradayAvailable.
void QuotePage::setSignedIn(bool member)
{
    signedIn = member;
}

// Clears what was kept for the account but reads nothing again: the displayed prices stay, and new
// data comes with the caller's next load.
void QuotePage::forgetAccount()
{
    ++historyGeneration;
    recentCharts.clear();
    company->forgetAccount();
    facts->reset();
}

void QuotePage::showFacts()
{
    // Without an accountId hook the account is passed as an empty string.
    facts->showFor(current, hooks.accountId ? hooks.accountId() : QString(), desktopLanguage());
}

void QuotePage::showCore()
{
    // The panel's inner tab is chosen before the panel is shown, so it comes up on that tab. If
    // showTab changes the tab, its signal already runs refreshCompany and with it ensureCore; the
    // last call covers the case where the company tab was in front, so ensureCore can run twice in
    // a row.
    company->setCurrentIndex(1);
    showTab(CompanyTab);
    company->ensureCore();
}

void QuotePage::refreshCompany()
{
    // The window may call this at any time; with another tab in front nothing is requested, and
    // opening the company tab later comes back here through currentChanged.
    if (quoteTabs->currentIndex() != CompanyTab)
        return;
    company->loadCompany(false);
    company->ensureCore();
}

// The function row is rebuilt on the way, which drops its marked function, so markFunction has to
// follow a language switch as well.
void QuotePage::relabel()
{
    historyModel->setLanguage(desktopLanguage());
    relabelTabs();
    relabelSummary();
    updateQuoteToolbar();
    relabelExpand();
}

void QuotePage::relabelTabs()
{
    const QString language = desktopLanguage();
    for (int i = 0; i < quoteTabs->count() && i < int(std::size(tabTitles)); ++i) {
        const TabTitle& title = tabTitles[i];
        // Qt reads a single ampersand in a tab text as a shortcut mark, so titles such as "Price &
        // volume" pass through literalButtonText.
        quoteTabs->setTabText(i, literalButtonText(languageText(language, title.cn, title.tw, title.en)));
    }
}

// Looks for the function among the tabs first, then among the research items. An id found at
// research item 3 and on no tab sets the box to 3 and secondaryActive to true; an id found on a
// tab sets the box back to 0. An id found in neither leaves the current tab as it was, with the
// box at 0 and secondaryActive false.
void QuotePage::markFunction(const QString& function)
{
    const QSignalBlocker tabsBlocked(functionTabs);
    const QSignalBlocker boxBlocked(researchBox);
    int tab = -1;
    for (int i = 0; i < functionTabs->count(); ++i) {
        if (functionTabs->tabData(i).toString() == function) {
            tab = i;
            break;
        }
    }
    if (tab >= 0)
        functionTabs->setCurrentIndex(tab);
    const int item = researchBox->findData(function, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const bool secondary = tab < 0 && item > 0;
    researchBox->setCurrentIndex(secondary ? item : 0);
    functionTabs->setProperty("secondaryActive", secondary);
    // Style sheet rules that test a dynamic property are not evaluated again when it changes;
    // taking the style off and putting it back makes the new secondaryActive value show.
    functionTabs->style()->unpolish(functionTabs);
    functionTabs->style()->polish(functionTabs);
}

int QuotePage::currentTab() const
{
    return quoteTabs->currentIndex();
}

void QuotePage::showTab(int tab)
{
    quoteTabs->setCurrentIndex(tab);
}

void QuotePage::themeChanged()
{
    chart->update();
}

void QuotePage::bindChartAccount(const QString& account)
{
    // The id comes from current, so the security has to be set before the binding. A listing
    // without an id gives an empty string.
    chart->bindAccount(api, account, remoteInstrument(current).value(QLatin1String("id")).toString());
}

// Display styles and view actions of the chart, each performed as the chart's own control.
QMenu* QuotePage::chartSettingsMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chartSettingsMenu"));
    static const std::pair<const char*, const char*> styles[] = {
        {"K 线", "style:candle"}, {"竹节线", "style:ohlc"}, {"连续线", "style:line"}};
    static const std::pair<const char*, const char*> actions[] = {
        {"回到最新", "action:latest"}, {"重设", "action:reset"}, {"缩小", "action:zoom-out"}, {"放大", "action:zoom-in"}};
    for (const auto& [text, key] : styles) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(QString::fromLatin1(key));
        action->setCheckable(true);
    }
    menu->addSeparator();
    for (const auto& [text, key] : actions)
        menu->addAction(QString::fromUtf8(text))->setData(QString::fromLatin1(key));
    // A click flips a checkable action whatever the chart then does, and the style can change
    // outside this menu. The checks are therefore rewritten from the chart's own state at each
    // opening: a display of "line" gives "style:line", which checks the third style, and a missing
    // display checks none.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        const QString shown = QStringLiteral("style:")
            + chart->nativeObservation().value(QLatin1String("state")).toObject().value(QLatin1String("display")).toString();
        for (QAction* action : menu->actions()) {
            if (action->isCheckable())
                action->setChecked(action->data().toString() == shown);
        }
    });
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const QString key = action->data().toString();
        // The action holds a key, while applyControl wants the entry's id, so the current entries
        // are searched for the key. An entry counts only if "supported" is exactly true; with no
        // match the click does nothing. The undefined value means the control gets no argument.
        for (const QJsonValue& value : chart->controlEntries()) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QLatin1String("key")).toString() == key && entry.value(QLatin1String("supported")) == QJsonValue(true)) {
                chart->applyControl(entry.value(QLatin1String("id")).toString(), QJsonValue(QJsonValue::Undefined));
                return;
            }
        }
    });
    return menu;
}

QString QuotePage::workspaceOfInstrument() const
{
    const QJsonValue workspace = remoteInstrument(current).value(QLatin1String("workspace"));
    // A listing without a text workspace is treated as a stock, so the links have an area to open.
    return workspace.isString() ? workspace.toString() : QStringLiteral("stocks");
}

void QuotePage::functionTabClicked(int index)
{
    // A click on the bar beside its tabs arrives as index -1.
    if (index < 0)
        return;
    const QString id = functionTabs->tabData(index).toString();
    // These three ids are views of this page and all lead to the chart tab. Any other tab, such as
    // news or financials, is opened by the window through openFunction.
    if (id != QLatin1String("overview") && id != QLatin1String("chart") && id != QLatin1String("quote")) {
        hooks.openFunction(workspaceOfInstrument(), id);
        return;
    }
    quoteTabs->setCurrentIndex(ChartTab);
    hooks.functionChosen(id);
}

// Members get intraday ranges for stocks, ETFs and futures of the "cn" market: a "cn" listing with
// asset "etf" passes, while one with another asset, or a stock with a different marketId, does
// not.
bool QuotePage::intradayAvailable() const
{
    // Guests read the short ranges from the outside quote service.
    if (!signedIn)
        return true;
    const QJsonObject listing = remoteInstrument(current);
    const QString asset = listing.value(QLatin1String("asset")).toString();
    return listing.value(QLatin1String("marketId")).toString() == QLatin1String("cn")
        && (asset == QLatin1String("stock") || asset == QLatin1String("etf") || asset == QLatin1String("future"));
}

// Refills the function row for the security's workspace, then renews range and period texts and
// their availability. An unknown workspace borrows the stocks area; if that is missing too, the
// row keeps just the research heading. The refill leaves the first tab and item 0 selected, and
// neither range nor the loaded series is touched.
void QuotePage::updateQuoteToolbar()
{
    const TerminalArea* area = terminalArea(workspaceOfInstrument());
    if (!area)
        area = terminalArea(QStringLiteral("stocks"));

    const QSignalBlocker tabsBlocked(functionTabs);
    const QSignalBlocker boxBlocked(researchBox);
    while (functionTabs->count() > 0)
        functionTabs->removeTab(0);
    researchBox->clear();
    researchBox->addItem(tr3(QStringLiteral("更多研究"), QStringLiteral("更多研究"), QStringLiteral("More research")));
    if (area) {
        for (const TerminalFunction& entry : area->functions) {
            const QString id = entry.id;
            // These five ids become tabs, in the order of the area's list, and the rest go into
            // the research box. Both store the id as data, which is how markFunction and the click
            // handlers find it again.
            if (id == QLatin1String("overview") || id == QLatin1String("news") || id == QLatin1String("financials")
                || id == QLatin1String("quote") || id == QLatin1String("chart")) {
                const QString title = id == QLatin1String("overview")
                    ? tr3(QStringLiteral("综合屏"), QStringLiteral("綜合屏"), QStringLiteral("Overview"))
                    : entry.names.text(desktopLanguage());
                functionTabs->setTabData(functionTabs->addTab(literalButtonText(title)), id);
            } else {
                researchBox->addItem(entry.names.text(desktopLanguage()), id);
            }
        }
    }
    // A hidden tab bar lays its new tabs out without telling its layout, which would keep the
    // width of the old texts: measured again here, after the language switch's restyling.
    functionTabs->updateGeometry();

    const bool intraday = intradayAvailable();
    for (QPushButton* choice : std::as_const(rangeButtons)) {
        const QString key = choice->property("range").toString();
        QString text = key;
        if (desktopLanguage() != QLatin1String("en")) {
            // Both Chinese scripts share these characters: "3mo" becomes "3月", "10y" becomes "10年"
            // and "5d" becomes "5天". "max" contains none of the replaced parts and gets a word of
            // its own. The lookup uses key, so the changed text never affects which range a button
            // loads.
            text.replace(QLatin1String("mo"), QStringLiteral("月"));
            text.replace(u'y', QStringLiteral("年"));
            text.replace(u'd', QStringLiteral("天"));
            if (key == QLatin1String("max"))
                text = QStringLiteral("全部");
        }
        choice->setText(text);
        choice->setEnabled(intraday || !intradayRange(key));
    }

    // A combo box cannot disable a single item itself; its default model, a QStandardItemModel,
    // can.
    if (auto* items = qobject_cast<QStandardItemModel*>(periodBox->model())) {
        if (QStandardItem* item = items->item(intradayItem))
            item->setEnabled(intraday);
    }
    for (int i = 0; i < periodBox->count() && i < int(std::size(periodNames)); ++i) {
        const Period& period = periodNames[i];
        periodBox->setItemText(i, languageText(desktopLanguage(), period.cn, period.tw, period.en));
    }
}

// The common path for range buttons, custom dates and period changes that need other data.
// "custom" matches no button, so all of them end up unchecked, and presetRange keeps the last
// range that was not custom.
void QuotePage::setRange(QString key)
{
    ++controlSequence;
    range = key;
    if (key != QLatin1String("custom"))
        presetRange = key;
    for (QPushButton* choice : std::as_const(rangeButtons))
        choice->setChecked(choice->property("range").toString() == key);
    {
        // Blocked so that moving the box does not call changePeriod, which could call setRange
        // again. An intraday range forces the intraday item; leaving one falls back to daily bars,
        // while a weekly, monthly or yearly choice is kept.
        const QSignalBlocker blocked(periodBox);
        if (intradayRange(key))
            periodBox->setCurrentIndex(intradayItem);
        else if (periodBox->currentIndex() == intradayItem)
            periodBox->setCurrentIndex(0);
    }
    loadHistory(false);
}

void QuotePage::changePeriod(int index)
{
    ++controlSequence;
    // Intraday bars and longer bars need different data. If range and period agree, the loaded
    // series is just redrawn, as for Weekly on a range that is not intraday. Choosing Intraday on
    // such a range loads "1d", and choosing Daily or longer on an intraday range loads "1mo". In
    // those two cases setRange raises controlSequence a second time, so it shows that something
    // changed, not how many clicks there were.
    const bool intraday = intradayRange(range);
    if (index == intradayItem && !intraday)
        setRange(QStringLiteral("1d"));
    else if (index == intradayItem || !intraday)
        drawHistory();
    else
        setRange(QStringLiteral("1mo"));
}

void QuotePage::openDateRange()
{
    // The dialog is opened without waiting for an answer, so it lives on the heap and deletes
    // itself on closing. Cancelling leaves the range and the stored dates unchanged.
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr3(QStringLiteral("自定义日期区间"), QStringLiteral("自訂日期區間"), QStringLiteral("Custom date range")));
    // Wide enough for its title in the frame, which the two short rows alone would cut.
    dialog->setMinimumWidth(320);
    auto* form = new QFormLayout(dialog);

    const QDate today = QDate::currentDate();
    QDate from = today.addMonths(-3);
    QDate to = today;
    // The editors start from the first and last candle shown, so the user adjusts the visible
    // span; with no series they offer the last three months.
    if (!prices.isEmpty()) {
        from = prices.clockTime(prices.candles.constFirst()).date();
        to = prices.clockTime(prices.candles.constLast()).date();
    }
    const auto dateEdit = [today](QDate date) {
        auto* edit = new QDateEdit(date);
        edit->setCalendarPopup(true);
        // The editor pulls a later date back to this limit, so a last candle dated after the local
        // day appears as today.
        edit->setMaximumDate(today);
        return edit;
    };
    QDateEdit* fromEdit = dateEdit(from);
    QDateEdit* toEdit = dateEdit(to);
    addFormRow(form, tr3(QStringLiteral("从"), QStringLiteral("從"), QStringLiteral("From")), fromEdit);
    addFormRow(form, tr3(QStringLiteral("至"), QStringLiteral("至"), QStringLiteral("To")), toEdit);
    // Under the dates while a reversed range holds the dialog open; the dictionary gives its text.
    QLabel* note = dateRangeNote(true);
    form->addRow(note);
    for (QDateEdit* edit : {fromEdit, toEdit}) {
        // Any edit hides the note without testing the dates again; the test is repeated when OK is
        // pressed. The height is adjusted only if the note was showing.
        connect(edit, &QDateEdit::dateChanged, note, [dialog, note] {
            if (!note->isHidden()) {
                note->hide();
                dialog->adjustSize();
            }
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, fromEdit, toEdit, note] {
        // A reversed range keeps the dialog open for correction.
        if (reversedDateRange(fromEdit->date(), toEdit->date())) {
            sayReversedRange(note);
            // A shown dialog takes the height of wrapped lines only when asked.
            dialog->adjustSize();
            return;
        }
        // The dates are stored before setRange because it starts the load at once, and a custom
        // range has no other source for its bounds.
        customFrom = fromEdit->date();
        customTo = toEdit->date();
        setRange(QStringLiteral("custom"));
        dialog->accept();
    });
    dialog->open();
}
