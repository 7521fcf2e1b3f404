#include "native/confirmers.h"

#include "native/json_values.h"

#include <utility>

namespace TovraNative {

bool confirmedIpo(const QJsonObject& target, const QJsonObject& after)
{
    // Settled: ready, not loading (a page that does not say counts as loading), the same
    // account, and no failure of any kind shown.
    if (!member(after, "ready").toBool(false) || member(after, "loading").toBool(true)
        || !sameMember(after, target, "accountId") || member(after, "error").toBool(false)
        || !textMember(after, "nativeErrorCode").isEmpty())
        return false;
    // Every filter shows what was asked for, whatever the command changed.
    static constexpr std::pair<const char*, const char*> filters[] = {
        {"month", "renderedMonth"}, {"market", "renderedMarket"}, {"eventType", "renderedEventType"},
        {"view", "renderedView"},   {"search", "renderedSearch"},
    };
    for (const auto& [requested, rendered] : filters) {
        if (!after.contains(QLatin1String(requested)) || member(after, requested) != member(after, rendered))
            return false;
    }
    if (target.contains(QLatin1String("requestRevision"))) {
        return sameMember(after, target, "requestRevision") && sameMember(after, target, "month")
            && member(after, "loadedMonth") == member(target, "month")
            && (!target.contains(QLatin1String("selectedDay")) || sameMember(after, target, "selectedDay"));
    }
    const QString field = textMember(target, "field");
    return !field.isEmpty() && after.value(field) == member(target, "value");
}

}  // namespace TovraNative
