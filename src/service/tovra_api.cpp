/*
 * Builds, sends and evaluates the client's HTTP requests. request() sets headers, cookies and
 * limits and passes the finished reply to finish(), which refuses own-service replies of an
 * earlier session, repeats some reads once, stores cookies and turns the rest into a TovraResult.
 * Writes to the quant API take a detour: sendWithQuantIdentity() reads two identity endpoints,
 * then calls request() again with the proven account and workspace. sessionGeneration ties the
 * steps together: each request keeps the value it started with, and a difference later means the
 * session has changed.
 */
#include "service/tovra_api.h"

#include "build_config.h"
#include "service/json_text.h"
#include "service/reply_body.h"
#include "service/service_config.h"
#include "service/service_endpoint.h"
#include "service/single_send_body.h"
#include "service/uuid_check.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

bool isQuantWrite(bool own, const QUrl& url, bool write, const QByteArray& verb)
{
    // An explicit verb counts as a write even when the write flag is false, so such a request goes
    // through the identity check too.
    return own && url.path().startsWith(QLatin1String("/quant/api/")) && (write || !verb.isEmpty());
}

bool nativeUiPath(const QString& path, const TovraChatSession& session)
{
    if (path == QLatin1String("/chat-workspace/api/assistant/session"))
        return true;
    // Run paths depend on what the session reply announced, and only the JSON value true counts: a
    // 1 or the text "true" does not.
    return path.startsWith(QLatin1String("/chat-workspace/api/assistant/runs"))
        && session.capabilities.value(QLatin1String("desktopOriginalEnabled")) == QJsonValue(true);
}

// Codes of a 403 that mean the bound chat session is no longer valid.
bool dropsChatSession(const QString& code)
{
    static const QStringList codes = {
        QStringLiteral("PERSONAL_CSRF_DENIED"), QStringLiteral("CSRF_DENIED"),
        QStringLiteral("INVALID_CSRF"),        QStringLiteral("SESSION_REVOKED"),
        QStringLiteral("SESSION_EXPIRED"),     QStringLiteral("NATIVE_UI_OWNER_MISMATCH"),
        QStringLiteral("PERSONAL_IDENTITY_CHANGED"),
    };
    return codes.contains(code);
}

bool retryableError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::RemoteHostClosedError
        || error == QNetworkReply::TemporaryNetworkFailureError
        || error == QNetworkReply::ProtocolFailure;
}

// The body of every request refuses a second send (see SingleSendBody), so the network
// layer reports a connection that closed before the reply as a failed resend; to the
// pipeline that is a closed connection, and the caller is told that no reply came.
bool closedBeforeReply(const QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::ContentReSendError;
}

QNetworkReply::NetworkError networkError(const QNetworkReply* reply)
{
    return closedBeforeReply(reply) ? QNetworkReply::RemoteHostClosedError : reply->error();
}

QString networkText(const QNetworkReply* reply, bool write)
{
    // Qt's own text would speak of a failed resend. For a write the replacement also says that the
    // outcome is unknown, since the request may have reached the service.
    if (!closedBeforeReply(reply))
        return reply->errorString();
    return write ? QStringLiteral("连接在服务回复前已关闭，无法确认是否已保存。")
                 : QStringLiteral("连接在服务回复前已关闭。");
}

}  // namespace

QUrl endpoint(const QString& base, const QString& path, const QUrlQuery& query)
{
    QUrl url(base, QUrl::TolerantMode);
    // In decoded mode a percent sign stands for itself: a path text "a%2Fb" goes out as "a%252Fb"
    // and cannot add a path separator.
    url.setPath(path, QUrl::DecodedMode);
    if (!query.isEmpty()) {
        // QUrlQuery leaves "+" as it is, which form-style decoders read as a space.
        QString text = query.query(QUrl::FullyEncoded);
        // The text is already encoded here, so each "+" left is a literal one: the value "A+B" is
        // sent as "A%2BB". Tolerant mode then keeps the percent sequences as they are.
        text.replace(QLatin1Char('+'), QLatin1String("%2B"));
        url.setQuery(text, QUrl::TolerantMode);
    }
    return url;
}

TovraResult staleSessionResult()
{
    return TovraResult{409, QStringLiteral("账户会话已变更。"), {}};
}

bool TovraResult::sessionLeft() const
{
    // Recognised by value, not by a flag: another 409, such as a refusal of the quant identity
    // check, has a different text and does not match.
    const TovraResult stale = staleSessionResult();
    return status == stale.status && message == stale.message && body.isEmpty();
}

QByteArray compactJson(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray cookieHeader(const QList<QNetworkCookie>& cookies)
{
    QByteArray header;
    for (const QNetworkCookie& cookie : cookies) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}

QuantWorkspaceProof quantWorkspaceProof(const QJsonObject& body)
{
    const QString account = jsonStringOnly(body.value(QLatin1String("accountId")));
    const QString workspace = jsonStringOnly(body.value(QLatin1String("workspaceId")));
    const QJsonObject identity = body.value(QLatin1String("sharedIdentity")).toObject();
    const QJsonValue issuer = identity.value(QLatin1String("issuer"));
    const QJsonValue subject = identity.value(QLatin1String("subject"));
    const QJsonValue workspaceObjectId = body.value(QLatin1String("workspace")).toObject().value(QLatin1String("id"));
    // Missing or wrongly typed parts become empty objects or undefined values above and fail here.
    // The account must be non-empty because holds() tells a proof from its absence by that alone.
    const bool holds = body.value(QLatin1String("authenticated")) == QJsonValue(true) && !account.isEmpty()
        && issuer.isString() && issuer.toString() == serviceConfig().identityIssuer
        && subject.isString() && subject.toString() == account
        && !strictUuid(workspace).isNull()
        && workspaceObjectId.isString() && workspaceObjectId.toString() == workspace;
    return holds ? QuantWorkspaceProof{account, workspace} : QuantWorkspaceProof{};
}

QString errorMessage(const QJsonObject& body, int status, const QString& fallback)
{
    const QJsonValue error = body.value(QLatin1String("error"));
    const QJsonValue topCode = body.value(QLatin1String("code"));
    // A textual top-level code wins over the one inside "error". Known codes are tested before the
    // status, so a 429 carrying LOGIN_REQUIRED asks for a login instead of reporting a rate limit.
    const QString code = topCode.isString() ? topCode.toString()
                                            : jsonStringOrNumber(error.toObject().value(QLatin1String("code")));

    if (code == QLatin1String("bot_verification_required") || code == QLatin1String("bot_verification_unavailable"))
        return QStringLiteral("Tovra 要求网页人机验证，本次桌面登录未完成。请使用邮箱验证码或稍后再试。");
    if (code == QLatin1String("LOGIN_REQUIRED") || code == QLatin1String("MEMBER_AUTH_REQUIRED"))
        return QStringLiteral("请先登录 Tovra 账户。");
    if (status == 429)
        return QStringLiteral("数据服务限制了请求频率，请稍后重试。");

    // Falls back from the error text to the code, then to the caller's text:
    // {"error":{"code":"X"}} with status 500 yields "X". The result must never be empty, because
    // an empty message means success in TovraResult.
    QString text = error.isString() ? error.toString() : jsonStringOrNumber(error.toObject().value(QLatin1String("message")));
    if (text.isEmpty())
        text = code;
    if (text.isEmpty())
        text = fallback;
    if (text.isEmpty())
        return QStringLiteral("服务未返回有效结果。");
    return text.left(500);
}

void TovraApi::SessionCookies::clearAll()
{
    // setAllCookies is protected in Qt's cookie jar, which is why the client has its own subclass.
    setAllCookies({});
}

TovraApi::TovraApi(QObject* parent, QNetworkAccessManager* manager)
    : QObject(parent)
    , network(manager ? manager : new QNetworkAccessManager(this))
{
}

TovraApi::~TovraApi() = default;

void TovraApi::reject(const QString& message, TovraCallback callback)
{
    // The zero timer answers from the event loop, after the caller has returned, as the other
    // calls do. With the client as context, no callback runs once the client is gone.
    QTimer::singleShot(0, this, [message, callback = std::move(callback)] {
        callback(TovraResult{0, message, {}});
    });
}

void TovraApi::accountPost(const QString& path, const QJsonObject& body, TovraCallback callback)
{
    request(endpoint(tovraOrigin(), path, {}), compactJson(body), true, std::move(callback));
}

bool TovraApi::isOwnService(const QUrl& url)
{
    return url.host() == QUrl(tovraOrigin()).host();
}

void TovraApi::request(QUrl url, const QByteArray& payload, bool write, TovraCallback callback,
                       const TovraChatSession& session, QByteArray verb, QString quantAccount,
                       QString quantWorkspace, bool retried)
{
    const bool own = isOwnService(url);
    const bool quantWrite = isQuantWrite(own, url, write, verb);
    // An empty quant account marks a write whose identity is not yet checked. The second pass
    // comes with a non-empty account and continues below, so the detour cannot loop.
    if (quantWrite && quantAccount.isEmpty()) {
        sendWithQuantIdentity(std::move(url), payload, write, std::move(callback), session, std::move(verb));
        return;
    }

    const ServiceConfig& config = serviceConfig();
    QNetworkRequest req(url);
    // A redirect is not followed but reaches finish() as a 3xx status and is reported as an error,
    // so the cookies and tokens set below go only to the URL given.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (retried)
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setTransferTimeout(config.transferTimeoutMs);
    // Qt's own cookie handling is off in both directions: the Cookie header is set below from the
    // client's jar, and finish() stores received cookies only after its session check.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    const QString path = url.path();
    req.setRawHeader("Accept", "application/json");
    if (quantWrite) {
        req.setRawHeader("X-Tovra-Quant-Account", quantAccount.toUtf8());
        req.setRawHeader("X-Tovra-Quant-Workspace", quantWorkspace.toUtf8());
    }
    req.setRawHeader("User-Agent", QByteArrayLiteral("TovraDesktop/" TOVRA_BUILD_VERSION " (+") + tovraOrigin().toUtf8() + ')');
    if (own && path.startsWith(QLatin1String("/chat-workspace/api/assistant/")))
        req.setRawHeader("X-Assistant-Capabilities", "native-actions-v1");
    if (own && nativeUiPath(path, session)) {
        req.setRawHeader("X-Assistant-Native-UI", "original-v1");
        // Replaces the Accept header set above; plain JSON stays acceptable as second choice.
        req.setRawHeader("Accept", "application/vnd.corvellanthemis.tovra-qt+json; receiver="
                                       + config.receiverPin.toUtf8() + ", application/json;q=0.9");
    }
    if (own) {
        const QList<QNetworkCookie> jar = cookies.cookiesForUrl(url);
        if (!jar.isEmpty())
            req.setRawHeader("Cookie", cookieHeader(jar));
        if (!session.account.isEmpty()) {
            req.setRawHeader("X-Assistant-Account", session.account.toUtf8());
            if (write)
                req.setRawHeader("X-CSRF-Token", session.csrfToken.toUtf8());
        }
    }
    if (write) {
        req.setRawHeader("Content-Type", "application/json");
        req.setRawHeader("Origin", tovraOrigin().toUtf8());
    }

    // Every request, a GET too, carries a body that can be sent only once, so the network
    // layer never repeats a request on its own: only the retry below sends one again.
    const QByteArray method = !verb.isEmpty() ? verb : write ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    QNetworkReply* reply = SingleSendBody::send(network, req, method, write || !verb.isEmpty() ? payload : QByteArray());

    // The transfer timeout starts anew whenever bytes move, so a slow trickle could outlast it;
    // this timer limits the whole request. The reply is its context, so it never fires on a
    // deleted one.
    QTimer::singleShot(config.hardAbortMs, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Nothing reads the reply before it has finished, so the available bytes are the whole
        // body received so far. The property lets finish() tell this abort from a deadline.
        if (reply->bytesAvailable() > maxReplyBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });

    // Only plain reads under these two prefixes may be repeated, and a repeat is itself not
    // eligible.
    const bool retryEligible = !retried && own && !write && verb.isEmpty()
        && (path.startsWith(QLatin1String("/api/terminal/")) || path.startsWith(QLatin1String("/news/api/")));
    const quint64 generation = sessionGeneration;
    // An abort also emits finished, so requests cut by the deadline or the size limit get their
    // answer here as well.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation, own, write, retryEligible, session, callback = std::move(callback)]() mutable {
                finish(reply, generation, own, write, retryEligible, session, std::move(callback));
            });
}

void TovraApi::finish(QNetworkReply* reply, quint64 generation, bool own, bool write, bool retryEligible,
                      const TovraChatSession& session, TovraCallback callback)
{
    // Must come before anything else is touched: a late reply of the previous session would
    // otherwise put its cookies into the new session's jar or end its chat binding.
    if (own && generation != sessionGeneration) {
        reply->deleteLater();
        callback(staleSessionResult());
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = networkError(reply);
    const bool tooLarge = reply->property("tooLarge").toBool();

    // Status 0 means that no response arrived, and a 2xx that the connection broke during the
    // body; a 500 is an answer and is not repeated. Aborts by a deadline are not among the
    // retryable errors. The final true limits this to one repeat, sent without HTTP/2.
    if (retryEligible && (status == 0 || isSuccessStatus(status)) && !tooLarge && retryableError(error)) {
        reply->deleteLater();
        request(reply->url(), {}, false, std::move(callback), session, {}, {}, {}, true);
        return;
    }

    if (own) {
        const auto received = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        if (!received.isEmpty()) {
            const bool watch = static_cast<bool>(sessionChanged);
            // Comparing the blob before and after keeps cookies that leave it unchanged from
            // triggering the listener; without a listener it is not built.
            const QByteArray before = watch ? sessionForVault() : QByteArray();
            cookies.setCookiesFromUrl(received, reply->url());
            if (watch && sessionChanged && sessionForVault() != before)
                sessionChanged();
        }
    }

    TovraResult result{status, {}, {}};
    if (tooLarge || reply->bytesAvailable() > maxReplyBytes) {
        result.message = QStringLiteral("返回内容过大。");
    } else {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(replyBody(reply), &parseError);
        const bool isObject = parseError.error == QJsonParseError::NoError && document.isObject();
        if (isObject)
            result.body = document.object();
        // A 2xx reply succeeds only with a JSON object: an array or an empty body fails.
        // {"ok":false} fails too, while an object without "ok" passes.
        if (error == QNetworkReply::NoError && isSuccessStatus(status)) {
            if (!isObject)
                result.message = QStringLiteral("服务返回了无法识别的数据。");
            else if (result.body.value(QLatin1String("ok")) == QJsonValue(false))
                result.message = errorMessage(result.body, status, {});
        } else {
            // The network text is only the fallback; an error text or code in the body goes first.
            result.message = errorMessage(result.body, status, networkText(reply, write));
        }
    }

    if (own && (status == 401 || status == 403)) {
        recentEquity = RecentEquityCatalog{};
        // Only a refusal of the session bound now may end it. A request sent with an older copy of
        // the session can be refused without harming the newer binding.
        const bool boundSession = !session.csrfToken.isEmpty() && session.account == chat.account
            && session.csrfToken == chat.csrfToken;
        if (boundSession) {
            if (status == 401) {
                invalidateChat();
            } else {
                const QJsonValue errorValue = result.body.value(QLatin1String("error"));
                const QString code = errorValue.isString() ? errorValue.toString()
                                                           : jsonStringOrNumber(result.body.value(QLatin1String("code")));
                if (dropsChatSession(code))
                    invalidateChat();
            }
        }
    }

    // The reply is still emitting its signal, so its deletion waits for the event loop. The
    // callback runs last, as it may start new requests or change the session.
    reply->deleteLater();
    callback(result);
}

void TovraApi::sendWithQuantIdentity(QUrl url, const QByteArray& payload, bool write, TovraCallback callback,
                                     const TovraChatSession& session, QByteArray verb)
{
    struct Pending {
        QUrl url;
        QByteArray payload;
        bool write;
        TovraCallback callback;
        TovraChatSession session;
        QByteArray verb;
        quint64 generation;
        QString signedIn;
        QString quantAccount;
        QString quantWorkspace;
    };
    // Shared by the callbacks of both reads. The account, workspace and generation are copied at
    // the start, so a change while the reads are under way shows up as a difference.
    auto pending = std::make_shared<Pending>(Pending{std::move(url), payload, write, std::move(callback), session,
                                                     std::move(verb), sessionGeneration, accountId,
                                                     quantAccountId, quantWorkspaceId});

    // A check that the user's own sign-out cut off has sent nothing: once the sign-out has
    // failed the caller hears so, with no status as for a request never sent, and may send
    // again; once it is confirmed, the refusal.
    const auto refuse = [this, pending](const TovraResult& refusal) {
        if (!cutOffBySignOut(pending->generation)) {
            pending->callback(refusal);
            return;
        }
        const TovraResult unsent{0, QStringLiteral("退出账户未完成，本次保存未发送，可以再次保存。"), {}};
        afterSignOut([pending, unsent] { pending->callback(unsent); }, [pending, refusal] { pending->callback(refusal); });
    };
    get(QStringLiteral("/api/me"), {}, [this, pending, refuse](const TovraResult& me) {
        const QString account = jsonStringOrNumber(me.body.value(QLatin1String("accountId")));
        const bool meOk = me.succeeded();
        // An identity not known at the start sets no condition, but a known one must match: signed
        // in as "42", a reply naming "43" is refused with 409. A failed read passes on its own
        // status instead.
        if (pending->generation != sessionGeneration || !meOk || account.isEmpty()
            || (!pending->signedIn.isEmpty() && pending->signedIn != account)
            || (!pending->quantAccount.isEmpty() && pending->quantAccount != account)) {
            refuse(TovraResult{meOk ? 409 : me.status, QStringLiteral("量化账户已变化或尚未核验，请重新登录后再保存。"), {}});
            return;
        }
        get(QStringLiteral("/quant/api/session"), {}, [this, pending, account, refuse](const TovraResult& quant) {
            const bool quantOk = quant.succeeded();
            const QuantWorkspaceProof proof = quantOk ? quantWorkspaceProof(quant.body) : QuantWorkspaceProof{};
            const QString workspaceId = proof.workspace;
            // The session may have changed during the second read, so the generation is compared
            // again, and the proof must name the account that the first read returned.
            const bool passes = pending->generation == sessionGeneration && proof.holds() && proof.account == account
                && (pending->quantWorkspace.isEmpty() || pending->quantWorkspace == workspaceId);
            if (!passes) {
                refuse(TovraResult{quantOk ? 409 : quant.status,
                                   QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。"), {}});
                return;
            }
            // Pins the pair, so later writes are refused if the service names another account or
            // workspace. The write follows in the same call, leaving no turn of the event loop in
            // which the session could change after the check.
            quantAccountId = account;
            quantWorkspaceId = workspaceId;
            request(pending->url, pending->payload, pending->write, std::move(pending->callback), pending->session,
                    pending->verb, account, workspaceId, false);
        });
    });
}
