/*
 * Keeps simulated trades in a JSON file in the user's local data folder and works out positions by
 * replaying them. Positions are not stored: holdings() goes through the rows in file order, so
 * that order decides average cost and realised profit. appendTrade() checks the input, takes a
 * lock, reads the rows, tests a sale against the replayed position and rewrites the file.
 */
#include "portfolio/portfolio_journal.h"

#include "market/whole_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace paper {

QString journalPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The lock file and the journal are both created in this folder, so it has to exist before
    // either is opened.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/paper-trades.json");
}

bool readRows(QJsonArray& rows, QString& error)
{
    QFile file(journalPath());
    // No file yet counts as an empty journal, so the first trade can be added. A file that cannot
    // be parsed is an error, which keeps appendTrade() from replacing it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        error = QStringLiteral("无法读取模拟成交记录。");
        return false;
    }
    rows = document.array();
    return true;
}

QString positionKey(const Instrument& instrument)
{
    return tickerKey(instrument.symbol) + QLatin1Char('|') + instrument.currency;
}

// Uses average cost with fees included. Buying 10 at 5 with fee 2 costs 52, or 5.2 each. Selling 4
// at 6 with fee 1 realises 4 * 0.8 - 1 = 2.2 and leaves 6 units costing 31.2. A sale with nothing
// held is skipped.
QMap<QString, Holding> holdings(const QJsonArray& rows)
{
    QMap<QString, Holding> book;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const Instrument instrument = decodeInstrument(row.value(QLatin1String("asset")).toObject());
        Holding& holding = book[positionKey(instrument)];
        holding.instrument = instrument;
        const double u = row.value(QLatin1String("units")).toDouble();
        const double p = row.value(QLatin1String("price")).toDouble();
        const double f = row.value(QLatin1String("fee")).toDouble();
        if (u > 0) {
            holding.units += u;
            holding.cost += u * p + f;
        } else if (holding.units > 0) {
            const double average = holding.cost / holding.units;
            holding.realised += -u * (p - average) - f;
            const double left = holding.units + u;
            // Rounding can leave a tiny remainder after a full sale. It is set to zero, cost
            // included, so that it does not show up as a position.
            if (std::abs(left) < 1e-9) {
                holding.units = 0;
                holding.cost = 0;
            } else {
                holding.units = left;
                holding.cost += u * average;
            }
        }
    }
    return book;
}

// Turns a price of 250 GBp into 2.5 GBP. The lookup is case-sensitive, so GBP itself is left
// alone.
void normalizeMinorUnit(Instrument& instrument, double& price)
{
    static const QHash<QString, QString> majors{{QStringLiteral("GBp"), QStringLiteral("GBP")},
                                                {QStringLiteral("GBX"), QStringLiteral("GBP")},
                                                {QStringLiteral("ZAc"), QStringLiteral("ZAR")},
                                                {QStringLiteral("ILA"), QStringLiteral("ILS")}};
    const auto major = majors.constFind(instrument.currency);
    if (major == majors.cend())
        return;
    instrument.currency = major.value();
    price /= 100;
}

QString appendTrade(const Instrument& instrument, bool sell, double units, double price, double fee,
                    const QString& typedCurrency, int waitMs)
{
    static const QRegularExpression code = wholePattern("[A-Z]{3}");
    const QString currency = typedCurrency.trimmed();
    if (!(std::isfinite(units) && units > 0) || !(std::isfinite(price) && price > 0) || !std::isfinite(fee) || fee < 0
        || !matchesWhole(code, currency))
        return QStringLiteral("请输入大于零的数量、价格和三位币种代码。");

    const QString path = journalPath();
    // Held until the method returns, so that two windows cannot read the same rows and overwrite
    // each other's trade.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(waitMs))
        return QStringLiteral("账本正由其他窗口写入，请重试。");

    QJsonArray rows;
    QString error;
    if (!readRows(rows, error))
        return error;
    Instrument traded = instrument;
    traded.currency = currency;
    if (sell) {
        const QMap<QString, Holding> book = holdings(rows);
        const double held = book.value(positionKey(traded)).units;
        // The tolerance is smaller than the 1e-9 that holdings() rounds to zero, so a sale that
        // slips through by rounding closes the position.
        if (units > held + 1e-10)
            return QStringLiteral("卖出数量超过当前持仓。");
    }
    // The sign of units is how holdings() tells a sale from a purchase.
    rows.append(QJsonObject{{QStringLiteral("asset"), encodeInstrument(traded)},
                            {QStringLiteral("units"), sell ? -units : units},
                            {QStringLiteral("price"), price},
                            {QStringLiteral("fee"), fee},
                            {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    const QByteArray text = QJsonDocument(rows).toJson(QJsonDocument::Indented);
    // QSaveFile replaces the journal on commit(), so a failed write leaves the old one in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("写入失败，请检查本机存储。");
    return {};
}

}  // namespace paper
