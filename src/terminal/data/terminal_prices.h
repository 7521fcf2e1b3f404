#pragma once

#include "market/market_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class TovraApi;

// The small candle or line chart of the price-action panel, with a hover readout.
class TerminalPricePlot : public QWidget {
public:
    explicit TerminalPricePlot(QWidget* parent = nullptr);

    QList<Candle> candles;
    bool candleMode = false;
    int hover = -1;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The price-action panel of the regional desk: the published observations of one symbol,
// then (unless published only) its daily history of the chosen range from the service.
class TerminalPrices : public QWidget {
public:
    TerminalPrices(TovraApi* api, const QString& marketKind, const QString& language,
                   QMap<QString, QList<QJsonObject>> observations, bool published, QWidget* parent = nullptr);

    void load();
    void adopt(const QJsonArray& rows);
    void render();

private:
    friend class TerminalDeskTest;

    TovraApi* api;
    QString marketKind;
    QString language;
    QMap<QString, QList<QJsonObject>> observations;
    QComboBox* symbolBox = nullptr;
    QComboBox* rangeBox = nullptr;
    QComboBox* intervalBox = nullptr;
    QComboBox* styleBox = nullptr;
    QLabel* status = nullptr;
    TerminalPricePlot* plot = nullptr;
    QList<Candle> candles;
    quint64 generation = 0;
    bool ohlcValid = false;
    bool published = false;
};
