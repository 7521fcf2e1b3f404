/*
 * Routes a claimed call to the code that performs it, by tool name. Before opening or adding a
 * security it may take a detour: the window is asked to resolve it, and if it cannot, the
 * directory is searched, the result is fed to the window and the same call enters `execute` a
 * second time. The set `searched` keeps that detour to one round per call id. Names without a
 * branch end as TOOL_UNSUPPORTED.
 */
#include "assistant/operator/operator_records.h"
#include "assistant/operator/operator_tools.h"
#include "native/json_values.h"

namespace {

// The description the directory is searched for: "query", else "symbol", else "name".
QString queryText(const QJsonObject& arguments)
{
    // The first key holding a string decides, even if it trims to nothing: a "query" of two spaces
    // with a "symbol" of "X1" gives an empty text, and no search follows.
    for (const char* key : {"query", "symbol"}) {
        const QJsonValue value = arguments.value(QLatin1String(key));
        if (value.isString())
            return value.toString().trimmed();
    }
    return TovraNative::textOf(arguments.value(QLatin1String("name"))).trimmed();
}

// A missing, null or non-object instrument counts the same as an empty object: the window did not
// resolve it.
bool isEmptyInstrument(const QJsonValue& value)
{
    return !value.isObject() || value.toObject().isEmpty();
}

// Reading needs no authorisation step: the window is asked with the same `true` that marks a
// preview, and its answer is the result.
void readInterface(const ToolFinish& finish)
{
    const QJsonObject answer = finish.ask(finish.name(), finish.arguments(), true,
                                          {{QStringLiteral("error"), QStringLiteral("TOOL_UNSUPPORTED")}});
    finish(answer, TovraNative::textOf(answer.value(QLatin1String("error"))));
}

}  // namespace

void TovraOperator::execute(QJsonObject call, QString claimToken, QDateTime expiresAt)
{
    // Carries the generation and run id of this moment along with the claim, so that later
    // callbacks check against the run they were started for.
    const ToolFinish finish{this, generation, runId, call, claimToken, expiresAt.toMSecsSinceEpoch()};
    const QString name = finish.name();
    const QString id = finish.id();
    const QJsonObject arguments = finish.arguments();

    // A security the window does not know is searched once in the directory before the tool
    // gives it up; the second run of the call skips this step.
    const bool resolves = name == QLatin1String("open_asset") || name == QLatin1String("add_watch");
    // A call for the current asset needs no lookup, and without a window callback there is nobody
    // to resolve or ingest anything.
    if (resolves && nativeCallback && arguments.value(QLatin1String("current")) != QJsonValue(true)
        && !searched.contains(id)) {
        const QString query = queryText(arguments);
        const QJsonObject resolved = nativeCallback(QStringLiteral("resolve_asset"), arguments, true);
        // The search is skipped for an empty or over-long text and when the window wants a
        // clarification; the tool's own branch then deals with the call.
        if (!query.isEmpty() && query.size() <= 100 && isEmptyInstrument(resolved.value(QLatin1String("instrument")))
            && resolved.value(QLatin1String("clarificationRequired")) != QJsonValue(true)) {
            // Marked before the request goes out; without this the repeated `execute` below would
            // search again and could loop.
            searched.insert(id);
            stepRead(id, [this, query](TovraCallback done) { api->search(query, std::move(done)); },
                     [finish, query](const TovraResult& result) {
                if (!finish.live() || finish.op->stopping)
                    return;
                // The claim may have run out during the search; an expired one is not used to
                // carry on.
                if (result.succeeded() && finish.op->now() < finish.expiresAt) {
                    const QJsonObject ingested = finish.ask(
                        QStringLiteral("ingest_search"),
                        {{QStringLiteral("packet"), result.body}, {QStringLiteral("query"), query}}, true, {});
                    // The window has taken in the result, so the call starts over with the same
                    // token and the same expiry, and the claim is not prolonged.
                    if (ingested.value(QLatin1String("ok")) == QJsonValue(true)) {
                        finish.op->execute(finish.call, finish.claimToken,
                                           QDateTime::fromMSecsSinceEpoch(finish.expiresAt, Qt::UTC));
                        return;
                    }
                }
                // Reached when the search failed, the claim expired or the window did not accept
                // the packet.
                finish({}, QStringLiteral("INSTRUMENT_NOT_RESOLVED"));
            });
            return;
        }
    }

    // The order matters for read_watchlist: without "folderName" it is a plain read of the
    // personal data, and with that key present, whatever its value, it falls through to
    // watchAction.
    if (name == QLatin1String("read_current_asset") || name == QLatin1String("read_navigation")
        || name == QLatin1String("read_controls"))
        readInterface(finish);
    else if (name == QLatin1String("read_chat_history"))
        operatorTools::readHistory(finish);
    else if (name == QLatin1String("read_watchlist") && !arguments.contains(QLatin1String("folderName")))
        operatorTools::readPersonal(finish);
    else if (name == QLatin1String("read_watchlist") || name == QLatin1String("add_watch")
             || name == QLatin1String("remove_watch"))
        operatorTools::watchAction(finish);
    else if (name == QLatin1String("remember_memory") || name == QLatin1String("remember_preference"))
        operatorTools::memoryAction(finish);
    else if (name == QLatin1String("open_asset") || name == QLatin1String("perform_control")
             || name == QLatin1String("navigate_tovra") || name == QLatin1String("new_chat"))
        operatorTools::interfaceAction(finish);
    else
        finish({}, QStringLiteral("TOOL_UNSUPPORTED"));
}
