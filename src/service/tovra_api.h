#pragma once

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookieJar>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

#include "service/tovra_chat_session.h"

class QNetworkAccessManager;
class QNetworkReply;

// What every service callback receives. Success is an empty message.
struct TovraResult {
    int status = 0;
    QString message;
    QJsonObject body;

    bool ok() const { return message.isEmpty(); }
    // A 2xx reply without an error text: what callers that act on the body check.
    bool succeeded() const { return status >= 200 && status <= 299 && message.isEmpty(); }
    // The answer given for a request whose session was left (signed out) before its reply
    // came: what the service did with it is unknown.
    bool sessionLeft() const;
};


using TovraCallback = std::function<void(const TovraResult&)>;
using TovraChatCallback = std::function<void(const TovraResult&, const TovraChatSession&)>;

// The one client of the own web service and of the outside public quote service. Every call
// answers exactly once, later, on the GUI thread; no call blocks.
class TovraApi : public QObject {
public:
    // The client's only cookie store; the pipeline reads and fills it itself.
    class SessionCookies : public QNetworkCookieJar {
    public:
        void clearAll();
    };

    struct RecentEquityCatalog {
        QByteArray key;
        QString account;
        QElapsedTimer age;
        TovraResult result;
    };

    explicit TovraApi(QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    ~TovraApi() override;

    // Account session.
    void login(const QString& username, const QString& password, TovraCallback callback);
    void requestEmailCode(const QString& email, TovraCallback callback);
    void verifyEmailCode(const QString& email, const QString& code, TovraCallback callback);
    // Signing out cuts off the replies of everything sent before. A read among them (any read
    // below, own service) is no answer: it waits for the sign-out's end, is sent again once the
    // sign-out has failed (each time it is cut off so) and answered with what the service says
    // then; a confirmed sign-out, or a session dropped meanwhile, answers it as cut off
    // ("账户会话已变更。"). A write's cut-off reply is answered at once: the service may have
    // done it, so it is never sent again. A quant write whose identity check it cut off was
    // never sent: after a failed sign-out its caller hears so ("退出账户未完成，本次保存未发送，
    // 可以再次保存。"), after a confirmed one the check's refusal.
    void logout(TovraCallback callback);
    // Reads sent within `send` are answered as their replies come, a cut-off one at once: for
    // a caller that follows the sign-out itself (the assistant's run client holds its step
    // and reads its run again after a failed sign-out).
    void withoutSignOutHold(const std::function<void()>& send);
    // While a sign-out of the user is on its way, keeps `ended` for its end (the answer of the
    // last one, failed or confirmed, after the reads it cut off were sent again or answered)
    // and says so; false, calling nothing, when none is.
    bool whenSignOutEnds(std::function<void()> ended);
    void me(TovraCallback callback);
    void dropSession();
    void invalidateChat();
    QByteArray sessionForVault() const;
    void restoreFromVault(const QByteArray& blob);

    // Outside quote service reads.
    void publicHistory(const QString& symbol, const QString& range, TovraCallback callback);
    void publicHistoryBetween(const QString& symbol, QDate from, QDate to, TovraCallback callback);
    void publicSearch(const QString& text, TovraCallback callback);

    // Assistant chat-session binding.
    void chatSession(TovraChatCallback callback);
    bool chatSessionCurrent(const TovraChatSession& session) const;

    // Assistant workspace endpoints.
    // The caller passes its copy of the bound chat session; only its form is checked here.
    void sendChat(const TovraChatSession& session, const QString& clientRequestId, const QString& message,
                  const QJsonArray& history, TovraCallback callback);
    void readChat(const TovraChatSession& session, const QString& runId, TovraCallback callback);
    void cancelChat(const TovraChatSession& session, const QString& runId, TovraCallback callback);
    void drawingRead(const TovraChatSession& session, const QString& instrumentKey, TovraCallback callback);
    void drawingWrite(const TovraChatSession& session, const QString& action, const QJsonObject& body,
                      TovraCallback callback);
    void drawingReceipt(const TovraChatSession& session, const QString& instrumentKey, const QString& operationId,
                        TovraCallback callback);
    void operatorRequest(const TovraChatSession& session, const QJsonObject& body, TovraCallback callback);
    void operatorTool(const TovraChatSession& session, const QString& runId, const QString& callId,
                      const QString& phase, const QJsonObject& body, TovraCallback callback);
    void operatorWatch(const TovraChatSession& session, const QJsonObject& body, TovraCallback callback);
    void operatorMemory(const TovraChatSession& session, const QJsonObject& body, TovraCallback callback);
    void workspaceRead(const TovraChatSession& session, const QString& path, const QUrlQuery& query,
                       TovraCallback callback);
    void workspaceWrite(const TovraChatSession& session, const QString& path, const QJsonObject& body,
                        TovraCallback callback);
    void modelConnection(const TovraChatSession& session, const QString& method, const QString& id,
                         const QJsonObject& body, TovraCallback callback);

    // Own-service data endpoints.
    void savePersonal(const QJsonObject& document, TovraCallback callback);
    void feedback(const QJsonObject& submission, TovraCallback callback);
    void getPersonal(TovraCallback callback);
    void news(TovraCallback callback);
    void market(TovraCallback callback);
    void search(const QString& text, TovraCallback callback);
    void history(const QString& symbol, const QString& asset, int days, TovraCallback callback);
    void quote(const QString& symbol, const QString& asset, TovraCallback callback);
    void company(const QString& symbol, TovraCallback callback);
    void workbenchCatalog(TovraCallback callback);
    void workbenchQuery(const QString& dataset, const QUrlQuery& query, TovraCallback callback);
    void ipo(QDate from, QDate to, TovraCallback callback);
    void briefing(const QString& market, TovraCallback callback);
    void equity(const QString& kind, const QUrlQuery& query, TovraCallback callback);

    // Terminal read allow-list and quant workspace session.
    // Reads only allow-listed routes; a session reply that proves the account's private quant
    // workspace pins it for the quant writes that follow.
    void terminalRead(const QString& path, const QUrlQuery& query, TovraCallback callback);

    // Quant and authoring writes. Each is sent only after the quant identity check passes.
    void terminalQuantPost(const QString& path, const QJsonObject& body, TovraCallback callback);
    void terminalQuantUpdate(const QString& strategyId, const QJsonObject& body, TovraCallback callback);
    void terminalQuantAuthor(const QString& method, const QString& path, const QJsonObject& body,
                             TovraCallback callback);
    void terminalFinancialUpload(const QString& inputId, const QByteArray& package, TovraCallback callback);
    void terminalExperiment(const QString& experimentId, const QJsonObject& body, bool run, TovraCallback callback);

    // Research report download.
    // Unlike every other call, a malformed request is answered at once, before the call returns.
    void terminalReportDownload(const TovraChatSession& session, const QString& goalId, const QString& reportHash,
                                std::function<void(TovraResult, QByteArray)> callback);

    const QString& signedInAccount() const { return accountId; }

    // Runs when storing an own-service reply's cookies changed the session blob.
    std::function<void()> sessionChanged;

private:
    // Tests reach the raw pipeline through this seam; pages only get the named calls above,
    // so none can step around the allow-lists or the quant identity check.
    friend struct TovraApiTestAccess;

    // Request pipeline.
    void request(QUrl url, const QByteArray& payload, bool write, TovraCallback callback,
                 const TovraChatSession& session = {}, QByteArray verb = {},
                 QString quantAccount = {}, QString quantWorkspace = {}, bool retried = false);
    void accountPost(const QString& path, const QJsonObject& body, TovraCallback callback);
    void reject(const QString& message, TovraCallback callback);

    // Merged reads of the own service.
    void get(const QString& path, QUrlQuery query, TovraCallback callback);

    // The reads of the calls above, held across the user's own sign-out (see `logout`): `send`
    // sends one, again when a sign-out cut it off and failed. `readOwn` reads through `get`,
    // `readWorkspace` a workspace URL with the chat session.
    void readAcrossSignOut(std::function<void(TovraCallback)> send, TovraCallback callback);
    void readOwn(const QString& path, const QUrlQuery& query, TovraCallback callback);
    void readWorkspace(const QUrl& url, const TovraChatSession& session, TovraCallback callback);
    // True when the reply of a request sent under `sentUnder` was cut off by sign-outs only,
    // none of them confirmed: the session it was sent in goes on.
    bool cutOffBySignOut(quint64 sentUnder) const;
    // Runs `again` once no sign-out is on its way (at once when none is); `cutOff` instead when
    // the session is dropped first.
    void afterSignOut(std::function<void()> again, std::function<void()> cutOff);

    QByteArray chatCookieFingerprint() const;

    // Assistant chat-session binding: the handshake steps and its end.
    void confirmChatAccount(quint64 generation);
    void bindChatIdentity(const QString& account, quint64 generation);
    void readChatIdentity(const QString& account, quint64 generation);
    void readAssistantSession(const QString& account, const QString& principal, const QString& token,
                              qint64 expiresAt, const QByteArray& fingerprint, quint64 generation);
    void finishChatBinding(quint64 generation, const TovraResult& result, const TovraChatSession& session,
                           qint64 expiresAt);

    static bool isOwnService(const QUrl& url);
    void finish(QNetworkReply* reply, quint64 generation, bool own, bool write, bool retryEligible,
                const TovraChatSession& session, TovraCallback callback);
    void sendWithQuantIdentity(QUrl url, const QByteArray& payload, bool write, TovraCallback callback,
                               const TovraChatSession& session, QByteArray verb);

    QNetworkAccessManager* network = nullptr;
    SessionCookies cookies;
    QHash<QByteArray, QList<TovraCallback>> pendingReads;
    RecentEquityCatalog recentEquity;
    quint64 sessionGeneration = 0;
    // The generation the last dropped session left; sign-outs on their way, and the reads
    // they cut off waiting for their end.
    quint64 sessionStart = 0;
    int signOutsOnTheirWay = 0;
    struct HeldRead {
        std::function<void()> again;
        std::function<void()> cutOff;
    };
    QList<HeldRead> heldReads;
    QList<std::function<void()>> signOutEndWaiters;
    bool holdsCutOffReads = true;
    quint64 chatGeneration = 0;
    bool chatBinding = false;
    QList<TovraChatCallback> chatWaiters;
    TovraChatSession chat;
    qint64 chatExpiresAt = 0;
    QByteArray chatFingerprint;
    QString accountId;
    QString quantAccountId;
    QString quantWorkspaceId;
};
