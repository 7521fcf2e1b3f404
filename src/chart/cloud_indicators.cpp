/*
 * Computes the study lines drawn on a chart from its candles, and holds the defaults, checks,
 * labels and colours of their settings. ChartStudies::compute extracts the closes once, walks the
 * enabled studies and passes closes or candles to the helper for each. Every resulting list is as
 * long as the series, with NaN where a study has no value, so an index means the same candle
 * throughout. Buffers lends the working lists and takes them back, and spare carries the unused
 * ones from one compute call to the next. Settings are meant to start from defaults and change
 * through update, whose checks keep periods within the range the helpers can use.
 */
#include "chart/cloud_indicators.h"

#include "chart/paint_strips.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Marks an entry without a value, such as those before the first full window. It spreads through
// arithmetic, and the isfinite tests skip it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QJsonArray numbers(std::initializer_list<int> values)
{
    QJsonArray array;
    for (int v : values)
        array.append(v);
    return array;
}

// A JSON number that is a whole number from 1 to 1000; 20.0 counts, "20" does not.
bool wholePeriod(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    return std::isfinite(v) && v == std::floor(v) && v >= 1 && v <= 1000;
}

// Accepts 1 to 12 distinct whole periods. Their order is not checked, but it matters: compute
// picks each line's colour by its position.
bool validPeriods(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.isEmpty() || array.size() > 12)
        return false;
    QList<double> seen;
    for (const QJsonValue& element : array) {
        if (!wholePeriod(element))
            return false;
        const double v = element.toDouble();
        if (seen.contains(v))
            return false;
        seen.append(v);
    }
    return true;
}

// Judges a value by the parameter's name alone and refuses unknown names. Whether the study has
// that parameter at all is checked by update.
bool allowedValue(const QString& name, const QJsonValue& value)
{
    if (name == QLatin1String("enabled"))
        return value.isBool();
    if (name == QLatin1String("periods"))
        return validPeriods(value);
    if (name == QLatin1String("deviations")) {
        if (!value.isDouble())
            return false;
        const double v = value.toDouble();
        // Deviations may be fractional, but zero, which would lay both bands on the middle line,
        // is refused.
        return std::isfinite(v) && v > 0 && v <= 10;
    }
    if (name == QLatin1String("anchor")) {
        const QString anchor = value.toString();
        return value.isString()
            && (anchor == QLatin1String("auto") || anchor == QLatin1String("session")
                || anchor == QLatin1String("source"));
    }
    if (name == QLatin1String("period") || name == QLatin1String("fast") || name == QLatin1String("slow")
        || name == QLatin1String("signal") || name == QLatin1String("smooth"))
        return wholePeriod(value);
    return false;
}

// Days since the epoch of a time's UTC calendar date.
qint64 utcDay(const QDateTime& time)
{
    constexpr qint64 day = 86400000;
    const qint64 ms = time.toMSecsSinceEpoch();
    // Integer division rounds toward zero, so times before the epoch need a correction: -1 ms
    // gives quotient 0 and remainder -1, and becomes day -1. Exactly -86400000 ms has no remainder
    // and stays at day -1.
    qint64 q = ms / day;
    if (ms % day < 0)
        --q;
    return q;
}

// Builds a line whose overlay flag follows from its study key, so the two cannot disagree. The
// list is taken by value: callers move in one they are done with, or pass a copy that shares its
// data while they go on reading it.
ChartStudies::Line makeLine(const QString& study, const QString& name, int colorIndex, QList<double> values)
{
    ChartStudies::Line line;
    line.study = study;
    line.name = name;
    line.color = ChartStudies::paletteColor(colorIndex);
    line.values = std::move(values);
    line.overlay = ChartStudies::isOverlay(study);
    return line;
}

// The lists of one computation, all of the series' length. Temporaries go back once used, and
// a recomputation also gets the lists of the lines it replaces, so that a long series reuses
// memory it already holds instead of asking the system for fresh pages for every line.
class Buffers {
public:
    explicit Buffers(qsizetype count)
        : count(count)
    {
    }
    // A list of the series' length, every entry `value`.
    QList<double> filled(double value)
    {
        QList<double> list = spare.isEmpty() ? QList<double>() : spare.takeLast();
        // Sets the length as well, so a recycled list of another size comes out right.
        list.fill(value, count);
        return list;
    }
    // A list of the series' length whose every entry the caller sets.
    QList<double> unset()
    {
        QList<double> list = spare.isEmpty() ? QList<double>() : spare.takeLast();
        // A recycled list keeps its old numbers here, so an entry the caller forgets would show a
        // value from another line.
        list.resize(count);
        return list;
    }
    // Takes back a list nothing else holds.
    void give(QList<double>&& list)
    {
        // A shared list would have to be copied on the first write, and one with too little
        // capacity would be allocated again, so neither is worth keeping. A refused list stays
        // with the caller. An empty series keeps nothing.
        if (count > 0 && list.isDetached() && list.capacity() >= count)
            spare.append(std::move(list));
    }
    // Hands over the unused lists and leaves this object with none.
    QList<QList<double>> left() { return std::exchange(spare, {}); }

private:
    const qsizetype count;
    QList<QList<double>> spare;
};

// Every window sum of `period` terms, out[i] for i from period - 1 on: term(start, k) is term k of
// the window starting at `start`, and each sum starts from 0 and adds its terms oldest first.
// Several windows are summed side by side; each keeps its own order of additions, so every
// sum is bit for bit that of its window summed alone, while the processor overlaps the
// independent additions instead of waiting on one long chain.
// A long series has its windows summed in strips side by side: each sum is the same whichever
// strip takes it.
template <typename Term>
void windowSums(qsizetype count, int period, double* out, Term term)
{
    constexpr int kLanes = 16;
    // Fills out[from] up to but not including out[to]. Rebuilding each sum costs period additions
    // per entry, but rounding errors do not pile up along the series and a NaN spoils only the
    // windows that contain it.
    const auto sumRange = [&](qsizetype from, qsizetype to) {
        qsizetype i = from;
        for (; i + kLanes <= to; i += kLanes) {
            // The first window of this block; lane n handles the window n places later. With
            // period 3 and i = 2, lane 0 adds terms 0 to 2 for out[2] and lane 15 adds terms 15 to
            // 17 for out[17].
            const qsizetype start = i - period + 1;
            double sums[kLanes] = {};
            for (int k = 0; k < period; ++k) {
                for (int lane = 0; lane < kLanes; ++lane)
                    sums[lane] = sums[lane] + term(start + lane, k);
            }
            std::copy(sums, sums + kLanes, out + i);
        }
        // Fewer than kLanes windows remain here and are summed one at a time, with the additions
        // in the same order.
        for (; i < to; ++i) {
            double sum = 0;
            for (int k = 0; k < period; ++k)
                sum = sum + term(i - period + 1, k);
            out[i] = sum;
        }
    };
    const qsizetype first = period - 1;
    const int strips = stripCount(count - first);
    if (strips <= 1) {
        sumRange(first, count);
        return;
    }
    forEachStrip(strips, [&](int strip) {
        // A strip ends where the next begins, because both ends come from the same formula: ten
        // windows in three strips split at 0, 3, 6 and 10. Strips may read the same terms across a
        // border but write separate parts of out.
        sumRange(first + (count - first) * strip / strips, first + (count - first) * (strip + 1) / strips);
    });
}

// Simple or linearly weighted moving average. A period below 1, or one longer than the series,
// gives a list of NaN only.
QList<double> averaged(Buffers& buffers, const QList<double>& values, int period, bool weighted)
{
    const qsizetype count = values.size();
    if (period < 1 || count < period)
        return buffers.filled(kNaN);
    // The windows' sums fill every entry from period - 1 on.
    QList<double> out = buffers.unset();
    // The list comes with undefined contents and windowSums starts at period - 1, so the entries
    // before it are set here.
    std::fill_n(out.data(), period - 1, kNaN);
    const double* value = values.constData();
    if (weighted) {
        // The sum of the weights 1 to period, with the newest value weighing most. For period 3
        // and values 10, 11, 12 the result is (10 + 22 + 36) / 6, about 11.33.
        const double divisor = double(period) * (period + 1) / 2;
        windowSums(count, period, out.data(),
                   [&](qsizetype start, int k) { return ((k + 1) * value[start + k]) / divisor; });
        return out;
    }
    // Each term is divided before it is added; the quotient of one value is the same in every
    // window, so it is taken once and the sums are still rebuilt oldest first.
    QList<double> terms = buffers.unset();
    double* term = terms.data();
    for (qsizetype j = 0; j < count; ++j)
        term[j] = value[j] / period;
    windowSums(count, period, out.data(), [&](qsizetype start, int k) { return term[start + k]; });
    buffers.give(std::move(terms));
    return out;
}

// Exponential smoothing that starts from the plain average of the first `period` finite values.
// With period 3 and alpha 0.5 the values 1, 2, 3, 5 give NaN, NaN, 2, 3.5.
QList<double> smoothed(Buffers& buffers, const QList<double>& values, int period, double alpha)
{
    QList<double> out = buffers.filled(kNaN);
    // Callers derive alpha from the period before calling, so a period of 0 can bring an infinite
    // alpha; returning here means it is not used.
    if (period < 1)
        return out;
    double* result = out.data();
    double seed = 0;
    int seeded = 0;
    double current = kNaN;
    for (qsizetype j = 0; j < values.size(); ++j) {
        const double v = values[j];
        // A gap drops the average and any partial seed, so smoothing begins again after it and
        // needs `period` consecutive finite values. Leading NaN entries, as in the MACD
        // difference, only delay the start this way.
        if (!std::isfinite(v)) {
            seed = 0;
            seeded = 0;
            current = kNaN;
            continue;
        }
        if (std::isfinite(current)) {
            current = v * alpha + (1 - alpha) * current;
        } else {
            seed = v / period + seed;
            ++seeded;
            // Until the seed is complete current stays NaN, and that is what gets stored.
            if (seeded == period)
                current = seed;
        }
        result[j] = current;
    }
    return out;
}

// The upper and lower bands around the middle line, from one pass over the windows' variances.
std::pair<QList<double>, QList<double>> bollingerBands(Buffers& buffers, const QList<double>& closes,
                                                       const QList<double>& middle, int n, double k)
{
    // Both bands start as copies of the middle line, which gives them its leading NaN entries. The
    // middle line must therefore have the length of the series.
    std::pair<QList<double>, QList<double>> bands(buffers.unset(), buffers.unset());
    std::copy(middle.cbegin(), middle.cend(), bands.first.begin());
    std::copy(middle.cbegin(), middle.cend(), bands.second.begin());
    if (n < 1)
        return bands;
    const qsizetype count = closes.size();
    QList<double> variances = buffers.unset();
    const double* close = closes.constData();
    const double* mean = middle.constData();
    windowSums(count, n, variances.data(), [&](qsizetype start, int j) {
        // The mean of a window sits at the window's last index. Squares are divided by n, not n -
        // 1, which makes this the population variance.
        const double d = close[start + j] - mean[start + n - 1];
        return (d * d) / n;
    });
    double* upper = bands.first.data();
    double* lower = bands.second.data();
    // Variances before n - 1 were not written and must not be read. For closes 1, 2, 3 with k = 2
    // the mean is 2 and the variance 2/3, so the width is about 1.633 and the bands are 3.633 and
    // 0.367.
    for (qsizetype i = n - 1; i < count; ++i) {
        const double width = k * std::sqrt(variances[i]);
        upper[i] = mean[i] + width;
        lower[i] = mean[i] - width;
    }
    buffers.give(std::move(variances));
    return bands;
}

QList<double> vwap(Buffers& buffers, const QList<Candle>& candles, const QString& anchor)
{
    const qsizetype n = candles.size();
    bool session = anchor == QLatin1String("session");
    if (anchor == QLatin1String("auto") && n >= 2) {
        // In auto mode two neighbouring candles on one UTC day mean intraday data, and the average
        // restarts daily. Candles a day or more apart run on as one average, as they do for any
        // anchor other than auto and session.
        for (qsizetype i = 1; i < n && !session; ++i)
            session = utcDay(candles[i].time) == utcDay(candles[i - 1].time);
    }
    QList<double> out = buffers.filled(kNaN);
    double volumeSum = 0;
    double value = kNaN;
    bool blocked = false;
    qint64 previousDay = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Candle& c = candles[i];
        if (session) {
            const qint64 day = utcDay(c.time);
            // A new UTC day starts afresh and also lifts a block left by a bad volume on the day
            // before.
            if (i == 0 || day != previousDay) {
                volumeSum = 0;
                value = kNaN;
                blocked = false;
            }
            previousDay = day;
        }
        // After a missing or negative volume the weights are no longer known, so the entries stay
        // NaN until the next session, or to the end of the series when there are no sessions.
        if (!std::isfinite(c.volume) || c.volume < 0 || blocked) {
            blocked = true;
            continue;
        }
        if (c.volume > 0) {
            volumeSum = volumeSum + c.volume;
            const double typical = c.high / 3 + c.low / 3 + c.close / 3;
            if (std::isfinite(value)) {
                // Moves the mean by the new candle's share of the volume, with no growing sum of
                // price times volume. 100 traded at 10 and then 300 at 12 give f = 0.75 and 0.25 *
                // 10 + 0.75 * 12 = 11.5.
                const double f = c.volume / volumeSum;
                value = (1 - f) * value + f * typical;
            } else {
                value = typical;
            }
        }
        // A candle with zero volume repeats the last value, or stays NaN if nothing has traded yet
        // in this run.
        out[i] = value;
    }
    return out;
}

QList<double> rsi(Buffers& buffers, const QList<double>& closes, int n)
{
    const qsizetype count = closes.size();
    QList<double> gains = buffers.filled(kNaN);
    QList<double> losses = buffers.filled(kNaN);
    // The first candle has no change and keeps NaN, so smoothing is seeded from index 1 and the
    // first RSI falls on index n. A NaN change fails both comparisons and counts as no movement.
    for (qsizetype i = 1; i < count; ++i) {
        const double change = closes[i] - closes[i - 1];
        gains[i] = change > 0 ? change : 0;
        losses[i] = change < 0 ? -change : 0;
    }
    // Alpha 1/n, rather than the 2/(n + 1) used for the EMA lines, is Wilder's smoothing. The ATR
    // uses it too.
    QList<double> g = smoothed(buffers, gains, n, 1.0 / n);
    QList<double> l = smoothed(buffers, losses, n, 1.0 / n);
    buffers.give(std::move(gains));
    buffers.give(std::move(losses));
    QList<double> out = buffers.filled(kNaN);
    for (qsizetype i = 0; i < count; ++i) {
        if (std::isnan(g[i]))
            continue;
        // An average gain of 2 against a loss of 1 gives 100 - 100/3, about 66.7. Without losses
        // the ratio cannot be formed: any gain then means 100, and a flat stretch 50.
        if (l[i] != 0)
            out[i] = 100 - 100 / (g[i] / l[i] + 1);
        else
            out[i] = g[i] != 0 ? 100 : 50;
    }
    buffers.give(std::move(g));
    buffers.give(std::move(l));
    return out;
}

// Places the close within the range of the last n candles as a percentage: a close of 105 between
// 90 and 110 gives 75. The first n - 1 entries have no full window and stay NaN.
QList<double> stochasticK(Buffers& buffers, const QList<Candle>& candles, int n)
{
    const qsizetype count = candles.size();
    QList<double> k = buffers.filled(kNaN);
    if (n < 1)
        return k;
    for (qsizetype i = n - 1; i < count; ++i) {
        double highest = candles[i - n + 1].high;
        double lowest = candles[i - n + 1].low;
        for (qsizetype j = i - n + 2; j <= i; ++j) {
            highest = std::max(highest, candles[j].high);
            lowest = std::min(lowest, candles[j].low);
        }
        // A window without any range leaves NaN instead of dividing by zero.
        if (highest > lowest)
            k[i] = (100 * (candles[i].close - lowest)) / (highest - lowest);
    }
    return k;
}

QList<double> trueRange(Buffers& buffers, const QList<Candle>& candles)
{
    QList<double> range = buffers.filled(kNaN);
    for (qsizetype i = 0; i < candles.size(); ++i) {
        const Candle& c = candles[i];
        // The first candle has no predecessor, so its own close stands in, which leaves high minus
        // low when the close lies between them. After a close of 100, a candle from 105 to 110 has
        // a true range of 10 rather than 5, because the gap counts.
        const double previous = i > 0 ? candles[i - 1].close : c.close;
        range[i] = std::max({c.high - c.low, std::abs(c.high - previous), std::abs(c.low - previous)});
    }
    return range;
}

QList<double> onBalanceVolume(Buffers& buffers, const QList<Candle>& candles)
{
    QList<double> out = buffers.filled(kNaN);
    double running = 0;
    for (qsizetype i = 0; i < candles.size(); ++i) {
        const double volume = candles[i].volume;
        // Everything after an unknown volume would rest on a wrong total, so the remaining entries
        // stay NaN.
        if (!std::isfinite(volume))
            break;
        // The first candle only sets the start at 0. Closes 10, 11, 11, 9 with volumes 5, 7, 3, 4
        // give 0, 7, 7, 3.
        if (i > 0) {
            const double now = candles[i].close;
            const double before = candles[i - 1].close;
            const double sign = now > before ? 1 : (now < before ? -1 : 0);
            running = running + sign * volume;
        }
        out[i] = running;
    }
    return out;
}

// A NaN in either list gives NaN, so the MACD line starts only where the slower average does. The
// second list must be at least as long as the first.
QList<double> difference(Buffers& buffers, const QList<double>& a, const QList<double>& b)
{
    QList<double> out = buffers.filled(kNaN);
    for (qsizetype i = 0; i < a.size(); ++i)
        out[i] = a[i] - b[i];
    return out;
}

}  // namespace

// Besides the starting values this fixes which parameters a study has, because update refuses
// names that are not already present. A new parameter therefore needs an entry here and a rule in
// allowedValue.
QJsonObject ChartStudies::defaults()
{
    // Every study starts switched off with its parameters.
    const auto off = [](QJsonObject parameters) {
        parameters.insert(QStringLiteral("enabled"), false);
        return parameters;
    };
    const QJsonArray movingPeriods = numbers({5, 10, 20, 50, 100, 200});
    return QJsonObject{
        {QStringLiteral("sma"), off({{QStringLiteral("periods"), movingPeriods}})},
        {QStringLiteral("ema"), off({{QStringLiteral("periods"), movingPeriods}})},
        {QStringLiteral("wma"), off({{QStringLiteral("periods"), numbers({20})}})},
        {QStringLiteral("bollinger"), off({{QStringLiteral("period"), 20}, {QStringLiteral("deviations"), 2}})},
        {QStringLiteral("vwap"), off({{QStringLiteral("anchor"), QStringLiteral("auto")}})},
        {QStringLiteral("rsi"), off({{QStringLiteral("period"), 14}})},
        {QStringLiteral("macd"),
         off({{QStringLiteral("fast"), 12}, {QStringLiteral("slow"), 26}, {QStringLiteral("signal"), 9}})},
        {QStringLiteral("stochastic"), off({{QStringLiteral("period"), 14}, {QStringLiteral("smooth"), 3}})},
        {QStringLiteral("atr"), off({{QStringLiteral("period"), 14}})},
        {QStringLiteral("obv"), off({})},
    };
}

bool ChartStudies::update(QJsonObject& settings, const QString& key, const QJsonValue& value)
{
    if (!settings.contains(key))
        return false;
    // Changes go into a copy that is stored only at the end, so a patch refused halfway leaves
    // settings as they were.
    QJsonObject study = settings.value(key).toObject();
    // A bare true or false is short for switching the study on or off. Any other value that is not
    // an object turns into an empty patch and is refused.
    const QJsonObject patch = value.isBool() ? QJsonObject{{QStringLiteral("enabled"), value}} : value.toObject();
    if (patch.isEmpty())
        return false;
    for (auto it = patch.constBegin(); it != patch.constEnd(); ++it) {
        if (!study.contains(it.key()) || !allowedValue(it.key(), it.value()))
            return false;
        study.insert(it.key(), it.value());
    }
    // Compared after the whole patch is merged, since a patch may carry only one of the two. With
    // slow at 26, fast 30 alone is refused, while fast 30 together with slow 60 passes.
    if (key == QLatin1String("macd")
        && !(study.value(QStringLiteral("fast")).toDouble() < study.value(QStringLiteral("slow")).toDouble()))
        return false;
    settings.insert(key, study);
    return true;
}

QString ChartStudies::label(const QString& key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("sma"), QStringLiteral("简单移动平均线")},
        {QStringLiteral("ema"), QStringLiteral("指数移动平均线")},
        {QStringLiteral("wma"), QStringLiteral("加权移动平均线")},
        {QStringLiteral("bollinger"), QStringLiteral("布林带")},
        {QStringLiteral("vwap"), QStringLiteral("成交量加权平均价")},
        {QStringLiteral("rsi"), QStringLiteral("相对强弱指标")},
        {QStringLiteral("macd"), QStringLiteral("MACD")},
        {QStringLiteral("stochastic"), QStringLiteral("随机指标")},
        {QStringLiteral("atr"), QStringLiteral("平均真实波幅")},
        {QStringLiteral("obv"), QStringLiteral("能量潮")},
    };
    // An unknown key gives an empty string.
    return labels.value(key);
}

QColor ChartStudies::paletteColor(int index)
{
    static const char* const palette[] = {"#368fc6", "#d48c1d", "#9271cf", "#d35875", "#199474", "#be61a4"};
    // Wraps any index into the palette, negative ones too, for which % alone would give a negative
    // result: 7 becomes 1 and -1 becomes 5.
    const int slot = ((index % 6) + 6) % 6;
    return QColor(QLatin1String(palette[slot]));
}

// True for studies measured in price, which share the price pane and widen its range. The others
// get a pane of their own.
bool ChartStudies::isOverlay(const QString& key)
{
    return key == QLatin1String("sma") || key == QLatin1String("ema") || key == QLatin1String("wma")
        || key == QLatin1String("bollinger") || key == QLatin1String("vwap");
}

QList<double> ChartStudies::average(const QList<double>& values, int period, bool weighted)
{
    // A one-off pool sized to the input, since the helpers make their lists as long as the pool's
    // count.
    Buffers buffers(values.size());
    return averaged(buffers, values, period, weighted);
}

QList<double> ChartStudies::smooth(const QList<double>& values, int period, double alpha)
{
    Buffers buffers(values.size());
    return smoothed(buffers, values, period, alpha);
}

// Recomputes all enabled lines, reusing the memory of `replaced` and `spare`. Callers should move
// the old lines in: if they keep a copy, the lists are shared and Buffers refuses them. `spare`
// may be null; otherwise it is emptied at the start and receives the unused lists at the end.
QList<ChartStudies::Line> ChartStudies::compute(const QList<Candle>& candles, const QJsonObject& settings,
                                                 QList<Line> replaced, QList<QList<double>>* spare)
{
    Buffers buffers(candles.size());
    for (Line& line : replaced)
        buffers.give(std::move(line.values));
    replaced.clear();
    if (spare) {
        for (QList<double>& list : *spare)
            buffers.give(std::move(list));
        spare->clear();
    }
    QList<double> closes = buffers.unset();
    std::transform(candles.cbegin(), candles.cend(), closes.begin(), [](const Candle& c) { return c.close; });

    QList<Line> lines;
    // QJsonObject iterates in key order, so lines come out sorted by study key, not in the order
    // studies were switched on. oscillatorStudies takes its pane order from this.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonObject study = it.value().toObject();
        // Only a real JSON true counts; a missing or differently typed entry leaves the study out.
        if (study.value(QStringLiteral("enabled")) != QJsonValue(true))
            continue;
        // Reads 0 when the study has no single period. Helpers given 0 return NaN throughout
        // instead of failing.
        const int period = study.value(QStringLiteral("period")).toInt(0);

        // Handles sma, ema and wma together, with one line per period. The position p picks the
        // colour, so the six default periods use six different ones.
        if (study.contains(QStringLiteral("periods"))) {
            const QJsonArray periods = study.value(QStringLiteral("periods")).toArray();
            for (int p = 0; p < periods.size(); ++p) {
                const int w = periods.at(p).toInt(0);
                QList<double> values;
                if (key == QLatin1String("ema"))
                    values = smoothed(buffers, closes, w, 2.0 / (w + 1));
                else
                    values = averaged(buffers, closes, w, key == QLatin1String("wma"));
                const QString name = key.toUpper() + QLatin1Char(' ') + QString::number(w);
                lines.append(makeLine(key, name, p, std::move(values)));
            }
        } else if (key == QLatin1String("bollinger")) {
            const double k = study.value(QStringLiteral("deviations")).toDouble();
            const QList<double> middle = averaged(buffers, closes, period, false);
            // The copy shares its data with `middle`, which the bands still need below. For that
            // reason it is not handed back to the buffers.
            lines.append(makeLine(key, QStringLiteral("BB"), 1, middle));
            auto [upper, lower] = bollingerBands(buffers, closes, middle, period, k);
            lines.append(makeLine(key, QStringLiteral("BB+"), 2, std::move(upper)));
            // The name ends in U+2212, the minus sign, not an ASCII hyphen, so code that looks the
            // line up by name has to match it.
            lines.append(makeLine(key, QStringLiteral("BB\u2212"), 2, std::move(lower)));
        } else if (key == QLatin1String("vwap")) {
            const QString anchor = study.value(QStringLiteral("anchor")).toString();
            lines.append(makeLine(key, QStringLiteral("VWAP"), 4, vwap(buffers, candles, anchor)));
        } else if (key == QLatin1String("rsi")) {
            lines.append(makeLine(key, QStringLiteral("RSI"), 2, rsi(buffers, closes, period)));
        } else if (key == QLatin1String("macd")) {
            const int fast = study.value(QStringLiteral("fast")).toInt(0);
            const int slow = study.value(QStringLiteral("slow")).toInt(0);
            const int signalPeriod = study.value(QStringLiteral("signal")).toInt(0);
            QList<double> fastLine = smoothed(buffers, closes, fast, 2.0 / (fast + 1));
            QList<double> slowLine = smoothed(buffers, closes, slow, 2.0 / (slow + 1));
            // Both averages can be given back once the difference has its own list.
            const QList<double> macd = difference(buffers, fastLine, slowLine);
            buffers.give(std::move(fastLine));
            buffers.give(std::move(slowLine));
            // With 12, 26 and 9 the MACD line starts at index 25, and the signal, seeded from nine
            // of its values, at index 33. The histogram needs both and starts there too.
            const QList<double> signal = smoothed(buffers, macd, signalPeriod, 2.0 / (signalPeriod + 1));
            Line histogram = makeLine(key, QStringLiteral("Histogram"), 4, difference(buffers, macd, signal));
            histogram.histogram = true;
            lines.append(std::move(histogram));
            lines.append(makeLine(key, QStringLiteral("MACD"), 0, macd));
            lines.append(makeLine(key, QStringLiteral("Signal"), 1, signal));
        } else if (key == QLatin1String("stochastic")) {
            const QList<double> k = stochasticK(buffers, candles, period);
            // Windows that touch a NaN in %K give NaN, so with period 14 and smooth 3 %K starts at
            // index 13 and %D at 15. A flat stretch in %K interrupts %D in the same way.
            const QList<double> d = averaged(buffers, k, study.value(QStringLiteral("smooth")).toInt(0), false);
            lines.append(makeLine(key, QStringLiteral("%K"), 0, k));
            lines.append(makeLine(key, QStringLiteral("%D"), 1, d));
        } else if (key == QLatin1String("atr")) {
            QList<double> ranges = trueRange(buffers, candles);
            lines.append(makeLine(key, QStringLiteral("ATR"), 1, smoothed(buffers, ranges, period, 1.0 / period)));
            buffers.give(std::move(ranges));
        } else if (key == QLatin1String("obv")) {
            lines.append(makeLine(key, QStringLiteral("OBV"), 4, onBalanceVolume(buffers, candles)));
        }
    }
    // Returned before left() is called, so that the closes list is among those passed on. Lists
    // now held by the result lines are not in the pool.
    buffers.give(std::move(closes));
    if (spare)
        *spare = buffers.left();
    return lines;
}
