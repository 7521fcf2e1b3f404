#pragma once

#include <QDate>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>

// Values of the quote page's own chart control entries, free of widgets.
namespace chartEntryValues {

// The assistant's key of a range: "1mo" gives "1m", "max" gives "all", others are unchanged.
QString rangeKey(const QString& range);

// The "dates" value: an object of exactly "from" and "to", both "yyyy-MM-dd", from not after to
// and to not after today; none for anything else.
std::optional<std::pair<QDate, QDate>> dateRange(const QJsonValue& value, QDate today);

}  // namespace chartEntryValues
