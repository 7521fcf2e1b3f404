/*
 * Binds the signed-in account to a research assistant session in a chain of asynchronous steps:
 * confirm the account, post the embedded sign-on, read the workspace session, read the assistant
 * session, answer the callers. Callers who ask while a binding runs are queued and share its
 * outcome. Each step carries the generation it was started with and stops silently once that
 * number or the chatBinding flag has moved on. A bound session is kept with its expiry and a hash
 * of the workspace cookie, and both are tested again before it is reused.
 */
#include "service/tovra_api.h"

#include "service/json_text.h"
#include "service/service_endpoint.h"
#include "service/service_config.h"
#include "service/uuid_check.h"

#include <QCryptographicHash>
#include <QNetworkCookie>
#include <QPointer>
#include <utility>

namespace {

// The fingerprint covers this cookie alone, so a change to other cookies leaves a bound session
// current.
const QByteArray chatCookieName = QByteArrayLiteral("__Host-sorvanel_lab");

// The type test matters: toString() gives an empty string for a number or a missing value, which
// would otherwise equal an empty expected text.
bool isText(const QJsonValue& value, const QString& expected)
{
    return value.isString() && value.toString() == expected;
}

// Milliseconds since the epoch of the service's ISO 8601 time (UTC unless it names an offset);
// 0 when the text is not one.
qint64 expiryOf(const QJsonValue& value)
{
    // An unreadable time becomes 0, which lies in the past, so the expiry tests below refuse it
    // without a case of their own.
    return utcInstant(jsonStringOnly(value)).value_or(0);
}

}  // namespace

void TovraApi::chatSession(TovraChatCallback callback)
{
    // Queued before the test for a running binding, so a caller who arrives midway is answered
    // when that binding finishes.
    chatWaiters.append(std::move(callback));
    if (chatBinding)
        return;
    chatBinding = true;
    // The new number makes late replies to an earlier binding fail the generation test in each
    // step.
    confirmChatAccount(++chatGeneration);
}

void TovraApi::confirmChatAccount(quint64 generation)
{
    me([this, generation](const TovraResult& result) {
        if (generation != chatGeneration || !chatBinding)
            return;
        const QString account = jsonStringOnly(result.body.value(QLatin1String("accountId")));
        if (result.succeeded() && !account.isEmpty()) {
            // The kept session is compared with itself here, so what this really tests is a
            // non-empty token, the expiry and the cookie fingerprint. The account has to match the
            // one just confirmed.
            if (chat.account == account && chatSessionCurrent(chat)) {
                // The old expiry is passed on unchanged: reusing a session does not lengthen its
                // life.
                finishChatBinding(generation, TovraResult{200, {}, {}}, TovraChatSession(chat), chatExpiresAt);
            } else {
                invalidateChat();
                bindChatIdentity(account, generation);
            }
            return;
        }
        // Other failures, such as a 500, leave the kept session in place, so a later call can
        // still reuse it once the account is confirmed.
        if (result.status == 401 || result.status == 403)
            invalidateChat();
        // A successful reply without an account id must be turned into a failure, because
        // finishChatBinding would take a success as a bound session and store the empty one passed
        // with it.
        const TovraResult failure = result.succeeded()
            ? TovraResult{401, QStringLiteral("无法确认 Tovra 账户。"), {}}
            : result;
        finishChatBinding(generation, failure, {}, 0);
    });
}

void TovraApi::bindChatIdentity(const QString& account, quint64 generation)
{
    accountPost(QStringLiteral("/chat-workspace/api/account/sso/embedded"), QJsonObject{},
                [this, account, generation](const TovraResult& result) {
                    if (generation != chatGeneration || !chatBinding)
                        return;
                    // Equality with QJsonValue(true) demands the JSON boolean; the string "true"
                    // or the number 1 does not pass.
                    if (result.succeeded() && result.body.value(QLatin1String("authenticated")) == QJsonValue(true)) {
                        readChatIdentity(account, generation);
                        return;
                    }
                    const TovraResult failure = result.succeeded()
                        ? TovraResult{403, QStringLiteral("未建立研究助手会话。"), {}}
                        : result;
                    finishChatBinding(generation, failure, {}, 0);
                });
}

void TovraApi::readChatIdentity(const QString& account, quint64 generation)
{
    get(QStringLiteral("/chat-workspace/api/session"), {}, [this, account, generation](const TovraResult& result) {
        if (generation != chatGeneration || !chatBinding)
            return;
        if (!result.succeeded()) {
            finishChatBinding(generation, result, {}, 0);
            return;
        }
        const QJsonObject& body = result.body;
        const QJsonObject identity = body.value(QLatin1String("sharedIdentity")).toObject();
        const QString principal = jsonStringOnly(body.value(QLatin1String("account")).toObject().value(QLatin1String("principalId")));
        const QString token = jsonStringOnly(body.value(QLatin1String("csrfToken")));
        const qint64 expiresAt = expiryOf(body.value(QLatin1String("expiresAt")));
        // The reply has to name the configured issuer and the very account confirmed in the first
        // step, so a workspace session left over from another account is refused. Principal and
        // token are checked for form here and compared with the assistant's reply in the next
        // step.
        const bool accepted = body.value(QLatin1String("authenticated")) == QJsonValue(true)
            && isText(identity.value(QLatin1String("issuer")), serviceConfig().identityIssuer)
            && isText(identity.value(QLatin1String("subject")), account)
            && !strictUuid(principal).isNull()
            && !token.isEmpty()
            && serviceNowMs() < expiresAt;
        if (!accepted) {
            finishChatBinding(generation, TovraResult{403, QStringLiteral("研究助手与 Tovra 账户不一致，请重新登录。"), {}},
                              {}, 0);
            return;
        }
        // The jar already holds the workspace cookie the two replies set.
        readAssistantSession(account, principal, token, expiresAt, chatCookieFingerprint(), generation);
    });
}

void TovraApi::readAssistantSession(const QString& account, const QString& principal, const QString& token,
                                    qint64 expiresAt, const QByteArray& fingerprint, quint64 generation)
{
    get(QStringLiteral("/chat-workspace/api/assistant/session"), {},
        [this, account, principal, token, expiresAt, fingerprint, generation](const TovraResult& result) {
            if (generation != chatGeneration || !chatBinding)
                return;
            if (!result.succeeded()) {
                finishChatBinding(generation, result, {}, 0);
                return;
            }
            const QJsonObject& body = result.body;
            const QJsonObject capabilities = body.value(QLatin1String("capabilities")).toObject();
            // The second reply must repeat the account, principal and token of the first. The
            // fingerprint was taken before this read, so a workspace cookie replaced in the
            // meantime shows up as a difference; the expiry is tested again because time has
            // passed.
            const bool accepted = body.value(QLatin1String("authenticated")) == QJsonValue(true)
                && isText(body.value(QLatin1String("ownerAccountKey")), account)
                && isText(body.value(QLatin1String("ownerPrincipalId")), principal)
                && isText(body.value(QLatin1String("csrfToken")), token)
                && capabilities.value(QLatin1String("chat")) == QJsonValue(true)
                && chatCookieFingerprint() == fingerprint
                && serviceNowMs() < expiresAt;
            if (!accepted) {
                finishChatBinding(generation, TovraResult{403, QStringLiteral("当前账号的研究助手不可用。"), {}}, {}, 0);
                return;
            }
            finishChatBinding(generation, TovraResult{200, {}, {}},
                              TovraChatSession{account, principal, token, capabilities}, expiresAt);
        });
}

void TovraApi::finishChatBinding(quint64 generation, const TovraResult& result, const TovraChatSession& session,
                                 qint64 expiresAt)
{
    // The flag is cleared further down, so a second finish for the same binding has no effect.
    if (!chatBinding || generation != chatGeneration)
        return;
    // A step cut off by the user's own sign-out (a dropped session would have ended the binding):
    // the binding starts again once the sign-out has failed. A confirmed one drops the session,
    // which answers the waiters.
    if (result.sessionLeft()) {
        // Returning here leaves chatBinding set and the waiters queued, so calls made meanwhile
        // join them instead of starting a second chain.
        afterSignOut([this, generation] {
            if (chatBinding && generation == chatGeneration)
                confirmChatAccount(generation);
        }, [] {});
        return;
    }
    // Copies: a waiter may change the bound session while the others are still to be answered.
    const TovraResult outcome = result;
    const TovraChatSession bound = session;
    // On failure the kept session, its expiry and its fingerprint stay as they were.
    if (outcome.succeeded()) {
        chat = bound;
        chatExpiresAt = expiresAt;
        chatFingerprint = chatCookieFingerprint();
    }
    // The queue is emptied and the flag cleared before the first callback runs. A waiter that
    // calls chatSession() again therefore starts a new binding with a queue of its own.
    const QList<TovraChatCallback> waiters = std::exchange(chatWaiters, {});
    chatBinding = false;

    // A waiter may destroy this object; the pointer then turns null and the loop ends before it
    // touches a member.
    const QPointer<TovraApi> self(this);
    const quint64 sessionAtFinish = sessionGeneration;
    const TovraResult stale = staleSessionResult();
    for (const TovraChatCallback& waiter : waiters) {
        if (!self)
            return;
        // Tested anew for each waiter. If the first of three changes the session, the second and
        // third get the stale result and an empty session.
        if (sessionGeneration == sessionAtFinish)
            waiter(outcome, bound);
        else
            waiter(stale, TovraChatSession{});
    }
}

bool TovraApi::chatSessionCurrent(const TovraChatSession& session) const
{
    // The token test comes first because two empty sessions would agree in every string compared
    // after it.
    return !session.csrfToken.isEmpty() && session.csrfToken == chat.csrfToken
        && session.principalId == chat.principalId && session.account == chat.account
        && serviceNowMs() < chatExpiresAt && chatCookieFingerprint() == chatFingerprint;
}

QByteArray TovraApi::chatCookieFingerprint() const
{
    // Only name and value are hashed, so a cookie sent again with a new lifetime keeps its
    // fingerprint. Without the cookie the result is the hash of no data, which is still a
    // comparable value.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QNetworkCookie& cookie : cookies.cookiesForUrl(QUrl(tovraOrigin() + QStringLiteral("/chat-workspace/api/session")))) {
        if (cookie.name() == chatCookieName)
            hash.addData(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    }
    return hash.result();
}
