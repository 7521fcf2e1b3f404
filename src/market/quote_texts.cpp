/*
 * Turns quote values into short display texts; the functions share no state.
 */
#include "market/quote_texts.h"

#include <QHash>

#include <cmath>

QString formatDate(const Candle& candle)
{
    return candle.time.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString delta(double percent)
{
    // Zero gets no plus sign, nor does NaN, which fails the comparison.
    return (percent > 0 ? QStringLiteral("+") : QString()) + decimal(percent, 2) + u'%';
}

int priceDecimals(double value)
{
    // 9.99 gives 4, while 10 and -12.5 give 2.
    return std::fabs(value) < 10 ? 4 : 2;
}

QString assetName(const QString& kind)
{
    // Built once, on the first call, then only read.
    static const QHash<QString, QString> names{
        {QStringLiteral("stock"), QStringLiteral("股票")},   {QStringLiteral("index"), QStringLiteral("市场指数")},
        {QStringLiteral("fund"), QStringLiteral("ETF / 基金")}, {QStringLiteral("fx"), QStringLiteral("外汇")},
        {QStringLiteral("fut"), QStringLiteral("商品期货")},  {QStringLiteral("crypto"), QStringLiteral("数字资产")},
        {QStringLiteral("bond"), QStringLiteral("债券")},
    };
    return names.value(kind, kind);
}
