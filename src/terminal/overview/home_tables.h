#pragma once

#include <QList>
#include <QString>

// The five benchmark indices of the home page's pulse card, in card order.
struct HomeIndex {
    QString code;      // service index code
    QString cn;
    QString tw;
    QString en;
    QString colour;    // line colour, "#rrggbb"
    QString market;
    QString currency;
    QString shortCn;   // label at the line end
    QString shortTw;
    QString shortEn;
};

// The nine regions of the turnover card; the row index is the region number of the combo box,
// the option buttons and the globe.
struct HomeRegion {
    QString market;
    QString etf;       // US-listed ETF that stands for the region's turnover
    QString cn;
    QString tw;
    QString en;
    double longitude;  // degrees, east positive
    double latitude;   // degrees, north positive
};

const QList<HomeIndex>& homeIndices();
const QList<HomeRegion>& homeRegions();
