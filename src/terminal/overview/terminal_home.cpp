/*
 * Builds the scrolling overview page and keeps it filled. build() makes a new sheet whose cards
 * leave pointers to their labels in members, and the draw functions and updatePulse() then fill
 * them from data that outlives the sheet. A language change rebuilds the sheet, while an account
 * change empties the data and redraws in place; both end in refresh(), which the timer also calls.
 * Region choices from the list, the buttons and the globe all pass through regionBox to
 * selectRegion().
 */
#include "terminal/overview/terminal_home.h"

#include "market/language_text.h"
#include "terminal/overview/home_layout.h"
#include "terminal/overview/home_tables.h"
#include "terminal/overview/home_text.h"
#include "terminal/overview/market_globe.h"
#include "terminal/overview/pulse_plot.h"
#include "terminal/overview/volume_bars.h"
#include "ui/input/wheel_guard.h"
#include "ui/layouts/column_grid.h"
#include "ui/layouts/folding_row.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// In milliseconds, so one minute until setRefreshInterval() sets another period.
constexpr int reloadPeriod = 60000;

// Rules of the page itself; everything else comes from the application's style sheet.
const char* const pageStyle =
    "QFrame#homePanel, QFrame#homeFocusColumn {background:palette(base);border:1px solid palette(midlight);border-radius:8px;}\n"
    "QFrame#quoteTicker {border:0;background:transparent;}\n"
    "QFrame#homePanel[volumeCard=\"true\"] {background:#191f1d;border-color:#354039;}\n"
    "QFrame[volumeCard=\"true\"] QLabel {background:transparent;color:#dbdfd5;border:0;}\n"
    "QFrame[volumeCard=\"true\"] QLabel#muted {color:#aebbb2;}\n"
    "QFrame[volumeCard=\"true\"] QComboBox {background:#242c27;color:#e3e8df;border:1px solid #4b564e;border-radius:4px;padding:4px 9px;}\n"
    "QFrame[volumeCard=\"true\"] QPushButton#textLink {color:#ead4aa;background:transparent;border:0;text-align:right;}\n"
    "QFrame#mainlandExchangeStrip {background:#252c28;border-radius:4px;}\n"
    "QPushButton#openMainlandMarkets {color:#ead4aa;background:transparent;border:0;text-align:left;}\n"
    "QFrame[volumeCard=\"true\"] QLabel#homeSection {color:#f4f5e9;}\n"
    "QWidget#turnoverGlobe QLabel {background:transparent;border:0;}\n"
    "QLabel#mapRegion {font-size:18px;font-weight:700;color:#f4f3e8;}\n"
    "QLabel#mapEdition,QLabel#mapUnit {font-size:12px;color:#c6cfc6;}\n"
    "QLabel#homeTurnoverValue {font-size:32px;font-weight:700;color:#fff6e1;}\n"
    "QPushButton[volumeRegionOption=\"true\"] {border:0;border-bottom:2px solid transparent;border-radius:0;"
    "background:transparent;color:#cad1c5;padding:4px 2px;font-size:12px;text-align:center;}\n"
    "QPushButton[volumeRegionOption=\"true\"]:hover {background:#29302b;}\n"
    "QPushButton[volumeRegionOption=\"true\"]:checked {background:#2b302a;color:#f4dfb9;border-bottom-color:#c2a06b;font-weight:700;}\n";

// A card of the page: a framed column with the card margins.
QFrame* panel(QVBoxLayout** column)
{
    // The caller gets two things: the frame to place in a layout, and through column the layout to
    // fill. The frame has no parent until it is placed.
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("homePanel"));
    *column = homeColumn(frame, 8);
    (*column)->setSizeConstraint(QLayout::SetMinimumSize);
    (*column)->setContentsMargins(20, 17, 20, 17);
    return frame;
}

QLabel* overlayLabel(const char* name)
{
    QLabel* label = homeLabel(QString(), name);
    // These labels lie over the globe. Letting the mouse through keeps dragging and clicking on
    // the globe working where text covers it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Turns the globe to face a region.
void face(MarketGlobe* globe, int index)
{
    // The index is not checked here; callers pass the current region or an index already tested.
    const HomeRegion& row = homeRegions().at(index);
    globe->region = index;
    // A region at longitude 114 and latitude 20 gives a yaw of 100 and a pitch of 13.
    globe->yaw = row.longitude - 14;
    globe->pitch = 0.65 * row.latitude;
    // The held picture belongs to the old angles, so it is dropped before the repaint is asked
    // for.
    globe->cache = QPixmap();
    globe->update();
}

}  // namespace

// build() runs before refreshTimer is created, so nothing called from it may use the timer.
TerminalHome::TerminalHome(TovraApi* client, QWidget* parent)
    : QScrollArea(parent)
    , api(client)
    // Built in the interface language at once, so that the window's first language setting
    // does not rebuild the page.
    , language(desktopLanguage())
{
    setFrameShape(QFrame::NoFrame);
    // Lets the sheet follow the width of the view, which the folding rows depend on to rearrange
    // themselves.
    setWidgetResizable(true);
    setObjectName(QStringLiteral("globalDashboard"));
    build();
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(reloadPeriod);
    connect(refreshTimer, &QTimer::timeout, this, [this] {
        // A tick on a hidden page is dropped and not made up for later; the timer itself keeps
        // running.
        if (isVisible())
            refresh();
    });
    refreshTimer->start();
}

QString TerminalHome::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    return pickLanguage(language, cn, tw, en);
}

void TerminalHome::setRefreshInterval(int milliseconds)
{
    // Changing the interval of a running timer starts its countdown again.
    refreshTimer->setInterval(milliseconds);
}

int TerminalHome::refreshInterval() const
{
    return refreshTimer->interval();
}

// Merges requests: calls made before control returns to the event loop lead to one fetchEdition().
// setLanguage() followed directly by setAccount(), for example, fetches once.
void TerminalHome::refresh()
{
    if (refreshPending)
        return;
    refreshPending = true;
    // Passing this as context cancels the call if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fetch, so that a refresh asked for while it runs is queued and not
        // lost.
        refreshPending = false;
        fetchEdition();
    });
}

void TerminalHome::setLanguage(QString code)
{
    if (code == language)
        return;
    // Must be set before build(), which picks every text through tr3() as it creates the widgets.
    // The data members stay, so the new sheet can be filled before the reload brings fresh data.
    language = code;
    build();
    refresh();
}

void TerminalHome::setAccount(QString id)
{
    if (id == account)
        return;
    account = id;
    setProperty("activeOwner", account);
    // A counter tells more than the account id: switching to another account and back gives the
    // same id but a new number.
    ++generation;
    // Everything held for the previous account is emptied before the cards are redrawn; otherwise
    // its rows would stay on screen until new ones arrive.
    histories.clear();
    amounts.clear();
    activity = QJsonObject();
    desks = QJsonObject();
    pulseRows = QJsonArray();
    pulseStart = QDate();
    pulseEnd = QDate();
    focusRows = QJsonArray();
    headlines = QJsonArray();
    focusStatus = tr3(QStringLiteral("正在读取行情…"), QStringLiteral("正在讀取行情…"), QStringLiteral("Loading quotes…"));
    newsStatus = tr3(QStringLiteral("正在读取要闻…"), QStringLiteral("正在讀取要聞…"), QStringLiteral("Loading headlines…"));
    drawFocus();
    drawNews();
    updatePulse();
    drawVolume();
    drawDesks();
    // Only queues the fetch, so the emptied cards are all drawn before fetchEdition() starts.
    refresh();
}

// Replaces the whole sheet. The member pointers to labels, columns and buttons still refer to the
// old one until the cards are made again, so the filling comes last.
void TerminalHome::build()
{
    // takeWidget() hands the old sheet over to this code. Deleting it later keeps its widgets
    // alive until the event loop runs again, in case one of their handlers led here.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("homeSheet"));
    sheet->setStyleSheet(QString::fromLatin1(pageStyle));
    // Under a style sheet, a finished sheet put into the page has every widget in it restyled
    // once more; off screen the empty sheet goes in first and its widgets join it in place.
    const bool fillInPlace = !isVisible();
    if (fillInPlace)
        setWidget(sheet);
    QVBoxLayout* column = homeColumn(sheet, 16);
    // Keeps the sheet from being squeezed below what its cards need; the page scrolls instead.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(30, 25, 30, 34);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 6);
    header->addWidget(homeLabel(tr3(QStringLiteral("市场总览"), QStringLiteral("市場總覽"), QStringLiteral("Market overview")),
                                "homeHero"),
                      1);
    header->addWidget(homeLabel(editionDay(QDate::currentDate(), language), "editionDate"));
    column->addLayout(header);

    // Side by side where both fit, else the quotes under the pulse; so the briefing under the
    // turnover and fewer desk cards a row: the page keeps to a narrow window's width.
    auto* pulseRow = new FoldingRow;
    pulseRow->setSpacing(14);
    // The turnover row below uses the same 6 and 5 and the same spacing. Change them together to
    // keep the two rows divided alike.
    pulseRow->addWidget(pulseCard(), 6);
    auto* focusFrame = new QFrame;
    focusFrame->setObjectName(QStringLiteral("homeFocusColumn"));
    // Starts empty and is held in a member, so its rows can be replaced without building the page
    // again.
    focusColumn = homeColumn(nullptr, 0);
    focusFrame->setLayout(focusColumn);
    pulseRow->addWidget(focusFrame, 5);
    column->addLayout(pulseRow);

    auto* turnoverRow = new FoldingRow;
    turnoverRow->setSpacing(14);
    turnoverRow->addWidget(turnoverCard(), 6);
    QVBoxLayout* briefing = nullptr;
    QFrame* briefingPanel = panel(&briefing);
    briefing->addWidget(homeLabel(tr3(QStringLiteral("市场要闻"), QStringLiteral("市場要聞"), QStringLiteral("The briefing")),
                                  "homeSection"));
    newsColumn = homeColumn(nullptr, 0);
    briefing->addLayout(newsColumn);
    turnoverRow->addWidget(briefingPanel, 5);
    column->addLayout(turnoverRow);

    deskGrid = new ColumnGrid(3);
    deskGrid->setHorizontalSpacing(18);
    deskGrid->setVerticalSpacing(12);
    column->addLayout(deskGrid);
    drawDesks();

    // The other half of the choice made at the top: exactly one of the two setWidget() calls runs.
    // On a visible page the sheet has no parent until here.
    if (!fillInPlace)
        setWidget(sheet);
    // From here on the members point into the new sheet. Filling earlier would write to widgets
    // that are already waiting to be deleted.
    updatePulse();
    drawFocus();
    drawVolume();
    drawNews();
}

// Creates the card with its texts still empty and stores the parts in members; build() calls
// updatePulse() once the sheet is in the page.
QWidget* TerminalHome::pulseCard()
{
    QVBoxLayout* column = nullptr;
    QFrame* card = panel(&column);
    // Keeps the card from collapsing while the legend has no rows.
    card->setMinimumHeight(680);

    auto* title = new QHBoxLayout;
    title->addWidget(homeLabel(tr3(QStringLiteral("市场脉动"), QStringLiteral("市場脈動"), QStringLiteral("Market pulse")),
                               "homeSection"));
    title->addStretch();
    title->addWidget(homeLabel(tr3(QStringLiteral("9 个月 · 日线"), QStringLiteral("9 個月 · 日線"),
                                   QStringLiteral("9 MONTHS · DAILY")),
                               "periodBadge"));
    column->addLayout(title);
    pulseStatus = homeLabel(QString(), "muted");
    pulseStatus->setWordWrap(true);
    column->addWidget(pulseStatus);
    // A new plot holds no tracks or dates, so its data has to be written again after each build.
    pulsePlot = new PulsePlot;
    column->addWidget(pulsePlot);
    column->addSpacing(7);

    QVBoxLayout* details = homeColumn(nullptr, 6);
    auto* headings = new QHBoxLayout;
    headings->addWidget(homeLabel(tr3(QStringLiteral("指数 · 最近观测"), QStringLiteral("指數 · 最近觀測"),
                                      QStringLiteral("Index · latest observation")),
                                  "muted"));
    headings->addStretch();
    headings->addWidget(homeLabel(tr3(QStringLiteral("9 个月区间回报"), QStringLiteral("9 個月區間回報"),
                                      QStringLiteral("9-month period return")),
                                  "muted"));
    details->addLayout(headings);
    legend = homeColumn(nullptr, 0);
    details->addLayout(legend);
    dailyLink = homeLink(QString());
    // The alignment keeps the link at its own width; without it the button would fill the row and
    // react to clicks far from its text.
    details->addWidget(dailyLink, 0, Qt::AlignLeft);
    pulseNote = homeLabel(QString(), "muted");
    pulseNote->setWordWrap(true);
    details->addWidget(pulseNote);
    methodLink = homeLink(QString());
    details->addWidget(methodLink, 0, Qt::AlignLeft);
    column->addLayout(details);
    // Takes up spare height, so the parts above stay together at the top of the card.
    column->addStretch();

    // The switch lives in a member and not in the button, so a rebuild for another language does
    // not lose it.
    connect(dailyLink, &QPushButton::clicked, this, [this] {
        showDaily = !showDaily;
        updatePulse();
    });
    connect(methodLink, &QPushButton::clicked, this, [this] {
        showMethod = !showMethod;
        updatePulse();
    });
    return card;
}

// Builds the globe, the region choices and the volume details. The order matters at the end:
// regionBox is filled and set first and connected last.
QWidget* TerminalHome::turnoverCard()
{
    QVBoxLayout* column = nullptr;
    QFrame* card = panel(&column);
    // The dark rules in pageStyle select on this property. It is set before the card is shown,
    // because a style sheet does not take up a later property change by itself.
    card->setProperty("volumeCard", true);
    const QList<HomeRegion>& regions = homeRegions();

    auto* title = new QHBoxLayout;
    title->addWidget(homeLabel(tr3(QStringLiteral("全球成交图"), QStringLiteral("全球成交圖"), QStringLiteral("Global turnover")),
                               "homeSection"));
    title->addStretch();
    title->addWidget(homeLabel(tr3(QStringLiteral("美国上市 · 地区 ETF"), QStringLiteral("美國上市 · 地區 ETF"),
                                   QStringLiteral("US-listed regional ETFs")),
                               "muted"));
    regionBox = new QComboBox;
    regionBox->setObjectName(QStringLiteral("volumeMarket"));
    setAccessibleNames(regionBox, QStringLiteral("全球成交图 · 地区"), QStringLiteral("全球成交圖 · 地區"), QStringLiteral("Global turnover · Region"));
    for (const HomeRegion& row : regions)
        regionBox->addItem(tr3(row.cn, row.tw, row.en) + QStringLiteral(" · ") + row.etf);
    // region outlives the sheet, so a rebuild comes back to the region that was chosen.
    regionBox->setCurrentIndex(region);
    leaveWheelToPage(regionBox);
    title->addWidget(regionBox);
    column->addLayout(title);

    globe = new MarketGlobe;
    face(globe, region);
    // The layout sits on the globe itself, which makes the labels its children, drawn over its
    // picture. The stretches of 53 and 47 leave the left side free: of 1000 pixels inside the
    // margins, about 530 stay clear.
    auto* overlay = new QHBoxLayout(globe);
    overlay->setContentsMargins(9, 15, 12, 16);
    overlay->addStretch(53);
    QVBoxLayout* readout = homeColumn(nullptr, 3);
    readout->addStretch();
    mapRegion = overlayLabel("mapRegion");
    mapEdition = overlayLabel("mapEdition");
    turnoverValue = overlayLabel("homeTurnoverValue");
    mapUnit = overlayLabel("mapUnit");
    readout->addWidget(mapRegion, 0, Qt::AlignLeft);
    readout->addWidget(mapEdition, 0, Qt::AlignLeft);
    readout->addSpacing(8);
    readout->addWidget(turnoverValue, 0, Qt::AlignLeft);
    readout->addWidget(mapUnit, 0, Qt::AlignLeft);
    readout->addStretch();
    overlay->addLayout(readout, 47);
    column->addWidget(globe);

    auto* detail = new QHBoxLayout;
    detail->setContentsMargins(1, 5, 1, 0);
    detail->setSpacing(12);
    volumeDetail = homeLabel(QString(), "volumeDetail");
    volumeDetail->setWordWrap(true);
    detail->addWidget(volumeDetail, 1);
    QVBoxLayout* barsColumn = homeColumn(nullptr, 3);
    QLabel* barsHeading = homeLabel(tr3(QStringLiteral("近 21 个交易日成交量"), QStringLiteral("近 21 個交易日成交量"),
                                        QStringLiteral("Volume · last 21 sessions")),
                                    "muted");
    barsHeading->setWordWrap(true);
    barsColumn->addWidget(barsHeading);
    volumeBars = new VolumeBars;
    volumeBars->setMinimumHeight(47);
    volumeBars->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette barsPalette = volumeBars->palette();
    // The same colour as the card background in pageStyle; change both together or the bars will
    // stand out as a patch.
    barsPalette.setColor(QPalette::All, QPalette::Base, QColor("#191f1d"));
    volumeBars->setPalette(barsPalette);
    volumeBars->setToolTip(tr3(QStringLiteral("虚线为前 20 个交易日均量，金色为最近一期。"),
                               QStringLiteral("虛線為前 20 個交易日均量，金色為最近一期。"),
                               QStringLiteral("Dashed line: prior 20-session average. Gold: latest session.")));
    barsColumn->addWidget(volumeBars);
    detail->addLayout(barsColumn, 1);
    column->addLayout(detail);

    exploreLink = homeLink(tr3(QStringLiteral("进入市场 ↗"), QStringLiteral("進入市場 ↗"), QStringLiteral("Explore market ↗")));
    column->addWidget(exploreLink, 0, Qt::AlignRight);
    // Reads region at the time of the click, so the link follows the selection without being
    // connected again. openArea may be unset, in which case the click does nothing.
    connect(exploreLink, &QPushButton::clicked, this, [this] {
        if (openArea)
            openArea(QStringLiteral("stocks"), u'@' + homeRegions().at(region).market);
    });

    auto* options = new QGridLayout;
    options->setContentsMargins(0, 5, 0, 0);
    options->setHorizontalSpacing(2);
    options->setVerticalSpacing(1);
    // The buttons of the previous sheet are on their way to deletion, so their pointers must not
    // stay in the list.
    regionButtons.clear();
    for (int i = 0; i < regions.size(); ++i) {
        auto* option = new QPushButton;
        option->setObjectName(QStringLiteral("turnover-") + regions.at(i).market);
        option->setProperty("volumeRegionOption", true);
        option->setCheckable(true);
        // Buttons with the same parent release each other, so one region at a time is checked.
        option->setAutoExclusive(true);
        option->setMinimumHeight(39);
        option->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        option->setCursor(Qt::PointingHandCursor);
        // Goes through the list instead of calling selectRegion(), so list and buttons cannot name
        // different regions. Clicking the region already chosen changes no index and so starts no
        // load.
        connect(option, &QPushButton::clicked, this, [this, i] { regionBox->setCurrentIndex(i); });
        // Five to a row: button 7 lands in row 1, column 2, counting from 0.
        options->addWidget(option, i / 5, i % 5);
        regionButtons.append(option);
    }
    column->addLayout(options);

    QLabel* nodeNote = homeLabel(tr3(QStringLiteral("节点大小和下方倍数表示成交量相对前 20 个交易日均量。"),
                                     QStringLiteral("節點大小和下方倍數表示成交量相對前 20 個交易日均量。"),
                                     QStringLiteral("Node size and regional multiples compare volume with the prior "
                                                    "20-session average.")),
                                 "muted");
    nodeNote->setWordWrap(true);
    column->addWidget(nodeNote);

    mainlandStrip = new QFrame;
    mainlandStrip->setObjectName(QStringLiteral("mainlandExchangeStrip"));
    auto* strip = new QHBoxLayout(mainlandStrip);
    strip->setContentsMargins(9, 7, 9, 7);
    strip->setSpacing(8);
    QPushButton* mainland = homeLink(tr3(QStringLiteral("沪深市场 ↗"), QStringLiteral("滬深市場 ↗"),
                                         QStringLiteral("Shanghai + Shenzhen ↗")));
    mainland->setObjectName(QStringLiteral("openMainlandMarkets"));
    // Uses the same form as the explore link, an @ before the market code, but always opens the
    // mainland market whatever region is selected.
    connect(mainland, &QPushButton::clicked, this, [this] {
        if (openArea)
            openArea(QStringLiteral("stocks"), QStringLiteral("@cn"));
    });
    strip->addWidget(mainland);
    mainlandAmount = homeLabel(QString(), "mainlandAmount");
    mainlandShareVolume = homeLabel(QString(), "mainlandShareVolume");
    // An equal stretch gives both figures the same share of the strip, and wrapping lets them grow
    // downwards in a narrow card.
    for (QLabel* figure : {mainlandAmount, mainlandShareVolume}) {
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figure->setWordWrap(true);
        strip->addWidget(figure, 1);
    }
    column->addWidget(mainlandStrip);

    globe->setToolTip(tr3(QStringLiteral("拖动或双指横划以旋转。点选地区，双击进入市场。"),
                          QStringLiteral("拖動或雙指橫劃以旋轉。點選地區，雙擊進入市場。"),
                          QStringLiteral("Drag or swipe horizontally to rotate. Select a market or double-click to open it.")));
    // The index is set first because its change signal runs selectRegion() before the call
    // returns. By the time the explore link is clicked, region already holds the new choice and
    // the right market opens.
    globe->regionChosen = [this](int index, bool open) {
        regionBox->setCurrentIndex(index);
        if (open)
            exploreLink->click();
    };
    // Connected only now. Adding the first item moves the index from -1 to 0, and an earlier
    // connection would have called selectRegion(0), losing the kept region and turning a globe
    // that did not exist yet.
    connect(regionBox, &QComboBox::currentIndexChanged, this, [this](int index) { selectRegion(index); });
    return card;
}

void TerminalHome::selectRegion(int index)
{
    // A combo box reports -1 when nothing is selected, and face() would read outside the table
    // with it.
    if (index < 0 || index >= homeRegions().size())
        return;
    // Set before the calls below, since the card is drawn and loaded for the region held here.
    region = index;
    face(globe, index);
    // Drawn before the load is started, so the card moves to the new region with whatever is
    // already held for it.
    drawVolume();
    loadVolume();
}
