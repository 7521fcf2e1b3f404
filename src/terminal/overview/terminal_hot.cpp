/*
 * Builds the market discovery page and keeps it filled from the service. load() sets the texts and
 * decides whether the data is fresh enough; refresh() then starts the reads for the lead story,
 * the desk's stories, the focus quotes and the activity. Each reply lands in a member such as
 * deskStories or stockActivity, from which the widgets are drawn again. Replies may arrive in any
 * order or after the page has gone, so a callback first checks that the page lives and that its
 * generation number is still current. reset() must run before another account or language is
 * shown.
 */
#include "terminal/overview/terminal_hot.h"

#include "market/terminal_catalog.h"
#include "service/tovra_api.h"
#include "terminal/news/terminal_news_filters.h"
#include "terminal/overview/terminal_hot_widgets.h"
#include "ui/fitting/eliding_label.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Returns a reference to one function shared by the whole process, so that setClock() can replace
// it. As a local static it is created on first use, whatever the order in which other globals are
// set up.
std::function<qint64()>& wallClock()
{
    static std::function<qint64()> now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return now;
}

// One entry of a selection box: data is the untranslated id stored with the item and compared in
// code, and the other three are its labels. load() reads the labels as UTF-8 and the id as
// Latin-1.
struct Choice {
    const char* data;
    const char* cn;
    const char* tw;
    const char* en;
};

// filter() knows "all" and "analysis" by id and treats the remaining choice as everything that is
// not analysis. The first entry is the one a box starts with when there is no earlier selection.
const Choice kinds[] = {{"all", "全部", "全部", "All"}, {"news", "新闻", "新聞", "News"}, {"analysis", "分析", "分析", "Analysis"}};
// The order matters: the hidden box and the visible tabs are both filled from this list, and they
// are kept together by index. activity() and openActivityRow() test the ids.
const Choice activities[] = {{"stocks", "A 股", "A 股", "China equities"},
                             {"etf", "沪市 ETF / 基金", "滬市 ETF / 基金", "Shanghai ETFs"},
                             {"debt", "中国可转债", "中國可轉債", "Convertibles"},
                             {"derivatives", "中国期货", "中國期貨", "Futures"}};

// Plain text is forced because some of these labels show messages from the service, which a QLabel
// would otherwise render as rich text if they looked like markup.
QLabel* roleLabel(const char* role, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty("role", role);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}


}  // namespace

// The replacement applies to every page in the process until the next call. It must hold a
// callable: reading an empty std::function throws.
void TerminalHot::setClock(std::function<qint64()> now)
{
    wallClock() = std::move(now);
}

qint64 TerminalHot::now()
{
    return wallClock()();
}

QString TerminalHot::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    return TovraEditorial::text(language, cn, tw, en);
}

// Creates the widgets and connections only: nothing is requested here, and the buttons, tabs and
// selection boxes stay without text until load() runs. The data arrives later through the signals
// and load().
TerminalHot::TerminalHot(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea {background:transparent; border:0;}"));
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    // Ties the content's size limits to its layout, so that the scroll area follows when the
    // activity table or the lead row changes its fixed height.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    layout->setContentsMargins(2, 4, 12, 22);
    layout->setSpacing(18);
    scroll->setWidget(content);

    auto* heading = new QHBoxLayout;
    // The date's length changes with the day: the line is cut with "…" rather than widening
    // the page, and shows whole wherever the heading has room.
    titleLine = new ElidingLabel(QString(), content);
    titleLine->setObjectName(QStringLiteral("hotTitleLine"));
    titleLine->setProperty("role", "muted");
    refreshButton = new QPushButton(content);
    allNews = new QPushButton(content);
    heading->addWidget(titleLine);
    heading->addStretch();
    heading->addWidget(refreshButton);
    heading->addWidget(allNews);
    layout->addLayout(heading);

    leadRow = new QWidget(content);
    leadLayout = new QBoxLayout(QBoxLayout::LeftToRight, leadRow);
    leadLayout->setContentsMargins(0, 0, 0, 0);
    leadLayout->setSpacing(16);
    leadStory = new LeadStory(leadRow);
    leadStory->setObjectName(QStringLiteral("hotLeadStory"));
    leadStory->setFocusPolicy(Qt::StrongFocus);
    leadStory->setCursor(Qt::PointingHandCursor);
    leadStory->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The lead story and the quote panel share the row 7 to 3 when they stand side by side.
    leadLayout->addWidget(leadStory, 7);
    auto* panel = new QFrame(leadRow);
    panel->setProperty("role", "panel");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(18, 16, 18, 14);
    panelLayout->setSpacing(4);
    focusTitle = roleLabel("sectionTitle", false, panel);
    panelLayout->addWidget(focusTitle);
    // renderFocus() fills the tiles in this order and hides those left over, so the size of this
    // list is also the limit on how many quotes are shown.
    for (int i = 1; i <= 3; ++i) {
        auto* tile = new FocusQuote(panel);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setFocusPolicy(Qt::StrongFocus);
        tile->setMinimumHeight(79);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tile->setObjectName(QStringLiteral("hotFocusQuote%1").arg(i));
        focusQuotes << tile;
        panelLayout->addWidget(tile, 1);
    }
    focusNote = roleLabel("muted", true, panel);
    panelLayout->addWidget(focusNote);
    leadLayout->addWidget(panel, 3);
    layout->addWidget(leadRow);

    auto* activityHeader = new QHBoxLayout;
    activityTitle = roleLabel("sectionTitle", false, content);
    activityTabs = new QTabBar(content);
    activityTabs->setObjectName(QStringLiteral("hotActivityTabs"));
    activityTabs->setExpanding(false);
    activityTabs->setDrawBase(false);
    activityTabs->setUsesScrollButtons(true);
    activityHeader->addWidget(activityTitle);
    activityHeader->addStretch();
    activityHeader->addWidget(activityTabs);
    layout->addLayout(activityHeader);
    // This box is never shown. It holds the chosen activity, which the rest of the page reads
    // through currentData(), while the tabs are only its visible face.
    activityKind = new QComboBox(this);
    activityKind->setObjectName(QStringLiteral("hotActivity"));
    setAccessibleNames(activityKind, QStringLiteral("成交活跃"), QStringLiteral("成交活躍"), QStringLiteral("Trading activity"));
    activityKind->hide();

    turnover = new QTableWidget(0, 5, content);
    turnover->setObjectName(QStringLiteral("hotTurnover"));
    keepAsWritten(turnover);  // service rows under headings the page picks for the language
    turnover->setEditTriggers(QAbstractItemView::NoEditTriggers);
    turnover->setSelectionBehavior(QAbstractItemView::SelectRows);
    turnover->verticalHeader()->hide();
    turnover->verticalHeader()->setDefaultSectionSize(44);
    turnover->setWordWrap(false);
    turnover->setShowGrid(false);
    // No scroll bar is needed because showActivity() sets the height to fit all its rows.
    turnover->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* header = turnover->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(46);
    // The rank keeps 58 pixels, the security takes whatever width is left, and the three number
    // columns start at the widths below and can be dragged.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 58);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    for (const auto& [column, width] : {std::pair{2, 106}, std::pair{3, 96}, std::pair{4, 147}}) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, width);
    }
    turnover->setFixedHeight(85);
    layout->addWidget(turnover);
    installActivityDelegate();

    activityStatus = roleLabel("muted", true, content);
    layout->addWidget(activityStatus);
    storyTitle = roleLabel("sectionTitle", false, content);
    layout->addWidget(storyTitle);
    auto* controls = new QHBoxLayout;
    desk = new QComboBox(content);
    desk->setObjectName(QStringLiteral("hotDesk"));
    kind = new QComboBox(content);
    kind->setObjectName(QStringLiteral("hotKind"));
    // Under the title of the stories they choose.
    setAccessibleNames(desk, QStringLiteral("市场热点与回顾 · 市场"), QStringLiteral("市場熱點與回顧 · 市場"), QStringLiteral("Market focus & review · Market"));
    setAccessibleNames(kind, QStringLiteral("市场热点与回顾 · 类别"), QStringLiteral("市場熱點與回顧 · 類別"), QStringLiteral("Market focus & review · Kind"));
    pause = new QPushButton(content);
    pause->setCheckable(true);
    pauseDesk = new QPushButton(content);
    pauseDesk->setCheckable(true);
    controls->addWidget(desk);
    controls->addWidget(kind);
    controls->addWidget(pause);
    controls->addWidget(pauseDesk);
    controls->addStretch();
    layout->addLayout(controls);
    storyNote = roleLabel("muted", true, content);
    storyList = new QListWidget(content);
    storyList->setWordWrap(true);
    setAccessibleNames(storyList, QStringLiteral("市场热点与回顾"), QStringLiteral("市場熱點與回顧"), QStringLiteral("Market focus & review"));
    storyList->setFixedHeight(280);
    // Wrapped rows are laid out for the list's width: a scroll bar that comes and goes with
    // the rows would change it and lay every row out a second time on each load.
    storyList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(storyNote);
    layout->addWidget(storyList);
    layout->addStretch();

    // The tile is asked for its item at click time, since renderFocus() puts other quotes into the
    // same tiles after each refresh.
    for (FocusQuote* tile : std::as_const(focusQuotes)) {
        connect(tile, &QAbstractButton::clicked, this, [this, tile] { openFocus(tile->shown()); });
    }
    connect(leadStory, &QAbstractButton::clicked, this, [this] {
        // The id is read when the story is clicked, because the widget stays while the story in it
        // changes. Without an id the click does nothing.
        const QString id = leadStory->property("articleId").toString();
        if (readArticle && !id.isEmpty())
            readArticle(id);
    });
    connect(allNews, &QPushButton::clicked, this, [this] {
        if (openNews)
            openNews();
    });
    // A tab only moves the hidden box, whose own handler loads the data. Qt reports index -1 when
    // a tab bar runs empty, which must not clear the box.
    connect(activityTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            activityKind->setCurrentIndex(index);
    });

    auto* menu = new QMenu(pauseDesk);
    keepAsWritten(menu);  // the lanes are named for the language by the page
    pauseDesk->setMenu(menu);
    // The pause menu has one checkable entry per area. The names set here are placeholders for
    // language: load() writes them again in the chosen one, finding each entry by its area id.
    for (const TerminalArea& area : terminalAreas()) {
        QAction* lane = menu->addAction(literalButtonText(area.names.cn));
        lane->setCheckable(true);
        lane->setData(area.id);
        laneActions.insert(area.id, lane);
        const QString id = area.id;
        connect(lane, &QAction::toggled, this, [this, id](bool checked) { setLanePaused(id, checked); });
    }

    // The timer is only prepared here. load() starts it and reset() stops it.
    rotation = new QTimer(this);
    rotation->setInterval(6000);
    connect(rotation, &QTimer::timeout, this, &TerminalHot::rotate);

    // Another desk needs a new request, while another kind only filters the stories already held
    // in deskStories.
    connect(desk, &QComboBox::currentIndexChanged, this, &TerminalHot::stories);
    connect(kind, &QComboBox::currentIndexChanged, this, &TerminalHot::filter);
    // The tabs follow the box with their signals blocked, so that the change does not travel back
    // from them. activity() comes last and reads the box's new value.
    connect(activityKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool blocked = activityTabs->blockSignals(true);
        activityTabs->setCurrentIndex(index);
        activityTabs->blockSignals(blocked);
        // The current tab is drawn bold and so wider: the bar asks for its new width rather
        // than scrolling its last tab out of view.
        activityTabs->updateGeometry();
        activity();
    });
    connect(refreshButton, &QPushButton::clicked, this, &TerminalHot::refresh);
    // The button goes through the menu entry of the current desk instead of changing pausedLanes
    // itself. The entry's toggled signal then calls setLanePaused(), so the button, the menu and
    // the set stay equal whichever was used.
    connect(pauseDesk, &QPushButton::toggled, this, [this](bool checked) {
        if (QAction* lane = laneActions.value(desk->currentData().toString()))
            lane->setChecked(checked);
    });
    connect(storyList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        if (readArticle && !id.isEmpty())
            readArticle(id);
    });
    connect(turnover, &QTableWidget::cellClicked, this, [this](int row, int) { openActivityRow(row); });
}

// Safe to call each time the page is shown: it writes all texts again, keeps the user's selections
// and asks the service only when the data is old or incomplete. The language has to be assigned
// before the first tr3() call, which reads the member.
void TerminalHot::load(const QString& newLanguage, const QString& newAccount)
{
    // The comparison needs the old values, and reset() empties the account. Assigning the new one
    // before this step would lose it, and the next load() would reset the page again.
    if (account != newAccount || language != newLanguage)
        reset();
    account = newAccount;
    language = newLanguage;

    QComboBox* const boxes[] = {desk, kind, activityKind};
    QVariant remembered[3];
    bool blocked[3];
    // Signals stay blocked until all boxes are filled, otherwise clearing and refilling them would
    // start a request for each passing selection. The selection is remembered by id, since the
    // labels may change with the language.
    for (int i = 0; i < 3; ++i) {
        blocked[i] = boxes[i]->blockSignals(true);
        remembered[i] = boxes[i]->currentData();
        boxes[i]->clear();
    }
    for (const TerminalArea& area : terminalAreas())
        desk->addItem(area.names.text(language), area.id);
    for (const Choice& choice : kinds)
        kind->addItem(tr3(QString::fromUtf8(choice.cn), QString::fromUtf8(choice.tw), QString::fromUtf8(choice.en)),
                      QString::fromLatin1(choice.data));
    const bool tabsBlocked = activityTabs->blockSignals(true);
    while (activityTabs->count() > 0)
        activityTabs->removeTab(0);
    for (const Choice& choice : activities) {
        const QString label = tr3(QString::fromUtf8(choice.cn), QString::fromUtf8(choice.tw), QString::fromUtf8(choice.en));
        activityKind->addItem(label, QString::fromLatin1(choice.data));
        activityTabs->addTab(literalButtonText(label));
    }
    // An index below 0 is raised to 0, so a box with nothing to restore stands on its first entry
    // and its id is not empty when the requests are built.
    for (int i = 0; i < 3; ++i)
        boxes[i]->setCurrentIndex(std::max(0, itemWithData(boxes[i], remembered[i].toString())));
    // The handler that normally moves the tabs is silent at this point, so they are set to the
    // box's index by hand.
    activityTabs->setCurrentIndex(activityKind->currentIndex());
    activityTabs->updateGeometry();
    activityTabs->blockSignals(tabsBlocked);
    for (int i = 0; i < 3; ++i)
        boxes[i]->blockSignals(blocked[i]);

    for (const TerminalArea& area : terminalAreas()) {
        if (QAction* lane = laneActions.value(area.id))
            lane->setText(literalButtonText(area.names.text(language)));
    }
    pause->setText(tr3(QStringLiteral("暂停轮播"), QStringLiteral("暫停輪播"), QStringLiteral("Pause rotation")));
    pauseDesk->setText(tr3(QStringLiteral("暂停本市场"), QStringLiteral("暫停本市場"), QStringLiteral("Pause this desk")));
    refreshButton->setText(tr3(QStringLiteral("刷新内容"), QStringLiteral("重新整理"), QStringLiteral("Refresh")));
    // Reduced motion: the story list starts still; the user may still resume it.
    if (!QApplication::isEffectEnabled(Qt::UI_General))
        pause->setChecked(true);
    const QLocale locale(language == QLatin1String("en")   ? QStringLiteral("en_GB")
                         : language == QLatin1String("tw") ? QStringLiteral("zh_HK")
                                                           : QStringLiteral("zh_CN"));
    // Hong Kong is 28800 seconds, or 8 hours, ahead of UTC. At 17:30 UTC on 1 May this gives 2
    // May, whatever time zone the machine uses. The date comes from the system clock, not from the
    // one given to setClock().
    const QDate hongKongToday = QDateTime::currentDateTimeUtc().addSecs(28800).date();
    titleLine->setText(tr3(QStringLiteral("市场发现"), QStringLiteral("市場發現"), QStringLiteral("Market discovery"))
                       + QStringLiteral("   ·   ") + locale.toString(hongKongToday, QLocale::LongFormat));
    focusTitle->setText(tr3(QStringLiteral("焦点资产"), QStringLiteral("焦點資產"), QStringLiteral("Assets in focus")));
    activityTitle->setText(tr3(QStringLiteral("成交活跃"), QStringLiteral("成交活躍"), QStringLiteral("Trading activity")));
    storyTitle->setText(tr3(QStringLiteral("市场热点与回顾"), QStringLiteral("市場熱點與回顧"), QStringLiteral("Market focus & review")));
    allNews->setText(tr3(QStringLiteral("全部市场资讯 ↗"), QStringLiteral("全部市場資訊 ↗"), QStringLiteral("All market news ↗")));
    const QStringList headers{tr3(QStringLiteral("排行"), QStringLiteral("排行"), QStringLiteral("Rank")),
                              tr3(QStringLiteral("证券 / 合约"), QStringLiteral("證券 / 合約"), QStringLiteral("Security / contract")),
                              tr3(QStringLiteral("最新价"), QStringLiteral("最新價"), QStringLiteral("Price")),
                              tr3(QStringLiteral("较昨收"), QStringLiteral("較昨收"), QStringLiteral("Change")),
                              tr3(QStringLiteral("成交额 · CNY"), QStringLiteral("成交額 · CNY"), QStringLiteral("Turnover · CNY"))};
    turnover->setHorizontalHeaderLabels(headers);
    // The header items exist only once the labels are set, so the alignment has to follow. It
    // matches the right-aligned numbers that showActivity() writes below.
    for (int column = 2; column < 5; ++column)
        turnover->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starting a running timer begins its interval anew, so the highlighted row stays for a full 6
    // seconds after each load.
    rotation->start();

    const qint64 now = wallClock()();
    // Data is kept for just under a minute, and only if all three parts arrived. With lastRefresh
    // at 1,000,000 a load at 1,059,999 returns here and one at 1,060,000 refreshes. A part that
    // failed, or one still under way, causes a refresh at once.
    if (lastRefresh != 0 && now - lastRefresh <= 59999 && frontPageLoaded && storiesLoaded && activityLoaded)
        return;
    refresh();
}

// Forgets everything that belongs to the account. Raising the three generations makes replies
// still on their way count as outdated, so they cannot fill the page after the change. With
// lastRefresh at 0 the next load() asks the service again.
void TerminalHot::reset()
{
    ++refreshGeneration;
    ++storyGeneration;
    ++activityGeneration;
    account.clear();
    deskStories = QJsonArray();
    globalStories = QJsonArray();
    stockActivity = QJsonObject();
    storyList->clear();
    turnover->setRowCount(0);
    editionAnswered = false;
    lastRefresh = 0;
    // Without items this hides every tile and empties the note.
    renderFocus({}, QString());
    leadStory->display({}, language, true);
    activityStatus->clear();
    storyNote->clear();
    // Unchecking an entry runs setLanePaused(), which also releases the pause button if its desk
    // is the one shown. Clearing the set alone would leave the menu and the button checked.
    for (QAction* lane : std::as_const(laneActions))
        lane->setChecked(false);
    pausedLanes.clear();
    rotation->stop();
    frontPageLoaded = false;
    activityLoaded = false;
    storiesLoaded = false;
}

// Up to 729 pixels the lead story and the quotes are stacked in a row 620 high. Wider pages place
// them side by side at a quarter of the width, held between 330 and 450: 1300 gives 330, 1600
// gives 400 and 2000 gives 450.
void TerminalHot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    if (w <= 729) {
        leadLayout->setDirection(QBoxLayout::TopToBottom);
        leadRow->setFixedHeight(620);
    } else {
        leadLayout->setDirection(QBoxLayout::LeftToRight);
        leadRow->setFixedHeight(w <= 1323 ? 330 : w >= 1804 ? 450 : w / 4);
    }
}

void TerminalHot::rotate()
{
    // The highlight rests while nobody can see it, while rotation or this desk is paused, and
    // while the pointer or the keyboard focus is on the list, so that it does not move away from
    // the reader. With fewer than two rows there is nowhere to go.
    if (!isVisible() || pause->isChecked() || pauseDesk->isChecked() || storyList->underMouse() || storyList->hasFocus()
        || storyList->count() < 2)
        return;
    const int current = storyList->currentRow();
    // Without a current row it starts at the top, and after the last row it wraps: with 5 rows,
    // row 4 leads to (4 + 1) % 5 = 0.
    storyList->setCurrentRow(current < 0 ? 0 : (current + 1) % storyList->count());
}

// Runs whenever a menu entry changes, also when the pause button caused it. The button is updated
// only if the entry's desk is on display, and silently, so that it does not toggle the entry once
// more.
void TerminalHot::setLanePaused(const QString& id, bool paused)
{
    if (paused)
        pausedLanes.insert(id);
    else
        pausedLanes.remove(id);
    if (desk->currentData().toString() == id) {
        const bool blocked = pauseDesk->blockSignals(true);
        pauseDesk->setChecked(paused);
        pauseDesk->blockSignals(blocked);
    }
}

// Starts the reads side by side without waiting for any of them. The refresh button comes here
// directly and so is not held back by the one-minute rule in load().
void TerminalHot::refresh()
{
    const qint64 generation = ++refreshGeneration;
    frontPageLoaded = false;
    editionAnswered = false;
    storiesAnswered = false;
    // The loading state is shown only where there is nothing yet. During a later refresh the
    // earlier story and quotes stay in place until the reply comes.
    if (globalStories.isEmpty())
        leadStory->display({}, language, true);
    if (stockActivity.isEmpty())
        renderFocus({}, tr3(QStringLiteral("正在读取焦点资产…"), QStringLiteral("正在讀取焦點資產…"), QStringLiteral("Loading quotes…")));

    // The callbacks hold a guarded pointer, which turns null when the page is destroyed before the
    // reply arrives.
    QPointer<TerminalHot> self(this);
    QUrlQuery edition;
    edition.addQueryItem(QStringLiteral("view"), QStringLiteral("home"));
    edition.addQueryItem(QStringLiteral("tag"), QStringLiteral("global"));
    edition.addQueryItem(QStringLiteral("lang"), language);
    api->terminalRead(QStringLiteral("/news/api/edition"), edition, [self, generation](const TovraResult& result) {
        // The null test has to come first, because the second test already reads a member of the
        // page. A newer refresh or a reset has raised the number, and the late reply is then
        // dropped whole.
        if (!self || self->refreshGeneration != generation)
            return;
        self->editionAnswered = true;
        const QJsonValue items = result.body.value(QStringLiteral("items"));
        // A failed or malformed reply leaves the earlier stories alone. The read still counts as
        // answered, and renderLead() runs either way.
        if (result.succeeded() && items.isArray()) {
            QJsonArray stories = items.toArray();
            const QJsonValue lead = result.body.value(QStringLiteral("analysis"));
            // The analysis arrives beside the items and goes in front of them.
            if (lead.isObject())
                stories.prepend(lead);
            self->globalStories = stories;
        }
        self->renderLead();
    });

    stories();
    // The stocks come inside the front page reply below and are drawn when it lands. The other
    // three kinds have a request of their own, which can start now.
    if (activityKind->currentData().toString() != QLatin1String("stocks"))
        activity();

    QUrlQuery front;
    front.addQueryItem(QStringLiteral("view"), QStringLiteral("hot"));
    front.addQueryItem(QStringLiteral("lang"), language);
    api->terminalRead(QStringLiteral("/api/terminal/front-page"), front, [self, generation](const TovraResult& result) {
        if (!self || self->refreshGeneration != generation)
            return;
        const QJsonObject hot = result.body.value(QStringLiteral("hot")).toObject();
        // A front page is accepted only if the request succeeded, the schema version is the number
        // 1, the edition id is a string and the "hot" object has content. A version sent as the
        // text "1" would be refused.
        self->frontPageLoaded = result.succeeded() && result.body.value(QStringLiteral("schemaVersion")) == QJsonValue(1)
                                && result.body.value(QStringLiteral("editionId")).isString() && !hot.isEmpty();
        QString note;
        if (self->frontPageLoaded) {
            ++self->refreshRevision;
            // Only an accepted front page restarts the minute that load() measures.
            self->lastRefresh = wallClock()();
            note = self->tr3(QStringLiteral("全球大盘股关注池 · 各市场最近报价"), QStringLiteral("全球大盤股關注池 · 各市場最近報價"),
                             QStringLiteral("Global large-cap watch pool · Latest quote per market"));
        } else if (result.status == 401) {
            note = self->tr3(QStringLiteral("登录后查看焦点资产"), QStringLiteral("登入後查看焦點資產"), QStringLiteral("Sign in to view quotes"));
        } else {
            note = self->tr3(QStringLiteral("焦点资产暂时无法读取"), QStringLiteral("焦點資產暫時無法讀取"),
                             QStringLiteral("Focus quotes unavailable"));
        }
        // A front page that was not accepted feeds neither the tiles nor the activity: its
        // quotes would stand under a note that calls them unavailable.
        const QJsonObject accepted = self->frontPageLoaded ? hot : QJsonObject();
        self->renderFocus(accepted.value(QStringLiteral("focus")).toObject().value(QStringLiteral("selected")).toArray(), note);
        // A refused front page leaves this empty, and showActivity() then reports the activity as
        // unavailable because the "ok" member is missing.
        self->stockActivity = accepted.value(QStringLiteral("activity")).toObject().value(QStringLiteral("stocks")).toObject();
        // Tested again at reply time, since the user may have changed the tab meanwhile. Calling
        // activity() for another kind would clear its rows and request them a second time.
        if (self->activityKind->currentData().toString() == QLatin1String("stocks"))
            self->activity();
        // Set last, because activity() writes a status of its own and would replace the service's
        // message.
        if (!result.succeeded())
            self->activityStatus->setText(result.message);
    });
}

// Loads the chosen desk's stories, on a refresh or when another desk is picked. It has its own
// generation, so changing the desk does not discard the global edition or the front page still
// under way.
void TerminalHot::stories()
{
    const qint64 generation = ++storyGeneration;
    const QString area = desk->currentData().toString();
    // The button now stands for another desk. Its signal is blocked because showing that desk's
    // state is not a click and must not change a lane.
    const bool blocked = pauseDesk->blockSignals(true);
    pauseDesk->setChecked(pausedLanes.contains(area));
    pauseDesk->blockSignals(blocked);
    deskStories = QJsonArray();
    storyList->clear();
    // While this is false filter() writes no count, so choosing a kind during loading leaves the
    // loading note, and later an error message, in place.
    storiesLoaded = false;
    storyNote->setText(language == QLatin1String("en") ? QStringLiteral("Loading coverage…") : QStringLiteral("正在读取市场要闻…"));

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("view"), QStringLiteral("home"));
    query.addQueryItem(QStringLiteral("tag"), QStringLiteral("desk:") + area);
    query.addQueryItem(QStringLiteral("lang"), language);
    QPointer<TerminalHot> self(this);
    api->terminalRead(QStringLiteral("/news/api/edition"), query, [self, generation](const TovraResult& result) {
        if (!self || self->storyGeneration != generation)
            return;
        // A failed read is an answer too. Each path below ends with renderLead(), so the lead
        // story is reconsidered in every case.
        self->storiesAnswered = true;
        if (!result.succeeded()) {
            self->storiesLoaded = false;
            self->storyNote->setText(result.message);
            self->renderLead();
            return;
        }
        const QJsonValue items = result.body.value(QStringLiteral("items"));
        // An empty array is a valid reply and leads to a count of 0, while a missing or different
        // "items" member counts as not loaded.
        self->storiesLoaded = items.isArray();
        if (!self->storiesLoaded) {
            self->storyNote->setText(result.message);
            self->renderLead();
            return;
        }
        self->deskStories = items.toArray();
        const QJsonValue lead = result.body.value(QStringLiteral("analysis"));
        // The analysis may also be among the items. contains() compares whole objects, so only an
        // identical copy keeps it from being added in front.
        if (lead.isObject() && !self->deskStories.contains(lead))
            self->deskStories.prepend(lead);
        self->filter();
        self->renderLead();
    });
}

// Rebuilds the list from deskStories without a request, after a reply and after a change of kind.
// The rebuild drops the highlighted row, and rotate() starts again at the top.
void TerminalHot::filter()
{
    storyList->clear();
    ++storyListBuilds;
    const QString chosen = kind->currentData().toString();
    for (const QJsonValue& value : std::as_const(deskStories)) {
        const QJsonObject story = value.toObject();
        const bool analysis = story.value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("analysis"));
        // For "news" the inner comparison is false, so stories that are not analysis pass. For
        // "analysis" it is true and only analyses pass.
        const bool shown = chosen == QLatin1String("all") || (analysis == (chosen == QLatin1String("analysis")));
        if (!shown)
            continue;
        const QString title = TovraEditorial::title(story, language);
        if (title.isEmpty())
            continue;
        // Giving the list as parent appends the item, so no separate add call is needed.
        auto* item = new QListWidgetItem(title + QLatin1Char('\n') + story.value(QStringLiteral("publisher")).toString()
                                             + QStringLiteral("   ·   ") + TovraEditorial::dateLine(story, language),
                                         storyList);
        // The activation handler reads this id to open the article.
        item->setData(Qt::UserRole, story.value(QStringLiteral("id")).toVariant());
    }
    if (storiesLoaded) {
        // Counts the rows on show, after the kind filter and without untitled stories, not the
        // number the service sent.
        storyNote->setText(desk->currentText() + QStringLiteral("   ·   ") + QString::number(storyList->count())
                           + (language == QLatin1String("en") ? QStringLiteral(" stories") : QStringLiteral(" 篇")));
    }
}

// Finds a story already held in memory, looking in the global edition before the desk's list. The
// id must be a JSON string to match, and an unknown or empty one gives an empty object.
QJsonObject TerminalHot::articlePreview(const QString& id) const
{
    if (id.isEmpty())
        return {};
    for (const QJsonArray* list : {&globalStories, &deskStories}) {
        for (const QJsonValue& value : *list) {
            const QJsonObject story = value.toObject();
            if (story.value(QStringLiteral("id")) == QJsonValue(id))
                return story;
        }
    }
    return {};
}
