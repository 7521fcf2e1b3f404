#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

// One market region of the terminal's regional overviews.
struct Region {
    QString id;
    QString tw;
    QString cn;
    QString en;
    QString exchanges;
    QStringList indexes;
    QStringList focus;
    QStringList etfs;

    QString name(const QString& language) const;
};

// The nine regions, in the order the selector lists them; fixed for the life of the process.
const QList<Region>& regionsCatalog();
// The region of an id (exact), or null.
const Region* findRegion(const QString& id);
// The areas that have regional overviews: "stocks", "etf", "debt", "derivatives".
bool regionalArea(const QString& area);
// Whether an area offers a region: every region for stocks, those listing ETFs for etf,
// cn and us for debt, cn for derivatives.
bool regionOffered(const QString& area, const Region& region);

// The three equity-index futures of the quarterly contract month current on a day: the
// quarter's last month until its third Friday has passed, then the next quarter's.
QStringList contractMonthSymbols(QDate today);

// One per-symbol read of a regional overview.
struct RegionRead {
    QString symbol;
    QString assetKind;
    QString dataset;
    QUrlQuery query;
};

// The symbol reads of an area's overview of a region, in the order they are sent.
QList<RegionRead> regionReads(const QString& area, const Region& region, QDate today);
// The mainland market-activity read sent with the stocks overview of region cn.
QUrlQuery marketActivityQuery(QDate today);
