/*
 * Reads the personal panel once through the callback and turns the answer into an observation.
 * settled comes first: a panel of another account, one not ready or one being edited gives an
 * empty object. Otherwise a fixed set of members is copied, and keys that pick a folder, portfolio
 * or instrument get a candidate, which reports a missing or ambiguous choice as unavailable while
 * the observation itself still succeeds.
 */
#include "native/personal_observation.h"

#include "native/json_values.h"
#include "native/label_matching.h"
#include "native/receiver_capability.h"

#include <QJsonArray>

namespace TovraNative {

namespace {

bool settled(const QJsonObject& state, const TovraChatSession& session)
{
    // The second test is needed because an empty account in the panel would equal an empty one in
    // the session.
    if (state.value(QLatin1String("accountId")) != QJsonValue(session.account) || session.account.isEmpty())
        return false;
    if (!state.value(QLatin1String("ready")).toBool(false))
        return false;
    const QJsonValue revisionValue = state.value(QLatin1String("revision"));
    if (!revisionValue.isDouble())
        return false;
    const std::optional<qint64> revision = wholeNumber(revisionValue);
    if (!revision || *revision < 0)
        return false;
    // A panel that does not say whether a form is open is taken to have one.
    if (state.value(QLatin1String("formOpen")).toBool(true))
        return false;
    // A missing draft flag counts as no draft, the opposite of the form flag above.
    if (state.value(QLatin1String("hasDraft")).toBool(false))
        return false;
    // The panel may be open or closed, but it has to say which.
    if (!state.value(QLatin1String("open")).isBool())
        return false;
    const QString tab = state.value(QLatin1String("tab")).toString();
    return tab == QLatin1String("watchlist") || tab == QLatin1String("portfolios");
}

// The folder or portfolio the command names, by id or by cleaned label; unique or unavailable.
QJsonObject selectionCandidate(const QJsonArray& items, const QString& requested)
{
    // An empty request is not matched against labels, so entries without a label are not picked by
    // accident.
    const QString wanted = requested.isEmpty() ? QString() : cleaned(requested);
    QJsonArray matched;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QJsonValue id = item.value(QLatin1String("id"));
        // An entry that fits by id and by label is counted once. An id has no priority: if the
        // request is the id of one folder and the label of another, two entries match and the
        // choice is unavailable.
        if (id == QJsonValue(requested)
            || (!requested.isEmpty() && cleaned(item.value(QLatin1String("label")).toString()) == wanted))
            matched.append(id);
    }
    const bool unique = matched.size() == 1;
    // Two folders labelled "Tech" give available false and an empty id, so neither is picked by
    // position.
    return QJsonObject{{"requested", requested},
                       {"available", unique},
                       {"id", unique ? matched.first().toString() : QString()}};
}

QJsonObject instrumentCandidate(const QJsonArray& instruments, const QString& requested)
{
    QJsonObject route;
    int matches = 0;
    for (const QJsonValue& value : instruments) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("id")) != QJsonValue(requested))
            continue;
        // The first match fills the route, but counting goes on, since a second match makes the
        // choice unavailable and drops the route.
        if (++matches == 1) {
            for (const char* name : {"workspace", "marketId", "symbol", "asset"}) {
                if (item.contains(QLatin1String(name)))
                    route.insert(QLatin1String(name), item.value(QLatin1String(name)));
            }
        }
    }
    const bool unique = matches == 1;
    // Unlike the candidate for a selection, this one keeps the requested id even when it is
    // unavailable.
    return QJsonObject{{"requested", requested},
                       {"available", unique},
                       {"id", requested},
                       {"route", unique ? route : QJsonObject()}};
}

}  // namespace

QJsonObject observePersonal(const NativeCallback& callback, const TovraChatSession& session, const QString& key,
                            const QJsonObject& args)
{
    const QJsonObject state = callback(QStringLiteral("read_personal_panel"), QJsonObject(), true);
    if (!settled(state, session))
        return {};

    // A missing draft flag is written as false before hashing, so both forms give the same digest.
    QJsonObject observation{
        {"schemaVersion", "tovra.native-personal-panel-observation/v1"},
        {"scope", "account"},
        {"status", "ready"},
        {"draftHash", digest(QJsonObject{{"formOpen", state.value(QLatin1String("formOpen"))},
                                         {"hasDraft", state.value(QLatin1String("hasDraft")).toBool(false)}})},
    };
    // A member the panel leaves out stays out, rather than appearing as null.
    for (const char* name : {"accountId", "revision", "formOpen", "open", "tab", "folderId", "portfolioId"}) {
        if (state.contains(QLatin1String(name)))
            observation.insert(QLatin1String(name), state.value(QLatin1String(name)));
    }

    // Keys are told apart by their endings, and the ending also names the list to search.
    if (key.endsWith(QLatin1String(":folder-select")) || key.endsWith(QLatin1String(":portfolio-select"))) {
        const char* list = key.endsWith(QLatin1String(":folder-select")) ? "folders" : "portfolios";
        observation.insert(QStringLiteral("candidate"),
                           selectionCandidate(state.value(QLatin1String(list)).toArray(),
                                              args.value(QLatin1String("value")).toString()));
    } else if (key == QLatin1String("personal-list-details:open-asset")) {
        observation.insert(QStringLiteral("candidate"),
                           instrumentCandidate(state.value(QLatin1String("instruments")).toArray(),
                                               args.value(QLatin1String("targetId")).toString()));
        if (state.contains(QLatin1String("activeInstrument")))
            observation.insert(QStringLiteral("activeInstrument"), state.value(QLatin1String("activeInstrument")));
    }
    return observation;
}

}  // namespace TovraNative
