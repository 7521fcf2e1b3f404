/*
 * Supplies the steps of a guided tour for a named flow, each pairing a target name with a Chinese
 * and an English text. The lists are built anew on each call and their order is the order of the
 * tour.
 */
#include "assistant/companion/guide_tours.h"

namespace chat {

QList<GuideStep> guideSteps(const QString& flow)
{
    // The literals hold Chinese text, so they are decoded as UTF-8; the source must stay in that
    // encoding.
    const auto step = [](const char* id, const char* target, const char* cn, const char* en) {
        return GuideStep{QString::fromUtf8(id), QString::fromUtf8(target), QString::fromUtf8(cn), QString::fromUtf8(en)};
    };
    // Six steps, from finding a security to checking its evidence. Two of them share the target
    // "chart", so a target does not identify a step; the ids do.
    if (flow == QLatin1String("research")) {
        return {
            step("search", "symbolSearch", "找到公司：输入名称或代码，核对市场后打开。",
                 "Find a company. Search its name or ticker and verify the market."),
            step("chart", "chart", "查看价格图表，核对顶部的证券名称与市场。", "Inspect Price & Volume and the active security."),
            step("range", "period", "选择日、周、月周期；用日期区间限制观察范围。", "Choose the interval and date range."),
            step("gesture", "chart", "拖动平移；捏合或滚轮缩放。键盘 + / − 也可缩放。",
                 "Pan the chart; pinch or scroll to zoom. + / − also work."),
            step("finance", "securityFunctions", "打开财务分析，核对报告期间、币种和单位。",
                 "Open Financial Analysis; verify period, currency and scale."),
            step("evidence", "terminalCoreEvidence", "查看来源与数据时间；没有数据时不会用其他财期替代。",
                 "Inspect sources and observation dates; missing periods remain missing."),
        };
    }
    // Three steps: open the list, add to it, back it up.
    if (flow == QLatin1String("lists")) {
        return {
            step("open-list", "navWatch", "打开自选，查看当前账户的自选列表。", "Open your account watchlist."),
            step("add", "manageFolders", "在证券页加入自选，核对目标文件夹。", "Add the active security to the intended watchlist folder."),
            step("backup", "watchlistBackup", "导出自选与组合记录；导入时先预览新增与冲突，再确认合并。",
                 "Export your watchlists and portfolio records. Review additions and conflicts before importing."),
        };
    }
    // Two steps: where a figure comes from, then what missing data means.
    if (flow == QLatin1String("data")) {
        return {
            step("source", "quoteProvenance", "收盘为最近返回的收盘观测，并非实时成交。查看来源、观测日期与读取时间。",
                 "A returned closing observation is not a live trade. Inspect the source, observation date and retrieval time."),
            step("empty", "financialCoverage",
                 "无记录：更换期间或标的。限流：等待后重试。权限不足：使用可用来源。部分记录不代表完整覆盖。",
                 "No records: change period or instrument. Rate limit: wait before retrying. Access unavailable: use an "
                 "available source. Partial records do not imply complete coverage."),
        };
    }
    // An unknown flow name, or one in different case, gives an empty list rather than a default
    // tour.
    return {};
}

}  // namespace chat
