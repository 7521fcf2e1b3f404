#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// The member's own model connections: which are listed, which endpoints are accepted and what
// a create or edit sends. Pure functions; the key is only ever passed through, never kept.
namespace chat {

// The connections the member registered and that are active, in the reply's order.
QJsonArray listedConnections(const QJsonObject& body);

// The endpoint a save may send: the trimmed text as a URL when it is https with a host and has
// no user information, query or fragment; an invalid URL otherwise.
QUrl acceptedEndpoint(const QString& text);

// The body of a create (`connection` empty) or an edit of `connection`. The key is added only
// when one was typed.
QJsonObject connectionWriteBody(const QJsonObject& connection, const QUrl& endpoint, const QString& model,
                                const QString& apiKey);

// Whether a list reply (`list`) shows a write as done, for a write whose reply never said: a
// create as a listed connection with the sent endpoint and reasoning model that was not among
// `before` (the ids listed when it was sent); an edit as that connection with the sent endpoint
// and reasoning model under another revision than the one the edit named; setting the default
// as that default; a disable as the connection no longer listed.
bool connectionWriteShown(const QJsonObject& list, const QString& method, const QString& id, const QJsonObject& body,
                          const QStringList& before);

}  // namespace chat
