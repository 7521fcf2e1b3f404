#pragma once

#include "market/market_model.h"

#include <QList>
#include <QWidget>

// The turnover card's bars of the last 21 sessions' volume, with a dashed line at the prior
// 20-session average and the latest session highlighted. The page hands over whole histories.
class VolumeBars : public QWidget {
    Q_OBJECT

public:
    QList<Candle> candles;

protected:
    void paintEvent(QPaintEvent* event) override;
};
