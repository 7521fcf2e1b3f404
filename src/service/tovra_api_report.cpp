/*
 * Downloads one goal's report as Markdown and hands it over only when its headers and digest agree
 * with the requested hash. Arguments are checked before anything is sent; then a single GET
 * carries the client's own cookies, and the finished handler turns the outcome into a file or a
 * message. The session generation noted at sending shows whether a sign-out or a dropped session
 * has overtaken the reply; after a sign-out the whole download may be asked again.
 */
#include "service/tovra_api.h"

#include "service/service_config.h"
#include "service/service_endpoint.h"
#include "service/single_send_body.h"
#include "service/uuid_check.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

// Largest report file accepted (16 MiB); one byte more aborts the download.
constexpr qint64 maxReportBytes = 16777216;
constexpr int reportTransferTimeoutMs = 125000;

bool reportHashForm(const QString& hash)
{
    // Upper-case digits are refused because the hash is later compared byte for byte with a
    // response header.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return form.match(hash).hasMatch();
}

QByteArray mediaType(const QByteArray& contentType)
{
    // "Text/Markdown; charset=UTF-8" becomes "text/markdown", so parameters and letter case do not
    // decide the match.
    const QByteArray lower = contentType.toLower();
    const qsizetype semicolon = lower.indexOf(';');
    return (semicolon < 0 ? lower : lower.left(semicolon)).trimmed();
}

}  // namespace

void TovraApi::terminalReportDownload(const TovraChatSession& session, const QString& goalId, const QString& reportHash,
                                      std::function<void(TovraResult, QByteArray)> callback)
{
    const QUuid goal = strictUuid(goalId);
    if (session.account.isEmpty() || session.csrfToken.isEmpty() || strictUuid(session.principalId).isNull()
        || goal.isNull() || !reportHashForm(reportHash)) {
        callback(TovraResult{400, QStringLiteral("无效的报告快照。"), {}}, {});
        return;
    }

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("markdown"));
    query.addQueryItem(QStringLiteral("reportHash"), reportHash);
    const QUrl url = endpoint(tovraOrigin(),
                              QStringLiteral("/chat-workspace/api/goals/") + goal.toString(QUuid::WithoutBraces)
                                  + QStringLiteral("/report/download"),
                              query);

    QNetworkRequest req(url);
    // A redirect is not followed: a 302 arrives as the final status and fails the check for 200,
    // so the account header and cookies go to no other address.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // With both cookie switches manual the access manager neither adds nor stores cookies; the
    // header is built from `cookies` alone.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setTransferTimeout(reportTransferTimeoutMs);
    const QList<QNetworkCookie> jar = cookies.cookiesForUrl(url);
    if (!jar.isEmpty())
        req.setRawHeader("Cookie", cookieHeader(jar));
    req.setRawHeader("Accept", "text/markdown");
    req.setRawHeader("Cache-Control", "no-store");
    req.setRawHeader("X-Assistant-Account", session.account.toUtf8());

    // Sent once, like every request of the client: the network layer repeats nothing.
    QNetworkReply* reply = SingleSendBody::send(network, req, QByteArrayLiteral("GET"), {});
    const quint64 generation = sessionGeneration;
    // Noted at sending because `withoutSignOutHold` puts the flag back as soon as the send
    // returns, before the reply is handled.
    const bool held = holdsCutOffReads;
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Nothing is read before the end, so the bytes available are the whole body so far.
        if (reply->bytesAvailable() > maxReportBytes) {
            reply->setProperty("limit", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation, held, session, goalId, reportHash, callback = std::move(callback)] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                TovraResult result{status, {}, {}};
                QByteArray file;
                const TovraResult changed{409, QStringLiteral("账户已变化。"), {}};
                // With sessionStart 4, a download sent under 5 and a sign-out that moves the
                // generation to 6, 5 >= 4 lets it be asked again; once a drop has set sessionStart
                // to 7 it is answered with 409.
                if (generation != sessionGeneration && held && cutOffBySignOut(generation)) {
                    // A read like the others: held across the user's own sign-out (see `logout`).
                    reply->deleteLater();
                    afterSignOut([this, session, goalId, reportHash, callback] {
                        terminalReportDownload(session, goalId, reportHash, callback);
                    }, [callback, changed] { callback(changed, {}); });
                    return;
                }
                if (generation != sessionGeneration) {
                    result = changed;
                } else if (reply->property("limit").toBool() || reply->bytesAvailable() > maxReportBytes) {
                    result.message = QStringLiteral("报告超出大小限制。");
                } else if (reply->error() != QNetworkReply::NoError || status != 200) {
                    result.message = QStringLiteral("无法读取报告（HTTP %1）。").arg(status);
                } else {
                    const QByteArray bytes = reply->readAll();
                    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
                    // The first hash ties the reply to the snapshot asked for, the second to the
                    // bytes received. `toHex` gives lower case, so the header must too. A mismatch
                    // leaves status 200 with a message and no file.
                    if (mediaType(reply->rawHeader("Content-Type")) == "text/markdown"
                        && reply->rawHeader("X-Report-Sha256") == reportHash.toLatin1()
                        && reply->rawHeader("X-Export-Sha256") == digest)
                        file = bytes;
                    else
                        result.message = QStringLiteral("报告文件校验未通过。");
                }
                reply->deleteLater();
                callback(result, file);
            });
}
