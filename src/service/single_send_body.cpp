/*
 * Serves one byte array to the network layer and remembers whether any of it was read. Each send
 * makes a fresh body; reading sets the flag that seek and reset consult before they move the
 * position.
 */
#include "service/single_send_body.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstring>

SingleSendBody::SingleSendBody(QByteArray content, QObject* parent) : QIODevice(parent), bytes(std::move(content))
{
    open(QIODevice::ReadOnly);
}

QNetworkReply* SingleSendBody::send(QNetworkAccessManager* network, const QNetworkRequest& request,
                                    const QByteArray& method, const QByteArray& payload)
{
    // The reply that will own the body does not exist yet, so the body gets its parent afterwards
    // and is then deleted with the reply.
    auto* body = new SingleSendBody(payload);
    QNetworkReply* reply = network->sendCustomRequest(request, method, body);
    body->setParent(reply);
    return reply;
}

bool SingleSendBody::seek(qint64 position)
{
    if (position != pos() && mayHaveLeft())
        return false;
    return QIODevice::seek(position);
}

bool SingleSendBody::reset()
{
    if (mayHaveLeft())
        return false;
    return QIODevice::seek(0);
}

qint64 SingleSendBody::readData(char* data, qint64 maxSize)
{
    const qint64 offset = pos();
    const qint64 count = qMin(maxSize, qint64(bytes.size()) - offset);
    if (count <= 0)
        return 0;
    std::memcpy(data, bytes.constData() + offset, size_t(count));
    handedOut = true;
    return count;
}

qint64 SingleSendBody::writeData(const char*, qint64)
{
    return -1;
}
