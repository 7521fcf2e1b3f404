#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// A JSON value written inline in a test.
inline QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}
inline QJsonObject jsonObject(const char* text)
{
    return json(text).toObject();
}
inline QJsonArray jsonArray(const char* text)
{
    return json(text).toArray();
}
