/*
 * Sends reads to the service and lets identical ones in flight share a single request. The first
 * caller for a key sends it, later ones only add their callback, and the reply is handed to them
 * in order. The equity catalogue also has a cache of one entry, tied to the key, the account and
 * an age limit. Waiters whose session has changed by the time they are answered get a
 * stale-session result instead of the data.
 */
#include "service/tovra_api.h"

#include "service/json_text.h"
#include "service/service_config.h"
#include "service/service_endpoint.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

// Used both in the list of shared paths and in the cache test in get(), which have to agree.
const QString equityCatalogPath = QStringLiteral("/api/terminal/equity/catalog");

// Reads that identical callers in flight share.
bool shareable(const QString& path)
{
    static const QSet<QString> paths = {
        QStringLiteral("/api/terminal/front-page"), QStringLiteral("/api/terminal/history"),
        QStringLiteral("/api/terminal/market"),     QStringLiteral("/api/terminal/market-briefing"),
        QStringLiteral("/api/terminal/quote"),      equityCatalogPath,
        QStringLiteral("/news/api/edition"),        QStringLiteral("/news/api/feed"),
        QStringLiteral("/news/api/catalog"),
    };
    return paths.contains(path);
}

// A catalogue is kept only when it is the requested company's and names a finished run.
bool cacheableCatalog(const TovraResult& result, const QString& symbol)
{
    // The catalogue may sit under "data" or be the body itself.
    const QJsonObject payload = result.body.contains(QLatin1String("data"))
        ? result.body.value(QLatin1String("data")).toObject()
        : result.body;
    const QString ticker = jsonStringOrNumber(payload.value(QLatin1String("company")).toObject().value(QLatin1String("ticker")));
    const QString runId = jsonStringOrNumber(payload.value(QLatin1String("latest")).toObject().value(QLatin1String("run_id")));
    // The empty symbol is ruled out first, since it would equal a missing ticker.
    return !symbol.isEmpty() && symbol.compare(ticker, Qt::CaseInsensitive) == 0 && !runId.isEmpty();
}

}  // namespace

void TovraApi::get(const QString& path, QUrlQuery query, TovraCallback callback)
{
    const QUrl url = endpoint(tovraOrigin(), path, query);
    // These reads go out once per call, and their callback skips the session test made for shared
    // ones.
    if (!shareable(path)) {
        request(url, {}, false, std::move(callback));
        return;
    }

    // The session number keeps a caller from joining a read begun under an earlier session. It
    // also makes a cached catalogue miss after a session change, because the cache compares this
    // key.
    const QByteArray key = QByteArray::number(sessionGeneration) + ' ' + url.toEncoded(QUrl::FullyEncoded);
    const quint64 generation = sessionGeneration;
    bool equity = false;
    if (path == equityCatalogPath && !accountId.isEmpty()) {
        if (recentEquity.key == key && recentEquity.account == accountId && recentEquity.age.isValid()
            && !recentEquity.age.hasExpired(serviceConfig().equityCacheMs)) {
            const QString account = accountId;
            const TovraResult cached = recentEquity.result;
            // Answered from the event loop, so the callback does not run inside get(). The session
            // or account may change before then, hence the second test with the values copied
            // here. If the client is destroyed first, the timer does not fire.
            QTimer::singleShot(0, this, [this, account, generation, cached, callback = std::move(callback)] {
                if (generation == sessionGeneration && accountId == account && recentEquity.account == account)
                    callback(cached);
                else
                    callback(TovraResult{409, QStringLiteral("证券目录或账户会话已变更，请重试。"), {}});
            });
            return;
        }
        // Reached for the catalogue path with a known account only, and marks the reply as one
        // that may be cached.
        equity = true;
    }

    QList<TovraCallback>& waiting = pendingReads[key];
    waiting.append(std::move(callback));
    // More than one entry means that a request for this key is already on its way and will answer
    // this caller too.
    if (waiting.size() > 1)
        return;

    const QString account = accountId;
    const QString symbol = query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
    request(url, {}, false, [this, key, generation, equity, account, symbol](const TovraResult& result) {
        const bool current = generation == sessionGeneration;
        // The reply is cached only if session and account are still those of the sending, so one
        // account's catalogue is not stored under another.
        if (equity && current && accountId == account && result.succeeded()
            && cacheableCatalog(result, symbol)) {
            recentEquity.key = key;
            recentEquity.account = account;
            recentEquity.age.start();
            recentEquity.result = result;
        }
        // Taken out first, so a waiter that asks again starts a new read. A waiter may also
        // destroy the client: the ones after it are then dropped uncalled.
        const QList<TovraCallback> waiters = pendingReads.take(key);
        const TovraResult stale = staleSessionResult();
        const QPointer<TovraApi> self(this);
        for (const TovraCallback& waiter : waiters) {
            if (!self)
                return;
            // Compared again for each waiter, because an earlier one may have changed the session;
            // the rest then get the stale result.
            waiter(generation == sessionGeneration ? result : stale);
        }
    });
}
