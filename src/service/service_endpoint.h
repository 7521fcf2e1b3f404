#pragma once

#include "market/whole_text.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "service/tovra_api.h"

// Shared by the client's source files only.

// A URL of base + path (set as decoded text, so the URL class encodes it) + query.
QUrl endpoint(const QString& base, const QString& path, const QUrlQuery& query);


// The user-facing text of a failed reply.
QString errorMessage(const QJsonObject& body, int status, const QString& fallback);

// What a caller hears when the login session changed while its request ran.
TovraResult staleSessionResult();

// The compact JSON text of a request body.
QByteArray compactJson(const QJsonObject& body);

// A Cookie header of these cookies, in their order ("name=value; name=value").
QByteArray cookieHeader(const QList<QNetworkCookie>& cookies);

// The account and private workspace a "/quant/api/session" reply proves: authenticated, the
// account id a string, the shared identity issued by the expected issuer to that same
// account, and a non-nil UUID workspace id repeated in "workspace"."id". Both empty when
// the reply proves nothing. One check for the read that pins the workspace and for the
// identity check before every quant write.
struct QuantWorkspaceProof {
    QString account;
    QString workspace;
    bool holds() const { return !account.isEmpty(); }
};
QuantWorkspaceProof quantWorkspaceProof(const QJsonObject& body);
