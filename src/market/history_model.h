#pragma once

#include "market/market_model.h"

#include <QAbstractTableModel>

// The quote page's price-history table: newest candle first, six columns.
class HistoryModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Times are shown as clock times of `zone`.
    void replace(const QList<Candle>& candles, bool intraday, const QTimeZone& zone);
    void setLanguage(const QString& language);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Candle> candles;
    bool intraday = false;
    QTimeZone zone = QTimeZone::utc();
    QString language = QStringLiteral("cn");
};
