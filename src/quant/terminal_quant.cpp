/*
 * Runs the quant page: six tabs, three of which share one record list, a strategy editor, and the
 * buttons that act on them. A tab change or the refresh button calls reload(), which asks the
 * service for the tab's records, keeps them in items and has renderList() show them. Selecting a
 * row runs select(), which sets recordId, the buttons and the detail text; the summary follows
 * that text. Replies arrive later, so each is checked against listGeneration or accountId before
 * it is used. Row i of the list must stay the record at index i of items.
 */
#include "quant/terminal_quant.h"
#include "market/json_member.h"

#include "quant/strategy_document.h"
#include "quant/terminal_quant_community.h"
#include "quant/terminal_quant_studio.h"
#include "quant/terminal_strategy.h"
#include "quant/terminal_summary.h"
#include "service/tovra_api.h"
#include "ui/layouts/flow_layout.h"
#include "ui/layouts/page_scroll.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The values are tab indexes: they must follow the order of the addTab calls in the constructor
// and of tabRoutes in tabChanged().
enum Tab { OverviewTab = 0, EditorTab, FactorTab, RunTab, StudioTab, ModeTab };

// A missing member or one that isn't a string gives an empty string, which select() uses as its
// test for absence.
QString recordText(const QJsonObject& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

QLabel* roleLabel(const QString& text, const char* role)
{
    auto* label = new QLabel(text);
    label->setProperty("role", role);
    return label;
}

// A card of the overview: a button whose title and description labels let clicks through.
QPushButton* destinationCard(const QString& title, const QString& description)
{
    // The button has no text of its own, as the labels carry it, so the accessible name gives
    // assistive tools the title.
    QPushButton* card = button(QString(), "researchDestination");
    card->setAccessibleName(title);
    card->setMinimumHeight(80);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(17, 12, 17, 12);
    layout->setSpacing(5);
    // A button measures its own text, not the labels laid over it: the layout keeps the card
    // as large as its texts need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QLabel* label : {roleLabel(title + QStringLiteral("  ↗"), "sectionTitle"), roleLabel(description, "muted")}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    return card;
}

// The pages that can hold the shared record list. tabChanged() casts their layout to QVBoxLayout,
// so a page made here must keep that type.
QWidget* listPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 5, 0, 0);
    return page;
}

}  // namespace

// Builds the whole page before it connects the signals that use it. The last two calls,
// resetEditor() and setBusy(), come at the end because select(), run by setBusy(), touches the
// list, the tabs and nearly all the action buttons.
TerminalQuant::TerminalQuant(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    // A window smaller than the workbench scrolls the page instead of squeezing its forms; the
    // rows of actions wrap.
    QVBoxLayout* layout = scrollingPageLayout(this);

    auto* header = new QHBoxLayout;
    header->addWidget(roleLabel(QStringLiteral("量化研究"), "sectionTitle"));
    header->addStretch();
    workspaceBox = new QComboBox;
    setAccessibleNames(workspaceBox, QStringLiteral("量化工作区"), QStringLiteral("量化工作區"), QStringLiteral("Quant workspace"));
    static const char* const places[][2] = {
        {"我的研究", "#quant/statistical"},     {"研究模式", "#quant/modes"},
        {"股票池", "#quant/easy/universe"},     {"因子与状态", "#quant/studio/state"},
        {"财务输入", "#quant/studio/financial"}, {"冻结数据", "#quant/studio/datasets/source"},
        {"模型代码", "#quant/studio/code"},     {"因子社区", "#quant/community"},
        {"研究模板", "#quant/recipes"},         {"研究记录", "#quant/researches"},
        {"研究比较", "#quant/compare"},
    };
    // The route travels as item data, so the label can change without touching navigation.
    for (const auto& place : places)
        workspaceBox->addItem(QString::fromUtf8(place[0]), QString::fromLatin1(place[1]));
    header->addWidget(workspaceBox);
    layout->addLayout(header);

    tabs = new QTabWidget;
    layout->addWidget(tabs, 1);
    QWidget* overviewPage = listPage();
    auto* editorPage = new QWidget;
    QWidget* factorPage = listPage();
    QWidget* runPage = listPage();
    tabs->addTab(overviewPage, QStringLiteral("我的量化"));
    tabs->addTab(editorPage, QStringLiteral("策略工作台"));
    tabs->addTab(factorPage, QStringLiteral("因子社区"));
    tabs->addTab(runPage, QStringLiteral("研究记录"));

    studio = new TerminalQuantStudio(api);
    // These callbacks read the page's state when the studio calls them, not now, so it gets the
    // current draft, workspace and account.
    studio->owner = [this] { return draftIdentity(); };
    studio->created = [this](const QJsonObject& created) { takeExperiment(created); };
    studio->edit = [this](const QJsonObject& record, bool keep) { editExperiment(record, keep); };
    tabs->addTab(studio, QStringLiteral("研究数据"));

    auto* modePage = new QWidget;
    auto* modeLayout = new QVBoxLayout(modePage);
    modeLayout->setContentsMargins(28, 28, 28, 28);
    modeLayout->setSpacing(18);
    modeLayout->addWidget(roleLabel(QStringLiteral("选择研究方式"), "sectionTitle"));
    for (const auto& [text, route] : {std::pair{"逐步编辑研究参数", "#quant/easy/universe"},
                                      std::pair{"在流程画布中构建研究", "#quant/studio/universe"}}) {
        QPushButton* choice = button(QString::fromUtf8(text), nullptr);
        choice->setMinimumHeight(52);
        // The lambda keeps its own copy of the route, since it runs long after this loop has
        // ended.
        const QString hash = QString::fromLatin1(route);
        connect(choice, &QPushButton::clicked, this, [this, hash] { navigate(hash); });
        modeLayout->addWidget(choice);
    }
    modeLayout->addStretch();
    tabs->addTab(modePage, QStringLiteral("研究模式"));

    records = new QTreeWidget;
    records->setObjectName(QStringLiteral("quantRecords"));
    records->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("状态 / 类别"), QStringLiteral("更新时间")});
    records->header()->setStretchLastSection(false);
    records->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    records->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    records->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // The records form a flat list without children, so a row's top-level index is also its index
    // in items.
    records->setIndentation(0);
    records->setUniformRowHeights(true);
    records->setAlternatingRowColors(true);
    details = new QPlainTextEdit;
    details->setReadOnly(true);
    details->setPlaceholderText(QStringLiteral("选择记录查看详情"));
    summary = new TerminalSummary;
    auto* views = new QTabWidget;
    views->addTab(summary, QStringLiteral("研究概览"));
    views->addTab(details, QStringLiteral("完整数据"));
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(records);
    splitter->addWidget(views);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    recordStack = new QStackedWidget;
    message = new QLabel;
    message->setObjectName(QStringLiteral("quantResultMessage"));
    // Messages from the service are shown here as well; plain text keeps markup in them from being
    // rendered.
    message->setTextFormat(Qt::PlainText);
    message->setProperty("role", "muted");
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setMargin(24);
    // The order matters: page 0 is the message and page 1 the list with its details, and
    // showResultMessage() and renderList() switch by these numbers.
    recordStack->addWidget(message);
    recordStack->addWidget(splitter);

    // The summary is fed through the detail text: whatever is put in details, a JSON object is
    // presented, other text is shown as it is, and empty text clears the summary. Code that
    // changes details therefore needn't update the summary itself.
    connect(details, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = details->toPlainText();
        const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
        if (parsed.isObject())
            summary->present(parsed.object());
        else if (!text.isEmpty())
            summary->setPlainText(text);
        else
            summary->present({});
    });
    // No text change has happened yet, so the empty state is set by hand once.
    summary->present({});

    // Two cards a line where both fit whole, else one: each pair wraps on its own.
    auto* cardRows = new QWidget;
    auto* cardColumn = new QVBoxLayout(cardRows);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(12);
    FlowLayout* cards = nullptr;
    static const char* const destinations[][3] = {
        {"因子研究", "选择股票池、因子与观察区间", "#quant/easy/universe"},
        {"研究模板", "从已有研究定义开始", "#quant/recipes"},
        {"模型代码", "打开项目与模型编辑器", "#quant/studio/code"},
        {"研究比较", "核对试验、版本及运行结果", "#quant/compare"},
    };
    for (int i = 0; i < 4; ++i) {
        QPushButton* card =
            destinationCard(QString::fromUtf8(destinations[i][0]), QString::fromUtf8(destinations[i][1]));
        const QString hash = QString::fromLatin1(destinations[i][2]);
        connect(card, &QPushButton::clicked, this, [this, hash] { navigate(hash); });
        // An even index starts a new pair: cards 0 and 1 share the first flow row, 2 and 3 the
        // second. Index 0 starts one too, so cards is set before its first use.
        if (i % 2 == 0) {
            auto* pair = new QWidget;
            cards = new FlowLayout(pair);
            cards->setSpacing(12);
            cards->setLineSpacing(12);
            cardColumn->addWidget(pair);
        }
        cards->addWidget(card);
    }
    auto* overviewLayout = static_cast<QVBoxLayout*>(overviewPage->layout());
    overviewLayout->addWidget(cardRows);
    // The overview is the tab shown at the start, and tabChanged() doesn't run for it, so the
    // shared list is placed here by hand.
    overviewLayout->addWidget(recordStack, 1);

    auto* editorLayout = new QVBoxLayout(editorPage);
    auto* sourceRow = new QHBoxLayout;
    sourceBox = new QComboBox;
    // The item data is the key that dataSource() returns and draftIdentity() includes; the label
    // is just for display.
    sourceBox->addItem(QStringLiteral("托管 Tushare"), QStringLiteral("tushare"));
    sourceBox->addItem(QStringLiteral("上传数据"), QStringLiteral("upload"));
    sourceBox->addItem(QStringLiteral("演示数据"), QStringLiteral("demo"));
    marketFile = new QLineEdit;
    marketFile->setReadOnly(true);
    marketFile->setPlaceholderText(QStringLiteral("行情数据 JSON"));
    setAccessibleNames(sourceBox, QStringLiteral("行情来源"), QStringLiteral("行情來源"), QStringLiteral("Market data source"));
    setAccessibleNames(marketFile, QStringLiteral("行情数据 JSON"), QStringLiteral("行情資料 JSON"), QStringLiteral("Market data JSON"));
    QPushButton* marketButton = button(QStringLiteral("导入行情"), nullptr);
    sourceRow->addWidget(sourceBox);
    sourceRow->addWidget(marketFile, 1);
    sourceRow->addWidget(marketButton);
    editorLayout->addLayout(sourceRow);
    editor = new QPlainTextEdit;
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAccessibleNames(editor, QStringLiteral("策略 JSON"), QStringLiteral("策略 JSON"), QStringLiteral("Strategy JSON"));
    // The editor goes to TerminalStrategy instead of into a layout here. The page keeps its
    // pointer and reads the draft's text through it.
    strategy = new TerminalStrategy(editor);
    // Changing the tab runs tabChanged(), which also loads the factors.
    strategy->chooseFactors = [this] { tabs->setCurrentIndex(FactorTab); };
    editorLayout->addWidget(strategy, 1);
    auto* editorActions = new QWidget;
    auto* editorButtons = new FlowLayout(editorActions);
    QPushButton* newButton = button(QStringLiteral("新建策略"), nullptr);
    QPushButton* importButton = button(QStringLiteral("导入策略"), nullptr);
    QPushButton* exportStrategyButton = button(QStringLiteral("导出策略"), nullptr);
    saveButton = button(QStringLiteral("保存策略"), nullptr);
    saveButton->setProperty("role", "primary");
    runButton = button(QStringLiteral("运行回测"), nullptr);
    for (QPushButton* each : {newButton, importButton, exportStrategyButton, saveButton, runButton})
        editorButtons->addWidget(each);
    editorLayout->addWidget(editorActions);

    community = new TerminalQuantCommunity(api, this);
    // Read on each call, because workspaceId is empty until the session reply in reload() arrives
    // and is cleared when the account changes.
    community->workspace = [this] { return workspaceId; };
    // Another tab needs no refresh now: going to the factor tab later reloads it anyway.
    community->published = [this](const QJsonObject&) {
        if (tabs->currentIndex() == FactorTab)
            reload();
    };
    community->useFactor = [this](const QJsonObject& factor) { useFactor(factor); };

    // This row lies below the tabs and serves them all. select() shows or hides its buttons by the
    // current tab; refresh stays visible.
    auto* actionRow = new QWidget;
    auto* actions = new FlowLayout(actionRow);
    openButton = button(QStringLiteral("在工作台打开"), nullptr);
    detailsButton = button(QStringLiteral("因子详情"), "quantFactorDetails");
    forkButton = button(QStringLiteral("Fork / 贡献"), "quantFactorFork");
    contributeButton = button(QStringLiteral("贡献一个因子"), "quantFactorContribute");
    reportButton = button(QStringLiteral("查看报告"), nullptr);
    cancelButton = button(QStringLiteral("取消任务"), nullptr);
    exportButton = button(QStringLiteral("导出报告"), nullptr);
    QPushButton* refresh = button(QStringLiteral("刷新"), nullptr);
    for (QPushButton* each :
         {openButton, detailsButton, forkButton, contributeButton, reportButton, cancelButton, exportButton, refresh})
        actions->addWidget(each);
    layout->addWidget(actionRow);
    status = new QLabel;
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);

    // activated reports a choice made by the user, also of the entry already shown, and stays
    // quiet when code sets the index. Picking the same place again thus navigates again.
    connect(workspaceBox, &QComboBox::activated, this, [this] { navigate(workspaceBox->currentData().toString()); });
    // Connected after the tabs were added: the first addTab already emits currentChanged, and at
    // that point recordStack doesn't exist yet.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { tabChanged(index); });
    connect(marketButton, &QPushButton::clicked, this, [this] { importMarketData(); });
    connect(newButton, &QPushButton::clicked, this, [this] { resetEditor(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importStrategy(); });
    connect(exportStrategyButton, &QPushButton::clicked, this, [this] { exportStrategy(); });
    // Running and saving share one method; the argument is true for a run and false for a save.
    connect(runButton, &QPushButton::clicked, this, [this] { submit(true); });
    connect(saveButton, &QPushButton::clicked, this, [this] { submit(false); });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(records, &QTreeWidget::itemSelectionChanged, this, [this] { select(); });
    connect(openButton, &QPushButton::clicked, this, [this] { openInWorkbench(); });
    // The same method serves both report buttons, with true for the export.
    connect(reportButton, &QPushButton::clicked, this, [this] { readReport(false); });
    connect(exportButton, &QPushButton::clicked, this, [this] { readReport(true); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelRun(); });
    connect(detailsButton, &QPushButton::clicked, this, [this] {
        // found tells a selected record from no selection; the tab is checked too, since the list
        // may hold strategies or runs.
        bool found = false;
        const QJsonObject record = selectedRecord(&found);
        if (tabs->currentIndex() == FactorTab && found)
            community->detail(record);
    });
    connect(forkButton, &QPushButton::clicked, this, [this] {
        bool found = false;
        const QJsonObject record = selectedRecord(&found);
        if (tabs->currentIndex() == FactorTab && found)
            community->contribute(record, dataSource());
    });
    // An empty record starts a contribution that isn't based on a listed factor, so no selection
    // is needed.
    connect(contributeButton, &QPushButton::clicked, this, [this] { community->contribute({}, dataSource()); });

    resetEditor();
    setBusy(false);
}

TerminalQuant::~TerminalQuant() = default;

QString TerminalQuant::dataSource() const
{
    return sourceBox->currentData().toString();
}

// Joins everything the draft depends on into one string, so two moments can be compared with a
// plain string test. strategyText() writes the keys in a fixed order, which makes equal states
// give equal text. The string also changes when the session reply fills in workspaceId, even if
// the user edited nothing.
QString TerminalQuant::draftIdentity() const
{
    return strategyText(QJsonObject{{QStringLiteral("draft"), editor->toPlainText()},
                                    {QStringLiteral("experiment"), experiment},
                                    {QStringLiteral("source"), dataSource()},
                                    {QStringLiteral("workspace"), workspaceId},
                                    {QStringLiteral("owner"), accountId}});
}

void TerminalQuant::setAccount(const QString& id)
{
    // Setting the same account again must not throw away the list and the draft.
    if (id == accountId)
        return;
    // The workspace belongs to the previous account; while it is empty, reload() asks the session
    // for a new one.
    workspaceId.clear();
    accountId = id;
    showResultMessage(id.isEmpty() ? tr3(QStringLiteral("登录后可查看自己的研究。"), QStringLiteral("登入後可查看自己的研究。"),
                                        QStringLiteral("Sign in to see your research.")) : tr3(QStringLiteral("正在读取研究记录…"), QStringLiteral("正在讀取研究紀錄…"), QStringLiteral("Reading research…")));
    studio->setAccount(id);
    community->setAccount(id);
    ++accountGeneration;
    // Drops list replies still on their way for the previous account: their captured generation no
    // longer matches.
    ++listGeneration;
    recordId.clear();
    // Emptied before the tree, so a select() set off by clearing the rows finds no record.
    items = QJsonArray();
    records->clear();
    // select() leaves the detail text alone when there is no record, so the old account's text has
    // to be cleared here.
    details->clear();
    status->clear();
    resetEditor();
    // The run and save buttons depend on the account as well as on busy, so they are set anew.
    setBusy(false);
}

void TerminalQuant::showResultMessage(const QString& text)
{
    message->setText(text);
    recordStack->setCurrentIndex(0);
}

// Loads what the current tab shows. The editor, studio and mode tabs return early without a list
// request; the other three fetch a path and render it. The list is emptied first in every case, so
// records of the previous tab don't remain while the new ones are read.
void TerminalQuant::reload()
{
    // Each call makes earlier list replies stale. If one starts with generation 5 and a tab change
    // makes it 6, the reply that captured 5 is dropped on arrival.
    const quint64 generation = ++listGeneration;
    const int tab = tabs->currentIndex();
    items = QJsonArray();
    records->clear();
    details->clear();
    // Adapts the buttons to the tab even when one of the early returns below follows.
    select();
    if (accountId.isEmpty()) {
        showResultMessage(tr3(QStringLiteral("登录 Tovra 后可读取和保存自己的量化研究。"),
                              QStringLiteral("登入 Tovra 後可讀取和儲存自己的量化研究。"),
                              QStringLiteral("Sign in to Tovra to read and save your quant research.")));
        status->clear();
        return;
    }
    // The page may be destroyed before a reply comes; the QPointer is then null, and the callbacks
    // test it before they use anything else.
    QPointer<TerminalQuant> self(this);
    // Guarded by the account and not by the generation: the workspace holds for the account, so a
    // tab change in the meantime needn't discard the reply. After a failure workspaceId stays
    // empty and the next reload() asks again.
    if (workspaceId.isEmpty()) {
        const QString account = accountId;
        api->terminalRead(QStringLiteral("/quant/api/session"), {}, [self, account](const TovraResult& result) {
            if (!self || self->accountId != account || !result.succeeded())
                return;
            self->workspaceId = result.body.value(QStringLiteral("workspace")).toObject().value(QStringLiteral("id")).toString();
        });
    }
    QString path;
    QString loading = tr3(QStringLiteral("正在读取研究记录…"), QStringLiteral("正在讀取研究紀錄…"), QStringLiteral("Reading research…"));
    switch (tab) {
    case EditorTab:
        status->setText(tr3(QStringLiteral("按策略协议编辑研究参数。"), QStringLiteral("按策略協議編輯研究參數。"),
                            QStringLiteral("Edit the research parameters by the strategy protocol.")));
        return;
    case StudioTab:
        status->clear();
        studio->reload();
        return;
    case ModeTab:
        status->clear();
        return;
    case OverviewTab:
        path = QStringLiteral("/quant/api/strategies");
        break;
    case FactorTab:
        path = QStringLiteral("/quant/api/factors");
        loading = tr3(QStringLiteral("正在读取因子…"), QStringLiteral("正在讀取因子…"), QStringLiteral("Reading factors…"));
        break;
    // The run tab, the one list tab without a case of its own, is handled here.
    default:
        path = QStringLiteral("/quant/api/runs");
        break;
    }
    showResultMessage(loading);
    status->clear();
    // The tab is captured with the generation, so the reply is treated as belonging to the tab
    // that asked for it.
    api->terminalRead(path, {}, [self, generation, tab](const TovraResult& result) {
        if (!self || self->listGeneration != generation)
            return;
        if (!result.succeeded()) {
            self->showResultMessage(result.message);
            return;
        }
        // A reply without an items array gives an empty array, for which renderList() shows the
        // tab's empty message.
        self->items = result.body.value(QStringLiteral("items")).toArray();
        self->renderList();
        if (tab != OverviewTab)
            return;
        // The overview adds the templates after the saved strategies. The strategies are already
        // on screen, so a failed catalog request leaves them as they are without a message.
        self->api->terminalRead(QStringLiteral("/quant/api/catalog"), {}, [self, generation](const TovraResult& reply) {
            if (!self || self->listGeneration != generation || !reply.succeeded())
                return;
            // Appending keeps the indexes of the strategies: with 3 strategies and 4 templates the
            // strategies stay at 0 to 2 and the templates take 3 to 6.
            for (const QJsonValue& entry : reply.body.value(QStringLiteral("templates")).toArray())
                self->items.append(entry);
            // Rebuilds all the rows, which also moves the selection back to the first one.
            self->renderList();
        });
    });
}

// Rebuilds the tree from items, one row per element in the same order. selectedRecord() finds a
// record by its row number, so no element may be skipped here and the rows may not be sorted on
// their own.
void TerminalQuant::renderList()
{
    records->clear();
    // as_const keeps the loop from detaching the implicitly shared array, which would copy it.
    for (const QJsonValue& element : std::as_const(items)) {
        const QJsonObject record = element.toObject();
        auto* row = new QTreeWidgetItem(records, QStringList{firstStringMember(record, {"name", "title", "id"}),
                                                             firstStringMember(record, {"status", "category"}),
                                                             firstStringMember(record, {"updatedAt", "createdAt"})});
        row->setToolTip(0, plainToolTip(recordText(record, "description")));
    }
    // The text depends on the tab shown; a tab other than the overview and the factors gets the
    // text about runs.
    if (items.isEmpty()) {
        const int tab = tabs->currentIndex();
        showResultMessage(tab == OverviewTab  ? tr3(QStringLiteral("还没有保存的研究。可以从上方选择研究方式。"),
                                                QStringLiteral("還沒有儲存的研究。可以從上方選擇研究方式。"),
                                                QStringLiteral("No saved research yet. Choose a way to start above."))
                          : tab == FactorTab ? tr3(QStringLiteral("当前没有可用因子。"), QStringLiteral("目前沒有可用因子。"),
                                                 QStringLiteral("No factors are available."))
                                             : tr3(QStringLiteral("还没有研究运行记录。"), QStringLiteral("還沒有研究執行紀錄。"),
                                                 QStringLiteral("No research runs yet.")));
        status->clear();
        return;
    }
    recordStack->setCurrentIndex(1);
    status->setText(tr3(QStringLiteral("%1 条记录"), QStringLiteral("%1 筆紀錄"), QStringLiteral("%1 records")).arg(items.size()));
    // Making the first row current also selects it, which runs select() and fills the details and
    // the buttons.
    records->setCurrentItem(records->topLevelItem(0));
}

// Without a current row the index is -1 and the result is an empty object with found set to false.
// The upper bound covers the moments when items has been emptied but the tree still has its rows.
QJsonObject TerminalQuant::selectedRecord(bool* found) const
{
    const int index = records->indexOfTopLevelItem(records->currentItem());
    const bool inList = index >= 0 && index < items.size();
    if (found)
        *found = inList;
    return inList ? items.at(index).toObject() : QJsonObject();
}

// Brings recordId, the action buttons and the detail text in line with the current row, tab,
// account and busy state. It is run on a new selection, by setBusy() and by reload(), so a button
// rule placed here holds after each of these changes.
void TerminalQuant::select()
{
    const QJsonObject record = selectedRecord();
    recordId = recordText(record, "id");
    const int tab = tabs->currentIndex();
    const bool signedIn = !accountId.isEmpty();
    // Compared with the status in lower case; a run in another state, or without one, can't be
    // cancelled.
    static const QStringList cancellable{QStringLiteral("queued"), QStringLiteral("pending"), QStringLiteral("running"),
                                         QStringLiteral("submitted")};
    openButton->setVisible(tab == OverviewTab || tab == FactorTab || tab == ModeTab);
    openButton->setEnabled(!record.isEmpty());
    for (QPushButton* each : {detailsButton, forkButton, contributeButton})
        each->setVisible(tab == FactorTab);
    detailsButton->setEnabled(!record.isEmpty());
    // A fork needs a factor with an expression to start from, whereas a new contribution needs
    // just an account and an idle page.
    forkButton->setEnabled(!busy && signedIn && !recordText(record, "expression").isEmpty());
    contributeButton->setEnabled(!busy && signedIn);
    for (QPushButton* each : {reportButton, cancelButton, exportButton})
        each->setVisible(tab == RunTab);
    reportButton->setEnabled(!recordId.isEmpty());
    exportButton->setEnabled(!recordId.isEmpty());
    cancelButton->setEnabled(!busy && signedIn && cancellable.contains(recordText(record, "status").toLower()));
    // Setting the text also updates the summary through textChanged. Without a record the old text
    // stays, which is why reload() and setAccount() clear it themselves.
    if (!record.isEmpty())
        details->setPlainText(strategyText(record));
}

void TerminalQuant::setBusy(bool next)
{
    busy = next;
    const bool writable = !busy && !accountId.isEmpty();
    runButton->setEnabled(writable);
    saveButton->setEnabled(writable);
    // The fork, contribute and cancel buttons depend on busy too, and select() sets those.
    select();
}

// A factor the community's detail dialog hands over: its fresher record replaces the listed one
// and goes into the current research, as the open button would take it.
void TerminalQuant::useFactor(const QJsonObject& factor)
{
    // The user may have changed the tab while the dialog was open; items then holds something
    // other than factors.
    if (tabs->currentIndex() != FactorTab)
        return;
    const QJsonValue id = factor.value(QStringLiteral("id"));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).toObject().value(QStringLiteral("id")) != id)
            continue;
        // Replaced in place, so the record keeps the index of its row.
        items.replace(i, factor);
        QTreeWidgetItem* row = records->topLevelItem(int(i));
        if (!row)
            return;
        records->setCurrentItem(row);
        // If the row was already current, setCurrentItem() emits no signal and the details would
        // still show the old record, so select() is called directly.
        select();
        // Takes the same path as a click by the user, and does nothing if the button is disabled.
        // A factor that isn't in the list ends the loop without any effect.
        openButton->click();
        return;
    }
}

// Runs on each change of tab, whether by the user or by code: it moves the shared list to the new
// page, settles the route and loads the content.
void TerminalQuant::tabChanged(int index)
{
    // There is a single recordStack for the three list tabs. Adding it to another page's layout
    // takes it away from the page that had it.
    if (index != EditorTab && index != StudioTab && index != ModeTab)
        static_cast<QVBoxLayout*>(tabs->widget(index)->layout())->addWidget(recordStack, 1);
    // While navigating is set, currentRoute is left as it is; the tab's default route below would
    // replace a more exact one.
    if (navigating) {
        reload();
        return;
    }
    static const char* const tabRoutes[] = {"#quant/statistical", "#quant/easy/universe", "#quant/community",
                                            "#quant/researches",  "#quant/studio/datasets/source", "#quant/modes"};
    // The table follows the order of Tab. An index outside 0 to 5, such as -1 for no tab, falls
    // back to the studio's route instead of reading past the table.
    currentRoute = index >= 0 && index < 6 ? QLatin1String(tabRoutes[index]) : QLatin1String(tabRoutes[StudioTab]);
    reload();
}
