/*
 * Collects what the reads of a region bring in: errors, the full series, the newest quote for each
 * code, and quotes already published. Rows from either path are stamped with the same market and
 * asset keys, so they can be told apart by region and kind later. Results are added to the member
 * lists, not put in place of what they hold.
 */
#include "terminal/workspace/terminal_regional_batch.h"

#include "market/language_text.h"
#include "terminal/workspace/terminal_record_format.h"

#include <QMap>

void RegionBatch::fail(const QString& text, bool authorisation)
{
    if (authorisation) {
        authFailed = true;
        // Authorisation errors go to the front, so they come before the ordinary ones whatever
        // order the reads finish in.
        errors.prepend(text);
    } else {
        errors.append(text);
    }
}

void RegionBatch::takeRows(const QJsonArray& rows, const RegionRead& read, const QString& regionId)
{
    const bool treasury = read.dataset == QLatin1String("us_tycr");
    // Treasury rows carry several maturities side by side; the symbol picks one. UST2Y reads "y2",
    // UST10Y reads "y10", and any other symbol reads "y30".
    QString yieldKey = QStringLiteral("y30");
    if (read.symbol == QLatin1String("UST2Y"))
        yieldKey = QStringLiteral("y2");
    else if (read.symbol == QLatin1String("UST10Y"))
        yieldKey = QStringLiteral("y10");

    QMap<QString, QJsonObject> newest;
    for (const QJsonValue& element : rows) {
        QJsonObject row = element.toObject();
        if (row.isEmpty())
            continue;
        QString code = stockCode(row);
        if (treasury) {
            if (!row.contains(yieldKey))
                continue;
            // The chosen yield is stored as "close", so a treasury row has its value under the
            // same key as a price.
            row.insert(QStringLiteral("close"), row.value(yieldKey));
            code = read.symbol;
        }
        if (code.isEmpty())
            code = read.symbol;
        if (code.isEmpty())
            continue;
        // A read for one symbol drops rows of other codes; a read without a symbol keeps each code
        // it finds.
        if (!read.symbol.isEmpty() && code != read.symbol)
            continue;
        row.insert(QStringLiteral("symbol"), code);
        row.insert(QStringLiteral("asset"), read.assetKind);
        row.insert(QStringLiteral("market"), regionId);
        // The series takes its copy before "trade_date" is filled in below, so its rows keep the
        // dates as they came.
        series.append(row);

        const QJsonValue tradeDate = row.value(QStringLiteral("trade_date"));
        const QJsonValue plainDate = row.value(QStringLiteral("date"));
        const QString date = tradeDate.isString() ? tradeDate.toString()
                             : plainDate.isString() ? plainDate.toString()
                                                    : QString();
        const auto kept = newest.constFind(code);
        // Dates compare as text, which follows time when they share a year-first format: of
        // 20240102, 20240105 and 20240103 the second is kept. On equal dates the later row wins,
        // and an undated row cannot replace a dated one.
        if (kept != newest.constEnd() && date < kept->value(QStringLiteral("trade_date")).toString())
            continue;
        // The date used is written back, even when it came from "date", because the comparison
        // above reads "trade_date" from the kept row.
        row.insert(QStringLiteral("trade_date"), date);
        newest.insert(code, row);
    }
    for (const QJsonObject& row : std::as_const(newest))
        quotes.append(row);
}

bool RegionBatch::takePublished(const QJsonObject& reply, const QStringList& symbols, const QString& regionId,
                                const QString& language)
{
    const QJsonObject workspace = reply.value(QStringLiteral("workspace")).toObject();
    const QJsonValue rows = workspace.value(QStringLiteral("rows"));
    // The reply is refused unless it is the "etf" workspace with a list of rows; false then leaves
    // the batch unchanged.
    if (workspace.value(QStringLiteral("id")) != QJsonValue(QStringLiteral("etf")) || !rows.isArray())
        return false;
    const QString asset = regionId == QLatin1String("cn")   ? QStringLiteral("etf")
                          : regionId == QLatin1String("hk") ? QStringLiteral("hk-stock")
                                                            : QStringLiteral("us-stock");
    for (const QJsonValue& element : rows.toArray()) {
        QJsonObject row = element.toObject();
        if (!symbols.contains(stockCode(row)))
            continue;
        row.insert(QStringLiteral("market"), regionId);
        row.insert(QStringLiteral("asset"), asset);
        published.append(row);
    }
    if (published.isEmpty())
        return false;
    publishedNote = pickLanguage(language, QStringLiteral("已发布工作台行情"), QStringLiteral("已發佈工作台行情"),
                                 QStringLiteral("Published workspace quotes"));
    const QString line = sourceLine(reply);
    if (!line.isEmpty())
        publishedNote += QStringLiteral("   \u00b7   ") + line;
    return true;
}
