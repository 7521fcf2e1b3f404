/*
 * Holds the fixed catalog of terminal areas, their functions and the separate feature pages, and
 * looks entries up by id. Small builders turn UTF-8 literals into the catalog structs, one list
 * function per area supplies its entries, and terminalAreas gathers them in a static list on the
 * first call. terminalFunction goes through terminalArea and then scans that area's functions. An
 * entry's source string is what terminalQuery later branches on to build the service request, so
 * the strings in both places must stay in step. Lookups return pointers into the static list,
 * which callers must not delete.
 */
#include "market/terminal_catalog.h"
#include "market/language_text.h"

QString TerminalNames::text(const QString& language) const
{
    // pickLanguage takes the Simplified title first, while the struct stores the Traditional one
    // first, so the order differs here on purpose.
    return pickLanguage(language, cn, tw, en);
}

namespace {

// The literals are decoded as UTF-8, so this file must be saved and compiled with UTF-8 strings or
// the Chinese titles come out garbled.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The braces fill TerminalNames by position: Traditional, Simplified, English. All three
// parameters have the same type, so swapped titles would still compile.
TerminalNames names(const char* tw, const char* cn, const char* en)
{
    return {u(tw), u(cn), u(en)};
}

// The source picks the branch of terminalQuery that serves the entry; a string it does not know,
// such as "unavailable", ends in a request with an empty path. An id has to be unique only within
// its area, because lookups name the area first: "overview" and "quote" recur in several.
TerminalFunction fn(const char* id, const char* code, const char* tw, const char* cn,
                    const char* en, const char* source, const char* module = "",
                    bool needsSecurity = false)
{
    return {u(id), u(code), names(tw, cn, en), u(source), u(module), needsSecurity};
}

// A function of the stocks area: every one of them shows data for a chosen security.
TerminalFunction stock(const char* id, const char* code, const char* tw, const char* cn,
                       const char* en, const char* source, const char* module = "")
{
    return fn(id, code, tw, cn, en, source, module, true);
}

// Only "indices" and "status" lead to a service request here; the sources "market-news" and
// "unavailable" match no branch of terminalQuery.
QList<TerminalFunction> marketFunctions()
{
    return {
        fn("overview", "NEWS", "市場新聞", "市场新闻", "Market News", "market-news"),
        fn("indices", "WEI", "全球指數", "全球指数", "World Indices", "market"),
        fn("movers", "MOST", "市場異動", "市场异动", "Market Movers", "unavailable"),
        fn("sectors", "SECF", "板塊表現", "板块表现", "Sector Performance", "unavailable"),
        fn("breadth", "MBRD", "市場寬度", "市场宽度", "Market Breadth", "unavailable"),
        fn("cross-asset", "MA", "跨資產監察", "跨资产监测", "Cross-Asset Monitor", "unavailable"),
        fn("calendar", "ECO", "經濟日曆", "经济日历", "Economic Calendar", "unavailable"),
        fn("status", "DATA", "資料狀態", "数据状态", "Data status", "status"),
    };
}

// Six entries share the source "warehouse-module" and are told apart by their module, which
// terminalQuery does not send: they get the same request as "detail" and "fa". A module need not
// equal the id; "supply-chain" carries "supply". "chart" and "price-history" likewise share one
// "history" request.
QList<TerminalFunction> stockFunctions()
{
    return {
        stock("overview", "DES", "公司描述", "公司描述", "Security Description", "detail"),
        stock("core", "CORE", "底層資料庫", "底层数据库", "Core Database", "core"),
        stock("news", "CN", "公司新聞", "公司新闻", "Company News", "news"),
        stock("research", "RES", "研究庫", "研究库", "Research", "warehouse-module", "research"),
        stock("financials", "FA", "財務分析", "财务分析", "Financial Analysis", "fa"),
        stock("model", "MODL", "財務模型", "财务模型", "Financial Model", "warehouse-module", "model"),
        stock("supply-chain", "SPLC", "供應鏈", "供应链", "Supply Chain", "warehouse-module", "supply"),
        stock("quote", "Q", "行情", "行情", "Prices", "quote"),
        stock("chart", "GP", "價格圖表", "价格图表", "Price & Volume", "history"),
        stock("price-history", "HP", "歷史價格", "历史价格", "Historical Price", "history"),
        stock("valuation", "VAL", "估值", "估值", "Valuation", "valuation"),
        stock("estimates", "EE", "盈利預測", "盈利预测", "Earnings Estimates", "warehouse-module",
              "estimates"),
        stock("ownership", "OWN", "持有人", "持有人", "Ownership", "warehouse-module", "ownership"),
        stock("events", "EVT", "公司事件", "公司事件", "Corporate Events", "warehouse-module", "events"),
        stock("vwap", "VWAP", "成交均價", "成交均价", "VWAP", "unavailable"),
        stock("avat", "AVAT", "成交量分析", "成交量分析", "Average Volume at Time", "unavailable"),
    };
}

// For the source "market" the id also decides the dataset. marketDataset compares "sovereign",
// "curves", "issuance" and "calendar" literally, so renaming one here alone would silently give it
// the default, "cb_daily".
QList<TerminalFunction> debtFunctions()
{
    return {
        fn("overview", "FIW", "債券總覽", "债券总览", "Debt Monitor", "market"),
        fn("sovereign", "WB", "主權債券", "主权债券", "Government Bonds", "market"),
        fn("curves", "YCRV", "收益率曲線", "收益率曲线", "Yield Curves", "market"),
        fn("credit", "CRVF", "信用市場", "信用市场", "Credit Monitor", "unavailable"),
        fn("spreads", "SPRD", "利差矩陣", "利差矩阵", "Spread Matrix", "unavailable"),
        fn("convertibles", "CB", "可轉債", "可转债", "Convertibles", "market"),
        fn("issuance", "NIM", "新債發行", "新债发行", "New Issues", "market"),
        fn("calendar", "DTC", "債券日曆", "债券日历", "Debt Calendar", "market"),
        fn("status", "DATA", "資料狀態", "数据状态", "Data status", "status"),
    };
}

// Every entry uses "tovra", the status page included, so terminalQuery builds the same Supply
// request for all of them, whatever the id.
QList<TerminalFunction> supplyFunctions()
{
    return {
        fn("overview", "MAP", "產業地圖", "产业地图", "Industry Map", "tovra"),
        fn("chain", "CHAIN", "左右產業鏈", "左右产业链", "Left-to-Right Chain", "tovra"),
        fn("network", "NET", "全局星雲", "全局星云", "Global Network", "tovra"),
        fn("xray", "XRAY", "公司 X-Ray", "公司 X-Ray", "Company X-Ray", "tovra"),
        fn("flows", "FLOW", "會計 Flow", "会计 Flow", "Accounting Flow", "tovra"),
        fn("evidence", "EVD", "關係證據", "关系证据", "Evidence Ledger", "tovra"),
        fn("coverage", "COV", "覆蓋與隊列", "覆盖与队列", "Coverage & Queue", "tovra"),
        fn("status", "DATA", "資料狀態", "数据状态", "Data status", "tovra"),
    };
}

// The empty string before true fills the module parameter, since C++ cannot skip a default
// argument to reach needsSecurity.
QList<TerminalFunction> etfFunctions()
{
    return {
        fn("overview", "ETF", "ETF 總覽", "ETF 总览", "ETF Dashboard", "market"),
        fn("screener", "SRCH", "ETF 篩選器", "ETF 筛选器", "ETF Screener", "market"),
        fn("quote", "Q", "ETF 報價", "ETF 报价", "ETF Quote", "quote", "", true),
        fn("chart", "GP", "價格圖表", "价格图表", "Price & Volume", "history", "", true),
        fn("holdings", "HOLD", "持倉", "持仓", "Holdings", "unavailable", "", true),
        fn("flows", "FL", "份額與資金流", "份额与资金流", "Shares & Flows", "market"),
        fn("premium", "PREM", "折溢價", "折溢价", "Premium / Discount", "unavailable"),
        fn("composition", "COMP", "籃子組合", "篮子组合", "Creation Basket", "unavailable", "", true),
        fn("status", "DATA", "資料狀態", "数据状态", "Data status", "status"),
    };
}

// "overview" and "futures" rely on the default dataset of marketDataset, while "open-interest" and
// "positioning" share another one.
QList<TerminalFunction> derivativeFunctions()
{
    return {
        fn("overview", "DERI", "衍生品總覽", "衍生品总览", "Derivatives Monitor", "market"),
        fn("futures", "CT", "期貨合約", "期货合约", "Futures Contracts", "market"),
        fn("options", "OMON", "期權監察", "期权监测", "Option Monitor", "market"),
        fn("volatility", "OV", "波動率", "波动率", "Volatility", "unavailable"),
        fn("term-structure", "TS", "期限結構", "期限结构", "Term Structure", "unavailable"),
        fn("open-interest", "OI", "未平倉量", "未平仓量", "Open Interest", "market"),
        fn("positioning", "COT", "市場持倉", "市场持仓", "Positioning", "market"),
        fn("quote", "Q", "合約報價", "合约报价", "Contract Quote", "quote", "", true),
        fn("chart", "GP", "合約圖表", "合约图表", "Contract Chart", "history", "", true),
        fn("status", "DATA", "資料狀態", "数据状态", "Data status", "status"),
    };
}

// "rates" and "curves" share the default dataset of this area. The id "curves" also exists under
// debt with a different dataset, which is why the area id has to travel with the function id.
QList<TerminalFunction> moneyFunctions()
{
    return {
        fn("overview", "FXC", "貨幣總覽", "货币总览", "Money & Currency", "unavailable"),
        fn("fx", "WCRS", "全球匯率", "全球汇率", "World Currencies", "market"),
        fn("rates", "IRSM", "貨幣市場利率", "货币市场利率", "Money-Market Rates", "market"),
        fn("curves", "FWCV", "利率曲線", "利率曲线", "Forward Curves", "market"),
        fn("central-banks", "CBQ", "央行政策", "央行政策", "Central Banks", "unavailable"),
        fn("liquidity", "LIQ", "流動性", "流动性", "Liquidity", "unavailable"),
        fn("macro", "ECO", "宏觀發布", "宏观发布", "Macro Releases", "unavailable"),
        fn("money-supply", "M2", "貨幣供應", "货币供应", "Money Supply", "market"),
        fn("status", "DATA", "資料狀態", "数据状态", "Data status", "status"),
    };
}

}  // namespace

const QList<TerminalArea>& terminalAreas()
{
    // C++ runs this initialiser once, even when several threads make the first call together.
    // Codes can repeat between levels: "SPLC" is both the supply area and a stocks function, so
    // lookups go by id.
    static const QList<TerminalArea> areas{
        {u("market"), u("MKT"), names("市場", "市场", "Market"), marketFunctions()},
        {u("stocks"), u("EQT"), names("股票", "股票", "Stocks"), stockFunctions()},
        {u("debt"), u("FI"), names("債券", "债券", "Debt"), debtFunctions()},
        {u("supply"), u("SPLC"), names("供應鏈", "供应链", "Supply Chain"), supplyFunctions()},
        {u("etf"), u("ETF"), names("ETF", "ETF", "ETF"), etfFunctions()},
        {u("derivatives"), u("DERI"), names("衍生品", "衍生品", "Derivatives"), derivativeFunctions()},
        {u("money"), u("FX"), names("貨幣與外匯", "货币与外汇", "Money & Currency"), moneyFunctions()},
    };
    return areas;
}

// Features carry a path instead of a list of functions, and neither lookup below searches them.
const QList<TerminalFeature>& terminalFeatures()
{
    static const QList<TerminalFeature> features{
        {u("briefing"), u("/terminal/briefing"), names("市場快報", "市场快报", "Market Brief")},
        {u("hot"), u("/terminal/hot"), names("今日熱點", "今日热点", "Today")},
        {u("news"), u("/news/"), names("全球資訊", "全球资讯", "Global news")},
        {u("analysis"), u("/terminal/ai-analysis"), names("AI 分析", "AI 分析", "AI analysis")},
        {u("quant"), u("/quant/"), names("量化工具", "量化工具", "Tovra Quant")},
        {u("ipo"), u("/terminal/ipo-calendar"), names("打新日曆", "打新日历", "IPO calendar")},
        {u("data"), u("/terminal/data-center"), names("資料中心", "数据中心", "Data center")},
        {u("picker"), u("/terminal/ai-screener"), names("AI 選股", "AI 选股", "AI screener")},
        {u("reports"), u("/terminal/research-library"), names("研報庫", "研报库", "Research library")},
    };
    return features;
}

// The scan compares ids exactly and with case: "debt" finds its area, while its code "FI" gives
// null. If an id were listed twice, the first entry would win.
const TerminalArea* terminalArea(const QString& id)
{
    // The loop variable must stay a reference. A copy would die with its iteration and leave the
    // returned pointer dangling.
    for (const TerminalArea& area : terminalAreas()) {
        if (area.id == id)
            return &area;
    }
    return nullptr;
}

// An unknown area and an unknown function both give null, so the caller cannot tell them apart.
// For example, "stocks" with "quote" finds an entry, but "market" with "quote" does not.
const TerminalFunction* terminalFunction(const QString& areaId, const QString& functionId)
{
    const TerminalArea* area = terminalArea(areaId);
    if (!area)
        return nullptr;
    for (const TerminalFunction& function : area->functions) {
        if (function.id == functionId)
            return &function;
    }
    return nullptr;
}
