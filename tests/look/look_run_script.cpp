/*
 * Plays the service's side of one scripted assistant run, so that the desktop can be watched
 * carrying it out. The run has no thread of its own: each reply that carries the run's record goes
 * through record(), which proposes the next call once the earlier calls are settled and the pace
 * has passed. The desktop then takes that call through tool(), whose phases move it from PROPOSED
 * over CLAIMED, and for authorised calls COMMITTING, to COMPLETED or FAILED. The calls, their
 * claim tokens and the run's status are shared by these methods and replaced together by start().
 * Requests that do not belong to the current run are left to the caller's next handler.
 */
#include "look/look_run_script.h"

#include "native/feature_targets.h"
#include "native/operation_keys.h"
#include "native/receiver_capability.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

#include <cstdio>

namespace {

using Reply = LoopbackServer::Reply;

// Serves as the exact path that starts a run and, with a slash added, as the prefix of the paths
// of a single run.
const QString runsPath = QStringLiteral("/chat-workspace/api/assistant/runs");
// Names both the scripted command and the branch in authorizeNative() that plans it, so the two
// cannot drift apart.
const QString exportKey = QStringLiteral("ipo-page:export-ics");
const QString watchlistKey = QStringLiteral("personal:open-watchlist");
// The chart range the run switches to, as the chart's control entries name it.
const QString rangeKey = QStringLiteral("range:3m");
// How far ahead of the grant the expiresAt of a claim lies: one minute.
constexpr qint64 claimMs = 60000;
// Counted from the moment record() proposes a native call, not from its grant, so waiting for the
// grant uses up part of these ninety seconds.
constexpr qint64 nativeDeadlineMs = 90000;

Reply json(int status, const QJsonObject& body)
{
    return Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

Reply refusal(int status, const char* code)
{
    return json(status, {{QStringLiteral("error"), QLatin1String(code)}});
}

// Without braces, so that the text is the plain 36 character form.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Taken in UTC, so that the text carries its zone and reads the same whatever the machine's time
// zone is.
QString isoIn(qint64 ms)
{
    return QDateTime::currentDateTimeUtc().addMSecs(ms).toString(Qt::ISODateWithMs);
}

void tell(const QString& line)
{
    std::fprintf(stderr, "look run: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// A body that is not a JSON object comes back as an empty object. Its members then read as
// undefined, and the checks of the handlers refuse it without a parse error of their own.
QJsonObject bodyOf(const LoopbackServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QJsonObject jsonOf(const Reply& reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

// The fixture's own reply with its JSON body changed by `amend`; a missing or failed fixture
// is passed on as it is.
template<typename Amend>
Reply amended(Reply reply, Amend amend)
{
    QJsonObject body = jsonOf(reply);
    // An empty object also stands for a body that was not a JSON object, so such a reply is not
    // overwritten with an amended one.
    if (reply.status != 200 || body.isEmpty())
        return reply;
    amend(body);
    reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return reply;
}

// What a result says in one line: its error code, or what it shows.
QString outcomeOf(const QJsonObject& body)
{
    // The presence of the member decides, as in recordResult(). Without it the result is shown as
    // compact JSON, cut to 300 characters to keep the log readable.
    if (body.contains(QLatin1String("error")))
        return QStringLiteral("error ") + body.value(QLatin1String("error")).toString();
    return QString::fromUtf8(QJsonDocument(body.value(QLatin1String("result")).toObject()).toJson(QJsonDocument::Compact))
        .left(300);
}

}  // namespace

LookRunScript::LookRunScript(const FixtureService& files, FixturePersonal& personal, int paceMs)
    : files(files), personal(personal), paceMs(paceMs)
{
}

// Returns nothing when the request is not the script's, which lets the caller try its other
// handlers. The order matters: the exact paths come first, then the paths below a run, and only
// those whose first part is the current run's id are answered here.
std::optional<Reply> LookRunScript::answer(const LoopbackServer::Request& request)
{
    const QString& path = request.path;
    const bool post = request.method == "POST";
    if (request.method == "GET" && path == QLatin1String("/chat-workspace/api/assistant/session"))
        return session(request);
    if (post && path == QLatin1String("/api/assistant/actions/watchlist"))
        return watch(bodyOf(request));
    if (post && path == runsPath)
        return start(request);
    if (!path.startsWith(runsPath + QLatin1Char('/')))
        return std::nullopt;

    // For a tool phase the rest splits into four parts: run id, "tools", call id and phase. A
    // plain read of the run leaves the id alone, and a cancel leaves two parts.
    const QStringList parts = path.mid(runsPath.size() + 1).split(QLatin1Char('/'));
    // Runs this program did not start (one kept from an earlier session) are the fixtures'.
    if (runId.isEmpty() || parts.first() != runId)
        return std::nullopt;
    // Reading is what drives the run: this call may propose the next step or end the run, so the
    // desktop has to keep asking.
    if (request.method == "GET" && parts.size() == 1)
        return json(200, recordReply());
    if (post && parts.size() == 2 && parts.at(1) == QLatin1String("cancel")) {
        // Only an open run can be cancelled; for a finished one the request changes nothing and
        // returns the record as it stands.
        if (status == QLatin1String("RUNNING") || status == QLatin1String("WAITING_TOOL")) {
            // A call that is already claimed or committing keeps its status, so tool() still takes
            // the result of work the desktop has begun.
            for (qsizetype i = 0; i < calls.size(); ++i)
                if (calls.at(i).toObject().value(QLatin1String("status")) == QJsonValue(QStringLiteral("PROPOSED")))
                    setStatus(i, "CANCELLED");
            // Set before the reply is built, because record() would otherwise still see an open
            // run and could propose another step in the answer to the cancel.
            status = QStringLiteral("CANCELLED");
            tell(QStringLiteral("cancelled"));
        }
        return json(200, recordReply());
    }
    if (post && parts.size() == 4 && parts.at(1) == QLatin1String("tools"))
        return tool(parts.at(2), parts.at(3), bodyOf(request));
    // An unknown path below the current run is refused here rather than passed on, since the
    // fixtures know nothing of this run.
    return refusal(404, "NOT_FOUND");
}

// Replaces whatever run there was with a new one under the id the client chose. The id is checked
// before any state changes, so a refused request leaves the current run as it is.
Reply LookRunScript::start(const LoopbackServer::Request& request)
{
    const QJsonObject body = bodyOf(request);
    const QString id = body.value(QLatin1String("clientRequestId")).toString();
    if (QUuid::fromString(id).isNull())
        return refusal(400, "CLIENT_REQUEST_ID_INVALID");
    // Kept exactly as sent, because answer() compares it as text with the id in later paths. From
    // here on requests for the previous run no longer match.
    runId = id;
    status = QStringLiteral("RUNNING");
    text.clear();
    error.clear();
    calls = QJsonArray();
    nativeUI = QJsonObject();
    tokens.clear();
    rangeControl.clear();
    // The first step waits for the pace too, counted from here. With a pace of 0 the reply below
    // already carries the first call.
    sinceRecorded.start();
    tell(QStringLiteral("started %1 for \"%2\"").arg(runId, body.value(QLatin1String("message")).toString()));
    return json(201, {{QStringLiteral("run"), record()}});
}

// The script itself, indexed by how many calls the run already holds: 0 gives the first step, 6
// the last, and 7 gives nothing, which ends the run. Moving a step changes the number its call id
// is made from, and steps that depend on earlier ones must stay behind them.
std::optional<LookRunScript::Step> LookRunScript::stepAfter(qsizetype done) const
{
    const QJsonObject maotai{{QStringLiteral("symbol"), QStringLiteral("600519.SH")}};
    switch (done) {
    case 0:
        return Step{QStringLiteral("open_asset"), maotai, QStringLiteral("正在打开贵州茅台（600519.SH）的行情页。")};
    case 1:
        return Step{QStringLiteral("read_controls"), {}, QStringLiteral("正在读取图表的控件。")};
    case 2:
        // The id is known only after the result of read_controls, from which recordResult() takes
        // it. A run that did not find it has failed before this step is reached.
        return Step{QStringLiteral("perform_control"), {{QStringLiteral("controlId"), rangeControl}},
                    QStringLiteral("把图表的区间切换为近三个月。")};
    case 3:
        return Step{QStringLiteral("add_watch"), maotai, QStringLiteral("把贵州茅台加入自选股。")};
    case 4:
        return Step{QStringLiteral("navigate_tovra"), {{QStringLiteral("targetId"), QStringLiteral("feature:ipo")}},
                    QStringLiteral("打开打新日历。")};
    // Comes after the step that opens the IPO page, because authorizeNative() can plan the export
    // only when the desktop's snapshot yields a target for it.
    case 5:
        return Step{QStringLiteral("native_ui_operation"), nativeCommand(exportKey),
                    QStringLiteral("把打新日历当前月份导出为 iCalendar 文件。")};
    case 6:
        return Step{QStringLiteral("native_ui_operation"), nativeCommand(watchlistKey), QStringLiteral("打开我的自选。")};
    default:
        return std::nullopt;
    }
}

// The arguments of a native call are the whole command. Its digest goes into the call id and into
// the plan's commandHash, so any change of this shape changes both.
QJsonObject LookRunScript::nativeCommand(const QString& key)
{
    return {{QStringLiteral("category"), QStringLiteral("navigation")},
            {QStringLiteral("command"), QJsonObject{{QStringLiteral("canonicalActionKey"), key},
                                                    {QStringLiteral("args"), QJsonObject{}}}}};
}

// Builds the run as the client sees it, and first moves it on by at most one step. It is therefore
// not a plain getter: state that belongs in the reply must be changed before it is called.
QJsonObject LookRunScript::record()
{
    // WAITING_TOOL counts as open because the status stays so after a result is recorded, until
    // the next step is proposed or the run ends.
    const bool open = status == QLatin1String("RUNNING") || status == QLatin1String("WAITING_TOOL");
    // Starts as true so that a run without calls counts as settled and gets its first step. One
    // call that is proposed, claimed or committing is enough to hold back the next.
    bool settled = true;
    for (const QJsonValue& call : std::as_const(calls)) {
        const QString state = call.toObject().value(QLatin1String("status")).toString();
        settled = settled && (state == QLatin1String("COMPLETED") || state == QLatin1String("FAILED"));
    }
    // The elapsed time means something only once the timer has been started, hence the check
    // before it. With a pace of 3000, a read 2999 ms after the last result shows no new call and
    // one at 3000 ms does.
    if (open && settled && sinceRecorded.isValid() && sinceRecorded.elapsed() >= paceMs) {
        // The number of calls picks the step, while ids and log lines count from one: with two
        // calls recorded, the third step becomes call_3_perform_control.
        const qsizetype done = calls.size();
        if (const std::optional<Step> step = stepAfter(done)) {
            QString id = QStringLiteral("call_%1_%2").arg(done + 1).arg(step->name);
            if (step->name == QLatin1String("native_ui_operation")) {
                // The native calls are counted through the run, from one.
                int cursor = 1;
                // Only earlier calls of the same name count, so the export, sixth in the run, gets
                // cursor 1 and the watchlist, seventh, gets cursor 2.
                for (const QJsonValue& call : std::as_const(calls))
                    cursor += call.toObject().value(QLatin1String("name")) == QJsonValue(step->name) ? 1 : 0;
                // Replaces the general id and must come before nativeUI is filled, whose planHash
                // is taken over this id.
                id = QStringLiteral("native_ui_%1_%2").arg(cursor).arg(TovraNative::digest(step->arguments).left(16));
                // Describes the latest native call only; the next one overwrites it. The deadline
                // is an absolute time in milliseconds since the epoch.
                nativeUI = {{QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ui-original/v1")},
                            {QStringLiteral("wireVersion"), QStringLiteral("original-v1")},
                            {QStringLiteral("cursor"), cursor},
                            {QStringLiteral("deadline"), double(QDateTime::currentMSecsSinceEpoch() + nativeDeadlineMs)},
                            {QStringLiteral("planHash"), TovraNative::digest({{QStringLiteral("run"), runId},
                                                                              {QStringLiteral("call"), id}})}};
            }
            calls.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), step->name},
                                     {QStringLiteral("arguments"), step->arguments},
                                     {QStringLiteral("status"), QStringLiteral("PROPOSED")}});
            // With the call appended as PROPOSED the run is no longer settled, so further reads
            // repeat this record until the result is in.
            status = QStringLiteral("WAITING_TOOL");
            text = step->text;
            tell(QStringLiteral("step %1 proposed: %2").arg(done + 1).arg(step->name));
        } else {
            // Reached once the script has no further step, again only after the last result was
            // recorded and the pace has passed.
            status = QStringLiteral("SUCCEEDED");
            text = QStringLiteral("已打开贵州茅台，把图表切换为近三个月，加入自选股，把打新日历当前月份导出为 iCalendar 文件，并打开我的自选。");
            tell(QStringLiteral("succeeded"));
        }
    }
    // Built after the step above, so the reply that proposes a call already contains it.
    QJsonObject run{{QStringLiteral("id"), runId},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("toolCalls"), calls}};
    // The error and nativeUI members are left out while they are empty, not sent as empty values.
    if (!error.isEmpty())
        run.insert(QStringLiteral("error"), error);
    if (!nativeUI.isEmpty())
        run.insert(QStringLiteral("nativeUI"), nativeUI);
    return run;
}

// Adds the run to the members a phase returns of its own, such as the claim or the commit. Callers
// set the call's status first, as the record is taken here.
QJsonObject LookRunScript::recordReply(const QJsonObject& extra)
{
    QJsonObject body = extra;
    body.insert(QStringLiteral("run"), record());
    return body;
}

// Returns -1 for an unknown id; callers must check for it before they use the index.
qsizetype LookRunScript::callIndex(const QString& callId) const
{
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls.at(i).toObject().value(QLatin1String("id")) == QJsonValue(callId))
            return i;
    return -1;
}

// The index must be valid. The array hands out a copy of the object, so the changed call has to be
// put back.
void LookRunScript::setStatus(qsizetype index, const char* state)
{
    QJsonObject call = calls.at(index).toObject();
    call.insert(QStringLiteral("status"), QLatin1String(state));
    calls.replace(index, call);
}

// Ends the run: FAILED is not an open status, so record() proposes nothing more, whatever the
// pace.
void LookRunScript::fail(const QString& why)
{
    status = QStringLiteral("FAILED");
    error = why;
    tell(QStringLiteral("failed: ") + why);
}

// Takes one call through its phases. Claim or execute hands out a token, authorize permits the
// effect, and result settles the call. Each phase checks the status the one before it left, so a
// phase out of turn is refused and changes nothing.
Reply LookRunScript::tool(const QString& callId, const QString& phase, const QJsonObject& body)
{
    const qsizetype index = callIndex(callId);
    if (index < 0)
        return refusal(404, "TOOL_CALL_NOT_FOUND");
    const QJsonObject call = calls.at(index).toObject();
    const QString state = call.value(QLatin1String("status")).toString();
    const bool native = call.value(QLatin1String("name")) == QJsonValue(QStringLiteral("native_ui_operation"));

    // The two phases grant the same thing for different calls: execute is for native calls, claim
    // for the others. A native call sent to claim gives true against false and is refused, as is
    // an ordinary call sent to execute.
    if (phase == QLatin1String("claim") || phase == QLatin1String("execute")) {
        if (state != QLatin1String("PROPOSED") || native != (phase == QLatin1String("execute")))
            return refusal(409, "TOOL_CALL_NOT_CLAIMABLE");
        // Made once per call, since a second claim no longer finds it PROPOSED. The token already
        // handed out therefore stays valid.
        const QString claimToken = newUuid();
        tokens.insert(callId, claimToken);
        setStatus(index, "CLAIMED");
        tell(QStringLiteral("step %1 granted: %2").arg(index + 1).arg(phase));
        return json(200, recordReply({{QStringLiteral("claim"), QJsonObject{{QStringLiteral("token"), claimToken},
                                                                           {QStringLiteral("expiresAt"), isoIn(claimMs)}}}}));
    }
    // The later phases must return the token of the claim. A body without one is refused as well,
    // because an undefined value equals no string.
    if (body.value(QLatin1String("claimToken")) != QJsonValue(tokens.value(callId)))
        return refusal(403, "CLAIM_TOKEN_MISMATCH");
    if (phase == QLatin1String("authorize")) {
        if (state != QLatin1String("CLAIMED"))
            return refusal(409, "TOOL_CALL_NOT_CLAIMED");
        // A native call needs a plan before it may commit, so its status is changed in
        // authorizeNative() and only once the plan exists.
        if (native)
            return authorizeNative(index, body);
        setStatus(index, "COMMITTING");
        tell(QStringLiteral("step %1 authorised for %2").arg(index + 1).arg(body.value(QLatin1String("targetId")).toString()));
        return json(200, recordReply({{QStringLiteral("commit"),
                                       QJsonObject{{QStringLiteral("authorized"), true},
                                                   {QStringLiteral("callId"), callId},
                                                   {QStringLiteral("name"), call.value(QLatin1String("name"))}}}}));
    }
    if (phase == QLatin1String("result")) {
        // A result sent again for a settled call gets the current record; it is neither recorded
        // twice nor does it restart the pace. CLAIMED is accepted beside COMMITTING because a call
        // can end without being authorised, as add_watch does after watch() or a native call whose
        // plan was refused.
        if (state != QLatin1String("CLAIMED") && state != QLatin1String("COMMITTING"))
            return json(200, recordReply());
        return recordResult(index, body);
    }
    return refusal(404, "PHASE_UNKNOWN");
}

// Opening the watchlist as the service plans it on the personal panel observation: the same
// account, document revision and form state, the panel's state it starts from, and the watchlist
// tab with no folder picked. Empty when the observation is not the settled panel.
QJsonObject LookRunScript::watchlistTarget(const QJsonObject& snapshot)
{
    if (snapshot.value(QLatin1String("schemaVersion")) != QJsonValue(QStringLiteral("tovra.native-personal-panel-observation/v1"))
        || snapshot.value(QLatin1String("status")) != QJsonValue(QStringLiteral("ready")))
        return {};
    QJsonObject target{{QStringLiteral("kind"), QStringLiteral("native-personal-panel")},
                       {QStringLiteral("action"), watchlistKey},
                       {QStringLiteral("tab"), QStringLiteral("watchlist")},
                       {QStringLiteral("selected"), QJsonObject{{QStringLiteral("field"), QStringLiteral("folderId")},
                                                                {QStringLiteral("id"), QString()}}}};
    // Copied as they are, so that the plan stays tied to the account, revision and form state the
    // snapshot showed.
    for (const char* name : {"accountId", "revision", "draftHash"})
        target.insert(QLatin1String(name), snapshot.value(QLatin1String(name)));
    QJsonObject origin;
    // Only members the observation has are taken over, so the origin does not claim state the
    // panel never reported.
    for (const char* name : {"open", "tab", "folderId", "portfolioId"}) {
        if (snapshot.contains(QLatin1String(name)))
            origin.insert(QLatin1String(name), snapshot.value(QLatin1String(name)));
    }
    target.insert(QStringLiteral("origin"), origin);
    return target;
}

// The plan of the call's command for exactly the snapshot the desktop sent. The look service
// derives the target with the rules the desktop checks it against, which are the service's own.
Reply LookRunScript::authorizeNative(qsizetype index, const QJsonObject& input)
{
    // The command is read from the recorded call and not from the request, so the plan is for what
    // the script proposed.
    const QJsonObject command = calls.at(index).toObject().value(QLatin1String("arguments")).toObject();
    const QString key = TovraNative::key(command);
    const QJsonObject snapshot = input.value(QLatin1String("snapshot")).toObject();
    const bool exporting = key == exportKey;
    const QJsonObject target = exporting ? TovraNative::materializeFeature(key, {}, snapshot)
        : key == watchlistKey            ? watchlistTarget(snapshot)
                                         : QJsonObject();
    // Refused before the status changes: the call stays CLAIMED, so the desktop can ask again with
    // a newer snapshot or report an error as the result.
    if (target.isEmpty()) {
        tell(exporting ? QStringLiteral("step %1: the IPO calendar cannot export now (loading, failed or empty)").arg(index + 1)
                       : QStringLiteral("step %1: no plan for %2 on this snapshot").arg(index + 1).arg(key));
        return refusal(409, "NATIVE_UI_TARGET_UNAVAILABLE");
    }
    // The three hashes tie the plan to the whole authorize body, to the command and to the
    // snapshot within that body. A plan made for one snapshot does not fit another.
    QJsonObject plan{{QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ui-materialized/v1")},
                     {QStringLiteral("sourceSha256"), TovraNative::sourcePin()},
                     {QStringLiteral("instanceId"), input.value(QLatin1String("instanceId"))},
                     {QStringLiteral("inputHash"), TovraNative::digest(input)},
                     {QStringLiteral("commandHash"), TovraNative::digest(command)},
                     {QStringLiteral("beforeHash"), TovraNative::digest(snapshot)},
                     {QStringLiteral("target"), target}};
    // Must be the last member added: the digest covers the plan without its hash, and the
    // receiver's check rejects a plan changed after that.
    plan.insert(QStringLiteral("hash"), TovraNative::digest(plan));
    setStatus(index, "COMMITTING");
    // For the log line only; the reply below carries the full target within the plan.
    const QJsonObject shown = exporting ? target.value(QLatin1String("export")).toObject() : target;
    tell(QStringLiteral("step %1 authorised: %2 %3")
             .arg(index + 1)
             .arg(exporting ? QStringLiteral("export") : key, QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact))));
    return json(200, recordReply({{QStringLiteral("commit"), QJsonObject{{QStringLiteral("authorized"), true},
                                                                         {QStringLiteral("materialization"), plan}}}}));
}

// Settles a call, draws from its result what later steps need, and restarts the pace. The caller
// has already checked the token and the status.
Reply LookRunScript::recordResult(qsizetype index, const QJsonObject& body)
{
    QJsonObject call = calls.at(index).toObject();
    // The member's presence alone marks a failure, even if its value is null.
    const bool failed = body.contains(QLatin1String("error"));
    call.insert(QStringLiteral("status"), failed ? QStringLiteral("FAILED") : QStringLiteral("COMPLETED"));
    if (call.value(QLatin1String("name")) == QJsonValue(QStringLiteral("native_ui_operation"))) {
        // The receipt's hash covers the result and, only for a failed call, the error; the claim
        // token and other members of the body stay out of it.
        QJsonObject posted{{QStringLiteral("result"), body.value(QLatin1String("result"))}};
        if (failed)
            posted.insert(QStringLiteral("error"), body.value(QLatin1String("error")));
        call.insert(QStringLiteral("receipt"), QJsonObject{{QStringLiteral("resultHash"), TovraNative::digest(posted)}});
    }
    // Put back before the record is built, since record() looks at the stored statuses to decide
    // whether the run may go on.
    calls.replace(index, call);
    const QString name = call.value(QLatin1String("name")).toString();
    tell(QStringLiteral("step %1 %2 recorded: %3").arg(index + 1).arg(name, outcomeOf(body)));

    if (failed) {
        fail(name + QStringLiteral(" 未完成：") + body.value(QLatin1String("error")).toString());
    } else if (name == QLatin1String("read_controls")) {
        // Looks for the entry with the scripted range key. It counts only when supported is
        // exactly true, and if several match, the last one is used.
        for (const QJsonValue& value : body.value(QLatin1String("result")).toObject().value(QLatin1String("entries")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QLatin1String("key")) == QJsonValue(rangeKey) && entry.value(QLatin1String("supported")) == QJsonValue(true))
                rangeControl = entry.value(QLatin1String("id")).toString();
        }
        // Without the control's id the next step would have nothing to perform, so the run ends
        // here although this call itself is COMPLETED.
        if (rangeControl.isEmpty())
            fail(QStringLiteral("图表没有列出近三个月的区间。"));
    }
    // Restarted before the reply is built, so that the next step waits the full pace from now.
    // With a pace of 0 this very reply proposes it.
    sinceRecorded.restart();
    return json(200, recordReply());
}

// Carries out the effect of add_watch, apart from the phases in tool(). The call stays CLAIMED
// here; it is the result posted afterwards that settles it.
Reply LookRunScript::watch(const QJsonObject& body)
{
    const QString callId = body.value(QLatin1String("callId")).toString();
    const qsizetype index = callIndex(callId);
    // The index is tested first because the last condition reads the call at it. Run, token and
    // status must all match, so a call that is settled or not yet claimed cannot change the
    // watchlist.
    const bool claimedHere = index >= 0 && body.value(QLatin1String("runId")) == QJsonValue(runId)
        && body.value(QLatin1String("claimToken")) == QJsonValue(tokens.value(callId))
        && calls.at(index).toObject().value(QLatin1String("status")) == QJsonValue(QStringLiteral("CLAIMED"));
    if (!claimedHere)
        return refusal(403, "ASSISTANT_WATCH_NOT_AUTHORIZED");
    const QJsonObject instrument = body.value(QLatin1String("instrument")).toObject();
    // Checked before the personal document is touched, so a request without a usable id leaves it
    // unchanged.
    const QJsonValue id = instrument.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        return refusal(400, "INSTRUMENT_REQUIRED");
    // The document is asked for with a GET built here, which has its path and carries the session
    // cookie, rather than with the watch request, whose path and body are about something else.
    LoopbackServer::Request read;
    read.method = "GET";
    read.path = FixturePersonal::path;
    read.headers.append({QByteArrayLiteral("Cookie"), QByteArray(FixtureService::sessionCookie) + "=look"});
    QJsonObject document;
    const bool changed = personal.prependWatch(instrument, read, &document);
    tell(QStringLiteral("watchlist %1 %2").arg(changed ? QStringLiteral("gained") : QStringLiteral("already holds"),
                                                  id.toString()));
    // An instrument that is already listed is a success too; only changed tells the two cases
    // apart.
    return json(200, {{QStringLiteral("ok"), true},
                      {QStringLiteral("accountId"), body.value(QLatin1String("accountId"))},
                      {QStringLiteral("revision"), document.value(QLatin1String("revision"))},
                      {QStringLiteral("changed"), changed},
                      {QStringLiteral("instrumentId"), id}});
}

// The fixture's session, with the native UI capability of this very build.
Reply LookRunScript::session(const LoopbackServer::Request& request) const
{
    return amended(files.answer(request), [](QJsonObject& body) {
        // The object is a copy, so it is inserted again below. Capabilities the fixture lists
        // besides nativeUI are kept.
        QJsonObject capabilities = body.value(QLatin1String("capabilities")).toObject();
        // The pin comes from the same function authorizeNative() uses for its plans, so the
        // session and the plans name the same source.
        capabilities.insert(QStringLiteral("nativeUI"),
                            QJsonObject{{QStringLiteral("available"), true},
                                        {QStringLiteral("wireVersion"), QStringLiteral("original-v1")},
                                        {QStringLiteral("desktopReceiver"),
                                         QJsonObject{{QStringLiteral("sourceSha256"), TovraNative::sourcePin()},
                                                     {QStringLiteral("operationKeys"),
                                                      QJsonArray::fromStringList(TovraNative::keys())}}}});
        body.insert(QStringLiteral("capabilities"), capabilities);
    });
}
