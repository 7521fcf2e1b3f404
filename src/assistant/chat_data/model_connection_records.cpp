/*
 * Covers the life of a model connection on the client: filtering the listed ones, vetting a typed
 * endpoint, building the body to send and judging from a later list whether the write happened.
 * The last step reads back the endpoint, models and expected revision that the body builder wrote,
 * so their field names must stay in step. No state is kept between calls.
 */
#include "assistant/chat_data/model_connection_records.h"

namespace chat {

namespace {

// Gives each tier the same value: "m" becomes {"fast": "m", "reasoning": "m", "pro": "m"}.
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
        // Both comparisons are exact, and an entry that is not an object becomes an empty one and
        // fails them.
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
        // The single model given is compared with the reasoning tier. With stored tiers a, b, c
        // for fast, reasoning and pro, sending b keeps all three, while sending d replaces all
        // three with d.
        body.insert(QStringLiteral("models"), models.value(QLatin1String("reasoning")).toString() == model ? models : allTiers(model));
        body.insert(QStringLiteral("efforts"), connection.value(QLatin1String("efforts")).toObject());
        body.insert(QStringLiteral("capabilities"), connection.value(QLatin1String("capabilities")).toObject());
        // Names the revision being edited; connectionWriteShown later looks for a different one as
        // proof of the edit.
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

bool connectionWriteShown(const QJsonObject& list, const QString& method, const QString& id, const QJsonObject& body,
                          const QStringList& before)
{
    // Must come before the loop, or setting the default would be judged as a create, which is also
    // a POST.
    if (method == QLatin1String("POST") && id == QLatin1String("default"))
        return list.value(QLatin1String("defaultConnectionId")) == body.value(QLatin1String("connectionId"));
    const QJsonArray listed = listedConnections(list);
    // Only endpoint and reasoning model are compared; a differing label does not prevent a match.
    const auto sameAsSent = [&body](const QJsonObject& connection) {
        return connection.value(QLatin1String("endpoint")) == body.value(QLatin1String("endpoint"))
            && connection.value(QLatin1String("models")).toObject().value(QLatin1String("reasoning"))
            == body.value(QLatin1String("models")).toObject().value(QLatin1String("reasoning"));
    };
    for (const QJsonValue& value : listed) {
        const QJsonObject connection = value.toObject();
        const QString listedId = connection.value(QLatin1String("id")).toString();
        // An older connection with the same endpoint and model is in `before`, so it cannot pass
        // for the new one.
        if (method == QLatin1String("POST") && !before.contains(listedId) && sameAsSent(connection))
            return true;
        // The id settles an edit either way, and the unchanged revision means the old record is
        // still being shown.
        if (method == QLatin1String("PUT") && listedId == id)
            return sameAsSent(connection) && connection.value(QLatin1String("revision")) != body.value(QLatin1String("expectedRevision"));
        if (method == QLatin1String("DELETE") && listedId == id)
            return false;
    }
    // Reaching the end proves a disable, since the id was not found; for a create or edit it means
    // no match.
    return method == QLatin1String("DELETE");
}

}  // namespace chat
