/*
 * Makes the strategy documents the editor works on: a default one from a fixed template, the
 * indented text of a document, and the objects read out of files the user picks. The two file
 * readers take the same path, a size-bounded read, a JSON parse, then checks of the shape, and
 * return either an object or a message for the user. Nothing is stored between calls, so their
 * order doesn't matter.
 */
#include "quant/strategy_document.h"

#include "market/bounded_file.h"
#include "market/date_range.h"
#include "market/record_day.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The default strategy without its dates and graph, in the order the service documents it.
constexpr char strategyTemplate[] =
    R"({"schemaVersion":1,"name":"篮子残差收敛研究","research":{"mode":"stat_arb","observationDays":1},)"
    R"("statArb":{"method":"pca_residual","formationDays":126,"residualWindow":60,"components":2,"refitDays":20,)"
    R"("entryZ":2,"exitZ":0.5,"stopZ":4,"maxHoldingDays":20,"grossExposure":1,"shorting":"theoretical",)"
    R"("borrowAnnualBps":300,"maxHalfLife":60},"universe":{"symbols":[],"start":"","end":""},"factors":[],)"
    R"("preprocess":{"winsorize":true,"standardize":true,"decorrelation":"drop_correlated","correlationThreshold":0.9},)"
    R"("model":{"mode":"manual","candidates":["factor_score"],"horizon":5,"metric":"rank_ic","target":"forward_return"},)"
    R"("portfolio":{"topN":3,"maxWeight":0.4,"rebalanceDays":1,"rebalanceThresholdBps":25,"rankBuffer":0,)"
    R"("initialCapital":1000000},"costs":{"commissionBps":2.5,"slippageBps":3,"sellTaxBps":5,"transferBps":0.1,)"
    R"("minCommission":5}})";

QString yyyymmdd(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace

QJsonObject blankStrategy(const QDate& today)
{
    QJsonObject document = QJsonDocument::fromJson(QByteArray(strategyTemplate)).object();
    QJsonObject universe = document.value(QStringLiteral("universe")).toObject();
    // addYears keeps 29 February valid by moving to the 28th.
    universe.insert(QStringLiteral("start"), yyyymmdd(today.addYears(-3)));
    universe.insert(QStringLiteral("end"), yyyymmdd(today));
    // toObject() gave a copy; without putting it back the document would keep the template's empty
    // dates.
    document.insert(QStringLiteral("universe"), universe);

    static const char* const stages[] = {"universe", "factors", "preprocess", "model", "portfolio", "backtest"};
    QJsonArray nodes;
    QJsonArray edges;
    for (int i = 0; i < 6; ++i) {
        const QString id = QLatin1String(stages[i]);
        // The six boxes form two rows that turn back at the right: x runs 24, 286, 548 on the
        // upper row, then 1358 - (24 + 262 * 3) = 548, 286 and 24 on the lower, so model sits
        // below preprocess and backtest below universe.
        const int x = i < 3 ? 24 + 262 * i : 1358 - (24 + 262 * i);
        nodes.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("type"), id},
                                 {QStringLiteral("x"), x}, {QStringLiteral("y"), i < 3 ? 25 : 217}});
        // The first stage has nothing before it, so six nodes get five edges.
        if (i > 0)
            edges.append(QJsonObject{{QStringLiteral("source"), QLatin1String(stages[i - 1])},
                                     {QStringLiteral("target"), id}});
    }
    document.insert(QStringLiteral("graph"), QJsonObject{{QStringLiteral("nodes"), nodes}, {QStringLiteral("edges"), edges}});
    return document;
}

QString strategyText(const QJsonObject& document)
{
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
}

bool reversedUniverseRange(const QJsonObject& strategy)
{
    const QJsonObject universe = strategy.value(QStringLiteral("universe")).toObject();
    return reversedDateRange(lenientDay(universe.value(QStringLiteral("start"))),
                             lenientDay(universe.value(QStringLiteral("end"))));
}

StrategyFile readStrategyFile(const QString& path)
{
    QByteArray bytes;
    if (!readBounded(path, strategyFileLimit, bytes))
        return {{}, QStringLiteral("无法读取策略文件，或文件超过 2 MiB。")};
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    // An array at the top level parses without an error, so the object test is needed as well.
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return {{}, QStringLiteral("策略文件不是有效的 JSON 对象。")};
    QJsonObject strategy = parsed.object();
    // Unwrapped before the universe check, so that check applies to the inner strategy of a
    // wrapped file. One level is unwrapped, no more.
    if (strategy.value(QStringLiteral("strategy")).isObject())
        strategy = strategy.value(QStringLiteral("strategy")).toObject();
    if (!strategy.contains(QStringLiteral("universe")))
        return {{}, QStringLiteral("策略缺少股票范围。")};
    return {strategy, {}};
}

MarketDataFile readMarketDataFile(const QString& path)
{
    QByteArray bytes;
    if (!readBounded(path, marketDataFileLimit, bytes))
        return {{}, QStringLiteral("请选择不超过 24 MiB 的行情文件。")};
    // A parse error isn't reported apart: it leaves a null document, whose empty rows fail the
    // count check below.
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
    const QJsonObject top = parsed.object();
    // Three shapes are read: a bare array of rows, an object with rows, or an object that wraps
    // such an object in dataset.
    const QJsonObject dataset =
        top.contains(QStringLiteral("dataset")) ? top.value(QStringLiteral("dataset")).toObject() : top;
    const QJsonArray rows = parsed.isArray() ? parsed.array() : dataset.value(QStringLiteral("rows")).toArray();
    // Both limits are inclusive: 100 and 110,000 rows pass, 99 and 110,001 don't. Missing rows
    // count as zero.
    if (rows.size() < 100 || rows.size() > 110000)
        return {{}, QStringLiteral("行情数据需要 100–110,000 条记录。")};
    QJsonObject provenance = dataset.value(QStringLiteral("provenance")).toObject();
    // Entries of the file's own provenance stay, except these three, which are overwritten. The
    // filename goes without its directory.
    provenance.insert(QStringLiteral("dataSource"), QStringLiteral("upload"));
    provenance.insert(QStringLiteral("filename"), QFileInfo(path).fileName());
    provenance.insert(QStringLiteral("rows"), int(rows.size()));
    return {QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("provenance"), provenance}}, {}};
}
