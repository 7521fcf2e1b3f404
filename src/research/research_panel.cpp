/*
 * Runs four modules over one shared set of widgets: dataset queries, IPO dates, market briefings
 * and the way into the chat. showModule() decides what is visible, refresh() sends the request of
 * the current module, and answered() shows a failure or passes the result to rows() or
 * renderBriefing(). The counter `generation` ties them together: a change of module, account,
 * market, filter or row limit raises it, and a reply that carries an older number is dropped.
 * Table results stay in `results` and `resultFields` for the CSV export, while briefings are kept
 * per market in `editions`.
 */
#include "research/research_panel.h"

#include "market/date_range.h"
#include "market/terminal_controls.h"
#include "research/briefing_dashboard.h"
#include "research/workbench_data.h"
#include "service/tovra_api.h"
#include "ui/dates/date_range_note.h"
#include "ui/dialogs/save_path.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/status_line.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTimeZone>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Describes one tab. `page` is an index into the `pages` stack, so it has to match the order in
// which build() adds the pages.
struct ModuleText {
    const char* id;
    const char* tab;
    int page;
    const char* title;
    const char* subtitle;
    const char* action;  // empty: the workbench's depends on its catalog; chat keeps what was there
};

// The order of the rows is the order of the tabs. The first row also serves moduleText() as the
// answer for an unknown id, so it should stay the workbench, which showModule() falls back to as
// well.
const ModuleText modules[] = {
    {"workbench", "数据工作台", 0, "数据工作台", "从 Tovra 数据目录选择数据集，并按证券、日期或交易所筛选。", ""},
    {"ipo", "IPO 日历", 1, "IPO 日历", "查询中国 A 股新股的申购、发行价格和上市日期。", "查询日期区间"},
    {"briefing", "市场简报", 2, "市场快报", "查看 Tovra 已发布的指数、成交量与市场宽度。", "读取简报"},
    {"chat", "AI 研究", 3, "AI 研究对话", "发送问题到 Tovra 研究助手，使用当前账户的研究额度。", ""},
};

const ModuleText& moduleText(const QString& id)
{
    for (const ModuleText& text : modules) {
        if (id == QLatin1String(text.id))
            return text;
    }
    return modules[0];
}

QDateEdit* dateEdit(const QDate& date)
{
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    return edit;
}

// A 2xx status alone is not enough: a reply that carries a message counts as failed too, and the
// callers then show that message as the status.
bool succeeded(const TovraResult& result)
{
    return result.status >= 200 && result.status <= 299 && result.message.isEmpty();
}

// The editor's value as the parameters read it: a line's text as typed, a choice's data.
QString editorValue(const QWidget* editor)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    if (const auto* box = qobject_cast<const QComboBox*>(editor))
        return box->currentData().toString();
    // A null editor, as filterEditors.value() gives for an unknown name, fails both casts and ends
    // here as an empty string.
    return {};
}

// Gives the publication time in Hong Kong time, so 01:30 UTC prints as 09:30 HKT. Text that
// neither ISO format can read is returned as it stands, and a missing or non-string value gives an
// empty string, which renderBriefing() leaves out of the status.
QString publicationStamp(const QJsonObject& briefing)
{
    const QJsonValue generated = briefing.value(QStringLiteral("generatedAt"));
    const QString stamp = generated.isString() ? generated.toString() : QString();
    QDateTime instant = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!instant.isValid())
        instant = QDateTime::fromString(stamp, Qt::ISODate);
    if (!instant.isValid())
        return stamp;
    return instant.toTimeZone(QTimeZone("Asia/Hong_Kong")).toString(QStringLiteral("MM月dd日 HH:mm")) + QStringLiteral(" HKT");
}

}  // namespace

// The order matters: wire() connects widgets that build() creates. Connecting after building also
// keeps the initial selections made in build() from running handlers before the panel is ready.
// showModule() comes last because it sets the texts and visibility of what the other two prepared.
ResearchPanel::ResearchPanel(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    build();
    wire();
    showModule(QStringLiteral("workbench"));
}

// Creates the widgets of all modules once and leaves them in place; showModule() later just shows,
// hides and relabels them. What the user typed or chose in one module therefore survives a visit
// to another.
void ResearchPanel::build()
{
    // A short window scrolls the panel instead of squeezing its list to a row.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    scroll->setWidget(content);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    tabs = new QTabBar;
    tabs->setExpanding(false);
    tabs->setDrawBase(true);
    // The tab's data holds the module id, and both the currentChanged handler and showModule() go
    // by it, not by the tab's position or its translated label.
    for (const ModuleText& text : modules) {
        const int index = tabs->addTab(QString::fromUtf8(text.tab));
        tabs->setTabData(index, QString::fromLatin1(text.id));
    }

    titleLabel = new QLabel;
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(21);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    subtitleLabel = new QLabel;
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setProperty("role", QStringLiteral("muted"));

    pages = new QStackedWidget;
    // Maximum keeps the page no taller than its size hint, so spare height goes to the results
    // below. showModule() switches to Expanding for the chat, which has no results under it.
    pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* workbench = new QWidget;
    auto* workbenchLayout = new QVBoxLayout(workbench);
    workbenchLayout->setContentsMargins(0, 3, 0, 0);
    auto* searchRow = new QHBoxLayout;
    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(QStringLiteral("搜索数据集、字段或用途"));
    searchEdit->setClearButtonEnabled(true);
    setAccessibleNames(searchEdit, QStringLiteral("搜索数据目录"), QStringLiteral("搜尋資料目錄"), QStringLiteral("Search the data catalog"));
    categoryBox = new QComboBox;
    // The entry for all categories carries an empty string as its data, and filterCatalog() passes
    // that on as the category. loadCatalog() empties this box and must add the same entry again.
    categoryBox->addItem(QStringLiteral("所有分类"), QString());
    setAccessibleNames(categoryBox, QStringLiteral("数据分类"), QStringLiteral("資料分類"), QStringLiteral("Data category"));
    searchRow->addWidget(searchEdit, 1);
    searchRow->addWidget(categoryBox);
    workbenchLayout->addLayout(searchRow);
    datasetBox = new QComboBox;
    setAccessibleNames(datasetBox, QStringLiteral("数据集"), QStringLiteral("資料集"), QStringLiteral("Dataset"));
    // The entries are labels from the service's catalog, so the interface dictionary must leave
    // them alone.
    keepAsWritten(datasetBox);
    workbenchLayout->addWidget(datasetBox);
    filterArea = new QScrollArea;
    filterArea->setWidgetResizable(true);
    filterArea->setFrameShape(QFrame::NoFrame);
    filterArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* filters = new QWidget;
    filterForm = new QFormLayout(filters);
    filterForm->setContentsMargins(2, 2, 8, 2);
    filterForm->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    filterForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    filterArea->setWidget(filters);
    workbenchLayout->addWidget(filterArea);
    workbenchRangeNote = dateRangeNote(true);
    workbenchLayout->addWidget(workbenchRangeNote);
    pages->addWidget(workbench);

    auto* ipo = new QWidget;
    auto* ipoLayout = new QHBoxLayout(ipo);
    ipoLayout->setContentsMargins(0, 4, 0, 4);
    // The default range runs from 28 days back to 7 days ahead, 36 days with today included, so it
    // covers recent listings as well as the coming week.
    const QDate today = QDate::currentDate();
    startDate = dateEdit(today.addDays(-28));
    endDate = dateEdit(today.addDays(7));
    ipoLayout->addWidget(fieldCaption(QStringLiteral("起始日期"), startDate));
    ipoLayout->addWidget(startDate);
    ipoLayout->addWidget(fieldCaption(QStringLiteral("截止日期"), endDate));
    ipoLayout->addWidget(endDate);
    ipoRangeNote = dateRangeNote(true);
    ipoLayout->addWidget(ipoRangeNote, 1);
    ipoLayout->addStretch();
    pages->addWidget(ipo);

    auto* briefing = new QWidget;
    auto* briefingLayout = new QHBoxLayout(briefing);
    briefingLayout->setContentsMargins(0, 4, 0, 4);
    marketBox = new QComboBox;
    setAccessibleNames(marketBox, QStringLiteral("市场"), QStringLiteral("市場"), QStringLiteral("Market"));
    // The code is the entry's data: it is sent with the request, keys `editions`, and is what
    // marketChosen() looks for. The shown text is free to change, the code is not.
    for (const auto& [text, code] : {std::pair{"美国", "us"}, std::pair{"中国内地", "cn"}, std::pair{"中国香港", "hk"},
                                      std::pair{"日本", "jp"}, std::pair{"韩国", "kr"}, std::pair{"新加坡", "sg"}})
        marketBox->addItem(QString::fromUtf8(text), QString::fromLatin1(code));
    rankingBox = new QComboBox;
    setAccessibleNames(rankingBox, QStringLiteral("简报栏目"), QStringLiteral("簡報欄目"), QStringLiteral("Brief section"));
    // These entries carry no data. Their index goes straight to dashboard->setData(), so
    // reordering them would change which section the dashboard is asked for.
    for (const char* section : {"主要指数", "市场宽度", "成交量", "涨幅排行", "跌幅排行", "成交活跃"})
        rankingBox->addItem(QString::fromUtf8(section));
    // Index 5 is the last entry, the same number that is passed with an empty document when the
    // dashboard is cleared.
    rankingBox->setCurrentIndex(5);
    briefingLayout->addWidget(marketBox);
    briefingLayout->addWidget(rankingBox);
    briefingLayout->addStretch();
    pages->addWidget(briefing);

    auto* chat = new QWidget;
    auto* chatLayout = new QVBoxLayout(chat);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    auto* chatButton = new QPushButton(QStringLiteral("打开 Chat Sorvanel  ↗"));
    chatButton->setObjectName(QStringLiteral("researchChatButton"));
    chatLayout->addWidget(chatButton);
    chatLayout->addStretch();
    pages->addWidget(chat);

    auto* actions = new QHBoxLayout;
    rowLimit = new QSpinBox;
    rowLimit->setRange(1, 1000);
    rowLimit->setValue(200);
    rowLimit->setSuffix(QStringLiteral(" 行"));
    setAccessibleNames(rowLimit, QStringLiteral("最大返回行数"), QStringLiteral("最大回傳列數"), QStringLiteral("Maximum rows returned"));
    actionButton = new QPushButton(QStringLiteral("查询"));
    actionButton->setProperty("role", QStringLiteral("primary"));
    exportButton = new QPushButton(QStringLiteral("导出 CSV"));
    // Stays disabled until rows() receives at least one row; clearResults() disables it again.
    exportButton->setEnabled(false);
    statusLabel = new QLabel;
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // It shows the service's messages too: never relabelled; its fixed texts come from the
    // dictionary as they are set.
    keepAsWritten(statusLabel);
    actions->addWidget(rowLimit);
    actions->addWidget(actionButton);
    actions->addWidget(exportButton);
    actions->addWidget(statusLabel, 1);

    resultTable = new QTableWidget;
    resultTable->setAlternatingRowColors(true);
    resultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    resultTable->verticalHeader()->hide();
    resultTable->verticalHeader()->setDefaultSectionSize(34);
    resultTable->setShowGrid(false);
    resultTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    resultTable->horizontalHeader()->setStretchLastSection(true);
    // Service data: the dictionary must not relabel its headings.
    keepAsWritten(resultTable);

    catalogList = new QTreeWidget;
    catalogList->setObjectName(QStringLiteral("workbenchCatalogList"));
    catalogList->setRootIsDecorated(false);
    catalogList->setUniformRowHeights(true);
    catalogList->setHeaderLabels({QStringLiteral("数据集"), QStringLiteral("分类"), QStringLiteral("说明")});
    catalogList->setColumnWidth(0, 240);
    catalogList->setColumnWidth(1, 135);

    dashboard = new BriefingDashboard(this);

    layout->addWidget(tabs);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
    layout->addWidget(pages);
    layout->addLayout(actions);
    // The minimum heights give the outer scroll area something to hold on to: once the list cannot
    // have 220 pixels, the whole panel scrolls.
    resultTable->setMinimumHeight(220);
    catalogList->setMinimumHeight(220);
    layout->addWidget(resultTable, 1);
    layout->addWidget(catalogList, 1);
    layout->addWidget(dashboard, 1);

    // The callback is looked up at the click, so it may be set after construction. While it is
    // unset the button does nothing.
    connect(chatButton, &QPushButton::clicked, this, [this] {
        if (openChat)
            openChat();
    });
}

// Connects user actions to the methods that react to them. Several of these signals also fire when
// code changes a widget, which is why showModule() and filterCatalog() block signals around their
// own changes.
void ResearchPanel::wire()
{
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { showModule(tabs->tabData(index).toString()); });
    connect(searchEdit, &QLineEdit::textChanged, this, [this] { filterCatalog(); });
    // activated fires for a choice made by the user and not for setCurrentIndex(), so refilling
    // the categories in loadCatalog() does not start a filter run from here.
    connect(categoryBox, &QComboBox::activated, this, [this] { filterCatalog(); });
    connect(datasetBox, &QComboBox::currentIndexChanged, this, [this] { buildFilters(); });
    // A row's position serves as the index in datasetBox. This holds because filterCatalog() fills
    // both in the same loop, one entry each; sorting or grouping the list would break it.
    connect(catalogList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        datasetBox->setCurrentIndex(catalogList->indexOfTopLevelItem(item));
    });
    // In another module a market change needs no request, as showModule() calls openBriefing() on
    // the next visit and reads the box then.
    connect(marketBox, &QComboBox::currentIndexChanged, this, [this] {
        if (module == QLatin1String("briefing"))
            openBriefing();
    });
    // Another section is drawn from the briefing already held, with no new request.
    connect(rankingBox, &QComboBox::currentIndexChanged, this, [this] { renderBriefing(); });
    for (QDateEdit* day : {startDate, endDate})
        connect(day, &QDateEdit::dateChanged, ipoRangeNote, &QWidget::hide);
    connect(actionButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(rowLimit, &QSpinBox::valueChanged, this, [this] { rowLimitChanged(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportDialog(); });
    // The action button is hidden in the briefing module, yet its enabled state still tells
    // whether a request may start: refresh() disables it and answered() restores it, so a second
    // click during a request is ignored.
    dashboard->refresh = [this] {
        if (actionButton->isEnabled())
            refresh();
    };
    // Selecting the entry emits currentIndexChanged, and that opens the briefing. Choosing the
    // market already selected therefore does nothing, and an unknown code leaves the selection as
    // it was.
    dashboard->marketChosen = [this](const QString& code) {
        for (int i = 0; i < marketBox->count(); ++i) {
            if (marketBox->itemData(i).toString() == code) {
                marketBox->setCurrentIndex(i);
                return;
            }
        }
    };
    dashboard->rankingChosen = [this](int index) { rankingBox->setCurrentIndex(index); };
}

// Membership alone decides. Code that raises `generation` during a request has to call this,
// because the dropped reply never reaches answered() and the button would stay disabled.
void ResearchPanel::setActionEnabled()
{
    actionButton->setEnabled(member);
}

// Switches the panel to a module and starts it afresh: pending replies are dropped and results
// cleared before the new widgets appear. An id that matches none of the other three opens the
// workbench.
void ResearchPanel::showModule(QString id)
{
    if (id != QLatin1String("ipo") && id != QLatin1String("briefing") && id != QLatin1String("chat"))
        id = QStringLiteral("workbench");
    // Selecting the tab would emit currentChanged and enter this method a second time. The earlier
    // blocking state is put back, not simply switched off, in case a caller had blocked the
    // signals itself.
    const bool blocked = tabs->blockSignals(true);
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabData(i).toString() == id)
            tabs->setCurrentIndex(i);
    }
    tabs->blockSignals(blocked);

    ++generation;
    // Must be set before clearResults(), which reads it to decide whether the catalog list takes
    // the table's place.
    module = id;
    clearResults();
    phase = catalog.isEmpty() ? QStringLiteral("idle") : QStringLiteral("ready");
    nativeErrorCode.clear();

    const bool workbench = id == QLatin1String("workbench");
    const bool briefing = id == QLatin1String("briefing");
    const bool chat = id == QLatin1String("chat");
    // The briefing fills the panel with the dashboard, which has its own status, market choice and
    // refresh, so the common header and pages go away.
    for (QWidget* widget : {static_cast<QWidget*>(tabs), static_cast<QWidget*>(titleLabel),
                            static_cast<QWidget*>(subtitleLabel), static_cast<QWidget*>(pages)})
        widget->setVisible(!briefing);
    actionButton->setVisible(!briefing && !chat);
    statusLabel->setVisible(!briefing && !chat);
    rowLimit->setVisible(workbench);
    exportButton->setVisible(workbench);
    // The IPO table is visible from the start, even when empty. In the workbench the catalog list
    // stands here first, and rows() swaps in the table once there is a result.
    resultTable->setVisible(id == QLatin1String("ipo"));
    catalogList->setVisible(workbench);
    dashboard->setVisible(briefing);
    pages->setSizePolicy(QSizePolicy::Preferred, chat ? QSizePolicy::Expanding : QSizePolicy::Maximum);

    const ModuleText& text = moduleText(id);
    titleLabel->setText(QString::fromUtf8(text.title));
    subtitleLabel->setText(QString::fromUtf8(text.subtitle));
    pages->setCurrentIndex(text.page);
    if (workbench)
        actionButton->setText(catalog.isEmpty() ? QStringLiteral("载入数据目录") : QStringLiteral("查询数据"));
    else if (*text.action)
        actionButton->setText(QString::fromUtf8(text.action));
    // Texts set after the panel was shown reach the interface language at once.
    for (QWidget* widget : {static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(subtitleLabel),
                            static_cast<QWidget*>(actionButton)})
        relabelWidgetTree(widget);
    // Choosing the tab opens the chat at once; the button on the page is for opening it again.
    if (chat && openChat)
        openChat();

    setActionEnabled();
    statusLabel->setText(dictionaryText(member ? QStringLiteral("就绪") : QStringLiteral("请先登录 Tovra 账户。")));
    if (briefing)
        openBriefing();
    // The catalog is fetched just when it can be seen and used. The constructor's call ends
    // without a request, since the panel is not shown yet; later the action button loads a catalog
    // that is still empty.
    if (workbench && member && isVisible() && catalog.isEmpty())
        loadCatalog();
}

void ResearchPanel::setMember(bool signedIn, const QString& accountId)
{
    // A repeated notice of the same account must not throw away the results and filters on screen.
    if (signedIn == member && accountId == account)
        return;
    // From here on, what belonged to the former account is dropped: cached briefings, catalog,
    // results and the record of the last export.
    account = accountId;
    editions.clear();
    loadedMarket.clear();
    dashboard->setData(QJsonObject(), 5);
    phase = QStringLiteral("idle");
    nativeErrorCode.clear();
    catalogGeneration = querySequence = exportSequence = requestRevision = 0;
    lastExport = QJsonObject();
    // Raised, not reset like the counters above: starting again from 0 could bring back a number
    // that a request of the former account still carries, and its reply would be accepted.
    ++generation;
    member = signedIn;
    catalog = QJsonArray();
    // Emptying a box that had a selection emits currentIndexChanged, so buildFilters() runs and
    // removes the old editors. It reads `member` and may write a status, so `member` is set before
    // this and the final status after it.
    datasetBox->clear();
    catalogList->clear();
    clearResults();
    setActionEnabled();
    statusLabel->setText(dictionaryText(signedIn ? QStringLiteral("可查询账户有权限的数据。") : QStringLiteral("请先登录 Tovra 账户。")));
    if (module == QLatin1String("briefing"))
        openBriefing();
    else if (module == QLatin1String("workbench") && signedIn && isVisible())
        loadCatalog();
}

void ResearchPanel::setInstrument(const QString& chosen, const QString&)
{
    // Remembered even when no matching filter exists, because buildFilters() puts it into the
    // ts_code line of the next dataset. If that line exists now, a changed text also runs
    // filterChanged(), which clears the results.
    symbol = chosen;
    if (auto* line = qobject_cast<QLineEdit*>(filterEditors.value(QStringLiteral("ts_code"))))
        line->setText(chosen);
}

// Shows the selected market from `editions` when it was read before and fetches it otherwise.
// Raising `generation` first drops a reply still on its way for the former market, and
// setActionEnabled() then frees the button that request had disabled.
void ResearchPanel::openBriefing()
{
    ++generation;
    const QString market = marketBox->currentData().toString();
    dashboard->setMarket(market);
    dashboard->setRefreshEnabled(member);
    currentBriefing = QJsonObject();
    loadedMarket.clear();
    setActionEnabled();
    if (!member) {
        dashboard->setData(QJsonObject(), 5);
        dashboard->setStatus(QStringLiteral("请登录 Tovra，查看各市场已发布的快报。"));
        return;
    }
    const auto edition = editions.constFind(market);
    if (edition == editions.cend()) {
        // The former market's figures are removed before the request, so they never stand under
        // the new market's name while it loads.
        dashboard->setData(QJsonObject(), 5);
        refresh();
        return;
    }
    currentBriefing = edition->data;
    loadedMarket = market;
    renderBriefing();
    // An edition read 45,000 ms ago is used as it is; from 60,000 ms on a new one is requested.
    // refresh() does not clear a briefing, so the old one stays readable until the reply arrives.
    if (QDateTime::currentMSecsSinceEpoch() - edition->fetchedAt > 59999)
        refresh();
    else
        phase = QStringLiteral("ready");
}

void ResearchPanel::renderBriefing()
{
    // The section box can change while another module is open or before a briefing has arrived;
    // there is nothing to draw then.
    if (module != QLatin1String("briefing") || currentBriefing.isEmpty())
        return;
    dashboard->setData(currentBriefing, rankingBox->currentIndex());
    const QString stamp = publicationStamp(currentBriefing);
    QStringList parts{marketBox->currentText()};
    if (!stamp.isEmpty())
        parts.append(QStringLiteral("数据更新 ") + stamp);
    parts.append(currentBriefing.value(QStringLiteral("cacheStatus")).toString() == QLatin1String("stale")
                     ? QStringLiteral("上次发布的快照")
                     : QStringLiteral("行情可能延迟"));
    dashboard->setStatus(parts.join(QStringLiteral("   ·   ")));
}

void ResearchPanel::loadCatalog()
{
    // The catalog shares the counter with queries, so leaving the module or changing a filter also
    // drops a catalog reply on its way.
    const qint64 asked = ++generation;
    ++catalogGeneration;
    phase = QStringLiteral("catalog-loading");
    nativeErrorCode.clear();
    actionButton->setEnabled(false);
    statusLabel->setText(dictionaryText(QStringLiteral("正在读取 Tovra 数据目录…")));
    // The reply can arrive after the panel is destroyed. The guarded pointer is then null and has
    // to be tested before `generation` is read.
    QPointer<ResearchPanel> self(this);
    api->workbenchCatalog([self, asked](const TovraResult& result) {
        if (!self || self->generation != asked)
            return;
        self->setActionEnabled();
        if (!succeeded(result)) {
            self->phase = QStringLiteral("catalog-error");
            self->nativeErrorCode = QStringLiteral("NATIVE_DATA_CATALOG_FAILED");
            self->statusLabel->setText(result.message);
            return;
        }
        self->phase = QStringLiteral("ready");
        self->catalog = result.body.value(QStringLiteral("datasets")).toArray();
        const bool blocked = self->categoryBox->blockSignals(true);
        self->categoryBox->clear();
        self->categoryBox->addItem(QStringLiteral("所有分类"), QString());
        // Collects the categories in the order in which the catalog first names them, skipping
        // repeats and empty ones.
        QStringList seen;
        for (const QJsonValue& dataset : std::as_const(self->catalog)) {
            const QString category = workbenchCategory(dataset.toObject());
            if (!category.isEmpty() && !seen.contains(category)) {
                seen.append(category);
                self->categoryBox->addItem(category, category);
            }
        }
        self->categoryBox->setCurrentIndex(0);
        self->categoryBox->blockSignals(blocked);
        // This also rebuilds the filters, and buildFilters() sets a status of its own, so the
        // message with the count has to follow it.
        self->filterCatalog();
        self->actionButton->setText(self->catalog.isEmpty() ? QStringLiteral("重新读取目录") : QStringLiteral("查询数据"));
        relabelWidgetTree(self->actionButton);
        const QStringList said = dictionaryForms(QStringLiteral("目录包含 %1 个数据集。"));
        const int count = self->datasetBox->count();
        sayInLanguage(self->statusLabel, said.at(0).arg(count), said.at(1).arg(count), said.at(2).arg(count));
    });
}

// Each entry of datasetBox carries its whole catalog object, so no lookup by id is needed. With
// nothing selected the result is an empty object, which the callers read as a dataset without
// parameters.
QJsonObject ResearchPanel::currentDataset() const
{
    return datasetBox->currentData().toJsonObject();
}

// Refills the dataset box and the catalog list from `catalog`, keeping the selected dataset if it
// is still listed. Otherwise the first match becomes current, as a combo box selects the first
// entry added to it when empty.
void ResearchPanel::filterCatalog()
{
    const QString kept = currentDataset().value(QStringLiteral("id")).toString();
    // Without the block, clearing and refilling would run buildFilters() for passing selections.
    // It is called once by hand below, when the final selection stands.
    const bool blocked = datasetBox->blockSignals(true);
    datasetBox->clear();
    catalogList->clear();
    const QString category = categoryBox->currentData().toString();
    const QString needle = searchEdit->text();
    for (const QJsonValue& element : std::as_const(catalog)) {
        const QJsonObject dataset = element.toObject();
        if (!workbenchListed(dataset, category, needle))
            continue;
        const QString id = dataset.value(QStringLiteral("id")).toString();
        const QString label = workbenchValueText(dataset.value(QStringLiteral("label")));
        const QString description = workbenchValueText(dataset.value(QStringLiteral("description")));
        datasetBox->addItem(label + QStringLiteral(" · ") + id, dataset);
        auto* row = new QTreeWidgetItem(catalogList, {label, workbenchCategory(dataset), description});
        row->setToolTip(0, plainToolTip(id));
        row->setToolTip(2, plainToolTip(description));
        if (!kept.isEmpty() && id == kept)
            datasetBox->setCurrentIndex(datasetBox->count() - 1);
    }
    buildFilters();
    datasetBox->blockSignals(blocked);
}

// Replaces the filter editors with those of the selected dataset. Results and pending replies
// belong to the former filters, so they go first; a running query counts as dropped and the button
// is enabled again.
void ResearchPanel::buildFilters()
{
    ++generation;
    clearResults();
    setActionEnabled();
    // Emptied before the rows are removed: removeRow() deletes the editors, and the map would be
    // left with dangling pointers.
    filterEditors.clear();
    while (filterForm->rowCount() > 0)
        filterForm->removeRow(0);

    const QJsonObject dataset = currentDataset();
    // If the current value lies above the new maximum, the spin box lowers it and emits
    // valueChanged, so rowLimitChanged() runs from here.
    rowLimit->setMaximum(workbenchRowLimit(dataset));
    for (const QJsonValue& element : dataset.value(QStringLiteral("params")).toArray()) {
        const QJsonObject parameter = element.toObject();
        const QString name = parameter.value(QStringLiteral("name")).toString();
        QWidget* editor = nullptr;
        if (parameter.value(QStringLiteral("type")).toString() == QLatin1String("enum")) {
            auto* box = new QComboBox;
            // The first choice shows a text but carries an empty string, so editorValue() reports
            // no value for it.
            box->addItem(QStringLiteral("全部"), QString());
            for (const QJsonValue& option : parameter.value(QStringLiteral("options")).toArray()) {
                const QString text = workbenchValueText(option);
                box->addItem(text, text);
            }
            keepAsWritten(box);
            connect(box, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
            editor = box;
        } else {
            auto* line = new QLineEdit;
            line->setMaxLength(200);
            if (parameter.value(QStringLiteral("type")).toString() == QLatin1String("date"))
                line->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
            else if (parameter.value(QStringLiteral("example")).isString())
                line->setPlaceholderText(parameter.value(QStringLiteral("example")).toString());
            // The text is set before the connection is made, so filling in the known symbol does
            // not count as a change by the user.
            if (name == QLatin1String("ts_code"))
                line->setText(symbol);
            connect(line, &QLineEdit::textChanged, this, [this] { filterChanged(); });
            editor = line;
        }
        addFormRow(filterForm, workbenchFieldName(name), editor);
        filterEditors.insert(name, editor);
    }
    filterArea->setVisible(!filterEditors.isEmpty());
    // The height follows the number of editors, at least 38 + 5 pixels each. At those minimums two
    // give 8 + 2 * 43 = 94; four give 180 and are held at 178, from where the area scrolls.
    int height = 8;
    for (const QWidget* editor : std::as_const(filterEditors))
        height += std::max(editor->sizeHint().height(), 38) + std::max(filterForm->verticalSpacing(), 5);
    filterArea->setFixedHeight(std::min(178, height));
    // When signed out, the request to sign in must stay visible.
    if (member)
        statusLabel->setText(dictionaryText(QStringLiteral("选择筛选条件后查询。")));
}

// Results on screen must match the filters above them, so a change clears them and drops a query
// that is still running. setActionEnabled() then makes a new query possible without waiting for
// the old reply.
void ResearchPanel::filterChanged()
{
    ++generation;
    clearResults();
    nativeErrorCode.clear();
    setActionEnabled();
    statusLabel->setText(dictionaryText(QStringLiteral("筛选条件已更改，点击查询。")));
}

QJsonArray ResearchPanel::parameters() const
{
    // workbenchParameters() asks for the values by name through this callback, so it needs no
    // knowledge of the editors.
    return workbenchParameters(currentDataset(),
                               [this](const QString& name) { return editorValue(filterEditors.value(name)); });
}

// Needs a selected dataset, well-formed values and a range that is not reversed. refresh() tests
// the reversed range earlier on its own, so a failure there usually means one of the other two.
bool ResearchPanel::validParameters() const
{
    const QJsonArray entries = parameters();
    return datasetBox->currentIndex() >= 0 && validWorkbenchParameters(entries) && reversedParameterRange(entries).isEmpty();
}

// Returns true when the request must not go out, after showing the note next to the dates
// concerned. The briefing has no range and always passes. clearResults() or a changed date hides
// the note again.
bool ResearchPanel::refuseReversedRange()
{
    const bool ipo = module == QLatin1String("ipo");
    const bool reversed = ipo ? reversedDateRange(startDate->date(), endDate->date())
                              : module == QLatin1String("workbench") && !reversedParameterRange(parameters()).isEmpty();
    if (!reversed)
        return false;
    sayReversedRange(ipo ? ipoRangeNote : workbenchRangeNote);
    return true;
}

// Starts the request of the current module. The checks come first and leave `generation` alone, so
// a refused request does not disturb what is on screen; past them the request gets its own number
// and the button is disabled until the reply.
void ResearchPanel::refresh()
{
    if (!member)
        return;
    const bool workbench = module == QLatin1String("workbench");
    const bool briefing = module == QLatin1String("briefing");
    if (module == QLatin1String("chat"))
        return;
    // Without a catalog there is no dataset to query, so the same button loads the catalog first.
    // The query needs another press.
    if (workbench && catalog.isEmpty()) {
        loadCatalog();
        return;
    }
    // Comes before validParameters(), which also fails for a reversed range but would lead to the
    // general message instead of the note at the dates.
    if (refuseReversedRange())
        return;
    if (workbench && !validParameters()) {
        statusLabel->setText(dictionaryText(QStringLiteral("请检查必填筛选项、日期和整数格式。")));
        return;
    }
    const qint64 asked = ++generation;
    if (briefing)
        ++requestRevision;
    else
        ++querySequence;
    // The workbench stays "ready" here because its progress is told by queryState.
    phase = workbench ? QStringLiteral("ready") : QStringLiteral("loading");
    nativeErrorCode.clear();
    actionButton->setEnabled(false);
    if (briefing) {
        dashboard->setRefreshEnabled(false);
        // With a briefing on screen its status line stays too, so the reader still sees how old
        // the figures are during the request.
        if (currentBriefing.isEmpty())
            dashboard->setStatus(QStringLiteral("正在读取") + marketBox->currentText() + QStringLiteral("已发布的市场快报…"));
    } else {
        clearResults();
    }
    // Set after clearResults(), which puts queryState back to "none".
    if (workbench)
        queryState = QStringLiteral("running");
    statusLabel->setText(dictionaryText(QStringLiteral("正在读取…")));

    QPointer<ResearchPanel> self(this);
    // A copy for the callback, so the reply is handled by the module that asked.
    const QString requestModule = module;
    // One callback serves all three requests. It tests the panel first, then the number, so a late
    // reply changes nothing, not even the button.
    const auto answer = [self, asked, requestModule](const TovraResult& result) {
        if (self && self->generation == asked)
            self->answered(result, requestModule);
    };
    if (workbench) {
        // The raw editor texts go along with the built parameters, and workbenchQueryItems() makes
        // the query from both.
        QList<std::pair<QString, QString>> values;
        for (auto it = filterEditors.cbegin(); it != filterEditors.cend(); ++it)
            values.append({it.key(), editorValue(it.value())});
        QUrlQuery query;
        for (const auto& [name, value] : workbenchQueryItems(rowLimit->value(), parameters(), values))
            query.addQueryItem(name, value);
        api->workbenchQuery(currentDataset().value(QStringLiteral("id")).toString(), query, answer);
    } else if (briefing) {
        api->briefing(marketBox->currentData().toString(), answer);
    } else {
        api->ipo(startDate->date(), endDate->date(), answer);
    }
}

// Ends a request whose number is still current. The button is freed before the outcome is looked
// at, so a failed request can be repeated at once.
void ResearchPanel::answered(const TovraResult& result, const QString& requestModule)
{
    const bool briefing = requestModule == QLatin1String("briefing");
    setActionEnabled();
    if (briefing)
        dashboard->setRefreshEnabled(member);
    if (!succeeded(result)) {
        queryState = QStringLiteral("failed");
        phase = requestModule == QLatin1String("workbench") ? QStringLiteral("ready") : QStringLiteral("error");
        nativeErrorCode = briefing ? QStringLiteral("NATIVE_MARKET_BRIEF_READ_FAILED") : QStringLiteral("NATIVE_DATA_QUERY_FAILED");
        statusLabel->setText(result.message);
        if (briefing) {
            const QString generated = currentBriefing.value(QStringLiteral("generatedAt")).toString();
            // After a failed refresh the former briefing stays on the dashboard, so the status
            // names its publication time before the error. Without one the error stands alone.
            dashboard->setStatus(generated.isEmpty() ? result.message
                                                     : QStringLiteral("上次发布 ") + generated + QStringLiteral("  ·  ") + result.message);
        }
        return;
    }
    phase = QStringLiteral("ready");
    queryState = QStringLiteral("succeeded");
    if (briefing) {
        // Reading the box now still gives the market that was asked for: a change of market goes
        // through openBriefing(), which raises `generation`, and the reply would not get here.
        const QString market = marketBox->currentData().toString();
        loadedMarket = market;
        currentBriefing = result.body;
        editions.insert(market, {result.body, QDateTime::currentMSecsSinceEpoch()});
        renderBriefing();
        return;
    }
    // Entries that are not strings are skipped. If none remain, rows() takes the names from the
    // data.
    QStringList fields;
    for (const QJsonValue& field : result.body.value(QStringLiteral("fields")).toArray()) {
        if (field.isString())
            fields.append(field.toString());
    }
    rows(result.body.value(QStringLiteral("data")).toArray(), fields, result.body.value(QStringLiteral("units")).toObject());
    statusLabel->setText(workbenchResultSummary(result.body));
}

void ResearchPanel::clearResults()
{
    // A refused range is told about the filters as they were: any change clears it with the
    // result.
    workbenchRangeNote->hide();
    resultTable->clear();
    resultTable->setColumnCount(0);
    resultTable->setRowCount(0);
    // This lets go of the briefing being shown but not of `editions`, so openBriefing() can bring
    // it back without a request.
    currentBriefing = QJsonObject();
    results = QJsonArray();
    resultFields.clear();
    lastExport = QJsonObject();
    queryState = QStringLiteral("none");
    // In the workbench the catalog list and the table share one place; with no result the list
    // returns.
    if (module == QLatin1String("workbench")) {
        resultTable->hide();
        catalogList->setVisible(true);
    }
    exportButton->setEnabled(false);
}

void ResearchPanel::rowLimitChanged()
{
    // The limit is sent with workbench queries alone, so it does not affect the results of other
    // modules.
    if (module != QLatin1String("workbench"))
        return;
    ++generation;
    clearResults();
    setActionEnabled();
    nativeErrorCode.clear();
}

// Shows a result and keeps its fields and rows for the export. The table gets display texts, while
// the export works from the stored JSON values.
void ResearchPanel::rows(const QJsonArray& data, const QStringList& fields, const QJsonObject& units)
{
    if (module == QLatin1String("workbench")) {
        catalogList->hide();
        resultTable->show();
    }
    // Without a list of fields the keys of the first row serve as columns, so a key that appears
    // just in later rows is not shown. An empty result without fields gives no columns.
    resultFields = fields.isEmpty() && !data.isEmpty() ? data.first().toObject().keys() : fields;
    results = data;
    exportButton->setEnabled(!data.isEmpty());

    resultTable->setRowCount(0);
    resultTable->setColumnCount(int(resultFields.size()));
    QStringList headings;
    for (const QString& field : std::as_const(resultFields)) {
        const QJsonValue unit = units.value(field);
        // A field with the unit "USD" gets " (USD)" after its name; a missing, empty or non-string
        // unit adds nothing.
        const QString suffix = unit.isString() && !unit.toString().isEmpty() ? QStringLiteral(" (%1)").arg(unit.toString()) : QString();
        headings.append(workbenchFieldName(field) + suffix);
    }
    resultTable->setHorizontalHeaderLabels(headings);
    resultTable->setRowCount(int(data.size()));
    for (int r = 0; r < data.size(); ++r) {
        const QJsonObject row = data.at(r).toObject();
        for (int c = 0; c < resultFields.size(); ++c)
            resultTable->setItem(r, c, new QTableWidgetItem(workbenchValueText(row.value(resultFields.at(c)))));
    }
    resultTable->resizeColumnsToContents();
    // Keeps long texts from pushing other columns out of sight and short ones from becoming too
    // narrow to grab: 500 pixels become 300 and 40 become 70.
    for (int c = 0; c < resultTable->columnCount(); ++c)
        resultTable->setColumnWidth(c, std::clamp(resultTable->columnWidth(c), 70, 300));
}

QByteArray ResearchPanel::csvResult() const
{
    // Built from the service's field names and values, not from the table, so headings with units
    // and column order on screen have no part in it.
    return workbenchCsv(resultFields, results);
}

// Writes the current result to `path` and returns whether the file is complete. An empty result is
// refused without a message; a file error is shown in the status.
bool ResearchPanel::saveExport(const QString& path)
{
    if (results.isEmpty())
        return false;
    const QByteArray bytes = csvResult();
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failure part
    // way leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        statusLabel->setText(file.errorString());
        return false;
    }
    // Counted after the commit, so a failed attempt changes neither the sequence nor the record of
    // the last export.
    ++exportSequence;
    // The record tells two things apart: sha256 covers the bytes of the file, resultHash the
    // fields and rows it came from, the same hash exportDialog() compares.
    lastExport = QJsonObject{
        {QStringLiteral("sequence"), exportSequence},
        {QStringLiteral("filename"), QFileInfo(path).fileName()},
        {QStringLiteral("path"), path},
        {QStringLiteral("rows"), int(results.size())},
        {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("bytes"), double(bytes.size())},
        {QStringLiteral("resultHash"), workbenchResultHash(resultFields, results)},
    };
    const QStringList said = dictionaryForms(QStringLiteral("已导出 "));
    sayInLanguage(statusLabel, said.at(0) + path, said.at(1) + path, said.at(2) + path);
    return true;
}

void ResearchPanel::exportDialog()
{
    // The dialog answers later: export the result it was asked for, or nothing once that
    // result is no longer the one shown.
    const QString asked = workbenchResultHash(resultFields, results);
    QPointer<ResearchPanel> self(this);
    askSavePath(this, QStringLiteral("导出查询结果"), QStringLiteral("tovra-data.csv"), QStringLiteral("CSV (*.csv)"),
                [self, asked](const QString& path) {
                    // The comparison goes by content and not by `generation`, so running the same
                    // query again while the dialog is open does not stop the export if the result
                    // is equal.
                    if (!self || path.isEmpty() || self->results.isEmpty()
                        || workbenchResultHash(self->resultFields, self->results) != asked)
                        return;
                    self->saveExport(path);
                });
}
