// Feeds arbitrary JSON, as the service's materialised plan and the command, as the desktop's
// snapshot and as the observations after a command, through the plan check, the confirmation
// and the page failure codes. Plans are checked as sent and sealed again, so that the target
// rules are reached behind a valid envelope. None may crash; a plan that passes must be intact
// and its target must agree with the snapshot; a failure code must be one the pages record.
#include "market/terminal_controls.h"
#include "native/feature_observation.h"
#include "native/feature_targets.h"
#include "native/native_receiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

QJsonObject part(const QJsonObject& input, const char* name)
{
    return input.contains(QLatin1String(name)) ? input.value(QLatin1String(name)).toObject() : input;
}

// The fuzzed command under an advertised key: its own when it names one, else one chosen by size.
QJsonObject commandWithKey(QJsonObject command, size_t size)
{
    if (TovraNative::knownKey(TovraNative::key(command)))
        return command;
    const QStringList& keys = TovraNative::keys();
    QJsonObject inner = command.value(QLatin1String("command")).toObject();
    inner.insert(QStringLiteral("canonicalActionKey"), keys.at(qsizetype(size % size_t(keys.size()))));
    command.insert(QStringLiteral("category"), QStringLiteral("navigation"));
    command.insert(QStringLiteral("command"), inner);
    return command;
}

QJsonObject sealed(QJsonObject plan, const QJsonObject& input, const QJsonObject& command, const QJsonObject& target)
{
    plan.insert(QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ui-materialized/v1"));
    plan.insert(QStringLiteral("sourceSha256"), TovraNative::sourcePin());
    plan.insert(QStringLiteral("instanceId"), input.value(QLatin1String("instanceId")));
    plan.insert(QStringLiteral("inputHash"), TerminalControls::digest(input));
    plan.insert(QStringLiteral("commandHash"), TerminalControls::digest(command));
    plan.insert(QStringLiteral("beforeHash"), TerminalControls::digest(input.value(QLatin1String("snapshot"))));
    plan.insert(QStringLiteral("target"), target);
    plan.remove(QStringLiteral("hash"));
    plan.insert(QStringLiteral("hash"), TerminalControls::digest(plan));
    return plan;
}

bool is(const QJsonValue& value, const char* text)
{
    return value == QJsonValue(QLatin1String(text));
}

// What every accepted plan's target must show of the snapshot it was made for.
void checkAccepted(const QJsonObject& plan, const QJsonObject& input, const QJsonObject& command)
{
    const QString key = TovraNative::key(command);
    require(TovraNative::knownKey(key));
    QJsonObject unhashed = plan;
    unhashed.remove(QStringLiteral("hash"));
    require(plan.value(QLatin1String("hash")) == QJsonValue(TovraNative::digest(unhashed)));
    require(plan.value(QLatin1String("inputHash")) == QJsonValue(TovraNative::digest(input)));
    require(plan.value(QLatin1String("commandHash")) == QJsonValue(TovraNative::digest(command)));

    const QJsonObject target = plan.value(QLatin1String("target")).toObject();
    const QJsonObject snapshot = input.value(QLatin1String("snapshot")).toObject();
    const QJsonObject args = command.value(QLatin1String("command")).toObject().value(QLatin1String("args")).toObject();
    require(!target.isEmpty());
    const bool feature = !TovraNative::featureFamily(key).isEmpty()
        || (key == QLatin1String("tovra:open-feature")
            && TovraNative::protectedFeature(args.value(QLatin1String("targetId")).toString()));
    if (feature) {
        require(target == TovraNative::materializeFeature(key, args, snapshot));
        require(target.value(QLatin1String("action")) == QJsonValue(key));
        require(!snapshot.value(QLatin1String("accountId")).toString().isEmpty());
        require(target.value(QLatin1String("accountId")) == snapshot.value(QLatin1String("accountId")));
    } else if (TovraNative::marketKey(key) && !TovraNative::guideKey(key)) {
        require(target.value(QLatin1String("action")) == QJsonValue(key));
        require(snapshot.value(QLatin1String("ready")) == QJsonValue(true));
    } else if (key.startsWith(QLatin1String("chart")) || key.startsWith(QLatin1String("drawing:"))) {
        require(is(target.value(QLatin1String("feature")), "chart"));
        require(target.value(QLatin1String("beforeHash")) == snapshot.value(QLatin1String("stateHash")));
        require(is(snapshot.value(QLatin1String("schemaVersion")), "tovra.native-chart-observation/v1"));
    } else if (key.startsWith(QLatin1String("tovra:")) && key != QLatin1String("tovra:open-feature")) {
        require(!target.value(QLatin1String("navigation")).toObject().value(QLatin1String("id")).toString().isEmpty());
    }

    // Sent with any further member, or with its hash in upper case, the same plan fails.
    QJsonObject tampered = plan;
    tampered.insert(QStringLiteral("~"), 1);
    require(!TovraNative::validate(tampered, input, command));
    tampered = plan;
    tampered.insert(QStringLiteral("hash"), plan.value(QLatin1String("hash")).toString().toUpper());
    require(!TovraNative::validate(tampered, input, command));
}

void checkConfirmation(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before)
{
    require(!TovraNative::confirmed(target, QJsonObject(), before));
    TovraNative::confirmed(target, after, before);
    const QString code = TovraNative::failureCode(target, after);
    if (code.isEmpty())
        return;
    static const QStringList pageCodes{
        QStringLiteral("NATIVE_DATA_CATALOG_FAILED"),      QStringLiteral("NATIVE_DATA_QUERY_FAILED"),
        QStringLiteral("NATIVE_MARKET_BRIEF_READ_FAILED"), QStringLiteral("NATIVE_IPO_ALTERNATE_READ_FAILED"),
        QStringLiteral("NATIVE_IPO_CALENDAR_READ_FAILED"), QStringLiteral("NATIVE_NEWS_CATALOG_READ_FAILED"),
        QStringLiteral("NATIVE_NEWS_READ_FAILED"),
    };
    require(pageCodes.contains(code));
    require(after.value(QLatin1String("accountId")) == target.value(QLatin1String("accountId")));
    // The feature pages' codes count only when the command's target lists them.
    if (pageCodes.indexOf(code) < 4)
        require(target.value(QLatin1String("failureCodes")).toArray().contains(QJsonValue(code)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject input = QJsonDocument::fromJson(bytes).object();
    const QJsonObject plan = part(input, "plan");
    const QJsonObject target = part(input, "target");
    const QJsonObject snapshot = part(input, "snapshot");
    const QJsonObject command = commandWithKey(part(input, "command"), size);
    const QJsonObject authorize{{"instanceId", input.value(QLatin1String("instanceId")).toString()},
                                {"sourceSha256", TovraNative::sourcePin()},
                                {"claimToken", "2b1f8a4e-6c0d-4f7e-9a35-1d2c3b4a5f60"},
                                {"snapshot", snapshot}};

    // As sent: the envelope nearly always refuses, and anything it lets through is intact.
    if (TovraNative::validate(plan, authorize, command))
        checkAccepted(plan, authorize, command);
    // Sealed again: the target rules decide.
    const QJsonObject resealed = sealed(plan, authorize, command, target);
    if (TovraNative::validate(resealed, authorize, command))
        checkAccepted(resealed, authorize, command);

    checkConfirmation(target, part(input, "after"), snapshot);
    return 0;
}
