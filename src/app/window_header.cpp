/*
 * Builds the frame of the window, namely the header, the navigation bars, the rail and the column
 * for the pages, and fits the rail's width to its labels. The order of calls matters: makeHeader
 * and makeNavigation create the buttons and connect them, then makeRail fetches them by member,
 * argument or object name and moves them to their final places. Adding a widget to another layout
 * moves it, so the connections made earlier stay in force. fitRail works on the finished rail and
 * can be repeated whenever labels or the available room change.
 */
#include "app/chat_selection.h"
#include "app/window.h"

#include "market/terminal_catalog.h"
#include "service/service_config.h"
#include "ui/fitting/eliding_button.h"
#include "ui/widget_kit.h"
#include "updater/updater.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Icon names of the rail entries, by position in the catalog's area and feature order.
const char* const areaGlyphs[] = {"globe", "chart-no-axes-combined", "landmark", "network",
                                  "layers", "activity", "coins"};
const char* const featureGlyphs[] = {"newspaper", "flame", "globe", "telescope", "chart-column",
                                     "calendar-days", "database", "list-filter", "book-open"};

// The public web site in the interface language; Traditional Chinese is the site's root.
void openPortal(const QString& language)
{
    // Gives the origin followed by /en/ for "en", and by a single slash for "tw".
    QString address = tovraOrigin() + u'/';
    if (language != QLatin1String("tw"))
        address += language + u'/';
    QDesktopServices::openUrl(QUrl(address));
}

void showClock(QLabel* clock)
{
    // Converted from UTC, so the time shown does not depend on the time zone of the machine.
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Hong_Kong"));
    clock->setText(QStringLiteral("HKT ") + now.toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace

void Window::makeHeader(QVBoxLayout* root)
{
    QHBoxLayout* bar = nullptr;
    headerBar = strip(&bar, 20);
    headerBar->setObjectName(QStringLiteral("header"));
    headerBar->setAttribute(Qt::WA_StyledBackground);
    headerBar->setFixedHeight(68);
    root->addWidget(headerBar);

    brandButton = button(QStringLiteral("  SORVANEL"), "brandButton");
    brandButton->setAccessibleName(QStringLiteral("SORVANEL · Tovra"));
    bar->addWidget(brandButton);
    connect(brandButton, &QPushButton::clicked, this, [this] { routeArea(QStringLiteral("market"), QString()); });

    // The search object must exist before the header is built, because its line edit is placed
    // here.
    bar->addWidget(search->lineEdit(), 4);

    areaBadge = label(QStringLiteral("MKT"), "areaBadge");
    areaLabel = label(QString(), "areaLabel");
    bar->addWidget(areaBadge);
    bar->addWidget(areaLabel);

    bar->addStretch(1);

    QLabel* clock = label(QString(), "hkt");
    // Filled once by hand, since the timer first fires after a second and the label would be blank
    // until then.
    showClock(clock);
    auto* tick = new QTimer(this);
    // With the label as the context object, the connection ends when the label is destroyed, so
    // the lambda cannot touch a dead clock.
    connect(tick, &QTimer::timeout, clock, [clock] { showClock(clock); });
    tick->start(1000);
    bar->addWidget(clock);

    auto* selector = new QWidget;
    selector->setObjectName(QStringLiteral("languageSelector"));
    auto* languages = new QHBoxLayout(selector);
    languages->setContentsMargins(0, 0, 0, 0);
    languages->setSpacing(0);
    const std::pair<const char*, QString> choices[] = {
        {"tw", QStringLiteral("繁")}, {"cn", QStringLiteral("简")}, {"en", QStringLiteral("EN")}};
    for (const auto& [code, text] : choices) {
        // Copied into a string that the lambda captures by value, because the click comes long
        // after the loop has ended. The code also forms the object name, such as lang_en.
        const QString id = QString::fromLatin1(code);
        QPushButton* choice = button(text, QByteArray("lang_").append(code).constData());
        choice->setCheckable(true);
        choice->setProperty("lang", true);
        connect(choice, &QPushButton::clicked, this, [this, id] { setLanguage(id); });
        languages->addWidget(choice);
    }
    bar->addWidget(selector);

    QPushButton* chatWindowButton = button(QStringLiteral("↗"), "chatWindow");
    chatWindowButton->setAccessibleName(QStringLiteral("Open Chat in a new window"));
    connect(chatWindowButton, &QPushButton::clicked, this, [this] { chat.openIndependentWindow(); });
    bar->addWidget(chatWindowButton);
    QPushButton* chatDock = button(QStringLiteral("Chat"), "chatDock");
    connect(chatDock, &QPushButton::clicked, this, [this] { chat.openDock(); });
    bar->addWidget(chatDock);

    QPushButton* portal = button(QStringLiteral("↗"), "openPortal");
    portal->setAccessibleName(QStringLiteral("SORVANEL"));
    connect(portal, &QPushButton::clicked, this, [this] { openPortal(lang); });
    bar->addWidget(portal);

    QPushButton* paperTrade = button<ElidingButton>(QStringLiteral("Paper Trade ↗"), "navPortfolio");
    // The personal data is refreshed just for an account that has a name; otherwise the click does
    // no more than open the page.
    connect(paperTrade, &QPushButton::clicked, this, [this] {
        navigate(PortfolioPage);
        if (!accountFlow->name().isEmpty())
            watch->refreshPersonal();
    });
    bar->addWidget(paperTrade);

    themeButton = button(QString(), "themeButton");
    // The member is read at the time of the click, so repeated clicks alternate between the two
    // themes.
    connect(themeButton, &QPushButton::clicked, this, [this] { applyTheme(!dark); });
    bar->addWidget(themeButton);

    // The route title leads the header; the badge only keeps the catalog code current.
    bar->removeWidget(areaBadge);
    bar->removeWidget(areaLabel);
    bar->insertWidget(0, areaLabel);
    areaBadge->hide();

    QPushButton* back = button(QStringLiteral("‹"), "historyBack");
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [this] { history.restore(-1); });
    QPushButton* forward = button(QStringLiteral("›"), "historyForward");
    forward->setAccessibleName(QStringLiteral("Forward"));
    connect(forward, &QPushButton::clicked, this, [this] { history.restore(1); });
    // Placed before the title, giving back, forward, title. makeRail later puts the brand button
    // and the rail toggle in front of these.
    bar->insertWidget(0, back);
    bar->insertWidget(1, forward);
    headerBar->setFixedHeight(68);

    search->decorate();
}

// The buttons returned are the ones makeRail puts in the preferences menu. The watchlist button is
// left out because it goes to the rail, where makeRail reaches it through its member.
QList<QPushButton*> Window::makeNavigation(QVBoxLayout* root)
{
    QHBoxLayout* bar = nullptr;
    QWidget* navBar = strip(&bar, 18);
    navBar->setObjectName(QStringLiteral("navBar"));
    navBar->setAttribute(Qt::WA_StyledBackground);
    navBar->setFixedHeight(44);
    root->addWidget(navBar);

    // Never takes focus, so the widget whose selection it copies keeps it.
    QPushButton* copyToChat = button(QStringLiteral("Copy to Chat"), nullptr);
    copyToChat->setFocusPolicy(Qt::NoFocus);
    connect(copyToChat, &QPushButton::clicked, this, [this] { chat.composeResearch(chatSelection(QApplication::focusWidget())); });
    bar->addWidget(copyToChat);

    watchButton = button<ElidingButton>(QString(), "navWatch");
    connect(watchButton, &QPushButton::clicked, this, [this] { navigate(WatchPage); });
    bar->addWidget(watchButton);
    QPushButton* guideButton = button(QString(), "guide");
    connect(guideButton, &QPushButton::clicked, this, [this] { chat.openGuide(); });
    bar->addWidget(guideButton);
    QPushButton* feedbackButton = button(QString(), "feedback");
    connect(feedbackButton, &QPushButton::clicked, this, &Window::feedbackDialog);
    bar->addWidget(feedbackButton);
    for (QPushButton* quick : {copyToChat, watchButton, guideButton, feedbackButton})
        quick->setProperty("quickAction", true);
    bar->addStretch();

    // A first place only; makeRail moves the account button to the foot of the rail.
    bar->addWidget(accountFlow->button());

    auto* featureBar = new QWidget;
    featureBar->setObjectName(QStringLiteral("featureBar"));
    featureBar->setAttribute(Qt::WA_StyledBackground);
    auto* featureGrid = new QGridLayout(featureBar);
    featureGrid->setContentsMargins(18, 5, 18, 5);
    featureGrid->setHorizontalSpacing(6);
    featureGrid->setVerticalSpacing(3);
    root->addWidget(featureBar);

    const QList<TerminalFeature>& features = terminalFeatures();
    for (int i = 0; i < features.size(); ++i) {
        const QString id = features.at(i).id;
        QPushButton* entry = button<ElidingButton>(QString(), QByteArray("feature_").append(id.toLatin1()).constData());
        entry->setProperty("feature", id);
        entry->setCheckable(true);
        // Kept in catalog order, since makeRail pairs these buttons with their icons by position.
        featureButtons.append(entry);
        featureGrid->addWidget(entry, 0, i);
        // Left disabled and without a connection, in step with the navigation entries, where this
        // feature is listed as unsupported.
        if (id == QLatin1String("reports"))
            entry->setEnabled(false);
        else
            connect(entry, &QPushButton::clicked, this, [this, id] { routeFeature(id); });
    }
    // The spare width goes to column 9, which lies past the last button as long as there are at
    // most nine features, in columns 0 to 8.
    featureGrid->setColumnStretch(9, 1);
    featureBar->setFixedHeight(54);
    return {copyToChat, guideButton, feedbackButton};
}

// Body of the window: the rail on the left, the page column on the right. Several widgets
// that the header and the navigation bar created move to their final places here.
QVBoxLayout* Window::makeRail(QVBoxLayout* root, const QList<QPushButton*>& quickActions)
{
    QHBoxLayout* bodyLayout = nullptr;
    QWidget* body = strip(&bodyLayout, 0);
    bodyLayout->setSpacing(0);
    root->addWidget(body, 1);

    auto* rail = new QFrame;
    rail->setObjectName(QStringLiteral("rail"));
    // A starting width, which fitRail replaces with one based on the labels.
    rail->setFixedWidth(194);
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(12, 10, 12, 14);
    railLayout->setSpacing(4);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bodyLayout->addWidget(rail, 0);
    bodyLayout->addWidget(content, 1);

    // The cast is unchecked: it relies on the header bar having been laid out horizontally in
    // makeHeader.
    auto* header = static_cast<QHBoxLayout*>(headerBar->layout());
    header->removeWidget(brandButton);
    header->insertWidget(0, brandButton);
    // The accessible name given in makeHeader still identifies the button once its text is gone.
    brandButton->setText(QString());
    brandButton->setFixedSize(126, 48);

    navToggle = button(QString(), "toggleNavigation");
    navToggle->setProperty("glyph", QStringLiteral("panel-left"));
    navToggle->setFixedSize(35, 35);
    navToggle->setCheckable(true);
    // Restored before the signal is connected, so start-up does not write the setting back. With
    // nothing stored yet, the rail is shown.
    navToggle->setChecked(QSettings().value(QStringLiteral("appearance/showNavigation"), true).toBool());
    rail->setVisible(navToggle->isChecked());
    header->insertWidget(1, navToggle);
    connect(navToggle, &QPushButton::toggled, this, [rail](bool checked) {
        rail->setVisible(checked);
        QSettings().setValue(QStringLiteral("appearance/showNavigation"), checked);
    });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("navScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* navigation = new QWidget;
    navigation->setObjectName(QStringLiteral("navigation"));
    auto* nav = new QVBoxLayout(navigation);
    nav->setContentsMargins(0, 4, 0, 4);
    nav->setSpacing(1);
    // In place before it fills: under the style sheet, a filled list moved in is restyled again.
    scroll->setWidget(navigation);
    railLayout->addWidget(scroll, 1);

    // Headings and links follow each other in the order of the calls below, as both helpers append
    // to the same layout.
    const auto section = [nav](const char* name) {
        nav->addSpacing(7);
        QLabel* title = label(QString(), name);
        title->setProperty("navSection", true);
        nav->addWidget(title);
    };
    // Takes new buttons as well as ones that already sit in a bar; adding the latter here removes
    // them from their old layout.
    const auto entry = [nav](QPushButton* link, const char* glyph) {
        link->setProperty("sideLink", true);
        link->setProperty("glyph", QString::fromLatin1(glyph));
        link->setIconSize(QSize(17, 17));
        link->setFixedHeight(35);
        nav->addWidget(link);
    };

    section("navMarketsTitle");
    const QList<TerminalArea>& areas = terminalAreas();
    for (int i = 0; i < areas.size(); ++i) {
        const QString id = areas.at(i).id;
        QPushButton* link = button<ElidingButton>(QString(), QByteArray("area_").append(id.toLatin1()).constData());
        link->setProperty("area", id);
        link->setCheckable(true);
        // An area beyond the end of the icon table gets an empty icon name, so a longer catalog
        // does not read past the array.
        entry(link, i < int(std::size(areaGlyphs)) ? areaGlyphs[i] : "");
        areaButtons.append(link);
        connect(link, &QPushButton::clicked, this, [this, id] { routeArea(id, QString()); });
    }

    section("navResearchTitle");
    // Uses the buttons made by makeNavigation, which therefore has to run first.
    for (int i = 0; i < featureButtons.size(); ++i)
        entry(featureButtons.at(i), i < int(std::size(featureGlyphs)) ? featureGlyphs[i] : "");

    section("navPersonalTitle");
    entry(watchButton, "star");
    // Made in makeHeader and kept in no member, hence the lookup by name. It finds the button only
    // if the header already belongs to this window.
    entry(findChild<QPushButton*>(QStringLiteral("navPortfolio")), "wallet");

    nav->addStretch();

    QPushButton* preferences = button(QString(), "preferences");
    preferences->setProperty("glyph", QStringLiteral("settings"));
    auto* menu = new QMenu(preferences);
    preferences->setMenu(menu);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("preferencesPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->setSpacing(2);
    panelLayout->addWidget(findChild<QWidget*>(QStringLiteral("languageSelector")));
    auto* portal = findChild<QPushButton*>(QStringLiteral("openPortal"));
    // Connected after the button's own action, and Qt calls slots in the order of connection, so
    // the action runs first and the menu closes after it. The language buttons get no such
    // connection.
    for (QPushButton* item : QList<QPushButton*>{themeButton} + quickActions + QList<QPushButton*>{portal}) {
        panelLayout->addWidget(item);
        connect(item, &QPushButton::clicked, menu, &QMenu::close);
    }
    auto* panelAction = new QWidgetAction(menu);
    // The action takes ownership of the panel, and the menu owns the action, so the moved buttons
    // now live as long as the menu.
    panelAction->setDefaultWidget(panel);
    menu->addAction(panelAction);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(accountFlow->button(), 1);
    bottom->addWidget(preferences);
    railLayout->addWidget(makeTovraUpdateControl(rail));
    railLayout->addLayout(bottom);

    // By now the buttons of both bars have moved to the rail or the menu, so hiding the bars takes
    // none of them out of reach.
    findChild<QWidget*>(QStringLiteral("navBar"))->hide();
    findChild<QWidget*>(QStringLiteral("featureBar"))->hide();
    // The caller fills this column with the pages.
    return column;
}

// Wide, the rail grows with its longest label but stays at 184 or more; narrow, it is 156 whatever
// the labels need. If the rail has not been built yet, the call does nothing.
void Window::fitRail(bool wide)
{
    constexpr int wideWidth = 184;
    constexpr int narrowWidth = 156;
    auto* rail = findChild<QFrame*>(QStringLiteral("rail"));
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("navScroll"));
    if (!rail || !scroll)
        return;
    int longest = 0;
    // Searches inside the scroll area alone, so the account and preferences buttons at the foot
    // have no say in the width.
    for (QPushButton* link : scroll->widget()->findChildren<QPushButton*>()) {
        if (auto* eliding = dynamic_cast<ElidingButton*>(link))
            longest = std::max(longest, eliding->wholeTextWidth());
    }
    // The scroll bar's room is kept whether or not the entries overflow, so the width does
    // not follow the window's height.
    const QMargins margins = rail->layout()->contentsMargins();
    // What the frame takes outside its contents; left out, the longest label would be cut by that
    // amount.
    const int border = rail->width() - rail->contentsRect().width();
    // With a border of 1, margins of 12 and 12 and a scroll bar of 14, a label of 150 needs 189,
    // which a wide window grants. A label of 120 needs 159, so the minimum of 184 applies.
    const int needed = longest + border + margins.left() + margins.right() + scroll->verticalScrollBar()->sizeHint().width();
    // A narrow window keeps its pages' room: there the entries too long for the rail are cut
    // (each shows its whole text in its tool tip).
    const int fitted = wide ? std::max(wideWidth, needed) : narrowWidth;
    // Setting an unchanged width is skipped, which spares needless layout work when this is called
    // repeatedly.
    if (rail->width() != fitted)
        rail->setFixedWidth(fitted);
}
