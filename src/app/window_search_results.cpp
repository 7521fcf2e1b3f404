/*
 * Shows the results of a security search on a page of its own and leads back to where the user
 * was. Opening a search records the current place, switches to the page and sends the request; the
 * reply fills the table, and a double-click hands that row's instrument on. resultsSerial ties
 * these steps together: it rises with each open, load and cancel, so a reply counts only if none
 * of them has happened since its request was sent.
 */
#include "app/window.h"

#include "app/security_search.h"
#include "ui/widget_kit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// searchBox and pages must exist before this runs, since both are used directly. The page is
// returned without a parent, so the caller takes it over; the layouts make the widgets created
// here its children.
QWidget* Window::makeSearchResults()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("terminalSearchResults"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    QLabel* title = label(tr3(QStringLiteral("证券搜索"), QStringLiteral("證券搜尋"), QStringLiteral("Security search")), nullptr);
    // The style sheet selects on this property: QLabel[role="sectionTitle"] is 18 pixels and bold.
    // Qt matches it when the label is polished, so a change after that would need a new polish to
    // show.
    title->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addWidget(title);

    auto* bar = new QHBoxLayout;
    QPushButton* back = button(tr3(QStringLiteral("返回研究页面"), QStringLiteral("返回研究頁面"), QStringLiteral("Return to research")),
                               "searchReturn");
    connect(back, &QPushButton::clicked, this, &Window::returnSearchResults);
    resultsStatus = label(QString(), nullptr);
    resultsStatus->setProperty("role", QStringLiteral("muted"));
    resultsStatus->setWordWrap(true);
    retryButton = button(tr3(QStringLiteral("重新搜索"), QStringLiteral("重新搜尋"), QStringLiteral("Retry search")), "searchRetry");
    connect(retryButton, &QPushButton::clicked, this, &Window::loadSearchResults);
    bar->addWidget(back);
    bar->addWidget(resultsStatus, 1);
    bar->addWidget(retryButton);
    layout->addLayout(bar);

    resultsTable = new QTableWidget(0, 4);
    resultsTable->setObjectName(QStringLiteral("searchResultsTable"));
    resultsTable->setHorizontalHeaderLabels({tr3(QStringLiteral("代码"), QStringLiteral("代碼"), QStringLiteral("Symbol")),
                                             tr3(QStringLiteral("证券名称"), QStringLiteral("證券名稱"), QStringLiteral("Name")),
                                             tr3(QStringLiteral("市场"), QStringLiteral("市場"), QStringLiteral("Market")),
                                             tr3(QStringLiteral("资产类别"), QStringLiteral("資產類別"), QStringLiteral("Asset"))});
    resultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsTable->setShowGrid(false);
    resultsTable->verticalHeader()->hide();
    resultsTable->verticalHeader()->setDefaultSectionSize(36);
    resultsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(resultsTable, 1);
    // Rows are added in the order of searchResults and sorting stays off, so the row number is
    // also the list index. With sorting turned on, a double-click could open the wrong security.
    connect(resultsTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < searchResults.size())
            choose(searchResults.at(row));
    });

    // Owned by the window rather than the page, because a shortcut of a hidden page would not fire
    // and the search usually starts from another page.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &Window::openSearchResults);

    QAction* all = searchBox->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    all->setObjectName(QStringLiteral("searchAllResults"));
    all->setToolTip(tr3(QStringLiteral("显示全部搜索结果 · Ctrl+Return"), QStringLiteral("顯示全部搜尋結果 · Ctrl+Return"),
                        QStringLiteral("Show all search results · Ctrl+Return")));
    // Sets the first state by hand, as textChanged reports only later edits.
    all->setVisible(!searchBox->text().trimmed().isEmpty());
    connect(searchBox, &QLineEdit::textChanged, all, [all](const QString& text) { all->setVisible(!text.trimmed().isEmpty()); });
    connect(all, &QAction::triggered, this, &Window::openSearchResults);

    // Leaving the page ends its search.
    connect(pages, &QStackedWidget::currentChanged, this, [this](int index) {
        // openSearchResults sets resultsOpen before it navigates, but arriving at SearchPage does
        // not match here. returnSearchResults has already cleared the flag when it changes the
        // page, so the search is not cancelled twice.
        if (index != SearchPage && resultsOpen)
            cancelSearchResults();
    });
    return page;
}

void Window::openSearchResults()
{
    const QString text = searchBox->text().trimmed();
    if (text.isEmpty())
        return;
    // Re-opening from the page itself keeps the place the first search started from.
    if (!resultsOpen) {
        searchReturnState = terminalRoute();
        searchReturn = {currentPage(), area, function, feature, instrument};
        searchReturnTab = quoteTabs->currentIndex();
    }
    ++suggestionGeneration;
    remoteTimer->stop();
    // The popup is a window of its own, so changing the page beneath it would not close it.
    completer->popup()->hide();

    // Clearing resultsLoading lets a new search start while an older one is still out. If the
    // serial was 4, it becomes 5 here and 6 in loadSearchResults, and a late reply that carries 4
    // is dropped.
    ++resultsSerial;
    resultsOpen = true;
    resultsLoading = false;
    resultsQuery = text;
    resultsAccount = accountId;
    navigate(SearchPage);
    loadSearchResults();
}

void Window::loadSearchResults()
{
    // Also stops here if navigate did not end on SearchPage, so no request goes out for a page
    // that is not showing.
    if (!resultsOpen || resultsLoading || resultsQuery.isEmpty() || currentPage() != SearchPage)
        return;
    const qint64 serial = ++resultsSerial;
    const QString account = accountId;
    const QString query = resultsQuery;
    resultsLoading = true;
    retryButton->setEnabled(false);
    resultsTable->setRowCount(0);
    searchResults.clear();
    resultsStatus->setText(tr3(QStringLiteral("正在搜索："), QStringLiteral("正在搜尋："), QStringLiteral("Searching: ")) + query);

    if (account.isEmpty()) {
        // Nothing is sent without an account. The flag and the button are reset so that the retry
        // button works after signing in.
        resultsLoading = false;
        retryButton->setEnabled(true);
        resultsStatus->setText(tr3(QStringLiteral("登录后可搜索完整证券目录。"), QStringLiteral("登入後可搜尋完整證券目錄。"),
                                   QStringLiteral("Sign in to search the full security directory.")));
        return;
    }

    const QPointer<Window> self(this);
    api.search(query, [self, serial, account, query](const TovraResult& result) {
        // The window may be gone when the reply comes, so self is tested before anything is read
        // through it. A stale reply returns without touching resultsLoading or the button, which
        // by then belong to a newer search.
        if (!self || serial != self->resultsSerial || !self->resultsOpen || account != self->accountId
            || query != self->resultsQuery || self->currentPage() != SearchPage)
            return;
        Window& window = *self;
        window.resultsLoading = false;
        window.retryButton->setEnabled(true);
        // A message wins over the status code: even a reply with status 200 shows its message and
        // adds no rows.
        if (!result.message.isEmpty()) {
            window.resultsStatus->setText(result.message);
            return;
        }
        if (result.status < 200 || result.status > 299) {
            window.resultsStatus->setText(
                window.tr3(QStringLiteral("搜索失败，请重试。"), QStringLiteral("搜尋失敗，請重試。"), QStringLiteral("Search failed. Retry.")));
            return;
        }
        // The listed securities join the window's list first, so every row can resolve.
        mergeSearchRows(window.instruments, result.body);
        window.searchResults = searchResultInstruments(tovraRows(result.body), window.instruments);
        window.resultsTable->setRowCount(0);
        for (const Instrument& found : std::as_const(window.searchResults))
            row(window.resultsTable, {found.symbol, found.name, found.market, found.asset});
        // arg applies only to the last literal, so a query that itself contains %1 is shown as
        // typed. The count is of the rows listed.
        window.resultsStatus->setText(window.tr3(QStringLiteral("搜索结果："), QStringLiteral("搜尋結果："), QStringLiteral("Results: "))
                                      + query + QStringLiteral(" · %1").arg(window.searchResults.size()));
    });
}

void Window::returnSearchResults()
{
    if (!resultsOpen)
        return;
    const Route place = searchReturn;
    // Cancelling first clears resultsOpen, so the page change below finds no search left to end.
    // The saved place was copied beforehand, and updateRoute comes last, when page and tab are
    // both back.
    cancelSearchResults();
    searchBox->clear();
    area = place.area;
    function = place.function;
    feature = place.feature;
    pages->setCurrentIndex(place.page);
    if (place.page == QuotePage)
        quoteTabs->setCurrentIndex(searchReturnTab);
    updateRoute();
}

void Window::cancelSearchResults()
{
    // This is what ends a running search: the request is not aborted, but its reply no longer
    // matches the serial.
    ++resultsSerial;
    resultsOpen = false;
    resultsLoading = false;
    resultsQuery.clear();
    resultsAccount.clear();
    if (resultsTable)
        resultsTable->setRowCount(0);
    searchResults.clear();
}
