/*
 * Loads a price history for the page's security, shows it and exports it as CSV. loadHistory hands
 * a set of hooks to the load; the series comes back through them to displayHistory, which stores
 * it in prices and fills the table model, labels, statistics and chart from there. relabelSummary,
 * drawHistory and exportCSV work from that stored series, so they depend on displayHistory having
 * run.
 */
#include "quote/quote_page.h"

#include "chart/chart.h"
#include "market/history_model.h"
#include "quote/history_statistics.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/save_path.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/status_line.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>

void QuotePage::loadHistory(bool useCache)
{
    // A later load raises the member past this number, and the current hook of the earlier load
    // then answers false.
    const int generation = ++historyGeneration;
    const HistoryLoadContext context = historyLoadContext(current, range, customFrom, customTo, signedIn, desktopLanguage(),
                                                          QDateTime::currentDateTime(), offlineHistoryDirectory());
    // QPointer turns null when the page is destroyed, so a hook called after that does nothing or
    // answers false.
    const QPointer<QuotePage> self(this);
    HistoryLoadHooks hooks;
    hooks.current = [self, generation] { return self && self->historyGeneration == generation; };
    hooks.display = [self](Prices series) {
        if (self)
            self->displayHistory(std::move(series));
    };
    hooks.status = [self](const HistoryStatusText& text) {
        if (self)
            sayInLanguage(self->quoteStatus, text(QStringLiteral("cn")), text(QStringLiteral("tw")), text(QStringLiteral("en")));
    };
    loadPriceHistory(api, this, &recentCharts, context, useCache, historyTiming, std::move(hooks));
}

void QuotePage::displayHistory(Prices series)
{
    prices = std::move(series);
    const bool intraday = intradayRange(range);
    historyModel->replace(prices.candles, intraday, prices.zone);
    statsTable->setRowCount(0);

    // A non-empty series that names its currency corrects the security; a series that names none
    // borrows the security's. An empty series with a currency changes neither.
    if (!prices.currency.isEmpty() && !prices.isEmpty())
        current.currency = prices.currency;
    else if (prices.currency.isEmpty())
        prices.currency = current.currency;

    // Kept apart from range, which can change before another series arrives: relabelSummary has to
    // describe the candles on screen.
    shownIntraday = intraday;
    const QuoteSummary summary = quoteSummary(prices, current.asset, intraday, desktopLanguage());
    priceLabel->setText(summary.price);
    changeLabel->setText(summary.change);
    changeLabel->setStyleSheet(summary.changeStyle);
    sessionLabel->setText(summary.session);
    openLabel->setText(summary.open);
    highLabel->setText(summary.high);
    lowLabel->setText(summary.low);
    volumeLabel->setText(summary.volume);
    quoteStatus->setText(summary.status);
    statsNote->setText(summary.note);
    for (const StatisticRow& statistic : summary.statistics)
        row(statsTable, {statistic.name, statistic.value, statistic.method});
    // constLast needs at least one candle, hence the isEmpty test.
    if (hooks.priceShown && !prices.isEmpty())
        hooks.priceShown(current, prices.candles.constLast().close, !intraday);
    drawHistory();
}

void QuotePage::relabelSummary()
{
    if (prices.isEmpty())
        return;
    const QuoteSummary summary = quoteSummary(prices, current.asset, shownIntraday, desktopLanguage());
    sessionLabel->setText(summary.session);
    statsNote->setText(summary.note);
}

void QuotePage::drawHistory()
{
    // currentIndex is -1 when nothing is selected; any index outside 0 to 3 is drawn as mode 0.
    int mode = periodBox->currentIndex();
    if (mode < 0 || mode > 3)
        mode = 0;
    chart->setSeries(groupCandles(prices.candles, mode, prices.zone), tickerKey(current.symbol), prices.zone);
}

void QuotePage::exportCSV()
{
    if (prices.isEmpty())
        return;
    // A slash would read as a folder in the path: A/B with range 1y proposes A-B-1y.csv.
    const QString proposed = providerSymbol(current.symbol).replace(u'/', u'-') + u'-' + range + QStringLiteral(".csv");
    const QPointer<QuotePage> self(this);
    askSavePath(this, QStringLiteral("导出历史行情"), proposed, QStringLiteral("CSV (*.csv)"),
                [self, symbol = current.symbol, shownRange = range](const QString& path) {
                    // The page lives on while the dialog is open: the file is named after the
                    // series asked for, so another security or range is not written into it.
                    if (!self || path.isEmpty() || self->current.symbol != symbol || self->range != shownRange
                        || self->prices.isEmpty())
                        return;
                    QString error;
                    // Writes the series held now, so a reload of the same symbol and range while
                    // the dialog was open is what gets saved.
                    if (!saveHistoryCsv(path, self->prices, &error))
                        plainMessage(self, QMessageBox::Warning, QStringLiteral("导出失败"), error);
                });
}
