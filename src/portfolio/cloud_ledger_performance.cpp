/*
 * Turns dated net asset values in one currency into a timeline plus return, risk and benchmark
 * figures. Observations are keyed by date and walked in order, each usable neighbouring pair
 * giving one return that feeds the running growth and drawdown. A summary figure is added only
 * when its data suffices, so readers of the result must expect missing keys.
 */
#include "portfolio/cloud_ledger.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Observations are treated as trading days for the dispersion figures.
constexpr double periodsPerYear = 252;
// Applies to volatility and to the benchmark statistics, and also keeps the n - 1 divisors well
// above zero.
constexpr int minimumReturns = 20;
// A weekend plus one holiday still counts as consecutive.
constexpr qint64 longestGap = 4;

double mean(const QList<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

// Divides by n - 1, so it needs at least two values: 1 and 3 give 2.
double sampleVariance(const QList<double>& values)
{
    const double m = mean(values);
    double sum = 0;
    for (double v : values)
        sum += (v - m) * (v - m);
    return sum / double(values.size() - 1);
}

}  // namespace

QJsonObject CloudLedger::performance(const QJsonArray& observations, const QString& currency,
                                     const QMap<QDate, double>& closes, QDate start)
{
    // The map sorts by date, so input order is irrelevant, except that the later of two
    // observations for one date wins.
    QMap<QDate, QJsonObject> kept;
    for (const QJsonValue& value : observations) {
        const QJsonObject observation = value.toObject();
        const QDate date = QDate::fromString(observation.value(QLatin1String("date")).toString(), Qt::ISODate);
        const QJsonValue base = observation.value(QLatin1String("baseCurrency"));
        if (date.isValid() && base.isString() && base.toString() == currency && (start.isNull() || date >= start))
            kept.insert(date, observation);
    }

    // NaN marks the lack of a usable previous value, so the first observation yields no return.
    double previousValue = std::nan("");
    QDate previousDate;
    double growth = 1;
    // Starting at 1 lets a loss in the very first interval count as drawdown.
    double peak = 1;
    double worst = 0;
    double benchmarkGrowth = 1;
    bool dailyReturns = true;
    bool dailyMatches = true;
    QList<double> returns;
    QList<double> portfolioMatched;
    QList<double> benchmarkMatched;
    QJsonArray timeline;

    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const QDate date = it.key();
        const QJsonObject& observation = it.value();
        const QJsonValue nav = observation.value(QLatin1String("netAssetValue"));
        const QJsonValue flow = observation.value(QLatin1String("externalFlow"));
        QJsonObject row{{QStringLiteral("date"), date.toString(Qt::ISODate)}};
        if (!nav.isUndefined())
            row.insert(QStringLiteral("nav"), nav);
        if (!flow.isUndefined())
            row.insert(QStringLiteral("flow"), flow);

        if (std::isfinite(previousValue) && previousValue > 0 && nav.isDouble() && flow.isDouble()) {
            // The flow is taken out of the closing value: from 100 to 115 with 5 paid in is a
            // return of 0.10, not 0.15.
            const double r = (nav.toDouble() - flow.toDouble()) / previousValue - 1;
            // A return below -1 would turn growth negative, so that interval is skipped.
            if (std::isfinite(r) && r >= -1) {
                const bool daily = previousDate.daysTo(date) <= longestGap;
                returns.append(r);
                growth *= 1 + r;
                peak = std::max(peak, growth);
                // Growth falling from 1.2 to 0.9 gives 0.9 / 1.2 - 1 = -0.25.
                worst = std::min(worst, growth / peak - 1);
                row.insert(QStringLiteral("return"), r);
                dailyReturns = dailyReturns && daily;
                const auto before = closes.constFind(previousDate);
                const auto now = closes.constFind(date);
                // Needs a close on exactly both dates; no neighbouring day is used instead.
                if (before != closes.cend() && before.value() > 0 && now != closes.cend()) {
                    const double b = now.value() / before.value() - 1;
                    portfolioMatched.append(r);
                    benchmarkMatched.append(b);
                    row.insert(QStringLiteral("benchmark"), b);
                    benchmarkGrowth *= 1 + b;
                    dailyMatches = dailyMatches && daily;
                }
            }
        }
        // Moves on even after a skipped interval, so no return bridges a gap. One missing value in
        // the middle costs the intervals on both sides of it.
        previousValue = nav.isDouble() ? nav.toDouble() : std::nan("");
        previousDate = date;
        timeline.append(row);
    }

    const qsizetype count = kept.size();
    QJsonObject result{{QStringLiteral("currency"), currency},
                       {QStringLiteral("timeline"), timeline},
                       {QStringLiteral("observations"), count},
                       {QStringLiteral("intervals"), returns.size()},
                       {QStringLiteral("matched"), portfolioMatched.size()}};

    // Requires every interval to be usable, since chained growth with a hole would misstate the
    // total.
    if (count >= 2 && returns.size() == count - 1) {
        result.insert(QStringLiteral("totalReturn"), growth - 1);
        result.insert(QStringLiteral("maxDrawdown"), worst);
        const qint64 span = kept.firstKey().daysTo(kept.lastKey());
        // Periods under 365 days aren't extrapolated. Growth of 1.21 over 730 days gives 1.21^0.5
        // - 1 = 0.10.
        if (span > 364)
            result.insert(QStringLiteral("annualizedReturn"), std::pow(growth, 365.0 / double(span)) - 1);
        if (returns.size() >= minimumReturns && dailyReturns)
            result.insert(QStringLiteral("volatility"), std::sqrt(sampleVariance(returns) * periodsPerYear));
        if (portfolioMatched.size() == returns.size()) {
            result.insert(QStringLiteral("benchmarkReturn"), benchmarkGrowth - 1);
            // The starting 1 cancels out, leaving the difference of the two total returns.
            result.insert(QStringLiteral("excessReturn"), growth - benchmarkGrowth);
        }
    }

    // Separate from the block above: skipped intervals elsewhere don't matter here, as long as 20
    // matched pairs exist and none spans a long gap.
    if (portfolioMatched.size() >= minimumReturns && dailyMatches) {
        const double vB = sampleVariance(benchmarkMatched);
        const double vP = sampleVariance(portfolioMatched);
        const double mP = mean(portfolioMatched);
        const double mB = mean(benchmarkMatched);
        double c = 0;
        QList<double> differences;
        for (qsizetype i = 0; i < portfolioMatched.size(); ++i) {
            c += (portfolioMatched[i] - mP) * (benchmarkMatched[i] - mB);
            differences.append(portfolioMatched[i] - benchmarkMatched[i]);
        }
        // Uses the same n - 1 divisor as sampleVariance, so the ratios below are consistent.
        c /= double(portfolioMatched.size() - 1);
        // A benchmark that did not vary has no beta or correlation, and both are left out rather
        // than divided by zero.
        if (vB > 0) {
            result.insert(QStringLiteral("beta"), c / vB);
            if (vP > 0)
                result.insert(QStringLiteral("correlation"), c / std::sqrt(vP * vB));
        }
        result.insert(QStringLiteral("trackingError"), std::sqrt(periodsPerYear * sampleVariance(differences)));
    }
    return result;
}
