#pragma once

#include <QByteArray>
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

// An object as a reply body or request body is written on the wire.
inline QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `object` with the members of `extra` added or replaced.
inline QJsonObject merged(QJsonObject object, const QJsonObject& extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}
