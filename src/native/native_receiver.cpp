/*
 * Reads the page that a command's key addresses, and later decides whether a second reading still
 * shows the same state. Observation works by elimination: the first group that claims the key
 * picks the read operation, and charts take what is left. Feature, personal, navigation and chart
 * reads are handed to their own observers together with the callback. An empty object stands for a
 * refused or failed reading, and the comparison never accepts one.
 */
#include "native/native_receiver.h"

#include "native/feature_observation.h"
#include "native/json_values.h"
#include "native/personal_observation.h"
#include "native/route_observation.h"

namespace TovraNative {

namespace {

const QLatin1String chartSchema("tovra.native-chart-observation/v1");

// Rows whose page names the account it shows: accepted only for the signed-in account. A
// signed-out session is never given an observation, even by a page that reports an empty account.
bool forAccount(const QJsonObject& observation, const TovraChatSession& session)
{
    return !session.account.isEmpty() && observation.value(QLatin1String("accountId")) == QJsonValue(session.account);
}

bool hasSchema(const QJsonObject& observation, const char* schema)
{
    return observation.value(QLatin1String("schemaVersion")) == QJsonValue(QLatin1String(schema));
}

}  // namespace

QJsonObject observe(const NativeCallback& callback, const TovraChatSession& session, const QString& instanceId,
                    const QJsonObject& command, const QString& executionId)
{
    if (!callback)
        return {};
    const QString key = TovraNative::key(command);
    // Unknown keys must stop here, before any page is asked, because the last return treats every
    // unclaimed key as a chart command.
    if (!knownKey(key))
        return {};
    const QJsonObject inner = command.value(QLatin1String("command")).toObject();
    const QJsonObject args = inner.value(QLatin1String("args")).toObject();
    const QJsonObject keyAndArgs{{"key", key}, {"args", args}};

    // Opening a feature takes this path only when its targetId is protected. Otherwise the key
    // falls through to observeNavigation, so this test has to stay ahead of the general "tovra:"
    // one.
    if (!featureFamily(key).isEmpty()
        || (key == QLatin1String("tovra:open-feature")
            && protectedFeature(args.value(QLatin1String("targetId")).toString())))
        return observeFeature(callback, session, key, args, executionId);
    if (guideKey(key))
        return callback(QStringLiteral("read_guide_native"), QJsonObject(), true);
    if (key.startsWith(QLatin1String("compact-ui:"))) {
        QJsonObject arguments{{"key", key}};
        // These commands carry their arguments under "parameters", which the page receives as
        // "args"; when they are absent, no "args" member is sent.
        if (inner.contains(QLatin1String("parameters")))
            arguments.insert(QStringLiteral("args"), inner.value(QLatin1String("parameters")));
        return callback(QStringLiteral("read_compact_native"), arguments, true);
    }
    if (marketKey(key)) {
        const QString operation = key.startsWith(QLatin1String("hot-page:")) ? QStringLiteral("read_hot_native")
                                                                             : QStringLiteral("read_terminal_native");
        const QJsonObject observation = callback(operation, keyAndArgs, true);
        return forAccount(observation, session) ? observation : QJsonObject();
    }
    if (newsKey(key)) {
        // A field that is not allowed is refused before the page is read at all.
        if (!newsFieldAllowed(newsField(key, args)))
            return {};
        QJsonObject arguments = keyAndArgs;
        arguments.insert(QStringLiteral("executionId"), executionId);
        const QJsonObject observation = callback(QStringLiteral("read_news_native"), arguments, true);
        // A reply with another schema or another account becomes the empty object, which
        // samePreparedState refuses.
        return hasSchema(observation, "tovra.native-news-observation/v1") && forAccount(observation, session)
            ? observation
            : QJsonObject();
    }
    if (personalKey(key))
        return observePersonal(callback, session, key, args);
    if (petKey(key))
        return callback(QStringLiteral("read_companion_native"), QJsonObject(), true);
    if (key.startsWith(QLatin1String("ipo-page:"))) {
        QJsonObject arguments = keyAndArgs;
        arguments.insert(QStringLiteral("executionId"), executionId);
        const QJsonObject observation = callback(QStringLiteral("read_ipo_native"), arguments, true);
        return hasSchema(observation, "tovra.native-ipo-observation/v1") && forAccount(observation, session)
            ? observation
            : QJsonObject();
    }
    if (key.startsWith(QLatin1String("tovra:")))
        return observeNavigation(callback, key, args);
    return observeChart(callback, session, instanceId);
}

bool samePreparedState(const QJsonObject& prepared, const QJsonObject& fresh)
{
    // Two empty observations are equal as JSON but prove nothing about the page, so they must not
    // match.
    if (prepared.isEmpty() || fresh.isEmpty())
        return false;
    // Observations other than charts have to be identical in every member.
    if (prepared.value(QLatin1String("schemaVersion")) != QJsonValue(chartSchema))
        return prepared == fresh;
    const QJsonValue before = prepared.value(QLatin1String("paintEpoch"));
    const QJsonValue after = fresh.value(QLatin1String("paintEpoch"));
    // wholeNumber reads a missing epoch as 0, so the type is tested first to keep an absent epoch
    // from passing as a number.
    if (!before.isDouble() || !after.isDouble())
        return false;
    const std::optional<qint64> beforeEpoch = wholeNumber(before);
    const std::optional<qint64> afterEpoch = wholeNumber(after);
    // A prepared epoch of 12 accepts 12 or 15 but refuses 11, since repainting only moves the
    // epoch forward.
    if (!beforeEpoch || !afterEpoch || *beforeEpoch < 0 || *afterEpoch < *beforeEpoch)
        return false;
    // Member by member, so that a large observation is not copied on every poll.
    if (prepared.size() != fresh.size())
        return false;
    // With equal sizes, finding each prepared member unchanged in the fresh object also proves
    // that the fresh one has no extra member.
    for (auto it = prepared.constBegin(); it != prepared.constEnd(); ++it) {
        if (it.key() != QLatin1String("paintEpoch") && fresh.value(it.key()) != it.value())
            return false;
    }
    return true;
}

}  // namespace TovraNative
