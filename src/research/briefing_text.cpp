/*
 * Turns values of the briefing JSON into display strings and colours. Numbers go through number(),
 * which pct() and compact() call after choosing a sign or a unit, and sourceLine() passes its time
 * through stamp(). Nothing is kept between calls except constants, so the functions can be called
 * in whatever order suits the caller. A value of an unexpected JSON type leads to a fallback text
 * or colour, not an error.
 */
#include "research/briefing_text.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace briefing {

namespace {

const QString dash = QStringLiteral("—");

}  // namespace

QColor sign(double value, bool dark)
{
    if (value > 0)
        return QColor(dark ? "#79c7a4" : "#17694b");
    if (value < 0)
        return QColor(dark ? "#ee9985" : "#ae402d");
    return QColor(dark ? "#b0b0a9" : "#6b6d65");
}

double numberOr(const QJsonValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

QString number(const QJsonValue& value, int decimals, bool trim)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return dash;
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString text = english.toString(value.toDouble(), 'f', decimals);
    // The test for a point protects whole numbers: with 0 decimals 1200 prints as "1,200" and
    // would otherwise lose its zeros. With 2 decimals 3.50 becomes "3.5" and 3.00 becomes "3".
    if (trim && text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString pct(const QJsonValue& value)
{
    if (!value.isDouble())
        return dash;
    // number() already writes the minus of a fall, so just a rise needs its sign added.
    const QString prefix = value.toDouble() > 0 ? QStringLiteral("+") : QString();
    return prefix + number(value, 2, false) + u'%';
}

QString compact(const QJsonValue& value)
{
    if (!value.isDouble())
        return dash;
    const double amount = value.toDouble();
    // The unit is chosen by size without the sign, so falls scale like rises: -250000000 prints as
    // "-2.5 亿" and 12345 as "1.23 万".
    const double magnitude = std::fabs(amount);
    if (magnitude >= 1e8)
        return number(amount / 1e8, 2, true) + QStringLiteral(" 亿");
    if (magnitude >= 1e4)
        return number(amount / 1e4, 2, true) + QStringLiteral(" 万");
    return number(value, 2, true);
}

QString stamp(const QString& text)
{
    // Ten characters hold a bare YYYY-MM-DD date; parsing it would add a midnight the source never
    // stated.
    if (text.size() <= 10)
        return text;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return text;
    static const QTimeZone hongKong("Asia/Hong_Kong");
    return moment.toTimeZone(hongKong).toString(QStringLiteral("MM月dd日 HH:mm")) + QStringLiteral(" HKT");
}

QString localized(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    const QJsonObject texts = value.toObject();
    for (const char* key : {"cn", "tw", "en"}) {
        const QJsonValue text = texts.value(QLatin1String(key));
        if (text.isString())
            return text.toString();
    }
    return QString();
}

bool published(const QJsonObject& section)
{
    const QJsonValue status = section.value(QLatin1String("status"));
    return status == QJsonValue(QStringLiteral("available")) || status == QJsonValue(QStringLiteral("partial"));
}

QString missing(const QJsonObject& section)
{
    if (section.value(QLatin1String("reason")) == QJsonValue(QStringLiteral("EQUITY_POOL_INCOMPLETE")))
        return QStringLiteral("股票池数据不完整，暂未发布统计。");
    return QStringLiteral("暂无可用数据");
}

QString sourceLine(const QJsonObject& section)
{
    QStringList parts;
    const QString source = section.value(QLatin1String("source")).toString();
    if (!source.isEmpty())
        parts.append(source);
    const QString time = stamp(section.value(QLatin1String("asOf")).toString());
    if (!time.isEmpty())
        parts.append(time);
    return parts.join(QStringLiteral("  ·  "));
}

}  // namespace briefing
