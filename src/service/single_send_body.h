#pragma once

#include <QByteArray>
#include <QIODevice>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A request body the network layer may send once. Qt's HTTP layer sends a request again by
// itself when the connection closes before any reply byte, rewinding the body first; that
// second send happens behind the caller's back, so a write could be applied twice and a read
// would reach the service more often than the client's own single retry allows. This body
// refuses the rewind once the request may have gone out (any byte read, and always for an
// empty body, where no read tells), which turns the silent resend into an error the pipeline
// answers itself. Before that, a rewind is harmless: the request never left, as when a kept
// connection turns out to be closed before anything was written to it.
class SingleSendBody : public QIODevice {
public:
    explicit SingleSendBody(QByteArray bytes, QObject* parent = nullptr);

    // Sends a request with such a body, a GET too (with an empty one), so that the network
    // layer never repeats it on its own.
    static QNetworkReply* send(QNetworkAccessManager* network, const QNetworkRequest& request,
                               const QByteArray& method, const QByteArray& payload);

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes.size(); }
    bool seek(qint64 position) override;
    bool reset() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool mayHaveLeft() const { return handedOut || bytes.isEmpty(); }

    QByteArray bytes;
    bool handedOut = false;
};
