/*
 * Keeps one JSON document in memory on top of fixture files that are only read. Requests come in
 * through answer(), while prependWatch() edits the same document directly. Both start from
 * current(); a write changes the copy it returned, raises the revision by one and stores the
 * result in written, which later reads then get. The fixture service is held by reference, so it
 * has to outlive this object.
 */
#include "support/fixture_personal.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

LoopbackServer::Reply documentReply(int status, const QJsonObject& body)
{
    return LoopbackServer::Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

}  // namespace

FixturePersonal::FixturePersonal(const FixtureService& files)
    : files(files)
{
}

QJsonObject FixturePersonal::current(const LoopbackServer::Request& request) const
{
    // Only a request the fixture holds a document for (a member's) reads what was written.
    LoopbackServer::Request read = request;
    // The files are picked by method, so a save would look for a .post.json file; asking as a GET
    // without a body finds the document itself, and the cookie still selects the member files.
    read.method = "GET";
    read.body.clear();
    const LoopbackServer::Reply fixture = files.answer(read);
    if (fixture.status != 200)
        return {};
    return written.isEmpty() ? QJsonDocument::fromJson(fixture.body).object() : written;
}

std::optional<LoopbackServer::Reply> FixturePersonal::answer(const LoopbackServer::Request& request)
{
    if (request.path != path || (request.method != "GET" && request.method != "POST"))
        return std::nullopt;
    QJsonObject document = current(request);
    if (document.isEmpty())
        return std::nullopt;
    if (request.method == "GET")
        return documentReply(200, document);

    // A save names the account and the revision it was based on, as the service checks.
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    const QJsonValue state = sent.value(QLatin1String("state"));
    if (!state.isObject() || sent.value(QLatin1String("accountId")) != document.value(QLatin1String("accountId")))
        return documentReply(400, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("bad request")}});
    const qint64 revision = document.value(QLatin1String("revision")).toInteger();
    // A missing revision or one that is not a number conflicts, and a fraction does too, since it
    // reads as -1. With revision 4 held, a save based on 4 is stored as 5, and sending it again
    // gets 409.
    if (!sent.value(QLatin1String("expectedRevision")).isDouble()
        || sent.value(QLatin1String("expectedRevision")).toInteger(-1) != revision)
        return documentReply(409, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("revision conflict")}});
    document.insert(QStringLiteral("state"), state);
    document.insert(QStringLiteral("revision"), revision + 1);
    written = document;
    return documentReply(200, written);
}

bool FixturePersonal::prependWatch(const QJsonObject& entry, const LoopbackServer::Request& like, QJsonObject* document)
{
    QJsonObject now = current(like);
    if (now.isEmpty()) {
        *document = now;
        return false;
    }
    QJsonObject state = now.value(QLatin1String("state")).toObject();
    QJsonArray watchlist = state.value(QLatin1String("watchlist")).toArray();
    for (const QJsonValue& held : std::as_const(watchlist)) {
        // A match leaves the revision as it was. Two entries without an id also match, as both
        // read as undefined.
        if (held.toObject().value(QLatin1String("id")) == entry.value(QLatin1String("id"))) {
            *document = now;
            return false;
        }
    }
    watchlist.prepend(entry);
    // The list and the state were taken out as copies, so each has to be put back into its parent.
    state.insert(QStringLiteral("watchlist"), watchlist);
    now.insert(QStringLiteral("state"), state);
    now.insert(QStringLiteral("revision"), now.value(QLatin1String("revision")).toInteger() + 1);
    written = now;
    *document = written;
    return true;
}
