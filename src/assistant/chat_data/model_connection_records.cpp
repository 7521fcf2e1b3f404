#include "assistant/chat_data/model_connection_records.h"

namespace chat {

namespace {

QJsonObject allTiers(const QJsonValue& value)
{
    return {{"fast", value}, {"reasoning", value}, {"pro", value}};
}

}  // namespace

QJsonArray listedConnections(const QJsonObject& body)
{
    QJsonArray listed;
    for (const QJsonValue& value : body.value(QLatin1String("connections")).toArray()) {
        const QJsonObject connection = value.toObject();
        if (connection.value(QLatin1String("credentialSource")) == QJsonValue(QStringLiteral("USER"))
            && connection.value(QLatin1String("status")) == QJsonValue(QStringLiteral("ACTIVE")))
            listed.append(connection);
    }
    return listed;
}

QUrl acceptedEndpoint(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return {};
    return url;
}

QJsonObject connectionWriteBody(const QJsonObject& connection, const QUrl& endpoint, const QString& model,
                                const QString& apiKey)
{
    const bool editing = !connection.isEmpty();
    const QString label = connection.value(QLatin1String("label")).toString();
    QJsonObject body{{"kind", "API"},
                     {"label", label.isEmpty() ? QStringLiteral("我的 API") : label},
                     {"protocol", "OPENAI_CHAT_COMPLETIONS"},
                     {"endpoint", endpoint.toString()}};
    if (editing) {
        const QJsonObject models = connection.value(QLatin1String("models")).toObject();
        body.insert(QStringLiteral("models"), models.value(QLatin1String("reasoning")).toString() == model ? models : allTiers(model));
        body.insert(QStringLiteral("efforts"), connection.value(QLatin1String("efforts")).toObject());
        body.insert(QStringLiteral("capabilities"), connection.value(QLatin1String("capabilities")).toObject());
        body.insert(QStringLiteral("expectedRevision"), connection.value(QLatin1String("revision")));
    } else {
        body.insert(QStringLiteral("models"), allTiers(model));
        body.insert(QStringLiteral("efforts"), allTiers(QStringLiteral("none")));
        body.insert(QStringLiteral("capabilities"), QJsonObject{{"functionTools", true}, {"jsonSchema", false}, {"nativeSearch", false}});
    }
    if (!apiKey.isEmpty())
        body.insert(QStringLiteral("apiKey"), apiKey);
    return body;
}

}  // namespace chat
