#pragma once

#include <QByteArray>
#include <QNetworkReply>

// What a reply holds to read. An aborted one (a deadline or a size limit cut it) is closed:
// it holds nothing, and reading it would only warn.
inline QByteArray replyBody(QNetworkReply* reply)
{
    return reply->isOpen() ? reply->readAll() : QByteArray();
}
