/*
 * Builds the terminal page and moves it from place to place, a place being an area with an
 * optional function or region, or a tool. Requests come in through open, openRegion and tool,
 * which drop what the catalogues do not know and hand the rest to changeRoute. That stores the new
 * place, rebuilds the region box and the tabs from it, and ends in reload. The selectors are
 * refilled with their signals blocked, so that only a user's choice starts another route. Table
 * and article grid show the same records through one filter, and requestGeneration lets an open
 * article reader notice that its context has passed.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "market/language_text.h"
#include "market/terminal_catalog.h"
#include "quant/terminal_quant.h"
#include "research/terminal_screener.h"
#include "terminal/data/terminal_desk.h"
#include "terminal/ipo/terminal_ipo.h"
#include "terminal/news/terminal_article_grid.h"
#include "terminal/news/terminal_article_reader.h"
#include "terminal/news/terminal_news_filters.h"
#include "terminal/overview/terminal_hot.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_model.h"
#include "terminal/workspace/terminal_regions.h"
#include "terminal/workspace/terminal_supply_chain.h"
#include "terminal/workspace/terminal_supply_graph.h"
#include "ui/layouts/flow_layout.h"
#include "ui/layouts/folding_row.h"
#include "ui/layouts/page_scroll.h"
#include "ui/layouts/panel_fold.h"
#include "ui/look/combo_fit.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/style_change_watch.h"
#include "ui/widget_kit.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The bar comes back without a parent, so the caller has to put it into a layout, which gives it
// one. Scroll buttons let tabs that do not fit be reached.
QTabBar* plainTabBar(const char* name)
{
    auto* tabs = new QTabBar;
    tabs->setObjectName(QString::fromLatin1(name));
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->setUsesScrollButtons(true);
    return tabs;
}

}  // namespace

// Runs in three steps whose order matters: build the widgets, connect them, then call setLanguage.
// That last call writes to the buttons, the inspector, the screener and the desk selector, so all
// of them must exist by then. It opens no route as long as area and tool_ are empty.
TerminalWorkspace::TerminalWorkspace(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    // The limit is a total cost, not a number of entries: it means twelve entries only where each
    // is inserted at QCache's default cost of 1.
    editionCache.setMaxCost(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 22, 30, 18);
    outer->setSpacing(12);

    breadcrumb = label(QString(), "terminalBreadcrumb");
    titleLabel = label(QString(), "terminalTitle");
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(22);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    outer->addWidget(breadcrumb);
    outer->addWidget(titleLabel);

    // Where the tabs do not fit whole beside the two boxes, they take a line of their own.
    auto* routeRow = new FoldingRow;
    routeRow->setSpacing(6);
    regionCombo = new QComboBox;
    regionCombo->setObjectName(QStringLiteral("terminalRegion"));
    functionTabs = plainTabBar("terminalFunctionTabs");
    researchMenu = new QComboBox;
    researchMenu->setObjectName(QStringLiteral("terminalResearchMenu"));
    // Refilled on every route and language, beside a long tab bar: their texts stay whole.
    for (QComboBox* box : {regionCombo, researchMenu})
        keepCurrentTextWhole(box);
    setAccessibleNames(regionCombo, QStringLiteral("地区"), QStringLiteral("地區"), QStringLiteral("Region"));
    setAccessibleNames(researchMenu, QStringLiteral("更多研究"), QStringLiteral("更多研究"), QStringLiteral("More research"));
    routeRow->addWidget(regionCombo, 0, Qt::AlignLeft);
    routeRow->addWholeWidget(functionTabs, Qt::AlignLeft);
    routeRow->addWidget(researchMenu, 1, Qt::AlignLeft);
    outer->addLayout(routeRow);

    pageStack = new QStackedWidget;
    outer->addWidget(pageStack, 1);
    dataPage = new QWidget;
    pageStack->addWidget(dataPage);

    // A short window scrolls the records page rather than squeezing the supply graph and the
    // records to a sliver.
    dataLayout = scrollingPageLayout(dataPage);
    toolbar = new QWidget;
    // The tools wrap onto more lines in a narrow window, each whole; the search field takes
    // what room its line leaves.
    auto* tools = new FlowLayout(toolbar);
    deskScope = new QComboBox;
    deskScope->setObjectName(QStringLiteral("terminalDeskScope"));
    keepCurrentTextWhole(deskScope);
    yearBox = new QComboBox;
    yearBox->setObjectName(QStringLiteral("supplyYear"));
    entityBox = new QComboBox;
    entityBox->setObjectName(QStringLiteral("supplyEntity"));
    searchBox = new QLineEdit;
    searchBox->setObjectName(QStringLiteral("terminalSearch"));
    searchBox->setClearButtonEnabled(true);
    setAccessibleNames(deskScope, QStringLiteral("市场"), QStringLiteral("市場"), QStringLiteral("Market"));
    setAccessibleNames(yearBox, QStringLiteral("年度"), QStringLiteral("年度"), QStringLiteral("Year"));
    setAccessibleNames(entityBox, QStringLiteral("公司"), QStringLiteral("公司"), QStringLiteral("Company"));
    // Its view names it anew with its placeholder (terminal_workspace_reload.cpp).
    setAccessibleNames(searchBox, QStringLiteral("筛选记录"), QStringLiteral("篩選紀錄"), QStringLiteral("Filter records"));
    refreshButton = button(QString(), "terminalRefresh");
    exportButton = button(QString(), "terminalExport");
    moreButton = button(QString(), "terminalNewsNext");
    coreButton = button(QStringLiteral("相关底层证据"), "terminalCoreEvidence");
    coreButton->hide();
    // The page sets these texts for every language itself (and the Core button keeps one text);
    // the entity box lists the service's companies.
    for (QWidget* own : std::initializer_list<QWidget*>{deskScope, entityBox, searchBox, refreshButton, exportButton,
                                                       moreButton, coreButton})
        keepAsWritten(own);
    tools->addWidget(deskScope);
    tools->addWidget(yearBox);
    tools->addWidget(entityBox);
    searchBox->setMinimumWidth(180);
    tools->addWidget(searchBox);
    tools->addWidget(refreshButton);
    tools->addWidget(moreButton);
    tools->addWidget(coreButton);
    tools->addWidget(exportButton);
    fillYears();
    dataLayout->addWidget(toolbar);

    deskTabs = plainTabBar("editorialDeskTabs");
    dataLayout->addWidget(deskTabs);
    newsFilters = new TerminalNewsFilters(api);
    dataLayout->addWidget(newsFilters);
    dataStatus = label(QString(), "terminalDataStatus");
    dataStatus->setWordWrap(true);
    dataLayout->addWidget(dataStatus);

    recordSplitter = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    supplyView = new QGraphicsView;
    supplyView->setObjectName(QStringLiteral("terminalSupplyGraph"));
    supplyView->setRenderHint(QPainter::Antialiasing);
    supplyView->setDragMode(QGraphicsView::ScrollHandDrag);
    // setScene does not take ownership, so the view is made the scene's parent and deletes it. The
    // same scene is kept for the life of the view, and the selection connection made further down
    // relies on that.
    supplyView->setScene(new QGraphicsScene(supplyView));
    supplyView->setMinimumHeight(240);
    // Its entity labels are drawn in the palette's text colour, which a theme switch changes.
    supplyView->installEventFilter(
        new StyleChangeWatch(this, [this] { recolourSupplyGraph(supplyView->scene(), palette().color(QPalette::Text)); }));
    recordTable = new QTableView;
    recordTable->setObjectName(QStringLiteral("terminalRecords"));
    recordModel = new TerminalRecordModel(this);
    // The views are given the filter and not the model, so the row numbers they report count only
    // the rows that pass it. They must go through recordFilter->sourceRow before they are used as
    // record rows, as the click handlers below do.
    recordFilter = new TerminalRecordFilter(this);
    recordFilter->setSourceModel(recordModel);
    recordTable->setModel(recordFilter);
    leftLayout->addWidget(supplyView, 2);
    leftLayout->addWidget(recordTable, 3);
    // Room for the heading and a few rows beside the graph.
    recordTable->setMinimumHeight(200);
    recordInspector = new QTreeWidget;
    recordInspector->setObjectName(QStringLiteral("terminalRecordInspector"));
    // Service records under headings the page picks for the language: never relabelled.
    keepAsWritten(recordTable);
    keepAsWritten(recordInspector);
    recordSplitter->addWidget(left);
    recordSplitter->addWidget(recordInspector);
    // Fields and values stay readable: beside the records where the page is wide, under them
    // in a narrow window (the page then scrolls).
    foldPanelUnderWhenNarrow(recordSplitter, 760, 300, 220);
    dataLayout->addWidget(recordSplitter, 1);

    noRecords = label(QString(), "terminalNoRecords");
    noRecords->setWordWrap(true);
    noRecords->setAlignment(Qt::AlignCenter);
    noRecords->setProperty("role", QStringLiteral("muted"));
    noRecords->setMargin(24);
    noRecords->hide();
    dataLayout->addWidget(noRecords, 1);
    articleGrid = new TerminalArticleGrid;
    articleGrid->setObjectName(QStringLiteral("terminalArticleGrid"));
    articleGrid->setModel(recordFilter);
    dataLayout->addWidget(articleGrid, 1);
    sourceLabel = label(QString(), "terminalSource");
    sourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dataLayout->addWidget(sourceLabel, 0);

    recordTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordTable->setSelectionMode(QAbstractItemView::SingleSelection);
    recordTable->setAlternatingRowColors(true);
    recordTable->setShowGrid(false);
    recordTable->setWordWrap(false);
    recordTable->setTextElideMode(Qt::ElideRight);
    recordTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    recordTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    recordTable->verticalHeader()->hide();
    recordTable->verticalHeader()->setDefaultSectionSize(42);
    recordTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    recordTable->horizontalHeader()->setMinimumHeight(38);
    recordTable->horizontalHeader()->setMinimumSectionSize(70);
    recordTable->horizontalHeader()->setStretchLastSection(true);
    recordTable->setStyleSheet(QStringLiteral("QTableView#terminalRecords::item { padding: 0 8px; }"));

    recordInspector->setColumnCount(2);
    recordInspector->setAlternatingRowColors(false);
    recordInspector->setWordWrap(true);
    recordInspector->setIndentation(14);
    recordInspector->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    recordInspector->setStyleSheet(QStringLiteral("QTreeWidget#terminalRecordInspector::item { padding: 6px 4px; }"));
    recordInspector->header()->setMinimumHeight(38);
    recordInspector->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    recordInspector->setColumnWidth(0, 128);

    // The order here fixes the numbers that currentPage returns: the records page was added first
    // and is 0, then quant 1, screener 2, ipo 3, hot 4 and desk 5. Adding a page in between would
    // shift those after it.
    quant = new TerminalQuant(api);
    screener = new TerminalScreener(api);
    ipo = new TerminalIpo(api);
    hot = new TerminalHot(api);
    desk = new TerminalDesk(api);
    for (QWidget* page : {static_cast<QWidget*>(quant), static_cast<QWidget*>(screener), static_cast<QWidget*>(ipo),
                          static_cast<QWidget*>(hot), static_cast<QWidget*>(desk)})
        pageStack->addWidget(page);

    hot->openNews = [this] { tool(QStringLiteral("news")); };
    newsFilters->changed = [this] { reload(); };
    // Setting the index from code emits currentIndexChanged but not activated, so the selector's
    // own reload handler stays quiet and the single reload comes at the end. Index 0 is the entry
    // with the id "global", the same scope that is passed to the filters.
    newsFilters->resetRequested = [this] {
        deskScope->setCurrentIndex(0);
        searchBox->clear();
        newsFilters->reset(language, QStringLiteral("global"));
        reload();
    };
    hot->openInstrument = [this](const Instrument& chosen) {
        // Tested at the moment of the click, so the callback may be set after construction or left
        // unset.
        if (openInstrument)
            openInstrument(chosen);
    };
    hot->readArticle = [this](const QString& id) { readArticle(id); };
    desk->openRegion = [this](const QString& region) { openRegion(area, region); };
    desk->readArticle = [this](const QString& id) { readArticle(id); };
    // A row without a stock code is ignored. A code found in the universe opens that instrument;
    // otherwise one is put together from the row's own fields. If the row's name is not a string,
    // the code serves as the name.
    desk->openQuote = [this](const QJsonObject& row) {
        const QString code = stockCode(row);
        if (!openInstrument || code.isEmpty())
            return;
        Instrument chosen = findInstrument(universe(), code);
        if (chosen.symbol.isEmpty()) {
            const QJsonValue name = row.value(QStringLiteral("name"));
            chosen = {code, name.isString() ? name.toString() : code, row.value(QStringLiteral("asset")).toString(),
                      row.value(QStringLiteral("currency")).toString(), row.value(QStringLiteral("market")).toString()};
        }
        openInstrument(chosen);
    };

    // Picking a tab has to act like picking from the selector, but setCurrentIndex does not emit
    // activated, so it is emitted by hand to reset the filters and reload. The index comparison
    // skips the case where the two already agree.
    connect(deskTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != deskScope->currentIndex()) {
            deskScope->setCurrentIndex(index);
            emit deskScope->activated(index);
        }
    });
    // The other direction: the tabs follow the selector. They are blocked meanwhile, so that their
    // own slot above does not run in answer.
    connect(deskScope, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QSignalBlocker blocker(deskTabs);
        deskTabs->setCurrentIndex(index);
    });
    connect(recordInspector, &QTreeWidget::itemExpanded, this, &TerminalWorkspace::expandRecord);
    auto* copy = new QShortcut(QKeySequence::Copy, recordInspector);
    // Limits the copy shortcut to the time when the inspector itself has the focus, so copying in
    // other fields is not taken over.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &TerminalWorkspace::copyInspectorItem);
    // A click on the tab that is already current does not emit currentChanged. That matters when
    // no function is open, as on a region's page: the first tab is then current without having
    // been chosen, and this handler makes a click on it open the overview. Tabs whose function is
    // not a published overview are left alone.
    connect(functionTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index == functionTabs->currentIndex() && function.isEmpty()
            && publishedOverview(area, functionTabs->tabData(index).toString()))
            open(area, QStringLiteral("overview"));
    });
    // Index -1 means that the bar has no tabs. rebuildTabs blocks this signal, so refilling the
    // bar does not open a route.
    connect(functionTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            open(area, functionTabs->tabData(index).toString());
    });
    connect(regionCombo, &QComboBox::activated, this,
            [this](int index) { openRegion(area, regionCombo->itemData(index).toString()); });
    // Entry 0 is only the menu's caption and carries no function id.
    connect(researchMenu, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            open(area, researchMenu->itemData(index).toString());
    });
    // Drops the kept headlines of this area and language before reloading; for area "stocks" in
    // "cn" the key is "headlines/stocks/cn". What is kept for other areas and languages stays.
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        publishedDesks.remove(QStringLiteral("headlines/") + area + QLatin1Char('/') + language);
        reload();
    });
    // With supply data at hand a new year only needs showSupply; a reload is made just when there
    // is none.
    connect(yearBox, &QComboBox::activated, this, [this] {
        if (supplyData.isEmpty())
            reload();
        else
            showSupply();
    });
    // The filters are reset to the new scope before the reload.
    connect(deskScope, &QComboBox::activated, this, [this] {
        newsFilters->reset(language, deskScope->currentData().toString());
        reload();
    });
    connect(moreButton, &QPushButton::clicked, this, [this] { loadFeed(true); });
    connect(articleGrid, &QListView::clicked, this,
            [this](const QModelIndex& index) { openSelection(recordFilter->sourceRow(index.row())); });
    auto* activate = new QShortcut(QKeySequence(Qt::Key_Return), articleGrid);
    activate->setContext(Qt::WidgetShortcut);
    connect(activate, &QShortcut::activated, this, [this] { openSelection(recordFilter->sourceRow(articleGrid->currentIndex().row())); });
    connect(entityBox, &QComboBox::activated, this, [this] {
        supplyEntityId = entityBox->currentData().toString();
        showSupply();
    });
    connect(searchBox, &QLineEdit::textChanged, this, &TerminalWorkspace::applyFilter);
    // Typing already filters the loaded rows through applyFilter. Return does more only on the
    // news feed, where it reloads.
    connect(searchBox, &QLineEdit::returnPressed, this, [this] {
        if (routeView(tool_, area, function, false) == RouteView::NewsFeed)
            reload();
    });
    // The selection model is created by setModel, so this must come after it. Giving the table
    // another model later would replace the selection model and lose this connection.
    connect(recordTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TerminalWorkspace::showDetails);
    connect(recordTable, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openSelection(recordFilter->sourceRow(index.row())); });
    // This connection lasts because drawSupplyGraph clears and refills the scene instead of
    // putting a new one in its place.
    connect(supplyView->scene(), &QGraphicsScene::selectionChanged, this, &TerminalWorkspace::selectGraphEntity);
    connect(exportButton, &QPushButton::clicked, this, &TerminalWorkspace::exportRecords);
    connect(coreButton, &QPushButton::clicked, this, &TerminalWorkspace::openCoreReader);

    setLanguage(QStringLiteral("cn"));
}

TerminalWorkspace::~TerminalWorkspace() = default;

QString TerminalWorkspace::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    return pickLanguage(language, cn, tw, en);
}

int TerminalWorkspace::currentPage() const
{
    return pageStack->currentIndex();
}

// Lists the years from the current local one down to 1990, newest first. Filling an empty box
// selects its first entry, so each call also returns the choice to the current year. In 2025, for
// example, it holds 36 entries. Signals are blocked while the box is emptied and refilled.
void TerminalWorkspace::fillYears()
{
    const QSignalBlocker blocker(yearBox);
    yearBox->clear();
    for (int year = terminalNow().toLocalTime().date().year(); year >= 1990; --year)
        yearBox->addItem(QString::number(year), year);
}

// Every accepted route ends up here, and so does a language change, which passes the current place
// again to have its texts rebuilt. The arguments are not checked; the callers do that. The fields
// are set first because the rebuilding steps and reload read them instead of taking parameters.
void TerminalWorkspace::changeRoute(const QString& nextArea, const QString& nextFunction, const QString& nextTool)
{
    // Has to compare with the old area, so it stands before the assignment. Leaving the supply
    // area puts the year back to the current one, while moving within it keeps the chosen year.
    if (area == QLatin1String("supply") && nextArea != QLatin1String("supply"))
        fillYears();
    area = nextArea;
    function = nextFunction;
    tool_ = nextTool;
    // A tool belongs to no region. The id must go before rebuildRegions and the route report,
    // which both read it.
    if (!tool_.isEmpty())
        regionId.clear();
    // Must run before the title is set, since a region's page takes its title from the text
    // selected in this box.
    rebuildRegions();
    // A region's page has no function id, so it is reported as the region id behind an "@", as in
    // "@cn". With a function open, the function id is reported even if a region is set. A tool
    // reports two empty strings when opened through tool().
    if (routeChanged)
        routeChanged(area, !regionId.isEmpty() && function.isEmpty() ? QLatin1Char('@') + regionId : function);

    // The more specific name wins: the function's, or else the area's. A tool's name then replaces
    // either, and further down a region's name replaces the area's.
    QString title;
    if (const TerminalFunction* entry = terminalFunction(area, function))
        title = entry->names.text(language);
    else if (const TerminalArea* entry = terminalArea(area))
        title = entry->names.text(language);
    for (const TerminalFeature& feature : terminalFeatures()) {
        if (feature.id == tool_)
            title = feature.names.text(language);
    }
    titleLabel->setText(title);
    const TerminalArea* areaEntry = terminalArea(area);
    breadcrumb->setText(QStringLiteral("TOVRA   /   ")
                        + (areaEntry ? areaEntry->names.text(language)
                                     : tr3(QStringLiteral("终端工具"), QStringLiteral("終端工具"),
                                           QStringLiteral("Terminal tools"))));
    if (!regionId.isEmpty() && function.isEmpty())
        titleLabel->setText(regionCombo->currentText());

    {
        // With the search box blocked, emptying it does not run applyFilter on the records of the
        // place being left. This reset also happens on a language change with a place open, so the
        // search text is dropped and the desk goes back to the first entry there too.
        const QSignalBlocker searchBlocker(searchBox);
        const QSignalBlocker scopeBlocker(deskScope);
        // The tab bar mirrors the selector; its follower slot is silenced with the selector,
        // so it is moved here too, or it would keep showing the old desk.
        const QSignalBlocker tabsBlocker(deskTabs);
        searchBox->clear();
        deskScope->setCurrentIndex(0);
        deskTabs->setCurrentIndex(0);
    }
    // Uses the id of entry 0, so the filters agree with the selector just reset.
    newsFilters->reset(language, QStringLiteral("global"));
    rebuildTabs();
    reload();
    // A place opened anew, from the rail or a link, starts at the top of its page, not where
    // the page was left on an earlier visit.
    scrollPageToStart(pageStack->currentWidget());
}

// Opens an area's own page when nextFunction is empty, or else one of its functions. An unknown
// area changes nothing.
void TerminalWorkspace::open(const QString& nextArea, const QString& nextFunction)
{
    if (!terminalArea(nextArea))
        return;
    // The region survives only a move between functions of the same area. Another area, the area's
    // own page or a published overview goes back to the global view.
    if (nextArea != area || nextFunction.isEmpty() || publishedOverview(nextArea, nextFunction))
        regionId.clear();
    // The market area's own page is the home page, which the owner shows through openFeature. The
    // route held here then stays as it was. Without that callback the area opens like any other.
    if (nextArea == QLatin1String("market") && nextFunction.isEmpty() && openFeature) {
        openFeature(QStringLiteral("home"));
        return;
    }
    if (!nextFunction.isEmpty() && !terminalFunction(nextArea, nextFunction))
        return;
    changeRoute(nextArea, nextFunction, QString());
}

// An empty region id is the "Global" entry and leads to the area's own page. Any other id must be
// known, and the area must be regional and offer it, or nothing changes.
void TerminalWorkspace::openRegion(const QString& nextArea, const QString& nextRegion)
{
    if (!terminalArea(nextArea))
        return;
    if (nextRegion.isEmpty()) {
        open(nextArea, QString());
        return;
    }
    const Region* region = findRegion(nextRegion);
    if (!region || !regionalArea(nextArea) || !regionOffered(nextArea, *region))
        return;
    // Set before changeRoute, which reads it for the region box, the title and the route report.
    // Going through open instead would not work, as an empty function makes it clear the region.
    regionId = nextRegion;
    changeRoute(nextArea, QString(), QString());
}

// Tools stand outside the areas, so area and function are emptied. An id missing from the feature
// list is ignored.
void TerminalWorkspace::tool(const QString& id)
{
    for (const TerminalFeature& feature : terminalFeatures()) {
        if (feature.id == id) {
            changeRoute(QString(), QString(), id);
            return;
        }
    }
}

// Takes over a change of membership or account. The screener is told on each call, even when
// nothing else is to be done. A member who stays on the same account returns at once, so that
// repeated notices do not reload the page.
void TerminalWorkspace::setMember(bool nextMember, const QString& nextAccount)
{
    screener->setAccount(nextMember ? nextAccount : QString());
    const bool sameAccount = nextAccount == account;
    if (sameAccount && nextMember == member && nextMember)
        return;
    // Leaving or staying a guest drops what the discovery page and the news feed keep of the
    // last account; becoming a member on the same account has nothing of that to drop.
    if (!(sameAccount && nextMember && !member)) {
        hot->reset();
        preparedLookup = QJsonObject();
        editionCache.clear();
    }
    // A guest who stays a guest on the same account needs nothing beyond the drops above. A member
    // who leaves goes on from here, even when the account name passed in is unchanged.
    if (sameAccount && !nextMember && !member)
        return;
    publishedDesks.clear();
    // A guest is stored with an empty account, so the comparison at the top of the next call is
    // made with an empty string. Both fields are set before the pages are told of the account and
    // before the reload.
    member = nextMember;
    account = member ? nextAccount : QString();
    newsFilters->reset(language, deskScope->currentData().toString());
    // Article readers opened earlier captured the old number, so their check for being current now
    // fails.
    ++requestGeneration;
    clearData();
    quant->setAccount(account);
    ipo->invalidate();
    deskReset();
    // Before any place has been opened there is nothing to load.
    if (!area.isEmpty() || !tool_.isEmpty())
        reload();
}

// Instruments are compared in their encoded form, and an equal one leaves an open article reader
// alone. A new one is always stored, but the page reloads only if it is visible and shows a
// function that is not a published overview, "core" or "chart".
void TerminalWorkspace::setInstrument(const Instrument& next)
{
    if (encodeInstrument(next) == encodeInstrument(instrument))
        return;
    closeTransient();
    instrument = next;
    if (isVisible() && tool_.isEmpty() && !area.isEmpty() && !function.isEmpty() && !publishedOverview(area, function)
        && function != QLatin1String("core") && function != QLatin1String("chart")) {
        // The tabs depend on the instrument as well: in the stocks area an index is offered fewer
        // functions than a share.
        rebuildTabs();
        reload();
    }
}

// Describes the current place as JSON. Outside the supply area, symbol and asset come from the
// instrument, and the market is the chosen region or else the instrument's own. In the supply area
// the instrument plays no part: the symbol is that of the selected company, the asset is empty,
// and so is the market unless a region is set. An empty function is written as "overview".
QJsonObject TerminalWorkspace::terminalRoute() const
{
    const bool supply = area == QLatin1String("supply");
    const QJsonObject remote = remoteInstrument(instrument);
    QString symbol = tovraSymbol(instrument);
    if (supply) {
        symbol.clear();
        for (const QJsonValue& entity : supplyData.value(QStringLiteral("entities")).toArray()) {
            const QJsonObject object = entity.toObject();
            // Compared as JSON values, so only an id stored as a string can match. If no entity
            // matches, the symbol stays empty.
            if (object.value(QStringLiteral("id")) == QJsonValue(supplyEntityId)) {
                symbol = tickerStem(object.value(QStringLiteral("ticker")).toString());
                break;
            }
        }
    }
    QJsonObject route;
    route.insert(QStringLiteral("workspace"), area);
    route.insert(QStringLiteral("functionId"), function.isEmpty() ? QStringLiteral("overview") : function);
    route.insert(QStringLiteral("marketId"), !regionId.isEmpty() ? regionId
                                             : supply           ? QString()
                                                                : remote.value(QStringLiteral("marketId")).toString());
    route.insert(QStringLiteral("symbol"), symbol);
    route.insert(QStringLiteral("asset"), supply ? QString() : remote.value(QStringLiteral("asset")).toString());
    return route;
}

// Called before another reader opens and when the instrument changes, so the page holds at most
// one such dialog. Does nothing when none is held.
void TerminalWorkspace::closeTransient()
{
    if (transientDialog) {
        transientDialog->close();
        transientDialog = nullptr;
    }
}

// Looks for something to show at once: on the hot page its own preview, and failing that the
// loaded record with this id. The loop stops as soon as a preview is found. If there is none, the
// reader gets an empty object and has only the id to go by.
void TerminalWorkspace::readArticle(const QString& id)
{
    closeTransient();
    QJsonObject preview = tool_ == QLatin1String("hot") ? hot->articlePreview(id) : QJsonObject();
    for (qsizetype i = 0; preview.isEmpty() && i < recordRows.size(); ++i) {
        if (recordRows.at(i).toObject().value(QStringLiteral("id")) == QJsonValue(id))
            preview = recordRows.at(i).toObject();
    }
    const QPointer<TerminalWorkspace> self(this);
    const quint64 generation = requestGeneration;
    TerminalArticleReader::Context context;
    context.language = language;
    context.researchPrompt = researchPrompt;
    // The check may be called after this page is gone, so the guarded pointer is tested before the
    // number is read through it. It turns false once requestGeneration has moved on.
    context.current = [self, generation] { return self && self->requestGeneration == generation; };
    transientDialog = new TerminalArticleReader(api, id, preview, std::move(context), this);
}

// Shares the area's functions out between the tab bar and the research menu. The function that is
// open always gets a tab; the others must first pass the region and index limits, and then the ids
// in tabIds become tabs and the rest menu entries.
void TerminalWorkspace::rebuildTabs()
{
    // Removing and adding tabs changes the current index. Unblocked, that would call open, and
    // through changeRoute this method again.
    const QSignalBlocker tabsBlocker(functionTabs);
    const QSignalBlocker menuBlocker(researchMenu);
    while (functionTabs->count() > 0)
        functionTabs->removeTab(0);
    researchMenu->clear();
    // This caption is entry 0 and carries no id. The menu's handler skips it, and the menu is
    // shown only if more than this one entry is there.
    researchMenu->addItem(tr3(QStringLiteral("更多研究"), QStringLiteral("更多研究"), QStringLiteral("More research")),
                          QVariant());
    const TerminalArea* entry = terminalArea(area);
    functionTabs->setVisible(entry);
    researchMenu->hide();
    // A tool has no area: the bar and the menu stay hidden and empty.
    if (!entry)
        return;

    static const QStringList regionalKept{QStringLiteral("overview"), QStringLiteral("quote"), QStringLiteral("chart")};
    static const QStringList indexKept{QStringLiteral("overview"), QStringLiteral("quote"), QStringLiteral("chart"),
                                       QStringLiteral("price-history")};
    static const QStringList tabIds{QStringLiteral("overview"), QStringLiteral("quote"), QStringLiteral("chart"),
                                    QStringLiteral("financials"), QStringLiteral("news")};
    // Region "cn" does not count as foreign, so it keeps the same functions as the global view.
    const bool foreignRegion = !regionId.isEmpty() && regionId != QLatin1String("cn");
    const bool indexSecurity = !instrument.symbol.isEmpty() && tovraAsset(instrument).endsWith(QLatin1String("index"))
        && area == QLatin1String("stocks") && !function.isEmpty();
    for (const TerminalFunction& candidate : entry->functions) {
        if (candidate.id == QLatin1String("status"))
            continue;
        bool asTab = candidate.id == function;
        if (!asTab) {
            if (foreignRegion && area == QLatin1String("etf") && !regionalKept.contains(candidate.id))
                continue;
            if (foreignRegion && (area == QLatin1String("debt") || area == QLatin1String("derivatives"))
                && candidate.id != QLatin1String("overview"))
                continue;
            // Example: with an index on "quote", a "financials" function is left out altogether,
            // while "price-history" passes this test but is not in tabIds and so goes into the
            // menu.
            if (indexSecurity && !indexKept.contains(candidate.id))
                continue;
            asTab = tabIds.contains(candidate.id);
        }
        if (asTab)
            functionTabs->setTabData(functionTabs->addTab(literalButtonText(candidate.names.text(language))), candidate.id);
        else
            researchMenu->addItem(candidate.names.text(language) + QStringLiteral("   ") + candidate.code, candidate.id);
    }
    // With no function open nothing matches and the first tab stays current, which is the case
    // that the tab click handler in the constructor deals with.
    for (int i = 0; i < functionTabs->count(); ++i) {
        if (functionTabs->tabData(i).toString() == function) {
            functionTabs->setCurrentIndex(i);
            break;
        }
    }
    researchMenu->setVisible(researchMenu->count() > 1);
}

// Refills the box for the current area and selects regionId. The empty id finds the "Global"
// entry, and so does, as a fallback, an id that is not in the list. For an area without regions
// the box holds only "Global" and is hidden.
void TerminalWorkspace::rebuildRegions()
{
    const QSignalBlocker blocker(regionCombo);
    regionCombo->clear();
    regionCombo->addItem(tr3(QStringLiteral("全球"), QStringLiteral("全球"), QStringLiteral("Global")), QString());
    const bool regional = regionalArea(area);
    if (regional) {
        for (const Region& region : regionsCatalog()) {
            if (!regionOffered(area, region))
                continue;
            regionCombo->addItem(region.name(language), region.id);
            regionCombo->setItemData(regionCombo->count() - 1, plainToolTip(region.exchanges), Qt::ToolTipRole);
        }
    }
    const int chosen = regionCombo->findData(regionId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    regionCombo->setCurrentIndex(chosen >= 0 ? chosen : 0);
    regionCombo->setVisible(regional);
}

// Refills the selector and its tab bar in the current language. The choice is read before clearing
// and found again by its id, such as "desk:stocks", because the texts change with the language.
// The caller blocks the selector's signals during this.
void TerminalWorkspace::rebuildDeskScope()
{
    const QString chosen = deskScope->currentData().toString();
    deskScope->clear();
    deskScope->addItem(tr3(QStringLiteral("全球"), QStringLiteral("全球"), QStringLiteral("Global")),
                       QStringLiteral("global"));
    for (const TerminalArea& entry : terminalAreas())
        deskScope->addItem(entry.names.text(language), QStringLiteral("desk:") + entry.id);
    const int index = deskScope->findData(chosen, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    deskScope->setCurrentIndex(index >= 0 ? index : 0);

    // Without this the first tab added would become current and its slot would move the selector.
    // Tab and selector share one index, so the tabs are added in the selector's order; only the
    // first differs in its text.
    const QSignalBlocker tabsBlocker(deskTabs);
    while (deskTabs->count() > 0)
        deskTabs->removeTab(0);
    deskTabs->addTab(tr3(QStringLiteral("全部"), QStringLiteral("全部"), QStringLiteral("All")));
    for (int i = 1; i < deskScope->count(); ++i)
        deskTabs->addTab(literalButtonText(deskScope->itemText(i)));
    deskTabs->setCurrentIndex(deskScope->currentIndex());
}

// Any value other than "tw" or "en" is taken as "cn", so language holds one of three values.
void TerminalWorkspace::setLanguage(const QString& next)
{
    language = next == QLatin1String("tw") || next == QLatin1String("en") ? next : QStringLiteral("cn");
    refreshButton->setText(tr3(QStringLiteral("刷新"), QStringLiteral("刷新"), QStringLiteral("Refresh")));
    exportButton->setText(tr3(QStringLiteral("导出 CSV"), QStringLiteral("匯出 CSV"), QStringLiteral("Export CSV")));
    searchBox->setPlaceholderText(
        tr3(QStringLiteral("筛选记录"), QStringLiteral("篩選紀錄"), QStringLiteral("Filter records")));
    recordInspector->setHeaderLabels({tr3(QStringLiteral("字段"), QStringLiteral("欄位"), QStringLiteral("Field")),
                                      tr3(QStringLiteral("内容"), QStringLiteral("內容"), QStringLiteral("Value"))});
    moreButton->setText(tr3(QStringLiteral("下一页"), QStringLiteral("下一頁"), QStringLiteral("More")));
    screener->language = language;

    // Emptying and refilling the selector must not look like a choice of desk. The earlier state
    // is kept and put back at the end, so a caller that had already blocked the signals finds them
    // still blocked.
    const bool scopeWasBlocked = deskScope->blockSignals(true);
    rebuildDeskScope();
    // Going to the same place again renews the title, regions and tabs in the new language and
    // reloads the page. When no place is open yet, as in the constructor, this is skipped.
    if (!area.isEmpty() || !tool_.isEmpty())
        changeRoute(area, function, tool_);
    deskScope->blockSignals(scopeWasBlocked);
}
