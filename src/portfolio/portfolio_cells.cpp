/*
 * Gives the portfolio page a denser table, the text key a listing's price is stored under, a
 * filter that lets stocks and ETFs through, and one caption in three languages.
 */
#include "portfolio/portfolio_cells.h"

#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QHeaderView>
#include <QTableWidget>

namespace paper {

QTableWidget* table(const QList<QString>& headers)
{
    QTableWidget* widget = grid(headers);
    widget->verticalHeader()->setDefaultSectionSize(33);
    return widget;
}

QString markKey(const QJsonObject& listing)
{
    // A missing field reads as empty text, so the key keeps its three separators and fixed order.
    return listing.value(QLatin1String("workspace")).toString() + QLatin1Char('|')
        + listing.value(QLatin1String("marketId")).toString() + QLatin1Char('|')
        + tickerKey(listing.value(QLatin1String("symbol")).toString()) + QLatin1Char('|')
        + listing.value(QLatin1String("currency")).toString();
}

QJsonObject listing(const Instrument& instrument)
{
    const QJsonObject listed = remoteInstrument(instrument);
    const QString asset = listed.value(QLatin1String("asset")).toString();
    // Callers test the result with isEmpty(), so the empty object means nothing to trade here.
    return asset == QLatin1String("stock") || asset == QLatin1String("etf") ? listed : QJsonObject();
}

QString allPortfoliosItem()
{
    return tr3(QStringLiteral("全部组合"), QStringLiteral("全部組合"), QStringLiteral("All portfolios"));
}

}  // namespace paper
