// The user's own sign-out and the reads it cuts off: held until it ends, sent again when it
// failed, answered as cut off when it was confirmed or the session was dropped meanwhile.
#include "service/tovra_api.h"

#include "service/service_endpoint.h"

#include <utility>

void TovraApi::logout(TovraCallback callback)
{
    recentEquity = RecentEquityCatalog{};
    // Replies to anything sent before the sign-out are stale from here on.
    ++sessionGeneration;
    ++signOutsOnTheirWay;
    accountPost(QStringLiteral("/api/logout"), QJsonObject{}, [this, callback = std::move(callback)](const TovraResult& result) {
        --signOutsOnTheirWay;
        if (result.succeeded() || result.status == 401) {
            dropSession();
        } else if (signOutsOnTheirWay == 0) {
            // The session went on: every read the sign-outs cut off is asked again, once.
            const QList<HeldRead> held = std::exchange(heldReads, {});
            for (const HeldRead& read : held)
                read.again();
        }
        if (signOutsOnTheirWay == 0) {
            const QList<std::function<void()>> waiters = std::exchange(signOutEndWaiters, {});
            for (const std::function<void()>& ended : waiters)
                ended();
        }
        callback(result);
    });
}

bool TovraApi::whenSignOutEnds(std::function<void()> ended)
{
    if (signOutsOnTheirWay == 0)
        return false;
    signOutEndWaiters.append(std::move(ended));
    return true;
}

void TovraApi::withoutSignOutHold(const std::function<void()>& send)
{
    const bool holds = std::exchange(holdsCutOffReads, false);
    send();
    holdsCutOffReads = holds;
}

bool TovraApi::cutOffBySignOut(quint64 sentUnder) const
{
    // Only `logout` and `dropSession` move the generation, and a confirmed sign-out drops the
    // session: no drop since the request was sent leaves sign-outs that failed or are on their way.
    return sentUnder != sessionGeneration && sentUnder >= sessionStart;
}

void TovraApi::afterSignOut(std::function<void()> again, std::function<void()> cutOff)
{
    if (signOutsOnTheirWay == 0) {
        again();
        return;
    }
    heldReads.append(HeldRead{std::move(again), std::move(cutOff)});
}

void TovraApi::readAcrossSignOut(std::function<void(TovraCallback)> send, TovraCallback callback)
{
    if (!holdsCutOffReads) {
        send(std::move(callback));
        return;
    }
    const quint64 sentUnder = sessionGeneration;
    TovraCallback answer = [this, sentUnder, send, callback = std::move(callback)](const TovraResult& result) {
        if (!result.sessionLeft() || !cutOffBySignOut(sentUnder)) {
            callback(result);
            return;
        }
        afterSignOut([this, send, callback] { readAcrossSignOut(send, callback); },
                     [callback] { callback(staleSessionResult()); });
    };
    send(std::move(answer));
}

void TovraApi::readOwn(const QString& path, const QUrlQuery& query, TovraCallback callback)
{
    readAcrossSignOut([this, path, query](TovraCallback done) { get(path, query, std::move(done)); },
                      std::move(callback));
}

void TovraApi::readWorkspace(const QUrl& url, const TovraChatSession& session, TovraCallback callback)
{
    readAcrossSignOut([this, url, session](TovraCallback done) { request(url, {}, false, std::move(done), session); },
                      std::move(callback));
}
