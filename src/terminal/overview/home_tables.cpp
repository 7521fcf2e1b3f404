/*
 * Holds the fixed index and region rows of the home page in two tables, each built on its first
 * call and shared by reference from then on. The globe in market_globe.cpp draws, hit-tests and
 * steps through the region rows by index, and uses a row's ETF code to look up its turnover
 * multiple.
 */
#include "terminal/overview/home_tables.h"

const QList<HomeIndex>& homeIndices()
{
    // The braces fill HomeIndex by position: code, three full names, colour, market, currency,
    // three short names. Every field is a QString, so two swapped entries would still compile.
    static const QList<HomeIndex> rows = {
        {QStringLiteral("HSI"), QStringLiteral("恒生指数"), QStringLiteral("恒生指數"), QStringLiteral("Hang Seng"),
         QStringLiteral("#1763d1"), QStringLiteral("hk"), QStringLiteral("HKD"), QStringLiteral("恒生"),
         QStringLiteral("恆生"), QStringLiteral("Hang Seng")},
        {QStringLiteral("000300.SH"), QStringLiteral("沪深300"), QStringLiteral("滬深300"), QStringLiteral("CSI 300"),
         QStringLiteral("#b95008"), QStringLiteral("cn"), QStringLiteral("CNY"), QStringLiteral("沪深300"),
         QStringLiteral("滬深300"), QStringLiteral("CSI300")},
        {QStringLiteral("IXIC"), QStringLiteral("纳斯达克综合指数"), QStringLiteral("納斯達克綜合指數"),
         QStringLiteral("Nasdaq Composite"), QStringLiteral("#007f79"), QStringLiteral("us"), QStringLiteral("USD"),
         QStringLiteral("纳斯达克"), QStringLiteral("納斯達克"), QStringLiteral("Nasdaq")},
        {QStringLiteral("SPX"), QStringLiteral("标普500"), QStringLiteral("標普500"), QStringLiteral("S&P 500"),
         QStringLiteral("#824bcd"), QStringLiteral("us"), QStringLiteral("USD"), QStringLiteral("标普500"),
         QStringLiteral("標普500"), QStringLiteral("S&P500")},
        {QStringLiteral("N225"), QStringLiteral("日经225"), QStringLiteral("日經225"), QStringLiteral("Nikkei 225"),
         QStringLiteral("#b63684"), QStringLiteral("jp"), QStringLiteral("JPY"), QStringLiteral("日经225"),
         QStringLiteral("日經225"), QStringLiteral("Nikkei225")},
    };
    return rows;
}

const QList<HomeRegion>& homeRegions()
{
    // Row order matters: MarketGlobe starts with region 1, the mainland row, and its arrow keys
    // walk the rows in this order, wrapping at the ends. The last two numbers are longitude, then
    // latitude, with west and south negative: -0.1 and 51.5 for the United Kingdom give the
    // caption "51.5°N  /  0.1°W".
    static const QList<HomeRegion> rows = {
        {QStringLiteral("kr"), QStringLiteral("EWY"), QStringLiteral("韩国"), QStringLiteral("韓國"),
         QStringLiteral("South Korea"), 126.98, 37.57},
        {QStringLiteral("cn"), QStringLiteral("ASHR"), QStringLiteral("中国内地"), QStringLiteral("中國內地"),
         QStringLiteral("Mainland China"), 121.5, 31.2},
        {QStringLiteral("hk"), QStringLiteral("EWH"), QStringLiteral("香港"), QStringLiteral("香港"),
         QStringLiteral("Hong Kong"), 114.2, 22.3},
        {QStringLiteral("us"), QStringLiteral("SPY"), QStringLiteral("美国"), QStringLiteral("美國"),
         QStringLiteral("United States"), -74.0, 40.7},
        {QStringLiteral("jp"), QStringLiteral("EWJ"), QStringLiteral("日本"), QStringLiteral("日本"),
         QStringLiteral("Japan"), 139.7, 35.7},
        {QStringLiteral("uk"), QStringLiteral("EWU"), QStringLiteral("英国"), QStringLiteral("英國"),
         QStringLiteral("United Kingdom"), -0.1, 51.5},
        {QStringLiteral("eu"), QStringLiteral("VGK"), QStringLiteral("欧洲"), QStringLiteral("歐洲"),
         QStringLiteral("Europe"), 8.7, 50.1},
        {QStringLiteral("tw"), QStringLiteral("EWT"), QStringLiteral("台湾"), QStringLiteral("台灣"),
         QStringLiteral("Taiwan"), 121.5, 25.0},
        {QStringLiteral("au"), QStringLiteral("EWA"), QStringLiteral("澳洲"), QStringLiteral("澳洲"),
         QStringLiteral("Australia"), 151.2, -33.9},
    };
    return rows;
}
