#pragma once

#include "native/json_values.h"

#include <QJsonObject>
#include <QString>

// The targets the desktop itself derives for the feature pages (quant navigation, data
// workbench, market briefing, IPO source, calendar export and subscription list). A plan for
// these keys is accepted only when its target is exactly the derived one. Each function answers
// the whole target, or the empty object when the observed page cannot take the command.
namespace TovraNative {

// The family keys and "tovra:open-feature" toward the A-share subscription calendar.
QJsonObject materializeFeature(const QString& key, const QJsonObject& args, const QJsonObject& snapshot);

// The family rules, continuing materializeFeature once its common checks have passed; "base"
// is the frame built so far.
QJsonObject quantTarget(const QString& key, const QJsonObject& snapshot);
QJsonObject dataTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base);
QJsonObject briefingTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot,
                           QJsonObject base);
QJsonObject ipoTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base);

// A counter read as a whole number, plus one; none when it lies beyond the exact integers.
inline std::optional<QJsonValue> nextCount(const QJsonValue& counter)
{
    const std::optional<qint64> count = wholeNumber(counter);
    if (!count)
        return std::nullopt;
    return QJsonValue(*count + 1);
}

}  // namespace TovraNative
