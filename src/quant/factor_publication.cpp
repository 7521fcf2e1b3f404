/*
 * Checks a factor before it is published, records the attempt in a journal and interprets what
 * came back. newJournal stores the body together with the ids known beforehand; when a reply
 * leaves the outcome unknown, candidates can use both to look for an item the attempt may have
 * created. verifiedWorkspace ties the session, account, page and journal to one workspace. These
 * functions neither send nor store anything themselves, which is left to the caller.
 */
#include "quant/factor_publication.h"

#include "market/json_member.h"
#include "market/whole_text.h"
#include "service/uuid_check.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

namespace FactorPublication {
namespace {

// The limit counts UTF-16 units, so a character outside the basic plane uses two. An empty value
// fails too, which makes the fields checked this way mandatory.
bool within(const QJsonObject& body, const char* key, int limit)
{
    const QString value = stringMember(body, key);
    return !value.isEmpty() && value.size() <= limit;
}

}  // namespace

// validate compares the category with these texts exactly, so editing one also changes which
// bodies are accepted.
const QStringList& categories()
{
    static const QStringList list{QStringLiteral("动量"), QStringLiteral("反转"), QStringLiteral("风险"),
                                  QStringLiteral("量价"), QStringLiteral("估值"), QStringLiteral("流动性"),
                                  QStringLiteral("技术"), QStringLiteral("其他")};
    return list;
}

const QStringList& licenses()
{
    static const QStringList list{QStringLiteral("Apache-2.0"), QStringLiteral("MIT"), QStringLiteral("BSD-3-Clause"),
                                  QStringLiteral("CC0-1.0")};
    return list;
}

bool validId(const QString& id)
{
    static const QRegularExpression pattern = wholePattern("[A-Za-z0-9_-]{1,100}");
    return matchesWhole(pattern, id);
}

// An empty text passes because the source is optional. Otherwise the link needs the https scheme
// and a host, and must not carry a user name or password.
bool safeSource(const QString& text)
{
    if (text.isEmpty())
        return true;
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host(QUrl::FullyDecoded).isEmpty()
        && url.userInfo().isEmpty();
}

// Returns the message of the first failed check, or an empty text when the body passes.
QString validate(const QJsonObject& body)
{
    if (!within(body, "name", 80) || !within(body, "description", 2000) || !within(body, "author", 80)
        || !within(body, "expression", 500))
        return QStringLiteral("请完整填写名称、公式、说明和署名，并遵守字段长度限制。");
    // Only characters are tested, not the formula's grammar: "rank(close, 5)" passes, "close > 5"
    // fails because of the sign, and unbalanced brackets are not noticed here.
    static const QRegularExpression expression = wholePattern(R"(^[a-zA-Z0-9_+\-*/().,\s]+$)");
    if (!matchesWhole(expression, stringMember(body, "expression")))
        return QStringLiteral("公式包含不支持的字符，请使用 Factor DSL。");
    if (!safeSource(stringMember(body, "sourceUrl")))
        return QStringLiteral("参考来源需要有效的 HTTPS 链接。");
    if (!categories().contains(stringMember(body, "category")) || !licenses().contains(stringMember(body, "license")))
        return QStringLiteral("请选择有效类别和许可证。");
    return {};
}

// Hashing gives a key of fixed length without the account id in it. The raw UTF-8 id is hashed,
// unlike the JSON string used for draft folders, so the two digests differ. Changing the prefix or
// the hash would leave stored journals unfound.
QString journalKey(const QString& accountId)
{
    return QStringLiteral("quant/factor-publish/")
        + QString::fromLatin1(QCryptographicHash::hash(accountId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// baselineIds and workspaceId are not tested. Without a baseline list, candidates has no earlier
// items to exclude.
bool acceptable(const QJsonObject& journal)
{
    return journal.value(QLatin1String("schema")).toString() == QLatin1String(journalSchema)
        && journal.value(QLatin1String("body")).isObject()
        && !strictUuid(journal.value(QLatin1String("requestId")).toString()).isNull();
}

// Each call draws a new requestId, so repeating the same attempt means reusing the stored journal,
// not building another.
QJsonObject newJournal(const QJsonObject& body, const QJsonArray& baselineIds, const QString& workspaceId)
{
    return QJsonObject{
        {QStringLiteral("schema"), QLatin1String(journalSchema)},
        {QStringLiteral("body"), body},
        {QStringLiteral("baselineIds"), baselineIds},
        {QStringLiteral("workspaceId"), workspaceId},
        {QStringLiteral("requestId"), newUuid()},
        {QStringLiteral("state"), QStringLiteral("pending")},
        {QStringLiteral("startedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
}

// Texts are compared without surrounding blanks. A direction that is missing or not a whole number
// counts as 0, so two such values are equal. Ownership is read from `a` alone, which must
// therefore be the listed item.
bool matches(const QJsonObject& a, const QJsonObject& b, bool requireOwner)
{
    for (const char* key : {"name", "expression", "description", "category", "author", "license", "sourceUrl", "forkOf"}) {
        if (stringMember(a, key).trimmed() != stringMember(b, key).trimmed())
            return false;
    }
    if (a.value(QLatin1String("direction")).toInt(0) != b.value(QLatin1String("direction")).toInt(0))
        return false;
    return !requireOwner || a.value(QLatin1String("isOwner")) == QJsonValue(true);
}

// All conditions must hold together, otherwise the result is empty. An empty page workspace or
// journal places no demand, but one that is present must name the session's workspace.
QString verifiedWorkspace(const QJsonObject& session, const QString& accountId, const QString& issuer,
                          const QString& pageWorkspace, const QJsonObject& journal)
{
    const QString workspaceId = stringMember(session, "workspaceId");
    const QJsonObject identity = session.value(QLatin1String("sharedIdentity")).toObject();
    const bool holds = session.value(QLatin1String("authenticated")) == QJsonValue(true) && !accountId.isEmpty()
        && session.value(QLatin1String("accountId")) == QJsonValue(accountId)
        && identity.value(QLatin1String("issuer")) == QJsonValue(issuer)
        && identity.value(QLatin1String("subject")) == QJsonValue(accountId)
        && !strictUuid(workspaceId).isNull()
        && session.value(QLatin1String("workspace")).toObject().value(QLatin1String("id")) == QJsonValue(workspaceId)
        && (pageWorkspace.isEmpty() || pageWorkspace == workspaceId)
        && (journal.isEmpty() || stringMember(journal, "workspaceId") == workspaceId);
    return holds ? workspaceId : QString();
}

// A success status alone is not enough: 201 with an unusable item id falls through to Unknown,
// because the item may exist. Statuses outside the refusal list, such as 404 or 500, are Unknown
// as well.
Outcome outcome(int status, const QString& message, bool bodyEmpty, const QString& itemId)
{
    if (status >= 200 && status <= 299 && message.isEmpty() && validId(itemId))
        return Outcome::Created;
    // A 409 without a body is the client's own (the session changed while the request ran):
    // the request may well have reached the service.
    const bool serviceRefusal = status == 409 ? !bodyEmpty : true;
    switch (status) {
    case 400: case 401: case 403: case 409: case 413: case 422:
        return serviceRefusal ? Outcome::Refused : Outcome::Unknown;
    default:
        return Outcome::Unknown;
    }
}

// Keeps items that were not listed before the attempt and whose content equals the journal's body.
// Ownership is not required, so an identical factor from someone else can appear, and several
// results are possible; the caller has to tell them apart.
QList<QJsonObject> candidates(const QJsonArray& items, const QJsonObject& journal)
{
    const QJsonArray baseline = journal.value(QLatin1String("baselineIds")).toArray();
    const QJsonObject body = journal.value(QLatin1String("body")).toObject();
    QList<QJsonObject> found;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QJsonValue id = item.value(QLatin1String("id"));
        if (baseline.contains(id) || !validId(id.toString()) || !matches(item, body, false))
            continue;
        found.append(item);
    }
    return found;
}

}  // namespace FactorPublication
