#pragma once

#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

// Shared by the client's source files only.

// A URL of base + path (set as decoded text, so the URL class encodes it) + query.
QUrl endpoint(const QString& base, const QString& path, const QUrlQuery& query);

// A pattern that must match the whole text (no trailing line end slips through "$").
QRegularExpression wholePattern(const char* pattern);
bool matchesWhole(const QRegularExpression& pattern, const QString& text);

// The user-facing text of a failed reply.
QString errorMessage(const QJsonObject& body, int status, const QString& fallback);
