/*
 * Reloads the workspace: it clears the previous view, picks a route from the tool, area and
 * function, and then starts the loader or hands over to the page for that route. Desk and catalog
 * loaders fetch asynchronously, and their callbacks do nothing once the workspace is gone or
 * requestGeneration has moved on. Results end in a desk draw, a record table, an inline disclosure
 * reader or a closed notice. The generation must be raised and the old data cleared before a
 * loader runs, since loaders copy the generation and the notice depends on recordRows being empty.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "market/terminal_catalog.h"
#include "quant/terminal_quant.h"
#include "research/terminal_screener.h"
#include "service/tovra_api.h"
#include "terminal/data/terminal_core.h"
#include "terminal/data/terminal_desk.h"
#include "terminal/ipo/terminal_ipo.h"
#include "terminal/news/terminal_article_grid.h"
#include "terminal/news/terminal_news_filters.h"
#include "terminal/overview/terminal_hot.h"
#include "terminal/workspace/terminal_clock.h"
#include "terminal/workspace/terminal_contract_quote.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_model.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

void TerminalWorkspace::reload()
{
    // Raised first so that replies to earlier requests fail their generation check and cannot draw
    // over the view being loaded.
    ++requestGeneration;
    clearData();
    // The data page is the starting point for every route. Notices, the news feed and the catalog
    // stay on it, while the other pages replace it in their own case.
    pageStack->setCurrentWidget(dataPage);
    coreButton->setVisible(area == QLatin1String("stocks") && !terminalCoreSections(function).isEmpty()
                           && !instrument.symbol.isEmpty());

    // routeView is told whether an openFeature handler is set, so the route can depend on it; the
    // WindowFeature case then calls the handler without testing it again.
    switch (routeView(tool_, area, function, bool(openFeature))) {
    case RouteView::Discovery:
        pageStack->setCurrentWidget(hot);
        hot->load(language, account);
        return;
    case RouteView::Quant:
        pageStack->setCurrentWidget(quant);
        quant->reload();
        return;
    case RouteView::Screener:
        pageStack->setCurrentWidget(screener);
        screener->refresh();
        return;
    case RouteView::Reports:
        showClosed(tr3(QStringLiteral("研报库即将开放"), QStringLiteral("研報庫即將開放"),
                       QStringLiteral("Research library is coming soon")));
        return;
    case RouteView::Ipo:
        pageStack->setCurrentWidget(ipo);
        ipo->reload();
        return;
    case RouteView::WindowFeature:
        openFeature(tool_);
        return;
    case RouteView::NewsFeed:
        dataStatus->setText(tr3(QStringLiteral("正在读取…"), QStringLiteral("正在讀取…"), QStringLiteral("Loading…")));
        loadFeed(false);
        return;
    case RouteView::Nothing:
        showClosed(QString());
        return;
    case RouteView::Desk:
        // Seen on the supply overview, which stays on the data page while it loads.
        dataStatus->setText(tr3(QStringLiteral("正在读取…"), QStringLiteral("正在讀取…"), QStringLiteral("Loading…")));
        loadDesk();
        return;
    case RouteView::Catalog:
        dataStatus->setText(tr3(QStringLiteral("正在读取…"), QStringLiteral("正在讀取…"), QStringLiteral("Loading…")));
        loadCatalog();
        return;
    }
}

// Loads headlines and market data independently, so either may arrive first. Fresh cached
// headlines save their request, whereas a fresh cached market desk is drawn at once and still
// refreshed from the service. Supply has no headlines and stays on the data page.
void TerminalWorkspace::loadDesk()
{
    const QPointer<TerminalWorkspace> self(this);
    const quint64 generation = requestGeneration;
    if (area != QLatin1String("supply")) {
        pageStack->setCurrentWidget(desk);
        // Must come before any deskNews or deskMarket call, because it replaces the recorded state
        // and resets the page.
        deskReset();
        // The prefix keeps headlines apart from market desks in the same cache:
        // "headlines/stocks/en" next to "stocks/en".
        const QString key = QStringLiteral("headlines/") + area + QLatin1Char('/') + language;
        const PublishedDesk cached = publishedDesks.value(key);
        if (freshDesk(cached, terminalNow().toMSecsSinceEpoch())) {
            deskNews(cached.reply.value(QStringLiteral("items")).toArray(), QString());
        } else {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("view"), QStringLiteral("home"));
            query.addQueryItem(QStringLiteral("tag"), QStringLiteral("desk:") + area);
            query.addQueryItem(QStringLiteral("lang"), language);
            api->terminalRead(QStringLiteral("/news/api/edition"), query, [self, generation, key](const TovraResult& result) {
                if (!self || self->requestGeneration != generation)
                    return;
                QString text = result.succeeded() ? QString() : explanation(result);
                if (result.succeeded() && !result.body.value(QStringLiteral("items")).isArray())
                    text = self->tr3(QStringLiteral("精选报道数据格式异常，请刷新重试。"),
                                     QStringLiteral("精選報導資料格式異常，請重新整理。"),
                                     QStringLiteral("Invalid headlines response. Please refresh."));
                // An empty text means success with a proper items array, and just such replies are
                // cached. In the other cases the reason is passed on to the desk, and a missing or
                // malformed list reads as an empty array.
                if (text.isEmpty())
                    self->publishedDesks.insert(key, {result.body, terminalNow().toMSecsSinceEpoch()});
                self->deskNews(result.body.value(QStringLiteral("items")).toArray(), text);
            });
        }
    }
    // With a region chosen, loadRegion supplies the market part and the whole-area request below
    // is skipped. The headlines requested above still apply.
    if (!regionId.isEmpty()) {
        loadRegion();
        return;
    }
    const QString key = area + QLatin1Char('/') + language;
    const PublishedDesk cached = publishedDesks.value(key);
    const bool onScreen = freshDesk(cached, terminalNow().toMSecsSinceEpoch());
    if (onScreen)
        displayDesk(cached.reply);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("view"), QStringLiteral("workspace"));
    query.addQueryItem(QStringLiteral("lang"), language);
    query.addQueryItem(QStringLiteral("workspace"), area);
    // Kept by value in the callback so the new reply can be compared with what was drawn, even if
    // the cache entry changes in the meantime.
    const QJsonObject cachedBody = cached.reply;
    api->terminalRead(QStringLiteral("/api/terminal/front-page"), query,
                      [self, generation, key, onScreen, cachedBody](const TovraResult& result) {
        if (!self || self->requestGeneration != generation)
            return;
        const QString text = result.succeeded() ? frontPageProblem(result.body, self->area, self->language)
                                                : explanation(result);
        if (text.isEmpty()) {
            // The entry is stored even when the body is unchanged, which renews its time stamp.
            // The redraw is skipped in that case, so the user's place on the desk is not disturbed
            // by identical data.
            self->publishedDesks.insert(key, {result.body, terminalNow().toMSecsSinceEpoch()});
            if (!(onScreen && cachedBody == result.body))
                self->displayDesk(result.body);
            return;
        }
        // A failed refresh leaves the cached desk up and adds the reason to its source line.
        // Refused access is different: with a 503 the old rows stay, but with a 401 or 403 the
        // cache entry is removed and the view emptied.
        if (onScreen && result.status != 401 && result.status != 403) {
            self->deskSetSource(sourceLine(cachedBody) + QStringLiteral("   \u00b7   ") + text);
            return;
        }
        self->publishedDesks.remove(key);
        if (self->area == QLatin1String("supply")) {
            // The supply view may already hold records from the cached reply, and showClosed
            // displays its notice only while recordRows is empty.
            self->clearData();
        } else {
            self->deskMarket({}, {}, QString(), text);
        }
        self->showClosed(text);
    });
}

// Checks what can be settled locally before sending anything: unknown entry, unpublished dataset,
// missing security, then entries handled elsewhere. What remains becomes one request whose reply
// is checked and turned into table rows.
void TerminalWorkspace::loadCatalog()
{
    const TerminalFunction* entry = terminalFunction(area, function);
    if (!entry) {
        showClosed(QString());
        return;
    }
    if (entry->source == QLatin1String("unavailable")) {
        showClosed(tr3(QStringLiteral("此数据集尚未在 Tovra 发布"), QStringLiteral("此資料集尚未在 Tovra 發佈"),
                       QStringLiteral("This dataset has not been published on Tovra")));
        return;
    }
    if (entry->needsSecurity && instrument.symbol.isEmpty()) {
        showClosed(tr3(QStringLiteral("请先在顶部搜索并选择证券"), QStringLiteral("請先在頂部搜尋並選擇證券"),
                       QStringLiteral("Select a security in terminal search first")));
        return;
    }
    // Without an openFeature handler these two entries continue as ordinary catalog requests.
    if ((entry->id == QLatin1String("core") || entry->id == QLatin1String("chart")) && openFeature) {
        openFeature(entry->id);
        return;
    }
    // Supply has its own request and checks, and showSupply handles the year box there, so this
    // leaves before the year logic below.
    if (entry->source == QLatin1String("tovra")) {
        loadSupply();
        return;
    }
    static const QStringList yearViews{QStringLiteral("history"), QStringLiteral("detail"), QStringLiteral("fa"),
                                       QStringLiteral("warehouse-module")};
    yearBox->setVisible(yearViews.contains(entry->source) || entry->id == QLatin1String("money-supply"));
    const TerminalRequest request = terminalQuery(area, *entry, instrument, yearBox->currentData(Qt::UserRole).toInt(),
                                                  terminalNow().toLocalTime().date());
    const QPointer<TerminalWorkspace> self(this);
    const quint64 generation = requestGeneration;
    // A copy for the callback, so the reply is read with the same entry that built the request.
    const TerminalFunction view = *entry;
    api->terminalRead(request.path, request.query, [self, generation, view](const TovraResult& result) {
        if (!self || self->requestGeneration != generation)
            return;
        // Comes before the failure check because some failures, such as a 404 for a continuous
        // future, lead to a closing price instead of an error. True means the page has been taken
        // over and nothing more may be drawn here.
        if (self->showContinuousContractQuote(result, generation))
            return;
        if (!result.succeeded()) {
            const QString text = explanation(result);
            // When the provider rejected the request for a reason other than access, related
            // disclosures are tried first. showInlineCore returns false if it cannot offer them,
            // and the plain notice follows.
            if (providerRejection(text) && result.status != 401 && result.status != 403 && self->showInlineCore(text))
                return;
            self->showClosed(text);
            return;
        }
        // Replies come either wrapped in a data member or bare, and in the bare case the whole
        // body is the data.
        const QJsonValue data =
            result.body.contains(QStringLiteral("data")) ? result.body.value(QStringLiteral("data")) : QJsonValue(result.body);
        const QJsonValue profileCode =
            data.toObject().value(QStringLiteral("profile")).toObject().value(QStringLiteral("ts_code"));
        // Guards against showing one company's figures under another's name. It applies when the
        // reply carries a non-empty profile code; both sides go through tickerKey so they are
        // compared in the same form. Replies without a code pass unchecked.
        if (view.needsSecurity && profileCode.isString() && !profileCode.toString().isEmpty()
            && tickerKey(profileCode.toString()) != tickerKey(tovraSymbol(self->instrument))) {
            self->showClosed(self->tr3(QStringLiteral("返回证券与当前选择不匹配"), QStringLiteral("回傳證券與目前選擇不符"),
                                       QStringLiteral("Security identity mismatch")));
            return;
        }
        const QJsonArray rows = catalogRows(view, data);
        if (rows.isEmpty() && self->showInlineCore(sourceLine(result.body)))
            return;
        self->showRecords(rows, sourceLine(result.body));
    });
}

// Returns true when it has taken charge of the page, including while a second request is still
// running, and false when the caller should treat the reply as usual. It applies to members
// viewing a USD continuous future on the us market. A usable quote is shown, a mismatch is
// refused, and a missing quote falls back to the last completed close.
bool TerminalWorkspace::showContinuousContractQuote(const TovraResult& result, quint64 generation)
{
    if (!member || area != QLatin1String("derivatives") || function != QLatin1String("quote")
        || !isContinuousFuture(instrument) || instrument.currency != QLatin1String("USD")
        || remoteInstrument(instrument).value(QStringLiteral("marketId")) != QJsonValue(QStringLiteral("us")))
        return false;
    const QString symbol = tovraSymbol(instrument);
    if (result.succeeded()) {
        const ContractQuote quote = contractQuote(result.body.value(QStringLiteral("data")), symbol, instrument.currency);
        if (quote.kind == ContractQuote::Row) {
            showRecords(QJsonArray{quote.row}, sourceLine(result.body));
            return true;
        }
        if (quote.kind == ContractQuote::Mismatch) {
            showClosed(tr3(QStringLiteral("合约或报价币种与当前选择不匹配"), QStringLiteral("合約或報價幣種與目前選擇不符"),
                           QStringLiteral("The contract or quote currency does not match this selection.")));
            return true;
        }
    } else {
        const QString code =
            result.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
        // These failures mean no quote is available, so the closing price is worth trying: 404,
        // 502, or 400 with INVALID_SYMBOL. A 401, a 429 or a 400 with another code goes back to
        // the caller, which reports it.
        if (!(result.status == 404 || result.status >= 500
              || (result.status == 400 && code == QLatin1String("INVALID_SYMBOL"))))
            return false;
    }
    const QString unavailable = tr3(QStringLiteral("本次合约报价及最近完整交易日的收盘价均不可用。"),
                                    QStringLiteral("本次合約報價及最近完整交易日的收盤價均不可用。"),
                                    QStringLiteral("The contract quote and last completed session close are unavailable."));
    // Shown while the history request runs. It leaves recordRows empty, so the final notice can
    // still replace it if no close is found.
    showClosed(tr3(QStringLiteral("正在读取最近完整交易日的收盘价…"), QStringLiteral("正在讀取最近完整交易日的收盤價…"),
                   QStringLiteral("Loading the last completed session close…")));
    const QPointer<TerminalWorkspace> self(this);
    // Uses the caller's generation, so the fallback expires together with the request that led to
    // it.
    api->publicHistory(symbol, QStringLiteral("1mo"), [self, generation, symbol, unavailable](const TovraResult& reply) {
        if (!self || self->requestGeneration != generation)
            return;
        const QJsonObject row =
            reply.succeeded() ? lastCompletedClose(reply.body, symbol, terminalNow().toUTC()) : QJsonObject();
        if (row.isEmpty()) {
            self->showClosed(unavailable);
            return;
        }
        self->showRecords(QJsonArray{row},
                          self->tr3(QStringLiteral("合约报价暂无 · 最近完整交易日收盘 · Yahoo Finance"),
                                    QStringLiteral("合約報價暫無 · 最近完整交易日收盤 · Yahoo Finance"),
                                    QStringLiteral("Contract quote unavailable · Last completed session close · Yahoo Finance")));
    });
    return true;
}

void TerminalWorkspace::openCoreReader()
{
    if (!member || account.isEmpty())
        return;
    // Closes the previous transient window before transientDialog is pointed at the new reader.
    closeTransient();
    auto* reader = new TerminalCore(api, tovraSymbol(instrument), function, yearBox->currentData().toInt(), this);
    reader->setProperty("coreSymbol", tovraSymbol(instrument));
    reader->setAttribute(Qt::WA_DeleteOnClose);
    transientDialog = reader;
    reader->show();
}

// Embeds a disclosure reader in the data page when a view has no primary data. It returns false
// before changing anything if the user, area, asset or function does not qualify, so callers can
// go on to their normal result.
bool TerminalWorkspace::showInlineCore(const QString& text)
{
    if (!member || account.isEmpty() || area != QLatin1String("stocks")
        || tovraAsset(instrument) != QLatin1String("us-stock") || terminalCoreSections(function).isEmpty())
        return false;
    const QString symbol = tovraSymbol(instrument);
    auto* inline_ = new TerminalCore(api, symbol, function, yearBox->currentData(Qt::UserRole).toInt(), dataPage);
    // A dialog is a window of its own even when it has a parent; plain widget flags make it sit
    // inside the layout.
    inline_->setWindowFlags(Qt::Widget);
    // clearData and coreReader find the embedded reader by this name, so it must match in all
    // three places.
    inline_->setObjectName(QStringLiteral("terminalInlineCore"));
    inline_->setProperty("coreSymbol", symbol);
    dataLayout->insertWidget(dataLayout->indexOf(noRecords) + 1, inline_, 1);
    for (QWidget* widget : {static_cast<QWidget*>(recordSplitter), static_cast<QWidget*>(noRecords),
                            static_cast<QWidget*>(searchBox), static_cast<QWidget*>(yearBox),
                            static_cast<QWidget*>(coreButton), static_cast<QWidget*>(exportButton)})
        widget->hide();
    dataStatus->setText(tr3(QStringLiteral("此视图暂无主数据。下方为 %1 的相关披露。"),
                            QStringLiteral("此檢視暫無主資料。下方為 %1 的相關披露。"),
                            QStringLiteral("This view has no primary data. Related disclosures for %1 are shown below."))
                            .arg(symbol));
    dataStatus->setToolTip(plainToolTip(text));
    dataStatus->show();
    toolbar->layout()->setAlignment(refreshButton, Qt::AlignRight);
    inline_->show();
    return true;
}

// A visible transient window takes precedence: if it is some other dialog, the cast gives null and
// the embedded reader is not considered. A hidden embedded reader also counts as none.
TerminalCore* TerminalWorkspace::coreReader() const
{
    if (transientDialog && transientDialog->isVisible())
        return dynamic_cast<TerminalCore*>(transientDialog.data());
    auto* inline_ = dynamic_cast<TerminalCore*>(dataPage->findChild<QDialog*>(QStringLiteral("terminalInlineCore")));
    return inline_ && inline_->isVisible() ? inline_ : nullptr;
}

// Returns the data page to its empty state before a new load. The year box is hidden but keeps its
// items, and supplyEntityId is left alone, so the supply view can restore both choices afterwards.
void TerminalWorkspace::clearData()
{
    closeTransient();
    if (auto* inline_ = dataPage->findChild<QDialog*>(QStringLiteral("terminalInlineCore"))) {
        inline_->hide();
        // Deletion waits for the event loop, so the name is cleared now; otherwise a lookup could
        // find the dying reader instead of a new one with the same name.
        inline_->setObjectName(QString());
        inline_->deleteLater();
    }
    // Undoes the right alignment that showInlineCore gives the refresh button.
    toolbar->layout()->setAlignment(refreshButton, Qt::Alignment());
    recordRows = QJsonArray();
    supplyData = QJsonObject();
    nextCursor.clear();
    securityNewsTag.clear();
    recordFilter->setShown({});
    recordModel->clear();
    heldRecord = -1;
    recordInspector->clear();
    supplyView->scene()->clear();
    supplyView->hide();
    {
        // Emptying the box changes its current index, and the blocker keeps that from being
        // handled as a choice by the user.
        const QSignalBlocker blocker(entityBox);
        entityBox->clear();
    }
    // Being empty matters beyond looks: showSupply refills the selectors when it finds no
    // entities.
    entityBox->hide();
    yearBox->hide();
    deskScope->hide();
    newsFilters->hide();
    searchBox->show();
    exportButton->show();
    const bool newsView = tool_ == QLatin1String("analysis") || tool_ == QLatin1String("news");
    deskTabs->setVisible(newsView);
    articleGrid->setVisible(newsView);
    articleGrid->setLanguage(language);
    recordSplitter->setVisible(!newsView);
    sourceLabel->setVisible(!newsView);
    searchBox->setPlaceholderText(newsView ? tr3(QStringLiteral("搜索公司、代码、标题或主题"),
                                                 QStringLiteral("搜尋公司、代碼、標題或主題"),
                                                 QStringLiteral("Search companies, symbols, headlines or topics"))
                                           : tr3(QStringLiteral("筛选记录"), QStringLiteral("篩選紀錄"),
                                                 QStringLiteral("Filter records")));
    if (newsView)
        setAccessibleNames(searchBox, QStringLiteral("搜索公司、代码、标题或主题"), QStringLiteral("搜尋公司、代碼、標題或主題"),
                           QStringLiteral("Search companies, symbols, headlines or topics"));
    else
        setAccessibleNames(searchBox, QStringLiteral("筛选记录"), QStringLiteral("篩選紀錄"), QStringLiteral("Filter records"));
    moreButton->hide();
    exportButton->setEnabled(false);
    dataStatus->clear();
    dataStatus->show();
    noRecords->hide();
    noRecords->setToolTip(QString());
    dataStatus->setToolTip(QString());
    sourceLabel->clear();
}

void TerminalWorkspace::showClosed(const QString& text)
{
    dataStatus->setText(text);
    // The notice replaces the table and article grid when there are no records to protect. If
    // records are present, the text goes to the status line alone and they remain visible and
    // exportable; an empty text shows no notice.
    if (recordRows.isEmpty() && !text.isEmpty()) {
        recordSplitter->hide();
        articleGrid->hide();
        noRecords->setText(closedNotice(text, language));
        noRecords->setToolTip(plainToolTip(text));
        noRecords->show();
        dataStatus->hide();
    }
    exportButton->setEnabled(!recordRows.isEmpty());
}
