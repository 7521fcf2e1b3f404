/*
 * Chooses the view for a terminal route and turns service replies into the rows or the message
 * that view shows. routeView decides from the route's strings alone. For a reply that failed,
 * explanation yields a text and closedNotice can put known provider texts into the user's
 * language; for one that succeeded, catalogRows finds the rows and frontPageProblem tells whether
 * a front page can be shown. The functions keep no state, and freshDesk gets the time from its
 * caller.
 */
#include "terminal/workspace/terminal_reload_router.h"

#include "market/language_text.h"
#include "market/terminal_catalog.h"
#include "market/terminal_records.h"
#include "terminal/workspace/terminal_record_format.h"

RouteView routeView(const QString& tool, const QString& area, const QString& function, bool windowFeatures)
{
    // The first match wins, so the order is part of the result: a tool named here decides the view
    // whatever area and function say.
    if (tool == QLatin1String("hot"))
        return RouteView::Discovery;
    if (tool == QLatin1String("quant"))
        return RouteView::Quant;
    if (tool == QLatin1String("picker"))
        return RouteView::Screener;
    if (tool == QLatin1String("reports"))
        return RouteView::Reports;
    if (tool == QLatin1String("ipo"))
        return RouteView::Ipo;
    // Without window features these two tools are not refused; they go on to the tests on area and
    // function below.
    if ((tool == QLatin1String("briefing") || tool == QLatin1String("data")) && windowFeatures)
        return RouteView::WindowFeature;
    // This must come before the area tests. The market overview is not a published overview and
    // would end up as Catalog, and a news function without an area would end up as Nothing.
    if (tool == QLatin1String("news") || tool == QLatin1String("analysis") || function == QLatin1String("news")
        || (area == QLatin1String("market") && function == QLatin1String("overview")))
        return RouteView::NewsFeed;
    if (area.isEmpty())
        return RouteView::Nothing;
    if (function.isEmpty() || publishedOverview(area, function))
        return RouteView::Desk;
    return RouteView::Catalog;
}

bool publishedOverview(const QString& area, const QString& function)
{
    return function == QLatin1String("overview")
        && (area == QLatin1String("etf") || area == QLatin1String("debt") || area == QLatin1String("derivatives"));
}

QString explanation(const TovraResult& result)
{
    if (!result.message.isEmpty())
        return result.message;
    return QStringLiteral("HTTP %1").arg(result.status);
}

bool providerRejection(const QString& text)
{
    // The first text may appear anywhere and in any case, while the code must match whole and in
    // exact case.
    return text.contains(QLatin1String("Tushare rejected"), Qt::CaseInsensitive)
        || text == QLatin1String("TUSHARE_UPSTREAM_REJECTED");
}

QString closedNotice(const QString& text, const QString& language)
{
    const auto pick = [&language](const char* cn, const char* tw, const char* en) {
        return QString::fromUtf8(pickLanguage<const char*>(language, cn, tw, en));
    };
    // The specific reasons are tested before the general rejection, so a text that holds both a
    // missing permission and a rejection is explained as the permission.
    if (text.contains(QLatin1String("permission is unavailable"), Qt::CaseInsensitive))
        return pick("行情供应商尚未开放这份数据。", "行情供應商尚未開放這份資料。",
                    "The market data provider has not enabled this dataset.");
    if (text.contains(QLatin1String("Quote data is temporarily unavailable"), Qt::CaseInsensitive))
        return pick("行情供应商暂未发布该合约的报价。", "行情供應商暫未發佈該合約的報價。",
                    "The provider has not published a quote for this contract.");
    if (providerRejection(text))
        return pick("数据源拒绝了本次请求，请稍后重试。", "資料源拒絕了本次請求，請稍後重試。",
                    "The data provider rejected this request. Please try again later.");
    return text;
}

QJsonArray catalogRows(const TerminalFunction& function, const QJsonValue& data)
{
    // A reply that is not an object becomes an empty one here, so the lookups below find nothing
    // instead of failing. The last return uses data itself, because a plain reply need not be an
    // object.
    const QJsonObject object = data.toObject();
    if (function.source == QLatin1String("warehouse-module")) {
        const QJsonObject supply = object.value(QStringLiteral("supply")).toObject();
        if (function.module == QLatin1String("supply")) {
            QJsonArray rows = group(QStringLiteral("upstream"), supply.value(QStringLiteral("upstream")));
            for (const QJsonValue& row : group(QStringLiteral("downstream"), supply.value(QStringLiteral("downstream"))))
                rows.append(row);
            return rows;
        }
        return TerminalRecords::collect(supply.value(function.module));
    }
    if (function.source == QLatin1String("valuation")) {
        QJsonArray rows;
        const QJsonObject metrics =
            object.value(QStringLiteral("f10")).toObject().value(QStringLiteral("metrics")).toObject();
        for (auto it = metrics.begin(); it != metrics.end(); ++it) {
            QJsonObject metric = it.value().toObject();
            // A value that is not an object, or is empty, would leave a row with nothing but its
            // label.
            if (!it.value().isObject() || metric.isEmpty())
                continue;
            // The key is the metric's only sure name, so it is written into the row and replaces a
            // label already there.
            metric.insert(QStringLiteral("label"), it.key());
            rows.append(metric);
        }
        // Market figures stand in only when not one metric was usable.
        if (rows.isEmpty())
            rows = group(QStringLiteral("market"), object.value(QStringLiteral("market")));
        return rows;
    }
    if (function.source == QLatin1String("fa")) {
        const QJsonArray rows = TerminalRecords::collect(object.value(QStringLiteral("financials")));
        // The key financials is preferred; financial is read only when the first yields no rows.
        return rows.isEmpty() ? TerminalRecords::collect(object.value(QStringLiteral("financial"))) : rows;
    }
    return TerminalRecords::collect(data);
}

bool freshDesk(const PublishedDesk& desk, qint64 nowMs)
{
    // A reply stored at 1000 is fresh up to 60999 and stale from 61000.
    return !desk.reply.isEmpty() && nowMs - desk.receivedAt <= 59999;
}

QString frontPageProblem(const QJsonObject& body, const QString& area, const QString& language)
{
    const auto pick = [&language](const char* cn, const char* tw, const char* en) {
        return QString::fromUtf8(pickLanguage<const char*>(language, cn, tw, en));
    };
    const QJsonObject workspace = body.value(QStringLiteral("workspace")).toObject();
    // Comparing JSON values rather than strings keeps a missing id from matching an empty area,
    // since undefined is not equal to an empty string.
    if (workspace.value(QStringLiteral("id")) != QJsonValue(area))
        return pick("未找到此工作区的已发布版次", "未找到此工作區的已發布版次", "No published edition for this workspace");
    // The supply area is exempt because its front page may come without a rows array.
    if (area != QLatin1String("supply") && !workspace.value(QStringLiteral("rows")).isArray())
        return pick("行情数据格式异常，请刷新重试。", "行情資料格式異常，請重新整理。",
                    "Invalid quotes response. Please refresh.");
    const QJsonArray unavailable = workspace.value(QStringLiteral("coverage"))
                                       .toObject()
                                       .value(QStringLiteral("unavailableSections"))
                                       .toArray();
    // Empty rows alone are no problem, and neither are unavailable sections next to existing rows;
    // only both together mean there is nothing to show because sources are down.
    if (workspace.value(QStringLiteral("rows")).toArray().isEmpty() && !unavailable.isEmpty())
        return pick("行情数据源暂时不可用，请稍后刷新。", "行情資料源暫時無法使用，請稍後重新整理。",
                    "Quote sources are unavailable. Please refresh later.");
    return {};
}
