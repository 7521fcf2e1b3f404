/*
 * Serves a price history to a table view, formatting a cell's text only when the view asks for it.
 * replace() swaps the candles, the intraday flag and the zone in one step, while setLanguage()
 * affects the headings alone. Rows run opposite to the stored list, so the newest candle is on top
 * as long as the list is ascending.
 */
#include "market/history_model.h"
#include "market/language_text.h"

#include <array>

namespace {

using Headers = std::array<QString, 6>;

const Headers& headersFor(const QString& language)
{
    // Static because pickLanguage() returns a reference to one of its arguments, which must
    // outlive this call.
    static const Headers english{QStringLiteral("Session"), QStringLiteral("Open"),
                                 QStringLiteral("High"),    QStringLiteral("Low"),
                                 QStringLiteral("Close"),   QStringLiteral("Volume")};
    static const Headers traditional{QStringLiteral("交易日"), QStringLiteral("開盤"),
                                     QStringLiteral("最高"),   QStringLiteral("最低"),
                                     QStringLiteral("收盤"),   QStringLiteral("成交量")};
    static const Headers simplified{QStringLiteral("交易日"), QStringLiteral("开盘"),
                                    QStringLiteral("最高"),   QStringLiteral("最低"),
                                    QStringLiteral("收盘"),   QStringLiteral("成交量")};
    return pickLanguage(language, simplified, traditional, english);
}

QString price(double value)
{
    // Small prices keep more digits: 9.5 gives "9.5000", 12.5 gives "12.50".
    return decimal(value, std::fabs(value) < 10 ? 4 : 2);
}

}  // namespace

void HistoryModel::replace(const QList<Candle>& list, bool intradayBars, const QTimeZone& timeZone)
{
    // Views must not read rows between the two reset calls, as the row count and the cell texts
    // change together.
    beginResetModel();
    candles = list;
    intraday = intradayBars;
    zone = timeZone;
    endResetModel();
}

void HistoryModel::setLanguage(const QString& code)
{
    language = code;
    emit headerDataChanged(Qt::Horizontal, 0, 5);
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(candles.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.column() > 5 || index.row() < 0
        || index.row() >= candles.size())
        return {};
    // With three candles, row 0 reads index 2 and row 2 reads index 0.
    const Candle& candle = candles.at(candles.size() - 1 - index.row());
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        // Converted before formatting, since the date itself can differ: 20:00 UTC is already the
        // next day in Tokyo.
        return candle.time.toTimeZone(zone).toString(intraday ? QStringLiteral("yyyy-MM-dd HH:mm")
                                             : QStringLiteral("yyyy-MM-dd"));
    case 1:
        return price(candle.open);
    case 2:
        return price(candle.high);
    case 3:
        return price(candle.low);
    case 4:
        return price(candle.close);
    // A NaN volume comes out as "—" through decimal().
    default:
        return decimal(candle.volume, 0);
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 5)
        return {};
    return headersFor(language).at(size_t(section));
}
