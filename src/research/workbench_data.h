#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The data workbench's texts, parameters, query items, result summary and CSV, apart from the
// panel's widgets. Pure.

// The display text of a value: "—" for null, "是"/"否", numbers as C's "%.12g" whatever the
// locale, an object's "cn", "en", "name" or "label" string, else compact JSON.
QString workbenchValueText(const QJsonValue& value);
// The Simplified Chinese label of a result field; an unknown key is its own label.
QString workbenchFieldName(const QString& key);

// One parameter of a dataset as the panel checks and sends it: {"name", "type" ("text", "date",
// "integer" or "enum"), "required", "value", "options"}. `valueOf` gives an editor's value by
// parameter name (a line editor's text as typed, a choice's data).
QJsonArray workbenchParameters(const QJsonObject& dataset, const std::function<QString(const QString&)>& valueOf);
// Whether every parameter may be sent: required ones filled, dates as yyyy-MM-dd, integers in
// the 64-bit range, choices among their options.
bool validWorkbenchParameters(const QJsonArray& parameters);
// The query items of a workbench query: "limit" first, then each filled editor's value trimmed,
// dates without hyphens. `editorValues` are (parameter name, raw value) pairs in editor order.
QList<std::pair<QString, QString>> workbenchQueryItems(int limit, const QJsonArray& parameters,
                                                       const QList<std::pair<QString, QString>>& editorValues);

// The largest row limit a dataset allows: its "max_rows", within 1…1000 (1000 when missing).
int workbenchRowLimit(const QJsonObject& dataset);
// The category key of a dataset: its "domain" text, else its "category" text.
QString workbenchCategory(const QJsonObject& dataset);
// Whether a dataset is listed under the category filter and the search text.
bool workbenchListed(const QJsonObject& dataset, const QString& category, const QString& needle);

// The status line after a query: count, source, data date and a coverage warning.
QString workbenchResultSummary(const QJsonObject& reply);
// The string elements of a reply's "fields", or the first row's keys when it has none.
QStringList workbenchResultFields(const QJsonObject& reply);

// The CSV of a result: a byte-order mark, quoted cells, CR LF between lines and none after the
// last, and an apostrophe in front of text a spreadsheet would take for a formula.
QByteArray workbenchCsv(const QStringList& fields, const QJsonArray& rows);
// The digest that names a result: SHA-256 of the compact {"fields", "rows"}.
QString workbenchResultHash(const QStringList& fields, const QJsonArray& rows);

// The file name of an export the assistant asks for: "tovra-", the dataset id, "-", the day of
// `now` in UTC as yyyy-MM-dd, ".csv". UTC, so that the name does not hang on the machine's zone.
QString workbenchExportName(const QString& dataset, const QDateTime& now);
