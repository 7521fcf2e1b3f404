/*
 * Lets callers read data routes of the service, but just those listed here: a path must equal an
 * exact route or match one of the patterns in full, otherwise it is rejected before sending.
 * Admitted reads go through `readOwn`, which can hold and repeat them across a sign-out. A reply
 * from the quant session route is also inspected, and a valid proof in it stores the account and
 * workspace ids that `dropSession` clears.
 */
#include "service/tovra_api.h"

#include "service/service_config.h"
#include "service/service_endpoint.h"
#include "service/uuid_check.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Shared by the route set and `terminalRead`, so the route that is admitted and the one whose
// reply is inspected cannot drift apart.
const QString quantSessionPath = QStringLiteral("/quant/api/session");

const QSet<QString>& exactRoutes()
{
    // Built at first use and then shared. Entries are case-sensitive and hold no query, so
    // "/api/terminal/quote?x=1" is not found; parameters travel in the separate query argument.
    static const QSet<QString> routes = {
        // Terminal data
        QStringLiteral("/api/terminal/front-page"), QStringLiteral("/api/terminal/market"),
        QStringLiteral("/api/terminal/market-briefing"), QStringLiteral("/api/terminal/quote"),
        QStringLiteral("/api/terminal/history"), QStringLiteral("/api/terminal/stock-detail"),
        QStringLiteral("/api/terminal/search"), QStringLiteral("/api/terminal/status"),
        QStringLiteral("/api/terminal/bootstrap"),
        // Equity research
        QStringLiteral("/api/terminal/equity/catalog"), QStringLiteral("/api/terminal/equity/module"),
        QStringLiteral("/api/terminal/equity/core/evidence"), QStringLiteral("/api/terminal/equity/documents"),
        // News
        QStringLiteral("/news/api/edition"), QStringLiteral("/news/api/feed"), QStringLiteral("/news/api/catalog"),
        // Workbench and tools
        QStringLiteral("/api/tovra-workbench/catalog"), QStringLiteral("/api/tovra-workbench/query"),
        QStringLiteral("/api/tovra-tools/ipo-calendar"),
        // Quant workspace
        quantSessionPath, QStringLiteral("/quant/api/catalog"), QStringLiteral("/quant/api/universes"),
        QStringLiteral("/quant/api/data-sources"), QStringLiteral("/quant/api/research-presets"),
        QStringLiteral("/quant/api/strategies"), QStringLiteral("/quant/api/runs"), QStringLiteral("/quant/api/factors"),
        // Quant statistical research
        QStringLiteral("/quant/api/statistical-quant/experiments"),
        QStringLiteral("/quant/api/statistical-quant/forecasts"),
        QStringLiteral("/quant/api/statistical-quant/executions"),
        QStringLiteral("/quant/api/statistical-quant/comparisons"),
        // Quant financial inputs
        QStringLiteral("/quant/api/financial/definitions"), QStringLiteral("/quant/api/financial/capabilities"),
        QStringLiteral("/quant/api/financial/calendars"), QStringLiteral("/quant/api/financial/inputs"),
        // Quant datasets and code
        QStringLiteral("/quant/api/datasets"), QStringLiteral("/quant/api/dataset-graphs"),
        QStringLiteral("/quant/api/dataset-capabilities"), QStringLiteral("/quant/api/dataset-graphs/capabilities"),
        QStringLiteral("/quant/api/code/projects"),
    };
    return routes;
}

// Anchored at both ends of the whole path ("$" alone would let a trailing newline through).
const QList<QRegularExpression>& routePatterns()
{
    // Each identifier is one segment of letters, digits, "_" and "-", so no slash, dot or percent
    // sign can lead to another path. "/quant/api/runs/r1/report" matches,
    // "/quant/api/runs/r1/report/x" does not.
    static const QList<QRegularExpression> patterns = [] {
        const char* sources[] = {
            "/quant/api/(universes|datasets|dataset-graphs|statistical-quant/experiments|financial/inputs"
            "|statistical-quant/comparisons|code/projects)/[A-Za-z0-9_-]{1,100}",
            "/news/api/article/[A-Za-z0-9_-]{1,160}",
            "/quant/api/(?:runs/[A-Za-z0-9_-]{1,100}(?:/(?:report|export))?|factors/[A-Za-z0-9_-]{1,100})",
            "/quant/api/(?:(?:datasets|dataset-graphs)/sources/(?:markets|financial)"
            "|(?:dataset-preparations|dataset-graphs/jobs)/[A-Za-z0-9_-]{1,100})",
        };
        QList<QRegularExpression> list;
        for (const char* source : sources)
            list.append(wholePattern(source));
        return list;
    }();
    return patterns;
}

bool allowedRoute(const QString& path)
{
    if (exactRoutes().contains(path))
        return true;
    for (const QRegularExpression& pattern : routePatterns()) {
        if (matchesWhole(pattern, path))
            return true;
    }
    return false;
}

}  // namespace

void TovraApi::terminalRead(const QString& path, const QUrlQuery& query, TovraCallback callback)
{
    if (!allowedRoute(path)) {
        reject(QStringLiteral("Unknown Tovra data route"), std::move(callback));
        return;
    }
    if (path != quantSessionPath) {
        readOwn(path, query, std::move(callback));
        return;
    }
    // A reply that proves the signed-in account's own private workspace pins it for the quant
    // writes that follow.
    readOwn(path, query, [this, callback = std::move(callback)](const TovraResult& result) {
        // A failed reply is judged by a default proof, not by its body.
        const QuantWorkspaceProof proof = result.succeeded() ? quantWorkspaceProof(result.body) : QuantWorkspaceProof{};
        // An empty accountId is accepted because `me` may not have answered yet. Once it is known,
        // a proof for another account leaves the stored pair as it was, and the caller still gets
        // the reply.
        if (proof.holds() && (accountId.isEmpty() || accountId == proof.account)) {
            // Both ids are set together and before the callback, which may therefore start a quant
            // write at once.
            quantAccountId = proof.account;
            quantWorkspaceId = proof.workspace;
        }
        callback(result);
    });
}
