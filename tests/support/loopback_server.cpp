/*
 * Runs a scripted TLS HTTP/1.1 server on the test's own event loop. Bytes go from accept through
 * readFrom into a buffer per connection; processBuffer cuts whole requests off it, and dispatch
 * picks a reply, records the request and then writes, delays, holds or drops the answer. The busy
 * flag stops parsing while a reply is due, so code that finishes a reply outside processBuffer's
 * loop has to call processBuffer again. An entry in m_connections marks a socket as live:
 * closeConnection erases it first, and late callbacks that find no entry do nothing.
 */
#include "support/loopback_server.h"
#include "support/wait_limits.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <QUrl>

#include <algorithm>

namespace {

// Counts the request line, the headers and the blank line that ends them.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Compared with the declared Content-Length, so an oversized upload is cut off before its body has
// been collected.
constexpr qint64 kMaxBodyBytes = 64LL * 1024 * 1024;

// An unreadable file gives an empty array and a warning; for the certificate this becomes a null
// QSslCertificate, which start() and trustCertificate() check.
QByteArray readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("LoopbackServer: cannot read %s", qPrintable(path));
        return {};
    }
    return file.readAll();
}

QSslCertificate fixtureCertificate()
{
    return QSslCertificate(readResource(QStringLiteral(":/test/loopback.crt")), QSsl::Pem);
}

// The method is used exactly as sent, so a HEAD request does not find a reply scripted for GET.
QByteArray routeKey(const QByteArray& method, const QString& path)
{
    return method + ' ' + path.toUtf8();
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// With bodySize 10 and an empty body the result is "{}" and eight spaces; with bodySize 1 it is
// cut to "{". A negative bodySize leaves the body as scripted.
QByteArray bodyOf(const LoopbackServer::Reply& reply)
{
    if (reply.bodySize < 0)
        return reply.body;
    const QByteArray start = reply.body.isEmpty() ? QByteArrayLiteral("{}") : reply.body;
    if (start.size() >= reply.bodySize)
        return start.left(reply.bodySize);
    QByteArray out(reply.bodySize, ' ');
    std::copy(start.begin(), start.end(), out.begin());
    return out;
}

// Host header without its port; "[::1]:443" gives "::1".
QString hostWithoutPort(const QByteArray& host)
{
    // The colons inside the brackets belong to the IPv6 address, so this form must be handled
    // before the search for a port. For "[::1]:443" the bracket closes at 4 and three characters
    // are taken from 1. Without a closing bracket the rest of the text is taken.
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        return QString::fromLatin1(host.mid(1, close < 0 ? -1 : close - 1));
    }
    const qsizetype colon = host.lastIndexOf(':');
    return QString::fromLatin1(colon < 0 ? host : host.left(colon));
}

}  // namespace

LoopbackServer::Reply LoopbackServer::Reply::json(int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

QByteArray LoopbackServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    // An absent header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool LoopbackServer::Request::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& pair) { return sameName(pair.first, name); });
}

LoopbackServer::LoopbackServer(QObject* parent) : QObject(parent) {}

// Listeners close first so that no new connection arrives during the teardown. The sockets are
// then aborted while their listeners, which own them, still exist.
LoopbackServer::~LoopbackServer()
{
    for (QSslServer* server : std::as_const(m_servers))
        server->close();
    // Sockets are children of their listener; cut them loose from this object first so
    // their last signals find nothing here.
    for (const auto& entry : m_connections) {
        // abort() can emit disconnected at once, and the handler would erase from m_connections
        // while this loop is walking over it.
        entry.first->disconnect(this);
        entry.first->abort();
    }
    m_connections.clear();
    qDeleteAll(m_servers);
    m_servers.clear();
}

// Builds a listener that is configured but not yet listening. start() calls it again for each
// address and each attempt, and deletes those it does not keep.
QSslServer* LoopbackServer::makeServer()
{
    const QByteArray keyPem = readResource(QStringLiteral(":/test/loopback.key"));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(fixtureCertificate());
    config.setPrivateKey(QSslKey(keyPem, QSsl::Rsa, QSsl::Pem));
    // The server asks the client for no certificate; the client's check of the server's
    // certificate is not affected.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Only HTTP/1.1 is offered, so clients never switch to HTTP/2.
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    auto* server = new QSslServer(this);
    server->setSslConfiguration(config);
    // A TLS listener offers a connection once its handshake is done, through this signal
    // rather than newConnection.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] { accept(server); });
    // A failed handshake leaves the socket with its listener; nobody else will free it.
    connect(server, &QSslServer::errorOccurred, this,
            [](QSslSocket* socket, QAbstractSocket::SocketError) { socket->deleteLater(); });
    return server;
}

// A second call on a running server changes nothing and returns true. Without a readable
// certificate it fails before any port is taken.
bool LoopbackServer::start()
{
    if (!m_servers.isEmpty())
        return true;
    if (fixtureCertificate().isNull())
        return false;
    constexpr int kAttempts = 10;
    // The system picks the IPv4 port, and IPv6 must then get the same number. If that number is
    // taken there, both listeners are dropped and a new port is tried. On the tenth pass the IPv4
    // listener is kept alone instead.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QSslServer* v4 = makeServer();
        if (!v4->listen(QHostAddress::LocalHost, 0)) {
            qWarning("LoopbackServer: cannot listen: %s", qPrintable(v4->errorString()));
            delete v4;
            return false;
        }
        const quint16 port = v4->serverPort();
        // "localhost" may resolve to ::1 first; serve it there too on the same port.
        QSslServer* v6 = makeServer();
        if (v6->listen(QHostAddress::LocalHostIPv6, port)) {
            m_servers = {v4, v6};
            m_port = port;
            return true;
        }
        // Read before the delete, since the error is stored in the listener.
        const bool taken = v6->serverError() == QAbstractSocket::AddressInUseError;
        delete v6;
        if (taken && attempt + 1 < kAttempts) {
            delete v4;
            continue;
        }
        // No IPv6 loopback on this machine (or no common free port): IPv4 alone.
        m_servers = {v4};
        m_port = port;
        return true;
    }
    return false;
}

quint16 LoopbackServer::port() const
{
    return m_port;
}

QString LoopbackServer::origin(const QString& host) const
{
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("https://%1:%2").arg(shown).arg(m_port);
}

void LoopbackServer::on(const QByteArray& method, const QString& path, const Reply& reply)
{
    m_standing.insert(routeKey(method, path), reply);
}

// The responder runs for each matching request that finds no queued reply, and it wins over a
// standing reply for the same key.
void LoopbackServer::serve(const QByteArray& method, const QString& path, std::function<Reply(const Request&)> responder)
{
    m_responders.insert(routeKey(method, path), std::move(responder));
}

void LoopbackServer::fallback(std::function<Reply(const Request&)> responder)
{
    m_fallback = std::move(responder);
}

// Replies for one key add up here, whereas on() replaces the earlier one. Each is removed when it
// is used.
void LoopbackServer::queue(const QByteArray& method, const QString& path, const Reply& reply)
{
    m_queued[routeKey(method, path)].append(reply);
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    return m_requests;
}

// Sends a real GET to this server and waits for it to finish. Any HTTP status counts as an answer,
// even the default 404. Afterwards the request list and both counters are reset, so the probe
// leaves no trace in them; whatever was recorded before the call is lost too.
bool LoopbackServer::answers()
{
    QNetworkAccessManager network;
    // Declared after the manager, so the reply is destroyed before the manager that is its parent.
    const std::unique_ptr<QNetworkReply> probe(network.get(QNetworkRequest(QUrl(origin() + QStringLiteral("/loopback-probe")))));
    QNetworkReply* reply = probe.get();
    const bool finished = TOVRA_SHARED_STEP("the loopback service's first answer", [reply] { return reply->isFinished(); });
    // A failed connection or handshake also finishes the reply, but without a status code.
    const bool answered = finished && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    m_requests.clear();
    m_accepted = 0;
    m_streamed = 0;
    return answered;
}

int LoopbackServer::connectionCount() const
{
    return m_accepted;
}

qint64 LoopbackServer::streamedBytes() const
{
    return m_streamed;
}

// Compares the decoded path without the query, so "/a?x=1" and "/a?x=2" both count for "/a".
int LoopbackServer::count(const QByteArray& method, const QString& path) const
{
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
        return r.method == method && r.path == path;
    }));
}

// n is the total in m_requests, not the number still to come: with two already recorded, waiting
// for one more means passing 3.
bool LoopbackServer::waitForRequests(int n)
{
    return TOVRA_WAIT_FOR([&] { return m_requests.size() >= n; });
}

int LoopbackServer::heldCount() const
{
    return static_cast<int>(m_held.size());
}

void LoopbackServer::release(int index)
{
    if (index < 0 || index >= m_held.size()) {
        qWarning("LoopbackServer: no held reply at %d", index);
        return;
    }
    // Taken out of the list before anything is written, because processBuffer below may dispatch
    // the next request and append another held reply.
    const Held held = m_held.takeAt(index);
    if (!held.socket)
        return;
    // For a reply that is both held and delayed, the delay starts at the release.
    if (held.reply.delayMs > 0) {
        answerLater(held.socket, held.reply, held.head);
        return;
    }
    writeReply(held.socket, held.reply, held.head);
    // Requests that arrived behind the held one are still in the buffer, and no new readyRead is
    // due for them.
    processBuffer(held.socket);
}

// Releasing one reply can let a buffered request through that is held in turn; the loop runs until
// those are answered as well.
void LoopbackServer::releaseAll()
{
    while (!m_held.isEmpty())
        release(0);
}

void LoopbackServer::trustCertificate()
{
    const QSslCertificate certificate = fixtureCertificate();
    if (certificate.isNull())
        return;
    // The default configuration is a copy, so the change takes effect only when it is set back. A
    // certificate already in the list is not added twice.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (config.caCertificates().contains(certificate))
        return;
    config.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

void LoopbackServer::accept(QSslServer* server)
{
    while (server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket)
            continue;
        // The entry must exist before the first read, since readFrom ignores sockets without one.
        m_connections.emplace(socket, Connection{});
        ++m_accepted;
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { closeConnection(socket, false); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError) { closeConnection(socket, false); });
        // Data that came in before readyRead was connected may bring no further signal, so it is
        // read here.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void LoopbackServer::readFrom(QSslSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->second.buffer += socket->readAll();
    // Bytes keep collecting while a reply is pending, so the buffer needs a limit of its own: one
    // full header block plus one full body.
    if (it->second.buffer.size() > kMaxHeaderBytes + kMaxBodyBytes) {
        closeConnection(socket, false);
        return;
    }
    processBuffer(socket);
}

// Takes complete requests off the connection's buffer, one at a time: the next one waits
// until the reply of the current one has been written.
void LoopbackServer::processBuffer(QSslSocket* socket)
{
    for (;;) {
        // Looked up afresh on each pass, because the dispatch at the end of the last one may have
        // closed the connection and erased its entry.
        const auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->second.busy)
            return;
        Connection& conn = it->second;
        const qsizetype headerEnd = conn.buffer.indexOf("\r\n\r\n");
        // Applies to unfinished headers as well as complete ones. A block ending at 65532 makes
        // 65536 bytes with its blank line and passes; one byte more closes the connection without
        // a reply.
        if (headerEnd < 0 ? conn.buffer.size() > kMaxHeaderBytes : headerEnd + 4 > kMaxHeaderBytes) {
            closeConnection(socket, false);
            return;
        }
        if (headerEnd < 0)
            return;

        QList<QByteArray> lines = conn.buffer.left(headerEnd).split('\n');
        for (QByteArray& line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
        // Exactly three parts are required, as in "GET /a HTTP/1.1". A target that is a full URL
        // or "*" gets a 400.
        if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[1].startsWith('/')
            || !requestLine[2].startsWith("HTTP/1.")) {
            rejectAndClose(socket, 400, "bad request line");
            return;
        }

        Request request;
        request.method = requestLine[0];
        const QByteArray target = requestLine[1];
        // The query is split off before decoding, so an encoded "%3F" stays part of the path.
        // "/a%20b?x=1" gives rawPath "/a%20b", rawQuery "x=1" and path "/a b".
        const qsizetype mark = target.indexOf('?');
        request.rawPath = mark < 0 ? target : target.left(mark);
        request.rawQuery = mark < 0 ? QByteArray() : target.mid(mark + 1);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        request.query.setQuery(QString::fromUtf8(request.rawQuery));
        for (const QByteArray& line : std::as_const(lines)) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                rejectAndClose(socket, 400, "bad header line");
                return;
            }
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        request.host = hostWithoutPort(request.header("Host"));

        // Uploads are expected with a length; chunked ones are refused rather than guessed at.
        const QByteArray encoding = request.header("Transfer-Encoding");
        if (!encoding.isEmpty() && !sameName(encoding, "identity")) {
            rejectAndClose(socket, 501, "chunked upload not supported");
            return;
        }
        // No Content-Length means no body. Repeated headers must agree: 5 and 5 pass, 5 and 6 get
        // a 400, since the end of the body would be unclear.
        qint64 length = 0;
        bool lengthSeen = false;
        for (const auto& [name, value] : std::as_const(request.headers)) {
            if (!sameName(name, "Content-Length"))
                continue;
            bool ok = false;
            const qint64 parsed = value.toLongLong(&ok);
            if (!ok || parsed < 0 || (lengthSeen && parsed != length)) {
                rejectAndClose(socket, 400, "bad content length");
                return;
            }
            length = parsed;
            lengthSeen = true;
        }
        if (length > kMaxBodyBytes) {
            closeConnection(socket, false);
            return;
        }
        // Nothing has been taken off the buffer yet, so the next read parses the same headers
        // again. That is why continueSent is remembered: otherwise each partial read would send
        // another 100 Continue.
        if (conn.buffer.size() - (headerEnd + 4) < length) {
            if (!conn.continueSent && sameName(request.header("Expect"), "100-continue")) {
                conn.continueSent = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }

        request.body = conn.buffer.mid(headerEnd + 4, length);
        // What remains is the start of the next request. With headerEnd 60 and a length of 10, the
        // body starts at 64 and 74 bytes are removed.
        conn.buffer.remove(0, headerEnd + 4 + length);
        // Set before dispatch, which may write the reply at once and clear the flag again.
        conn.busy = true;
        conn.continueSent = false;
        const QByteArray connection = request.header("Connection").toLower();
        // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes it unless asked to
        // keep it.
        conn.closeAfterReply = connection.contains("close")
            || (requestLine[2] == "HTTP/1.0" && !connection.contains("keep-alive"));
        dispatch(socket, std::move(request));
    }
}

// The reply is chosen before the request is recorded, so a responder that looks at requests() does
// not find the current one there. If several flags are set, drop wins over hold, hold over never,
// and never over a delay. requestArrived comes last, after an immediate reply has been handed to
// the socket.
void LoopbackServer::dispatch(QSslSocket* socket, Request request)
{
    const bool head = request.method == "HEAD";
    const Reply reply = replyFor(request);
    m_requests.append(std::move(request));
    const int index = static_cast<int>(m_requests.size() - 1);

    if (reply.drop) {
        closeConnection(socket, true);
    } else if (reply.hold) {
        m_held.append({socket, reply, head});
    } else if (reply.never) {
        // The connection stays busy until the client gives up.
    } else if (reply.delayMs > 0) {
        answerLater(socket, reply, head);
    } else {
        writeReply(socket, reply, head);
    }
    emit requestArrived(index);
}

// Looks for a queued reply, then a responder, a standing reply and the fallback, and ends with a
// 404.
LoopbackServer::Reply LoopbackServer::replyFor(const Request& request)
{
    const QByteArray key = routeKey(request.method, request.path);
    const auto queued = m_queued.find(key);
    // A used-up queue stays in the hash as an empty list, which must fall through to the other
    // sources.
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    const auto responder = m_responders.constFind(key);
    if (responder != m_responders.constEnd())
        return (*responder)(request);
    const auto standing = m_standing.constFind(key);
    if (standing != m_standing.constEnd())
        return *standing;
    if (m_fallback)
        return m_fallback(request);
    return Reply::json(404, QByteArrayLiteral("{\"error\":\"not found\"}"));
}

void LoopbackServer::answerLater(const QPointer<QSslSocket>& socket, const Reply& reply, bool head)
{
    if (!socket)
        return;
    // The socket is the timer's context: a connection that goes away takes its timer along.
    QTimer::singleShot(reply.delayMs, socket.data(), [this, socket, reply, head] {
        if (!socket)
            return;
        writeReply(socket, reply, head);
        // The reply was written outside processBuffer's loop, so requests buffered during the
        // delay are picked up here.
        processBuffer(socket);
    });
}

void LoopbackServer::writeReply(QSslSocket* socket, const Reply& reply, bool head)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& conn = it->second;
    const bool close = conn.closeAfterReply;
    // These statuses carry no body in HTTP; bytes sent after them would be read as the start of
    // the next reply.
    const bool bodyless = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
    const QByteArray body = bodyless ? QByteArray() : bodyOf(reply);

    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool typed = false;
    for (const auto& [name, value] : reply.headers) {
        // Computed below from the real body and connection state; a scripted copy could contradict
        // them and upset the framing.
        if (sameName(name, "Content-Length") || sameName(name, "Connection") || sameName(name, "Transfer-Encoding"))
            continue;
        typed = typed || sameName(name, "Content-Type");
        out += name + ": " + value + "\r\n";
    }
    const bool paced = !bodyless && !head && (reply.streamSize >= 0 || reply.stallAfter >= 0);
    if (!bodyless) {
        if (!typed)
            out += "Content-Type: application/json\r\n";
        // A HEAD reply also states the length its body would have had, though the body is left
        // out.
        const qint64 length = reply.streamSize >= 0 ? reply.streamSize : body.size();
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // busy stays set here; pumpBody clears it once the whole body is written.
    if (paced) {
        socket->write(out);
        pumpBody(socket, reply, body, close);
        return;
    }
    if (!head)
        out += body;

    // Must come before closeConnection, which erases the entry that conn refers to.
    conn.busy = false;
    socket->write(out);
    if (close) {
        closeConnection(socket, true);
    } else if (reply.closeWhenIdle) {
        QTimer::singleShot(50, socket, [this, socket] { closeConnection(socket, true); });
    }
}

// Each byte depends only on its position in the whole body, so slices join without a seam.
// Position 262144, where the second 256 KiB slice begins, holds 100.
QByteArray LoopbackServer::patternBytes(qint64 offset, qint64 length)
{
    QByteArray out(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        out[i] = static_cast<char>((offset + i) % 251);
    return out;
}

// Writes the body a slice at a time whenever the socket has little left to send; the
// connection stays busy until the last byte went out, or for good when it stalls.
void LoopbackServer::pumpBody(QSslSocket* socket, const Reply& reply, const QByteArray& body, bool close)
{
    static constexpr qint64 slice = 256 * 1024;
    static constexpr qint64 inFlight = 1024 * 1024;
    const qint64 total = reply.streamSize >= 0 ? reply.streamSize : body.size();
    // With a total of 1000, a stallAfter of 300 sends 300 bytes and then goes quiet, while 2000
    // sends everything.
    const qint64 limit = reply.stallAfter >= 0 ? std::min(reply.stallAfter, total) : total;
    const bool generated = reply.streamSize >= 0;
    // Shared, because connect() stores a copy of the lambda and the direct call below uses
    // another; both must advance the same offset and drop the same link.
    auto offset = std::make_shared<qint64>(0);
    auto link = std::make_shared<QMetaObject::Connection>();
    const auto pump = [this, socket, body, generated, total, limit, close, offset, link] {
        if (m_connections.find(socket) == m_connections.end()) {
            QObject::disconnect(*link);
            return;
        }
        // Counts plain and encrypted bytes still waiting. Just under the 1 MiB mark one more slice
        // is added, and the next encryptedBytesWritten resumes the loop.
        while (*offset < limit && socket->encryptedBytesToWrite() + socket->bytesToWrite() < inFlight) {
            const qint64 length = std::min(slice, limit - *offset);
            socket->write(generated ? patternBytes(*offset, length) : body.mid(*offset, length));
            *offset += length;
            m_streamed += length;
        }
        // True while the socket is still draining, and for good after a stall, which leaves busy
        // set.
        if (*offset < total)
            return;
        QObject::disconnect(*link);
        m_connections.at(socket).busy = false;
        if (close)
            closeConnection(socket, true);
        else
            processBuffer(socket);
    };
    *link = connect(socket, &QSslSocket::encryptedBytesWritten, this, pump);
    // Sends the first slices directly; a body of zero bytes is finished by this call.
    pump();
}

// Refuses a request that could not be parsed. It never reaches dispatch, so it is not recorded.
// The connection closes because the start of the next request is unknown. The error text goes into
// the JSON unescaped and must contain no quotes or backslashes.
void LoopbackServer::rejectAndClose(QSslSocket* socket, int status, const QByteArray& error)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->second.busy = true;
    it->second.closeAfterReply = true;
    writeReply(socket, Reply::json(status, "{\"error\":\"" + error + "\"}"), false);
}

// Forgets the connection at once; a graceful close lets written bytes go out first.
void LoopbackServer::closeConnection(QSslSocket* socket, bool graceful)
{
    // Erasing first makes a second call harmless, such as one from the signals that abort() emits.
    if (m_connections.erase(socket) == 0)
        return;
    socket->disconnect(this);
    // A socket that is no longer connected would not emit disconnected again, so waiting for it
    // would leave the socket undeleted.
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    socket->abort();
    // Deletion is deferred because this may run inside one of the socket's own signals.
    socket->deleteLater();
}
