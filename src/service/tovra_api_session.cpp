/*
 * Starts, ends, saves and restores the signed-in session, whose state is the cookie jar, the
 * account ids, the chat binding and the generation counters. Both ways of signing in first pass
 * through `dropSession`, which resets that state and answers whoever was waiting; restoring does
 * the same before it refills the jar. Only cookies go into the saved blob, so after a restore the
 * account id is unknown until `me` reads it.
 */
#include "service/tovra_api.h"

#include "service/json_text.h"
#include "service/service_endpoint.h"
#include "service/service_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QPointer>

namespace {

// Sessions larger than this are not taken from the keyring.
constexpr qsizetype maxSessionBlob = 65536;

// Saving and restoring use this one URL, so the jar selects cookies by the same host and path both
// times.
QUrl sessionUrl()
{
    return QUrl(tovraOrigin() + QStringLiteral("/api/me"));
}

}  // namespace

void TovraApi::login(const QString& username, const QString& password, TovraCallback callback)
{
    // The old session goes before the answer is known: a failed login leaves no session behind.
    dropSession();
    accountPost(QStringLiteral("/api/login"),
                QJsonObject{{QStringLiteral("username"), username.trimmed()}, {QStringLiteral("password"), password}},
                std::move(callback));
}

void TovraApi::requestEmailCode(const QString& email, TovraCallback callback)
{
    // Asking for a code leaves the current session alone; it is dropped only when a code is
    // submitted.
    accountPost(QStringLiteral("/api/login/code/request"), QJsonObject{{QStringLiteral("email"), email.trimmed()}},
                std::move(callback));
}

void TovraApi::verifyEmailCode(const QString& email, const QString& code, TovraCallback callback)
{
    dropSession();
    accountPost(QStringLiteral("/api/login/code/verify"),
                QJsonObject{{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("code"), code.trimmed()}},
                std::move(callback));
}

void TovraApi::me(TovraCallback callback)
{
    readOwn(QStringLiteral("/api/me"), {}, [this, callback = std::move(callback)](const TovraResult& result) {
        if (result.succeeded()) {
            accountId = jsonStringOnly(result.body.value(QLatin1String("accountId")));
        }
        callback(result);
    });
}

void TovraApi::dropSession()
{
    recentEquity = RecentEquityCatalog{};
    // From generation 7 both become 8, so a request sent under 7 fails `sentUnder >= sessionStart`
    // and is not held for another try.
    sessionStart = ++sessionGeneration;
    invalidateChat();
    // Both lists are emptied before any callback runs, so a callback that queues new work or drops
    // the session again cannot cause an entry to be called twice.
    const QList<TovraChatCallback> waiters = std::exchange(chatWaiters, {});
    const QList<HeldRead> held = std::exchange(heldReads, {});
    ++chatGeneration;
    chatBinding = false;
    cookies.clearAll();
    accountId.clear();
    quantAccountId.clear();
    quantWorkspaceId.clear();
    // A waiter may destroy the client: the ones after it are then dropped uncalled.
    const TovraResult stale = staleSessionResult();
    const QPointer<TovraApi> self(this);
    for (const TovraChatCallback& waiter : waiters) {
        if (!self)
            return;
        waiter(stale, TovraChatSession{});
    }
    for (const HeldRead& read : held) {
        if (!self)
            return;
        read.cutOff();
    }
}

void TovraApi::invalidateChat()
{
    chat = TovraChatSession{};
    chatFingerprint.clear();
    chatExpiresAt = 0;
}

QByteArray TovraApi::sessionForVault() const
{
    QJsonArray kept;
    for (const QNetworkCookie& cookie : cookies.cookiesForUrl(sessionUrl())) {
        if (cookie.isSecure() && cookie.isHttpOnly())
            kept.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::Full).toBase64()));
    }
    if (kept.isEmpty())
        return {};
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

void TovraApi::restoreFromVault(const QByteArray& blob)
{
    // Comes first so that an oversized or unreadable blob still ends in an empty session, not in
    // the previous one.
    dropSession();
    if (blob.size() > maxSessionBlob)
        return;
    // Malformed JSON gives an empty array, and an entry that is not a string decodes to no
    // cookies.
    const QJsonArray entries = QJsonDocument::fromJson(blob).array();
    const QString host = sessionUrl().host();
    QList<QNetworkCookie> kept;
    for (const QJsonValue& entry : entries) {
        const QByteArray raw = QByteArray::fromBase64(entry.toString().toLatin1());
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(raw)) {
            if (!cookie.isHttpOnly() || !cookie.isSecure())
                continue;
            // The full form writes a host-only cookie's domain as the bare host, which the jar
            // would widen to a domain cookie (".host") for a host name; without a domain it
            // scopes the cookie to the host again, as when the service set it.
            if (cookie.domain().compare(host, Qt::CaseInsensitive) == 0)
                cookie.setDomain(QString());
            kept.append(cookie);
        }
    }
    if (!kept.isEmpty())
        cookies.setCookiesFromUrl(kept, sessionUrl());
}
