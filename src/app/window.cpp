#include "app/window.h"
#include "app/first_frame.h"
#include "terminal/workspace/terminal_workspace.h"

#include "quote/market_table_page.h"
#include "quote/mini_quotes.h"
#include "quote/news_list_page.h"

#include "market/terminal_catalog.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "quote/security_search.h"
#include "terminal/overview/terminal_home.h"
#include "ui/desktop_labels.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

Window::Window(QWidget* parent, QNetworkAccessManager* manager)
    : QMainWindow(parent)
    , api(this, manager)
    , instruments(universe())
{
    setWindowTitle(QStringLiteral("Tovra  ·  SORVANEL"));
    resize(1470, 915);
    setMinimumSize(850, 600);

    QSettings settings;
    loadLocalSecurities();
    dark = settings.value(QStringLiteral("appearance/dark"), false).toBool();
    lang = settings.value(QStringLiteral("appearance/language"), QStringLiteral("cn")).toString();
    // Pages build their texts in the kit's language.
    setDesktopLanguage(lang, nullptr);
    loadLocalWatchlist(settings.value(QStringLiteral("watch/instruments")));
    // Widgets built under the finished look are polished once, when first shown.
    applyApplicationLook(dark);

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    setCentralWidget(root);

    makeHeader(rootLayout);
    makeNavigation(rootLayout);
    makePages(makeRail(rootLayout));
    makeShortcuts();

    applyTheme(dark);
    restoreLastInstrument(settings.value(QStringLiteral("market/last")));
    navigate(HomePage);
    setLanguage(QString(lang));

    // The first reads and the kept session's keyring wait for the first frame: their results
    // are never in it.
    const bool remembered = settings.value(QStringLiteral("account/remember"), false).toBool();
    afterFirstFrame(this, [this, remembered] {
        home->refresh();
        if (remembered)
            restoreSession();
    });
}

const Instrument& Window::currentInstrument() const
{
    return quote ? quote->instrument() : instrumentBeforeQuote;
}

int Window::currentPage() const
{
    return pages ? pages->currentIndex() : -1;
}

// Search texts for suggestions, and the listed securities that the built-in universe lacks.
void Window::loadLocalSecurities()
{
    for (const QJsonValue& value : localSecurities()) {
        const QJsonObject entry = value.toObject();
        const QString symbol = entry.value(QStringLiteral("symbol")).toString();
        const QJsonObject names = entry.value(QStringLiteral("names")).toObject();
        const QString cn = names.value(QStringLiteral("cn")).toString();
        const QString tw = names.value(QStringLiteral("tw")).toString();
        const QString en = names.value(QStringLiteral("en")).toString();
        const QString search = entry.value(QStringLiteral("search")).toString();
        searchText.insert(tickerKey(symbol), (search + u' ' + cn + u' ' + tw + u' ' + en).toLower());
        if (!findInstrument(instruments, symbol).symbol.isEmpty())
            continue;

        QString asset = entry.value(QStringLiteral("asset")).toString();
        if (asset == QLatin1String("hk-stock") || asset == QLatin1String("us-stock"))
            asset = QStringLiteral("stock");
        else if (asset == QLatin1String("global-index"))
            asset = QStringLiteral("index");
        if (entry.value(QStringLiteral("workspace")).toString() == QLatin1String("etf"))
            asset = QStringLiteral("fund");
        const QJsonValue cnName = names.value(QStringLiteral("cn"));
        instruments.append({symbol, cnName.isString() ? cnName.toString() : symbol, asset,
                            entry.value(QStringLiteral("currency")).toString(),
                            entry.value(QStringLiteral("marketId")).toString()});
    }
}

void Window::loadLocalWatchlist(const QVariant& stored)
{
    const QJsonArray entries = QJsonDocument::fromJson(stored.toByteArray()).array();
    for (const QJsonValue& value : entries) {
        const Instrument entry = decodeInstrument(value.toObject());
        if (!entry.symbol.isEmpty())
            localWatch.append(entry);
    }
}

void Window::restoreLastInstrument(const QVariant& stored)
{
    Instrument last = decodeInstrument(QJsonDocument::fromJson(stored.toByteArray()).object());
    if (last.symbol.isEmpty() && !instruments.isEmpty())
        last = instruments.first();
    if (quote)
        quote->setInstrument(last);
    else
        instrumentBeforeQuote = last;
    if (workspace)
        workspace->setInstrument(last);
}

// The stack of the nine pages. The home page, shown first, is built here; every other page is
// built on first use (see window_pages.cpp) into the slot kept for it, and takes the window's
// language, instrument and account as it joins. Pages are built inside the stack: under the
// application style sheet, moving a finished page into it would restyle every widget again.
void Window::makePages(QVBoxLayout* column)
{
    pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("mainTabs"));
    column->addWidget(pages);

    // QuotePage: built on first use.
    pages->addWidget(new QWidget);
    miniQuotes = new MiniQuotes(&api, this);
    // MarketsPage, NewsPage, WatchPage, PortfolioPage: built on first use.
    for (int i = MarketsPage; i <= PortfolioPage; ++i)
        pages->addWidget(new QWidget);
    auto* research = new QWidget;
    research->setContentsMargins(pageMargins);
    pages->addWidget(research);  // ResearchPage
    home = new TerminalHome(&api, pages);
    home->openInstrument = [this](Instrument chosen) { choose(chosen); };
    home->openArea = [this](QString areaId, QString functionId) { routeArea(areaId, functionId); };
    home->openArticle = [this](QJsonObject article) {
        newsListPage()->showArticle(article);
        navigate(NewsPage);
    };
    pages->addWidget(home);  // HomePage
    // WorkspacePage, SearchPage: built on first use.
    pages->addWidget(new QWidget);
    pages->addWidget(new QWidget);
    wireSearchResults();
}

void Window::makeShortcuts()
{
    const auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* made = new QShortcut(keys, this);
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(QStringLiteral("Alt+Left")), [this] { restoreRoute(-1); });
    shortcut(QKeySequence(QStringLiteral("Alt+Right")), [this] { restoreRoute(1); });
    shortcut(QKeySequence(QKeySequence::Find), [this] { focusSearch(); });
    shortcut(QKeySequence(QStringLiteral("Ctrl+K")), [this] { focusSearch(); });
    const QList<TerminalArea>& areas = terminalAreas();
    for (int i = 0; i < areas.size(); ++i) {
        const QString id = areas.at(i).id;
        shortcut(QKeySequence(QStringLiteral("Alt+%1").arg(i + 1)), [this, id] { routeArea(id, QString()); });
    }
    shortcut(QKeySequence(QKeySequence::Refresh), [this] { refreshPage(); });
}

void Window::focusSearch()
{
    searchBox->setFocus(Qt::OtherFocusReason);
    searchBox->selectAll();
}

// Reloads what the shown page shows; pages without data of their own ignore it.
void Window::refreshPage()
{
    if (currentPage() == QuotePage) {
        quote->loadHistory(false);
        return;
    }
    if (currentPage() == NewsPage) {
        newsPage->loadNews();
        return;
    }
    if (currentPage() == MarketsPage || currentPage() == WatchPage) {
        // Every row may be asked again; the personal document is not re-read here.
        (currentPage() == WatchPage ? watchPage : marketsPage)->refresh(false);
        return;
    }
    if (currentPage() == HomePage) {
        home->refresh();
        return;
    }
    if (currentPage() != WorkspacePage)
        return;
    if (!feature.isEmpty())
        routeFeature(feature);
    else
        routeArea(area, function);
}

void Window::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    auto* rail = findChild<QFrame*>(QStringLiteral("rail"));
    if (!rail)
        return;
    const bool wide = event->size().width() >= 1080;
    const int width = railWidth(wide);
    if (rail->width() != width)
        rail->setFixedWidth(width);
    if (auto* hkt = findChild<QLabel*>(QStringLiteral("hkt")))
        hkt->setVisible(wide);
}

MarketTablePage::Hooks Window::tableHooks()
{
    MarketTablePage::Hooks hooks;
    hooks.instruments = [this]() -> const QList<Instrument>& { return instruments; };
    hooks.localWatch = [this]() -> const QList<Instrument>& { return localWatch; };
    hooks.personal = [this]() -> const QJsonObject& { return personal; };
    hooks.personalLoaded = [this] { return personalReady; };
    hooks.accountId = [this] { return accountId; };
    hooks.openInstrument = [this](Instrument chosen) { choose(std::move(chosen)); };
    hooks.refreshPersonal = [this] { refreshPersonal(); };
    hooks.manageFolders = [this] { manageWatchFolders(); };
    hooks.signIn = [this] { accountDialog(); };
    hooks.tr3 = [this](QString cn, QString tw, QString en) { return tr3(cn, tw, en); };
    return hooks;
}

void Window::populateMarkets(bool watch)
{
    (watch ? watchTablePage() : marketsTablePage())->populate();
}

void Window::category(const QString& kind)
{
    marketsTablePage()->setCategory(kind);
    navigate(MarketsPage);
}
