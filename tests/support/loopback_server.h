#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <unordered_map>

class QSslServer;
class QSslSocket;

// An HTTPS (HTTP/1.1, keep-alive) server on the loopback interface, run inside the test
// process, so the service client is tested through its real network stack. Replies are
// scripted per method and decoded path; every request is recorded.
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        // Sent in order; a name may repeat (several Set-Cookie). Content-Length and Connection
        // are the server's own and are not taken from here.
        QList<QPair<QByteArray, QByteArray>> headers;
        // Sent as application/json unless a header sets Content-Type.
        QByteArray body;
        int delayMs = 0;      // wait this long before answering
        // Read the whole request, then close the connection without any reply byte.
        bool drop = false;
        bool never = false;   // accept the request, never answer, keep the connection open
        bool hold = false;    // keep until release()/releaseAll()
        // When >= 0: the body has exactly this many bytes, `body` (or "{}" when empty)
        // followed by spaces, so it stays one JSON object; cut when `body` is longer.
        qint64 bodySize = -1;
        // When > 0: a body of this declared length, spaces after `body`, written a piece at a
        // time as the connection drains, so a client that stops reading ends it early.
        qint64 streamBytes = 0;

        static Reply json(int status, const QByteArray& body);
    };

    struct Request {
        QByteArray method;
        QString host;        // Host header without port
        QString path;        // decoded path
        QByteArray rawPath;  // path as sent (encoded), without query
        QByteArray rawQuery; // query as sent (encoded), without "?"
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;  // in arrival order
        QByteArray body;

        // Case-insensitive, first match; empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    // Listens with TLS on 127.0.0.1 (and on ::1 with the same port where the machine has it)
    // on a free port.
    bool start();
    quint16 port() const;
    QString origin(const QString& host = QStringLiteral("127.0.0.1")) const;

    // Standing reply for a method and decoded path (the query is ignored).
    void on(const QByteArray& method, const QString& path, const Reply& reply);
    // One-shot replies, used in order before the standing one.
    void queue(const QByteArray& method, const QString& path, const Reply& reply);
    // Unmatched requests get 404 {"error":"not found"}.

    QList<Request> requests() const;
    // TLS connections accepted so far.
    int connectionCount() const;
    // Body bytes of streamed replies handed to connections so far.
    qint64 streamedBytes() const;
    int count(const QByteArray& method, const QString& path) const;
    // Runs the event loop until n requests have arrived in total.
    bool waitForRequests(int n, int timeoutMs = 5000);

    // Held replies, in arrival order.
    int heldCount() const;
    // Answers the held reply at that index now; the indexes of the others shift.
    void release(int index);
    void releaseAll();

    // Adds the fixture certificate to the CA list of the process-wide default TLS
    // configuration, so a plain QNetworkAccessManager trusts this server.
    static void trustCertificate();

signals:
    void requestArrived(int index);

private:
    struct Connection {
        QByteArray buffer;
        bool busy = false;            // a request waits for its reply
        bool closeAfterReply = false; // the client asked for Connection: close
        bool continueSent = false;    // 100 Continue already sent for the pending request
    };
    struct Held {
        QPointer<QSslSocket> socket;
        Reply reply;
        bool head = false;
    };

    QSslServer* makeServer();
    void accept(QSslServer* server);
    void readFrom(QSslSocket* socket);
    void processBuffer(QSslSocket* socket);
    void dispatch(QSslSocket* socket, Request request);
    Reply replyFor(const QByteArray& method, const QString& path);
    void answerLater(const QPointer<QSslSocket>& socket, const Reply& reply, bool head);
    void writeReply(QSslSocket* socket, const Reply& reply, bool head);
    void pumpStream(QSslSocket* socket, QByteArray start, qint64 remaining);
    void rejectAndClose(QSslSocket* socket, int status, const QByteArray& error);
    void closeConnection(QSslSocket* socket, bool graceful);

    QList<QSslServer*> m_servers;
    quint16 m_port = 0;
    std::unordered_map<QSslSocket*, Connection> m_connections;
    QHash<QByteArray, QList<Reply>> m_queued;  // keyed by "METHOD path"
    QHash<QByteArray, Reply> m_standing;
    QList<Request> m_requests;
    QList<Held> m_held;
    int m_accepted = 0;
    qint64 m_streamed = 0;
};
