#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookieJar>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// What every service callback receives. Success is an empty message.
struct TovraResult {
    int status = 0;
    QString message;
    QJsonObject body;

    bool ok() const { return message.isEmpty(); }
};

// The bound assistant identity; an empty account means no session.
struct TovraChatSession {
    QString account;
    QString principalId;
    QString csrfToken;
    QJsonObject capabilities;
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

    // Request pipeline.
    void request(QUrl url, const QByteArray& payload, bool write, TovraCallback callback,
                 const TovraChatSession& session = {}, QByteArray verb = {},
                 QString quantAccount = {}, QString quantWorkspace = {}, bool retried = false);
    void accountPost(const QString& path, const QJsonObject& body, TovraCallback callback);
    void reject(const QString& message, TovraCallback callback);

    // Merged reads of the own service.
    void get(const QString& path, QUrlQuery query, TovraCallback callback);

    // Account session.
    void login(const QString& username, const QString& password, TovraCallback callback);
    void requestEmailCode(const QString& email, TovraCallback callback);
    void verifyEmailCode(const QString& email, const QString& code, TovraCallback callback);
    void logout(TovraCallback callback);
    void me(TovraCallback callback);
    void dropSession();
    void invalidateChat();
    QByteArray sessionForVault() const;
    void restoreFromVault(const QByteArray& blob);

    // Outside quote service reads.

    // Assistant chat-session binding.

    // Assistant workspace endpoints.

    // Own-service data endpoints.

    // Terminal read allow-list and quant workspace session.

    // Quant and authoring writes.

    // Research report download.

    const QString& signedInAccount() const { return accountId; }
    quint64 generation() const { return sessionGeneration; }
    QNetworkAccessManager* networkManager() const { return network; }

    // Runs when storing an own-service reply's cookies changed the session blob.
    std::function<void()> sessionChanged;

private:
    static bool isOwnService(const QUrl& url);
    void finish(QNetworkReply* reply, quint64 generation, bool own, bool retryEligible,
                const TovraChatSession& session, TovraCallback callback);
    void sendWithQuantIdentity(QUrl url, const QByteArray& payload, bool write, TovraCallback callback,
                               const TovraChatSession& session, QByteArray verb);

    QNetworkAccessManager* network = nullptr;
    SessionCookies cookies;
    QHash<QByteArray, QList<TovraCallback>> pendingReads;
    RecentEquityCatalog recentEquity;
    quint64 sessionGeneration = 0;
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
