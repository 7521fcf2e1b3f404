/*
 * Shows the results of a service search in a table and manages the request behind it. begin stores
 * the query and account, loadSearchResults sends the query once the page is in front, and the
 * reply fills searchResults and the table in the same order. begin, loadSearchResults and
 * cancelSearchResults each raise resultsSerial, which makes replies to earlier requests drop out.
 * The status line is kept as a function, so relabel can write it again in another language.
 */
#include "quote/search_results_page.h"

#include "service/tovra_api.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

SearchResultsPage::SearchResultsPage(TovraApi* client, Hooks pageHooks, QWidget* parent)
    : QWidget(parent)
    , api(client)
    , hooks(std::move(pageHooks))
{
    setObjectName(QStringLiteral("terminalSearchResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    title = label(QString(), nullptr);
    title->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addWidget(title);

    auto* bar = new QHBoxLayout;
    back = button(QString(), "searchReturn");
    connect(back, &QPushButton::clicked, this, [this] { hooks.returnRequested(); });
    resultsStatus = label(QString(), nullptr);
    resultsStatus->setProperty("role", QStringLiteral("muted"));
    resultsStatus->setWordWrap(true);
    retryButton = button(QString(), "searchRetry");
    // Retry uses the same call as a first load, so the same guards apply and the query stored by
    // begin is sent again.
    connect(retryButton, &QPushButton::clicked, this, &SearchResultsPage::loadSearchResults);
    bar->addWidget(back);
    bar->addWidget(resultsStatus, 1);
    bar->addWidget(retryButton);
    layout->addLayout(bar);

    resultsTable = new QTableWidget(0, 4);
    resultsTable->setObjectName(QStringLiteral("searchResultsTable"));
    keepAsWritten(resultsTable);  // service rows under headings set for the language here
    resultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsTable->setShowGrid(false);
    resultsTable->verticalHeader()->hide();
    resultsTable->verticalHeader()->setDefaultSectionSize(36);
    resultsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    resultsTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(resultsTable, 1);
    // The table row is used directly as an index into searchResults. That holds because the rows
    // are added in list order and both are emptied together; anything that reorders the table
    // alone would open the wrong security.
    connect(resultsTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < searchResults.size())
            hooks.openInstrument(searchResults.at(row));
    });
    // The widgets above were made with empty texts and get them here. status is still unset at
    // this point, so the status line stays blank.
    relabel();
}

void SearchResultsPage::relabel()
{
    title->setText(tr3(QStringLiteral("证券搜索"), QStringLiteral("證券搜尋"), QStringLiteral("Security search")));
    back->setText(literalButtonText(
        tr3(QStringLiteral("返回研究页面"), QStringLiteral("返回研究頁面"), QStringLiteral("Return to research"))));
    retryButton->setText(literalButtonText(tr3(QStringLiteral("重新搜索"), QStringLiteral("重新搜尋"), QStringLiteral("Retry search"))));
    resultsTable->setHorizontalHeaderLabels({tr3(QStringLiteral("代码"), QStringLiteral("代碼"), QStringLiteral("Symbol")),
                                             tr3(QStringLiteral("证券名称"), QStringLiteral("證券名稱"), QStringLiteral("Name")),
                                             tr3(QStringLiteral("市场"), QStringLiteral("市場"), QStringLiteral("Market")),
                                             tr3(QStringLiteral("资产类别"), QStringLiteral("資產類別"), QStringLiteral("Asset"))});
    // Calling an empty std::function throws, and status is empty until the first showStatus.
    if (status)
        resultsStatus->setText(status());
}

void SearchResultsPage::showStatus(std::function<QString()> text)
{
    status = std::move(text);
    resultsStatus->setText(status());
}

bool SearchResultsPage::shown() const
{
    // The stack has to be the direct parent, which QStackedWidget arranges when a page is added to
    // it. With any other parent this is false and loadSearchResults sends nothing.
    const auto* stack = qobject_cast<const QStackedWidget*>(parentWidget());
    return stack && stack->currentWidget() == this;
}

void SearchResultsPage::begin(const QString& query, const QString& account)
{
    // Makes a reply to the previous query stale at once. Clearing resultsLoading below lets the
    // new query be sent even while that older request is still under way.
    ++resultsSerial;
    resultsOpen = true;
    resultsLoading = false;
    resultsQuery = query;
    resultsAccount = account;
}

void SearchResultsPage::loadSearchResults()
{
    // The page must already be the stack's current one, so a call made before the switch does
    // nothing and has to be repeated after it.
    if (!resultsOpen || resultsLoading || resultsQuery.isEmpty() || !shown())
        return;
    const qint64 serial = ++resultsSerial;
    // Asked afresh and not taken from resultsAccount, so a retry after signing in sees the new
    // account.
    const QString account = hooks.account();
    const QString query = resultsQuery;
    resultsLoading = true;
    retryButton->setEnabled(false);
    resultsTable->setRowCount(0);
    searchResults.clear();
    showStatus([query] { return tr3(QStringLiteral("正在搜索："), QStringLiteral("正在搜尋："), QStringLiteral("Searching: ")) + query; });

    if (account.isEmpty()) {
        // No request goes out for a guest, so no reply would undo the loading state; without these
        // two lines Retry would stay disabled.
        resultsLoading = false;
        retryButton->setEnabled(true);
        showStatus([] {
            return tr3(QStringLiteral("登录后可搜索完整证券目录。"), QStringLiteral("登入後可搜尋完整證券目錄。"),
                       QStringLiteral("Sign in to search the full security directory."));
        });
        return;
    }

    const QPointer<SearchResultsPage> self(this);
    api->search(query, [self, serial, account, query](const TovraResult& result) {
        // The reply counts only if nothing has moved on since it was sent. If it left with serial
        // 4 and a cancel raised the member to 5, it is dropped. self is tested first because the
        // other tests read through it.
        if (!self || serial != self->resultsSerial || !self->resultsOpen || account != self->hooks.account()
            || query != self->resultsQuery || !self->shown())
            return;
        SearchResultsPage& page = *self;
        page.resultsLoading = false;
        page.retryButton->setEnabled(true);
        // A message is shown in place of rows whatever the status code is. It is returned
        // unchanged after a language switch, unlike the page's own texts.
        if (!result.message.isEmpty()) {
            page.showStatus([message = result.message] { return message; });
            return;
        }
        if (result.status < 200 || result.status > 299) {
            page.showStatus(
                [] { return tr3(QStringLiteral("搜索失败，请重试。"), QStringLiteral("搜尋失敗，請重試。"), QStringLiteral("Search failed. Retry.")); });
            return;
        }
        // The table and the count in the status line come from what resolveRows returns, not from
        // the raw rows of the reply.
        page.searchResults = page.hooks.resolveRows(result.body);
        page.resultsTable->setRowCount(0);
        for (const Instrument& found : std::as_const(page.searchResults))
            row(page.resultsTable, {found.symbol, found.name, found.market, found.asset});
        page.showStatus([query, count = page.searchResults.size()] {
            return tr3(QStringLiteral("搜索结果："), QStringLiteral("搜尋結果："), QStringLiteral("Results: ")) + query
                + QStringLiteral(" · %1").arg(count);
        });
    });
}

void SearchResultsPage::cancelSearchResults()
{
    // With the open flag and the query cleared as well, loadSearchResults does nothing until begin
    // runs again.
    ++resultsSerial;
    resultsOpen = false;
    resultsLoading = false;
    resultsQuery.clear();
    resultsAccount.clear();
    resultsTable->setRowCount(0);
    searchResults.clear();
}
