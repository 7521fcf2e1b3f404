#pragma once

#include "market/market_model.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

// Texts of the chart: volumes, prices, time labels and the legend line.

// "—" for no volume, else the volume in B, M or K with one decimal, or whole below a thousand.
QString volumeText(double volume, const QLocale& locale);

// Decimals of the prices of a pane whose widened limits are (low, high): 2 to 8.
int priceDecimals(double low, double high);

// Axis, crosshair and legend formats of the visible candles: times of day when the first and
// the last visible candle share a calendar date, dates otherwise.
struct ChartTimeFormats {
    QString axis;
    QString legend;
};
// An intraday series spanning several dates labels its axis with the date and the clock time,
// so that the labels do not repeat one date. The times are clock times of the series' zone.
ChartTimeFormats chartTimeFormats(const QDateTime& firstVisible, const QDateTime& lastVisible, bool intraday = false);

// Whether two neighbouring candles of the time-ordered series lie less than 20 hours apart:
// bars within a day rather than daily or longer bars (daily bars are a day apart, give or
// take an hour of daylight saving).
bool hasIntradaySpacing(const QList<Candle>& candles);

// What the legend line may show, in order of priority.
struct ChartLegendInput {
    // Drawing tool being used (empty for none), its label and the anchors placed so far.
    QString activeTool;
    QString toolLabel;
    int anchors = 0;
    // Status of the account drawing store while an account is bound.
    bool accountBound = false;
    QString storeStatus;
    // The last fired price alert.
    QString alertMessage;
    // The current candle's figures.
    QString symbol;
    QString time;
    QString open;
    QString high;
    QString low;
    QString close;
    QString volume;
};
QString chartLegendText(const ChartLegendInput& input);
