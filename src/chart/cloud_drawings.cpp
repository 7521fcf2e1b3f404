/*
 * Keeps one account's drawings of one instrument in step with the service. bind() sets the account
 * and instrument and starts a refresh, which gets a session if none is held and then reads the
 * document. Edits, undo and redo go out as one write that stays pending until a reply or later
 * read proves it or the service refuses it. A reply goes first to accept(), which adopts a valid
 * document, then to acknowledged(), which compares the adopted document with the pending write.
 * `busy` admits one exchange at a time, and `generation` voids replies to an earlier binding.
 */
#include "chart/cloud_drawings.h"

#include "chart/drawing_model.h"
#include "service/uuid_check.h"

#include <QUuid>

#include <cmath>

namespace {

const QString kSynced = QStringLiteral("画线已同步 · r%1");
const QString kUnconfirmed = QStringLiteral("画线提交结果待确认");

bool randomUuid(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QUuid id = strictUuid(value.toString());
    return !id.isNull() && id.version() == QUuid::Random && id.variant() == QUuid::DCE;
}

}  // namespace

qint64 drawingRevision(const QJsonValue& value)
{
    if (!value.isDouble())
        return -1;
    const double v = value.toDouble();
    // Up to this bound each integer has its own double, so neighbouring revisions stay distinct;
    // above it 2^53 + 1 would read as 2^53.
    if (!std::isfinite(v) || v < 0 || v > 9007199254740991.0)
        return -1;
    return qint64(v);
}

CloudDrawings::CloudDrawings(QObject* parent, std::function<void()> changed)
    : QObject(parent)
    , changed(std::move(changed))
{
}

bool CloudDrawings::live() const
{
    return !api.isNull();
}

std::function<bool()> CloudDrawings::guard()
{
    // Reply handlers also capture the raw `this`, so they must call the guard before touching a
    // member: the object may be gone, or bound to something else, when the reply arrives.
    const QPointer<CloudDrawings> self(this);
    const quint64 at = generation;
    return [self, at] { return self && self->generation == at; };
}

void CloudDrawings::setStatus(const QString& text)
{
    // `changed` runs at once, so callers set `busy`, `loaded` and the other fields an observer may
    // read before they call this.
    status = text;
    if (changed)
        changed();
}

bool CloudDrawings::ready() const
{
    return !ownerKey.isEmpty() && loaded && !busy && pending.isEmpty();
}

bool CloudDrawings::canHistory(const QString& action) const
{
    if (!ready() || (action != QLatin1String("undo") && action != QLatin1String("redo")))
        return false;
    const QString key = action == QLatin1String("undo") ? QStringLiteral("canUndo") : QStringLiteral("canRedo");
    return historyState.value(key).toBool();
}

void CloudDrawings::bind(TovraApi* client, const QString& owner, const QString& instrument)
{
    // Repeating the current binding does nothing, so it neither drops a pending write nor starts
    // another read.
    if (api.data() == client && ownerKey == owner && instrumentKey == instrument)
        return;
    // Moving the generation on makes the handlers of requests still under way return early, which
    // is why `busy` can be cleared below without waiting for them.
    ++generation;
    api = client;
    ownerKey = owner;
    instrumentKey = instrument;
    session = {};
    document = {};
    historyState = {};
    pending = {};
    pendingAction.clear();
    busy = false;
    loaded = false;
    if (ownerKey.isEmpty())
        setStatus(QString());
    else
        setStatus(instrumentKey.isEmpty() ? QStringLiteral("当前证券缺少云端标识") : QStringLiteral("正在同步画线"));
    refresh();
}

void CloudDrawings::refresh()
{
    // A pending write does not block a refresh, because the read it leads to is what settles that
    // write.
    if (!live() || ownerKey.isEmpty() || instrumentKey.isEmpty() || busy)
        return;
    busy = true;
    if (!session.csrfToken.isEmpty()) {
        read(QString());
        return;
    }
    const auto current = guard();
    api->chatSession([this, current](const TovraResult& result, const TovraChatSession& obtained) {
        if (!current())
            return;
        // The session must belong to the bound account, or the drawings would be read and written
        // under another one.
        if (result.succeeded() && obtained.account == ownerKey && !obtained.csrfToken.isEmpty()) {
            session = obtained;
            read(QString());
            return;
        }
        busy = false;
        loaded = false;
        setStatus(QStringLiteral("画线账户身份未确认"));
    });
}

void CloudDrawings::read(const QString& message)
{
    // Callers have already set `busy`; the handler below clears it, which ends the exchange begun
    // by refresh() or submit(). A non-empty `message` replaces the usual synced text when the read
    // succeeds.
    const auto current = guard();
    auto handle = [this, current, message](const TovraResult& result) {
        if (!current())
            return;
        busy = false;
        // Dropping the session makes the next refresh() ask for a new one. A pending write is
        // kept, to be settled after that.
        if (result.status == 401 || result.status == 403) {
            session = {};
            loaded = false;
            document = {};
            historyState = {};
            setStatus(QStringLiteral("画线会话已过期"));
            return;
        }
        if (!result.succeeded() || !accept(result.body)) {
            loaded = false;
            setStatus(pending.isEmpty() ? QStringLiteral("云端画线读取失败") : kUnconfirmed);
            return;
        }
        // The document has been adopted by now but does not show the pending write. Clearing
        // `loaded` and keeping the write holds back further edits until a later read confirms it.
        if (!acknowledged(result.body)) {
            loaded = false;
            setStatus(kUnconfirmed);
            return;
        }
        pending = {};
        pendingAction.clear();
        loaded = true;
        setStatus(message.isEmpty() ? kSynced.arg(drawingRevision(document.value(QLatin1String("revision")))) : message);
    };
    // A patch can be recognised by its effect on the objects, so a plain read will do. Undo and
    // redo are proved by the record of the operation, which is fetched by its id.
    if (!pending.isEmpty() && pendingAction != QLatin1String("patch"))
        api->drawingReceipt(session, instrumentKey, pending.value(QLatin1String("operationId")).toString(), handle);
    else
        api->drawingRead(session, instrumentKey, handle);
}

void CloudDrawings::submit(const QString& action, QJsonObject input)
{
    input.insert(QStringLiteral("instrumentKey"), instrumentKey);
    input.insert(QStringLiteral("operationId"), newUuid());
    // Ties the write to the adopted revision. The input is then kept whole in `pending`, since
    // acknowledged() checks replies against it.
    input.insert(QStringLiteral("expectedRevision"), document.value(QLatin1String("revision")));
    pending = input;
    pendingAction = action;
    busy = true;
    setStatus(QStringLiteral("正在保存画线"));
    const auto current = guard();
    api->drawingWrite(session, action, input, [this, current](const TovraResult& result) {
        if (!current())
            return;
        const bool success = result.status >= 200 && result.status <= 299;
        // A success status alone does not settle the write: the body must hold a document that can
        // be adopted and must show this very operation.
        if (result.succeeded() && accept(result.body) && acknowledged(result.body)) {
            busy = false;
            loaded = true;
            pending = {};
            pendingAction.clear();
            setStatus(kSynced.arg(drawingRevision(document.value(QLatin1String("revision")))));
            return;
        }
        if (!success && result.status >= 400 && result.status <= 499) {
            // The service refused the write itself: it will never apply, so it is dropped.
            pending = {};
            // With nothing pending, the read below fetches the plain document and needs no
            // confirmation. `busy` stays set until that read ends.
            pendingAction.clear();
            read(QStringLiteral("云端拒绝了这次改动，已重新载入画线"));
            return;
        }
        // Outcome unknown (lost connection, 5xx, or a reply that does not confirm): the write
        // stays pending and the read settles it.
        read(QString());
    });
}

void CloudDrawings::history(const QString& action)
{
    if (!canHistory(action))
        return;
    // "undo" gives "undoOperationId". The id sent names the operation to be reversed, and the
    // receipt must later name the same one as its target.
    const QString key = action + QStringLiteral("OperationId");
    submit(action, QJsonObject{{QStringLiteral("expectedHistoryOperationId"), historyState.value(key)}});
}

void CloudDrawings::replace(const QJsonArray& before, const QJsonArray& after)
{
    if (!ready() || !DrawingModel::valid(after))
        return;
    const QJsonObject change = DrawingModel::patch(before, after);
    if (change.isEmpty())
        return;
    // The patch was worked out from `before` but is sent with the adopted revision, so the two
    // must describe the same list. If the chart drew revision 7 and revision 8 with other objects
    // has been adopted since, the edit is turned away.
    if (before != objects()) {
        setStatus(QStringLiteral("画线已在其他设备修改，请重新选择"));
        return;
    }
    submit(QStringLiteral("patch"), change);
}

bool CloudDrawings::accept(const QJsonObject& body)
{
    // The body is either a wrapper with the document inside or the document itself. No member is
    // assigned until the checks have passed, so a refused body leaves the adopted state as it was.
    const QJsonObject doc = body.contains(QLatin1String("document")) ? body.value(QLatin1String("document")).toObject() : body;
    const qint64 newRevision = drawingRevision(doc.value(QLatin1String("revision")));
    const qint64 currentRevision = document.isEmpty() ? -1 : drawingRevision(document.value(QLatin1String("revision")));
    if (doc.value(QLatin1String("schemaVersion")) != QJsonValue(QStringLiteral("tovra.chart-annotations/v1"))
        || doc.value(QLatin1String("ownerKey")) != QJsonValue(ownerKey)
        || doc.value(QLatin1String("instrumentKey")) != QJsonValue(instrumentKey))
        return false;
    // Revisions may not go back: once 7 is adopted, a late reply with 6 is refused. With no
    // document held the current revision counts as -1, so a first document at 0 passes.
    if (newRevision < currentRevision || newRevision < 0)
        return false;
    const QJsonValue list = doc.value(QLatin1String("objects"));
    if (!list.isArray() || !DrawingModel::valid(list.toArray()))
        return false;
    // One revision stands for one list, so different objects under the same number are a
    // contradiction and are refused.
    if (newRevision == currentRevision && list.toArray() != objects())
        return false;
    // Without a history part the old undo and redo ids can no longer be relied on, so both actions
    // stay off until a reply brings a new state.
    if (!body.contains(QLatin1String("history"))) {
        document = doc;
        historyState = {};
        return true;
    }
    const QJsonObject hist = body.value(QLatin1String("history")).toObject();
    if (hist.value(QLatin1String("schemaVersion")) != QJsonValue(QStringLiteral("tovra.chart-annotation-history-state/v1"))
        || hist.value(QLatin1String("instrumentKey")) != QJsonValue(instrumentKey)
        || drawingRevision(hist.value(QLatin1String("revision"))) != newRevision
        || !hist.contains(QLatin1String("revision")))
        return false;
    for (const auto& [flag, id] : {std::pair{"canUndo", "undoOperationId"}, std::pair{"canRedo", "redoOperationId"}}) {
        const QJsonValue can = hist.value(QLatin1String(flag));
        if (!can.isBool())
            return false;
        const QJsonValue operation = hist.value(QLatin1String(id));
        // Flag and id must agree: an allowed action needs a random UUID, a disallowed one an
        // explicit null. A missing id is undefined, not null, and fails.
        if (can.toBool() ? !randomUuid(operation) : !operation.isNull())
            return false;
    }
    document = doc;
    historyState = hist;
    return true;
}

bool CloudDrawings::acknowledged(const QJsonObject& body) const
{
    if (pending.isEmpty())
        return true;
    const qint64 expected = drawingRevision(pending.value(QLatin1String("expectedRevision")));
    const qint64 documentRevision = drawingRevision(document.value(QLatin1String("revision")));
    // An applied write moves the revision on, so a document still at the expected revision cannot
    // contain it.
    if (documentRevision <= expected)
        return false;
    // A higher revision may come from another device's write, so the objects themselves are
    // compared with the patch.
    if (pendingAction == QLatin1String("patch"))
        return DrawingModel::matches(pending, objects());

    // The operation record is either nested under "operation" or spread over the body itself; an
    // operation id at the top level takes precedence.
    const bool nested = body.value(QLatin1String("operation")).isObject();
    const QJsonObject op = nested ? body.value(QLatin1String("operation")).toObject() : body;
    const QJsonValue operationId = body.contains(QLatin1String("operationId")) ? body.value(QLatin1String("operationId"))
                                                                               : op.value(QLatin1String("operationId"));
    const QJsonValue target = pending.value(QLatin1String("expectedHistoryOperationId"));
    if (operationId != pending.value(QLatin1String("operationId"))
        || op.value(QLatin1String("historyAction")) != QJsonValue(pendingAction)
        || op.value(QLatin1String("targetOperationId")) != target
        || op.value(QLatin1String("changed")) != QJsonValue(true))
        return false;
    const qint64 operationRevision = drawingRevision(op.contains(QLatin1String("operationRevision"))
                                                         ? op.value(QLatin1String("operationRevision"))
                                                         : op.value(QLatin1String("revision")));
    // The operation must have made the very next revision, though the document may have moved on
    // since: an undo sent at 7 must be recorded as 8, while the document may be at 8 or 9.
    if (operationRevision != expected + 1 || documentRevision < operationRevision)
        return false;
    if (nested) {
        const QJsonObject recorded{{QStringLiteral("instrumentKey"), instrumentKey},
                                   {QStringLiteral("expectedRevision"), double(expected)},
                                   {QStringLiteral("expectedHistoryOperationId"), target}};
        // The recorded input must equal the one sent, member for member; an extra or missing
        // member also fails.
        if (op.value(QLatin1String("input")).toObject() != recorded)
            return false;
    }
    return true;
}

QJsonObject CloudDrawings::operatorState() const
{
    QString state = QStringLiteral("UNAVAILABLE");
    // BUSY takes precedence over the other states; an idle store with an unconfirmed write reports
    // UNAVAILABLE.
    if (busy)
        state = QStringLiteral("BUSY");
    else if (!ownerKey.isEmpty() && loaded && pending.isEmpty())
        state = QStringLiteral("READY");
    const QJsonValue revision = document.value(QLatin1String("revision"));
    const double r = revision.toDouble(-1);
    // A missing or fractional revision is reported as -1.
    const bool integral = revision.isDouble() && std::isfinite(r) && std::floor(r) == r;
    return QJsonObject{
        {QStringLiteral("configured"), live()},
        {QStringLiteral("accountMode"), !ownerKey.isEmpty()},
        {QStringLiteral("authenticationConfirmed"), live() && api->chatSessionCurrent(session)},
        {QStringLiteral("status"), state},
        {QStringLiteral("pending"), pending.isEmpty() ? 0 : 1},
        {QStringLiteral("localDraftCount"), 0},
        {QStringLiteral("unsaved"), !pending.isEmpty()},
        {QStringLiteral("revision"), integral ? qint64(r) : qint64(-1)},
        {QStringLiteral("objectCount"), objects().size()},
    };
}
