#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the fundamentals panel reads of a stock-detail record and how it writes it, free of
// widgets: which measurements pass the currency and validation rules, their texts and links.
namespace facts {

// The record's identity: "f10"."symbol", else "profile"."ts_code", else "profile"."symbol".
QString recordIdentity(const QJsonObject& data);

// "profile" with every non-null member of "f10"."profile" over it.
QJsonObject mergedProfile(const QJsonObject& data);

// Profile fields shown, in order, and the description fields in order of preference.
const QStringList& profileFields();
const QStringList& descriptionFields();

// The preferred keys that are present, then the others in sorted order.
QStringList orderedMetricKeys(const QJsonObject& metrics);

// Whether a measurement may be shown for an instrument of the service's asset kind.
bool metricShown(const QString& key, const QJsonObject& metric, const QString& asset);

// "12.30 ×", "4.10 %", "USD 1,234.00", "1,000.00  shares": two decimals in the desktop locale.
QString metricValue(const QJsonObject& metric);

// Source, period, basis and observation time, those not empty, joined by " · ".
QString metricDetail(const QJsonObject& metric);

// The source document's address when it is https with a host and no user information;
// otherwise an empty URL.
QUrl sourceLink(const QJsonObject& metric);

// The caption of a key: the Simplified table for Chinese, else the key spelled out.
QString caption(const QString& key, const QString& language);

}  // namespace facts
