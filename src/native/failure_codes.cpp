#include "native/native_receiver.h"

#include "native/json_values.h"
#include "native/page_failure_codes.h"

#include <QJsonArray>

namespace TovraNative {

namespace {

// The feature pages' codes: taken from the page's "nativeErrorCode", proved only when the target
// lists the code and the failure belongs to the request the command started.
QString failureFeature(const QJsonObject& target, const QJsonObject& after)
{
    const QString code = textMember(after, "nativeErrorCode");
    if (code.isEmpty() || !sameMember(after, target, "accountId") || !isTrue(after, "connected")
        || !member(target, "failureCodes").toArray().contains(QJsonValue(code)))
        return {};
    bool proved = false;
    if (code == PageFailure::dataCatalog)
        proved = sameMember(after, target, "catalogGeneration") && isText(after, "phase", QLatin1String("catalog-error"))
            && isTrue(after, "failureVisible");
    else if (code == PageFailure::dataQuery)
        proved = sameMember(after, target, "epoch") && sameMember(after, target, "querySequence")
            && isText(after, "queryState", QLatin1String("failed")) && sameMember(after, target, "formHash")
            && isTrue(after, "failureVisible");
    else if (code == PageFailure::marketBrief)
        proved = sameMember(after, target, "requestRevision") && isFalse(after, "loading");
    else if (code == PageFailure::ipoAlternate)
        proved = sameMember(after, target, "readRevision") && isFalse(after, "busy");
    return proved ? code : QString();
}

// The news tools' and the IPO calendar's codes, tied to the read the command started.
QString failure(const QJsonObject& target, const QJsonObject& after)
{
    if (!sameMember(after, target, "accountId") || !isTrue(after, "ready"))
        return {};
    if (isText(target, "feature", QLatin1String("news")) || isText(target, "feature", QLatin1String("analysis"))) {
        if (!isFalse(after, "busy") || member(after, "mode") != member(target, "feature"))
            return {};
        if (isText(target, "field", QLatin1String("filters")))
            return sameMember(after, target, "catalogRevision") && isText(after, "catalogError", PageFailure::newsCatalog)
                ? QString(PageFailure::newsCatalog)
                : QString();
        // Matched by the read that finished, not by the one last requested.
        const QJsonValue planned = member(target, "readRevision");
        return planned.isDouble() && member(after, "completedRead") == planned
                && isText(after, "readError", PageFailure::newsRead)
            ? QString(PageFailure::newsRead)
            : QString();
    }
    if (isText(target, "feature", QLatin1String("ipo"))) {
        // The calendar export names no request revision: its failure counts at any.
        const bool sameRequest =
            !target.contains(QLatin1String("requestRevision")) || sameMember(after, target, "requestRevision");
        return isFalse(after, "loading") && isText(after, "nativeErrorCode", PageFailure::ipoCalendar) && sameRequest
            ? QString(PageFailure::ipoCalendar)
            : QString();
    }
    return {};
}

}  // namespace

QString failureCode(const QJsonObject& target, const QJsonObject& after)
{
    const QString code = failureFeature(target, after);
    return code.isEmpty() ? failure(target, after) : code;
}

}  // namespace TovraNative
