#pragma once

#include "service/tovra_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

struct TerminalFunction;

// Which view a terminal route shows, in the order the router tests them.
enum class RouteView {
    Discovery,     // tool "hot"
    Quant,         // tool "quant"
    Screener,      // tool "picker"
    Reports,       // tool "reports": not open yet
    Ipo,           // tool "ipo"
    WindowFeature, // tool "briefing" or "data", handed to the main window
    NewsFeed,      // the news and analysis tools, a news function, the market overview
    Nothing,       // no area
    Desk,          // an area or region overview, or a published overview
    Catalog,       // a catalog function's service view
};

RouteView routeView(const QString& tool, const QString& area, const QString& function, bool windowFeatures);

// Area overviews that show the published desk: "overview" of etf, debt and derivatives.
bool publishedOverview(const QString& area, const QString& function);

// The user text of a failed reply: its message, else "HTTP <status>".
QString explanation(const TovraResult& result);

// What the empty data page shows for a status or failure text: known provider texts become
// plain sentences in the language, every other text is shown as it came.
QString closedNotice(const QString& text, const QString& language);

// The data provider turned the read down (the inline Core view may stand in).
bool providerRejection(const QString& text);

// The rows of a successful catalog reply, picked by the function's kind of view.
QJsonArray catalogRows(const TerminalFunction& function, const QJsonValue& data);

// A published reply and when it was stored, in milliseconds since the epoch.
struct PublishedDesk {
    QJsonObject reply;
    qint64 receivedAt = 0;
};

// Published front pages and headline lists by key; an entry is fresh while its reply is not
// empty and it is at most 59999 ms old.
bool freshDesk(const PublishedDesk& desk, qint64 nowMs);
using PublishedDesks = QMap<QString, PublishedDesk>;

// The problem text of a successful front-page reply for an area, or empty when it can be shown.
QString frontPageProblem(const QJsonObject& body, const QString& area, const QString& language);
