/*
 * Turns numbers, dates and JSON values into the short texts and grid steps the home page shows;
 * the functions share no state. Unusable input comes back as a dash, a NaN, an invalid date or the
 * unchanged text, depending on the function.
 */
#include "terminal/overview/home_text.h"

#include "market/language_text.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

QString signedPercent(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // A negative zero would otherwise read "+-0.00%".
    if (value == 0)
        value = 0;
    return QStringLiteral("%1%2%").arg(value >= 0 ? QStringLiteral("+") : QString(), QString::number(value, 'f', 2));
}

QString isoDay(QDate day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("—");
}

double jsonNumber(const QJsonValue& value)
{
    double number = std::nan("");
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            number = parsed;
    }
    return std::isfinite(number) ? number : std::nan("");
}

QDate compactDay(const QString& text)
{
    // "2026-11-18T19:59" loses its dashes, and the first eight characters, "20261118", are read.
    return QDate::fromString(QString(text).remove(u'-').left(8), QStringLiteral("yyyyMMdd"));
}

double pulseGridStep(double span)
{
    if (span <= 2)
        return 0.5;
    // Aims at about four grid intervals and rounds the step up to 1, 2, 5 or 10 times a power of
    // ten: a span of 12 gives raw 3, power 1 and a step of 5. The early return also keeps a zero
    // span away from the logarithm.
    const double raw = span * 0.25;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / power;
    if (mantissa <= 1)
        return power;
    if (mantissa <= 2)
        return 2 * power;
    if (mantissa <= 5)
        return 5 * power;
    return 10 * power;
}

QString pulseGridLabel(double value)
{
    // Sums of steps leave a residue where the zero line sits; it reads as 0, not 1e-17.
    if (std::fabs(value) <= 1e-12)
        value = 0;
    return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'g', 4) + u'%';
}

QString focusQuoteTime(const QString& asOf, const QString& market)
{
    if (asOf.size() <= 10)
        return asOf;
    const QDateTime moment = QDateTime::fromString(asOf, Qt::ISODateWithMs);
    if (!moment.isValid())
        return asOf;
    // Markets other than "us" and "kr" are shown in Hong Kong time. "2026-07-01T19:59:00Z" reads
    // "07/01 15:59" for "us", as daylight saving comes with the zone.
    const QByteArray zone = market == QLatin1String("us")   ? QByteArrayLiteral("America/New_York")
                            : market == QLatin1String("kr") ? QByteArrayLiteral("Asia/Seoul")
                                                            : QByteArrayLiteral("Asia/Hong_Kong");
    return moment.toTimeZone(QTimeZone(zone)).toString(QStringLiteral("MM/dd HH:mm"));
}

QString globeCaption(double latitude, double longitude)
{
    return QStringLiteral("%1°%2  /  %3°%4")
        .arg(QString::number(std::fabs(latitude), 'f', 1), latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"),
             QString::number(std::fabs(longitude), 'f', 1), longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"));
}

QString editionDay(QDate day, const QString& language)
{
    const QLocale locale(pickLanguage(language, QStringLiteral("zh_CN"), QStringLiteral("zh_HK"), QStringLiteral("en_HK")));
    return locale.toString(day, QLocale::LongFormat);
}
