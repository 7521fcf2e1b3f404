#pragma once

#include "market/market_model.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// The chart's technical studies: the settings document, its validated changes and the
// arithmetic that turns a candle series into study lines. Every function is pure; the
// order of floating-point operations is fixed so that results repeat to the last bit.
class ChartStudies {
public:
    // One computed line: exactly one value per input candle, NaN where undefined.
    struct Line {
        QString study;
        QString name;
        QColor color;
        QList<double> values;
        bool overlay = false;
        bool histogram = false;
    };

    // Every study off, with its default parameters.
    static QJsonObject defaults();

    // Applies the patch to study `key` when the whole change is valid; on any refusal
    // returns false and leaves `settings` exactly as it was.
    static bool update(QJsonObject& settings, const QString& key, const QJsonValue& value);

    // Display name of a study key; empty for an unknown key.
    static QString label(const QString& key);

    // The lines of every enabled study, by study key and, within a study, in rule order. The
    // lines this result takes the place of may be passed in: their value lists are reused when
    // nothing else holds them. So are the lists of `spare`, which gets back the lists the
    // computation used for its own working and no longer needs.
    static QList<Line> compute(const QList<Candle>& candles, const QJsonObject& settings, QList<Line> replaced = {},
                               QList<QList<double>>* spare = nullptr);

    // Simple (each term divided by n before it is added) or linearly weighted moving average.
    static QList<double> average(const QList<double>& values, int period, bool weighted);

    // Exponential smoothing seeded with the mean of the first `period` finite values of a run.
    static QList<double> smooth(const QList<double>& values, int period, double alpha);

    // The study palette colour of a line colour index.
    static QColor paletteColor(int index);

    // Whether a study is drawn over the price pane rather than in a pane of its own.
    static bool isOverlay(const QString& key);
};
