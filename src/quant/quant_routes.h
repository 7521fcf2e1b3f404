#pragma once

#include <QJsonObject>
#include <QString>

// Quant routes: texts beginning "#quant/" that name a place of the quant page (a tab, an editor
// stage or a studio catalog), and what the assistant is told of the place shown. Pure.
namespace QuantRoutes {

// {"hash", "view": "quant", "mode": "studio" or "guided", "step"} of a route text.
QJsonObject parse(const QString& hash);

// Whether the page navigates to the route (exact text): twelve places.
bool accepted(const QString& hash);

// Where an accepted route leads: the tab index, then the editor stage (tab 1) or the studio
// catalog (tab 4); empty for the other tabs.
struct Place {
    int tab = -1;
    QString stage;
    QString catalog;
};
Place place(const QString& hash);

// The route of an assistant operation key, for the ten fixed keys; empty for any other key.
QString operationRoute(const QString& key);
// The ten fixed keys and "quant-workspaces:universe", whose route follows the shown mode.
bool knownOperation(const QString& key);

// Whether the page at tab `tab` with the studio at `catalog` shows the route object's place.
bool shows(const QJsonObject& route, int tab, const QString& catalog);

// Lower-case hexadecimal SHA-256 of the draft's compact JSON: the strategy text, the saved
// experiment, the data source, the saved strategy and the market-data file.
QString draftFingerprint(const QString& strategyText, const QJsonObject& experiment, const QString& source,
                         const QString& strategyId, int strategyVersion, const QString& upload);

}  // namespace QuantRoutes
