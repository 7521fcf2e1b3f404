// Feeds arbitrary JSON, as the service's command and planned target and as a page's answer, through
// the native protocol's observation, plan checks, prepared-state comparison and apply. None may
// crash, and none may accept what its checks exclude.
#include "native/native_receiver.h"
#include "native/plan_checks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// checkObservation expects this account id in the observations, so the two must change together.
const TovraChatSession session{QStringLiteral("acct-1"), QStringLiteral("principal-1"), QString(), QJsonObject()};

// Traps in every build, unlike assert, which disappears when NDEBUG is defined.
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Compares type as well as text, so a missing value or a number does not match.
bool is(const QJsonValue& value, const char* text)
{
    return value == QJsonValue(QLatin1String(text));
}

// Sets the key and the category over the arbitrary command and keeps everything else, so args and
// parameters stay as the input gave them. Without this, random input would seldom get past the
// choice of key.
QJsonObject commandFor(const QString& key, const QJsonObject& command)
{
    QJsonObject inner = command.value(QLatin1String("command")).toObject();
    inner.insert(QStringLiteral("canonicalActionKey"), key);
    QJsonObject whole = command;
    whole.insert(QStringLiteral("category"), QStringLiteral("navigation"));
    whole.insert(QStringLiteral("command"), inner);
    return whole;
}

// An empty observation means a refusal and has nothing to check. Otherwise the fields required
// depend on the family of the key.
void checkObservation(const QString& key, const QJsonObject& observation)
{
    if (observation.isEmpty())
        return;
    // Market keys are bound to the account except for guide keys, which may come without an
    // account id.
    const bool accountBound = !TovraNative::featureFamily(key).isEmpty() || TovraNative::newsKey(key)
        || TovraNative::personalKey(key) || key.startsWith(QLatin1String("ipo-page:"))
        || (TovraNative::marketKey(key) && !TovraNative::guideKey(key));
    if (accountBound)
        require(is(observation.value(QLatin1String("accountId")), "acct-1"));
    if (TovraNative::newsKey(key))
        require(is(observation.value(QLatin1String("schemaVersion")), "tovra.native-news-observation/v1"));
    // The value must be a real false. Reading it with toBool would let a missing formOpen pass.
    if (TovraNative::personalKey(key))
        require(observation.value(QLatin1String("formOpen")) == QJsonValue(false));
}

// Checks run in one direction: when a validator accepts, the conditions it stands for must hold,
// while a refusal is fine for any input.
void checkPlans(const QString& key, const QJsonObject& command, const QJsonObject& observation,
                const QJsonObject& target)
{
    const QJsonObject inner = command.value(QLatin1String("command")).toObject();
    const QJsonObject args = inner.value(QLatin1String("args")).toObject();
    if (TovraNative::validateNews(key, args, observation, target)) {
        require(is(target.value(QLatin1String("kind")), "native-data-control"));
        require(target.value(QLatin1String("action")) == QJsonValue(key));
        require(observation.value(QLatin1String("busy")) == QJsonValue(false));
    }
    if (TovraNative::validateIpo(key, args, observation, target)) {
        require(is(target.value(QLatin1String("feature")), "ipo"));
        require(observation.value(QLatin1String("loading")) == QJsonValue(false));
    }
    if (TovraNative::validatePersonal(key, observation, target)) {
        require(is(target.value(QLatin1String("kind")), "native-personal-panel"));
        require(target.value(QLatin1String("revision")) == observation.value(QLatin1String("revision")));
    }
    if (TovraNative::validatePanel(key, command, observation, target))
        require(is(target.value(QLatin1String("kind")), "command") || is(target.value(QLatin1String("kind")), "native-navigation"));
    // Takes the parameters object of the inner command, where the news and IPO checks take args.
    if (TovraNative::validatePet(key, inner.value(QLatin1String("parameters")).toObject(), observation, target)) {
        require(observation.value(QLatin1String("petControlsAvailable")) == QJsonValue(true));
        require(is(target.value(QLatin1String("kind")), "pet-point") || is(target.value(QLatin1String("kind")), "pet-size"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject input = QJsonDocument::fromJson(bytes).object();
    // An input names the three parts; one without them is used as each.
    const QJsonObject command = input.contains(QLatin1String("command")) ? input.value(QLatin1String("command")).toObject() : input;
    const QJsonObject target = input.contains(QLatin1String("target")) ? input.value(QLatin1String("target")).toObject() : input;
    const QJsonObject observation =
        input.contains(QLatin1String("observation")) ? input.value(QLatin1String("observation")).toObject() : input;

    int calls = 0;
    // Stands in for the page: it ignores what it is asked, counts the call and gives the same
    // arbitrary answer each time.
    const NativeCallback page = [&](const QString&, const QJsonObject&, bool) {
        ++calls;
        return observation;
    };

    QStringList tried = TovraNative::keys();
    // The command's own key is tried after the known ones, so a key made up by the input goes
    // through the same steps.
    tried.append(TovraNative::key(command));
    for (const QString& key : tried) {
        const QJsonObject whole = commandFor(key, command);
        const QJsonObject observed = TovraNative::observe(page, session, QStringLiteral("instance"), whole, QStringLiteral("exec"));
        checkObservation(key, observed);
        // The plans are checked against the page's raw answer, not against the observation built
        // from it, so the validators also meet fields that observe would not produce.
        checkPlans(key, whole, observation, target);
        // An empty prepared state must not match anything, not even an empty observation, or a
        // refused read could pass for an unchanged page.
        require(!TovraNative::samePreparedState(observed, QJsonObject()));

        // The observation above may have called the page, so the count starts again. Applying must
        // then ask the page exactly once, whatever the target holds.
        calls = 0;
        TovraNative::apply(page, target, whole);
        require(calls == 1);
    }
    // Unknown keys are refused without a read.
    calls = 0;
    require(TovraNative::observe(page, session, QString(), commandFor(QStringLiteral("x:y"), command), QString()).isEmpty());
    require(calls == 0);
    // The digest has 64 characters for any observation, including an empty one.
    require(TovraNative::digest(observation).size() == 64);
    return 0;
}
