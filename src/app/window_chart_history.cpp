/*
 * Loads the price history of the current instrument, shows it in the table, labels, statistics and
 * chart, and exports it as CSV. loadHistory receives its results through hooks, one of which
 * passes the series to displayHistory; that stores it in prices, which the chart and the export
 * read afterwards.
 */
#include "app/window.h"

#include "app/history_statistics.h"
#include "ui/widget_kit.h"
#include "chart/chart.h"
#include "market/history_model.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>

void Window::loadHistory(bool useCache)
{
    // Marks earlier loads as stale: once load 5 starts, the current hook of load 4 compares 4 with
    // 5 and answers false.
    const int generation = ++historyGeneration;
    const bool signedIn = !displayName.isEmpty();
    const HistoryLoadContext context = historyLoadContext(instrument, range, customFrom, customTo, signedIn, lang,
                                                          QDateTime::currentDateTime(), offlineHistoryDirectory());
    // Becomes null when the window is destroyed, so a hook called after that does nothing.
    const QPointer<Window> self(this);
    HistoryLoadHooks hooks;
    hooks.current = [self, generation] { return self && self->historyGeneration == generation; };
    hooks.display = [self](Prices series) {
        if (self)
            self->displayHistory(std::move(series));
    };
    hooks.status = [self](const QString& text) {
        if (self)
            self->quoteStatus->setText(text);
    };
    loadPriceHistory(&api, this, &recentCharts, context, useCache, historyTiming, std::move(hooks));
}

void Window::displayHistory(Prices series)
{
    prices = std::move(series);
    const bool intraday = intradayRange(range);
    historyModel->replace(prices.candles, intraday);
    statsTable->setRowCount(0);

    // Settled before the summary is computed from prices. A series with candles and a currency
    // corrects the instrument, one without a currency borrows the instrument's, and an empty
    // series that names a currency changes neither.
    if (!prices.currency.isEmpty() && !prices.isEmpty())
        instrument.currency = prices.currency;
    else if (prices.currency.isEmpty())
        prices.currency = instrument.currency;

    const QuoteSummary summary = quoteSummary(prices, instrument.asset, intraday, lang);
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
    drawHistory();
}

void Window::drawHistory()
{
    // The index is -1 when nothing is selected; that and values above 3 fall back to mode 0.
    int mode = periodBox->currentIndex();
    if (mode < 0 || mode > 3)
        mode = 0;
    chart->setSeries(groupCandles(prices.candles, mode), tickerKey(instrument.symbol));
}

void Window::exportCSV()
{
    if (prices.isEmpty())
        return;
    // A slash would be taken for a folder, so symbol A/B with range R is proposed as A-B-R.csv.
    const QString proposed = providerSymbol(instrument.symbol).replace(u'/', u'-') + u'-' + range + QStringLiteral(".csv");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出历史行情"), proposed, QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveHistoryCsv(path, prices, &error)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("导出失败"), error, QMessageBox::Ok, this);
        // Keeps characters in the error that look like markup from being rendered.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}
