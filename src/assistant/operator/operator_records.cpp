/*
 * Holds the rules by which run records are read, compared and kept small. Some functions find a
 * call in a service reply and decide whether it is the expected one; others classify statuses,
 * parse times and build ids. A further group bounds what is kept or sent: the remembered messages,
 * the history slice and the tool result. The last two search the user's message for an explicit
 * request. They keep no state between calls, and bad input gives an empty or negative answer.
 */
#include "assistant/operator/operator_records.h"

#include "native/json_values.h"
#include "native/receiver_capability.h"
#include "service/uuid_check.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace runRecords {

namespace {

constexpr int historyBytes = 21000;
constexpr int contentCharacters = 2000;
constexpr int memoryEntries = 12;
constexpr qsizetype resultLimit = 15000;
// Below `resultLimit` on purpose: the 500 bytes between them leave room for the "truncated" mark
// added after the cut.
constexpr qsizetype cutTarget = 14500;
constexpr int errorCharacters = 160;

// Counts UTF-8 bytes, not characters: a Chinese character usually takes three.
qsizetype compactSize(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

// The bytes one array element takes inside its array's compact text, without the comma.
qsizetype elementSize(const QJsonValue& value)
{
    // A JSON document needs an array or object at its root, so the value is wrapped and the two
    // brackets are taken off: "ab" is written as ["ab"], 6 bytes, and counts as 4.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).size() - 2;
}

}  // namespace

// Accepts a run wrapped in "run" or a bare one. A "run" that is not an object gives an empty
// record, which the callers' id checks then refuse.
QJsonObject packet(const QJsonObject& body)
{
    if (body.contains(QLatin1String("run")))
        return body.value(QLatin1String("run")).toObject();
    return body;
}

// The first call with this id wins; an unknown id gives an empty object, which `same` does not
// accept for a call that has an id.
QJsonObject item(const QJsonObject& run, const QString& callId)
{
    const QJsonValue wanted(callId);
    for (const QJsonValue& call : run.value(QLatin1String("toolCalls")).toArray()) {
        const QJsonObject record = call.toObject();
        if (record.value(QLatin1String("id")) == wanted)
            return record;
    }
    return {};
}

// The arguments are compared by content, so nested differences count while the order of keys does
// not. Other fields, such as the status, may differ.
bool same(const QJsonObject& a, const QJsonObject& b)
{
    for (const char* key : {"id", "name", "arguments"})
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    return true;
}

// For the status of a run; a single call uses "COMPLETED" where a run uses "SUCCEEDED", see
// `recordedCall`.
bool finalStatus(const QString& status)
{
    return status == QLatin1String("SUCCEEDED") || status == QLatin1String("FAILED")
        || status == QLatin1String("CANCELLED");
}

bool liveOrFinal(const QString& status)
{
    return finalStatus(status) || status == QLatin1String("RUNNING") || status == QLatin1String("WAITING_TOOL");
}

bool recordedCall(const QString& status)
{
    return status == QLatin1String("COMPLETED") || status == QLatin1String("FAILED")
        || status == QLatin1String("CANCELLED");
}

// Either the record names the server as executor or the tool is on the fixed list, so a listed
// tool counts as the server's even when "executor" is absent.
bool serverCall(const QJsonObject& call)
{
    static const QSet<QString> server = {
        QStringLiteral("draw_support_levels"),     QStringLiteral("read_chart_annotations"),
        QStringLiteral("create_chart_annotation"), QStringLiteral("update_chart_annotation"),
        QStringLiteral("delete_chart_annotations"), QStringLiteral("query_native_data"),
        QStringLiteral("export_native_data"),      QStringLiteral("quant_operation"),
        QStringLiteral("personal_command"),        QStringLiteral("read_chart_view_preferences"),
        QStringLiteral("save_chart_view_preferences"),
    };
    return call.value(QLatin1String("executor")) == QJsonValue(QStringLiteral("SERVER_DOMAIN"))
        || server.contains(TovraNative::textOf(call.value(QLatin1String("name"))));
}

QString runKey(const QString& account, const QString& principalId)
{
    // The separator keeps pairs such as "ab" with "c" and "a" with "bc" apart. The hash gives a
    // key of fixed length that does not show the account id.
    const QByteArray identity = (account + QLatin1Char('|') + principalId).toUtf8();
    return QStringLiteral("operator/open/")
        + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex());
}

// The oldest entries go first: the thirteenth message pushes out the first.
void remember(QJsonArray& messages, const QString& role, const QString& content)
{
    messages.append(QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}});
    while (messages.size() > memoryEntries)
        messages.removeFirst();
}

// Walks from the newest message back and puts each in front, so the result is in time order and
// loses the oldest part when space runs out.
QJsonArray historySlice(const QJsonArray& messages)
{
    QJsonArray history;
    qsizetype total = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        QJsonObject entry = messages.at(i).toObject();
        entry.insert(QStringLiteral("content"),
                     TovraNative::textOf(entry.value(QLatin1String("content"))).left(contentCharacters));
        total += compactSize(entry);
        // Stops at the first entry that does not fit, even if an older one would, so the history
        // has no gaps. With messages of 2000 three-byte characters, about 6030 bytes each, three
        // fit and the fourth goes past 21000.
        if (total > historyBytes)
            break;
        history.prepend(entry);
    }
    return history;
}

// Returns a small result unchanged. A larger one loses entries from the ends of its known lists,
// and if that is not enough it is replaced by an empty object with its own error.
BoundedResult bounded(QJsonObject result, const QString& error)
{
    qsizetype size = compactSize(result);
    if (size <= resultLimit)
        return {result, error};
    // The order sets what is given up first: a later list is shortened only if the size is still
    // above `cutTarget` after the earlier ones.
    for (const char* key : {"watchlist", "turns", "conversations", "entries", "charts"}) {
        const QJsonValue value = result.value(QLatin1String(key));
        if (!value.isArray())
            continue;
        // Sizes are taken off element by element, so a long array is not written out once per
        // removed element; the whole text is measured again once the array is cut.
        QJsonArray array = value.toArray();
        while (!array.isEmpty() && size > cutTarget) {
            // Unless it is the sole element, the last one also takes its comma with it: dropping
            // "cd" from ["ab","cd"] saves 4 + 1 bytes.
            size -= elementSize(array.last()) + (array.size() > 1 ? 1 : 0);
            array.removeLast();
        }
        result.insert(QLatin1String(key), array);
        size = compactSize(result);
    }
    result.insert(QStringLiteral("truncated"), true);
    // Reached with too much text when the bulk lies outside the listed arrays; the error passed in
    // is then replaced as well.
    if (compactSize(result) > resultLimit)
        return {QJsonObject(), QStringLiteral("TOOL_RESULT_TOO_LARGE")};
    return {result, error};
}

// The "error" key is left out when there is none, so its presence alone marks a failure.
QJsonObject resultBody(const QString& claimToken, const QJsonObject& result, const QString& error)
{
    QJsonObject body{{QStringLiteral("claimToken"), claimToken}, {QStringLiteral("result"), result}};
    if (!error.isEmpty())
        body.insert(QStringLiteral("error"), error.left(errorCharacters));
    return body;
}

bool nonNilUuid(const QString& token)
{
    return !strictUuid(token).isNull();
}

qint64 instantOf(const QJsonValue& value)
{
    // A number is not taken for a time; callers get `noInstant` for it, as for unreadable text.
    if (!value.isString())
        return noInstant;
    const QString text = value.toString();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text with a "Z" or an offset does not enter here and keeps its instant. Ten characters are a
    // bare yyyy-MM-dd, read as midnight UTC; anything longer has a time part.
    if (parsed.timeSpec() == Qt::LocalTime) {
        // The service's times are UTC: one without an offset is read as UTC, never as this
        // machine's local time. Read again with the UTC mark, so that no local rule (a time
        // skipped by a clock change) ever touches the fields.
        parsed = text.size() > 10 ? QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODateWithMs)
                                  : QDate::fromString(text, Qt::ISODate).startOfDay(Qt::UTC);
    }
    return parsed.isValid() ? parsed.toMSecsSinceEpoch() : noInstant;
}

// The same cursor and arguments give the same id: cursor 3 gives "native_ui_3_" and the first 16
// characters of the arguments' digest.
QString nativeCallId(qint64 cursor, const QJsonObject& arguments)
{
    return QStringLiteral("native_ui_%1_%2").arg(cursor).arg(TovraNative::digest(arguments).left(16));
}

// A cursor that is absent or not a whole number becomes -1.
qint64 nativeCursor(const QJsonObject& nativeUI)
{
    if (!nativeUI.contains(QLatin1String("cursor")))
        return -1;
    return TovraNative::exactInteger(nativeUI.value(QLatin1String("cursor"))).value_or(-1);
}

// Applied at 1000 with a window of 2000, the watch would end at 3000; a limit of 2500 brings that
// forward to 2500.
qint64 confirmBy(qint64 appliedAt, qint64 limit, qint64 window)
{
    // Saturating: a limit far ahead must not overflow the sum.
    const qint64 byWindow = appliedAt > std::numeric_limits<qint64>::max() - window
        ? std::numeric_limits<qint64>::max()
        : appliedAt + window;
    return std::min(byWindow, limit);
}

// Both gates keep \b to ASCII words: without Unicode properties a word character is
// [A-Za-z0-9_], so Chinese text right next to an English keyword ("帮我remember一下")
// still leaves the keyword standing as a word of its own.
bool asksToRemember(const QString& message)
{
    // The Chinese phrases match anywhere in the text, the English word only whole: "Remember this"
    // passes, "remembered" does not.
    static const QRegularExpression intent(QStringLiteral("(记住|記住|储存为记忆|存為記憶|\\bremember\\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return intent.match(message).hasMatch();
}

bool asksForNewChat(const QString& message)
{
    // Up to six characters may stand between the Chinese verb and its noun, so "新建一个对话" passes
    // with two. In English, "new" has to stand directly before "chat" or "conversation".
    static const QRegularExpression intent(
        QStringLiteral("((新建|新开|新開|建立|开启|開啟|开始|開始).{0,6}(对话|對話|聊天)|\\b(new|start a new) (chat|conversation)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return intent.match(message).hasMatch();
}

}  // namespace runRecords
