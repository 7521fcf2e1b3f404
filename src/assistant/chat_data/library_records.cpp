/*
 * Turns library replies into display text and decides whether a memory write took effect. Credits
 * and usage first pass through a shared step that accepts both wrapped and flat replies; rows pick
 * their text from a ranked list of keys. Nothing is stored, and missing fields fall back to empty
 * text, a dash or -1.
 */
#include "assistant/chat_data/library_records.h"

#include "assistant/chat_data/chat_records.h"

#include <QJsonArray>

#include <cmath>

namespace chat {

namespace {

// Both {"credits": {"balance": 5}} and {"balance": 5} are read alike: a missing, empty or
// non-object section falls back to the whole body.
QJsonObject section(const QJsonObject& body, const char* key)
{
    const QJsonObject inner = body.value(QLatin1String(key)).toObject();
    return inner.isEmpty() ? body : inner;
}

// A count as a whole 64-bit number; a fraction or a value beyond the exact range is no count.
QString count(const QJsonValue& value)
{
    if (!value.isDouble())
        return QStringLiteral("—");
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return QStringLiteral("0");
    // Up to 2^53 a double holds every whole number exactly. The test must precede the cast, since
    // converting a double outside the qint64 range is undefined.
    if (std::fabs(number) > 9007199254740992.0)
        return QStringLiteral("—");
    return QString::number(qint64(number));
}

}  // namespace

QString textField(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        // Going through QVariant lets a number serve as text, so 12 becomes "12", while null and
        // objects become empty and the next key is tried.
        const QString value = object.value(key).toVariant().toString();
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

QString memoryRow(const QJsonObject& memory)
{
    // Only the exact text "REMOVED" gives the hollow mark; a missing or different status shows as
    // kept.
    const bool removed = memory.value(QLatin1String("status")) == QJsonValue(QStringLiteral("REMOVED"));
    return (removed ? QStringLiteral("◌  ") : QStringLiteral("●  "))
        + textField(memory, {QStringLiteral("title"), QStringLiteral("content")});
}

QString historyRow(const QJsonObject& entry)
{
    return textField(entry, {QStringLiteral("message"), QStringLiteral("title"), QStringLiteral("text"), QStringLiteral("createdAt")})
        + QStringLiteral("  ·  ") + entry.value(QLatin1String("status")).toVariant().toString();
}

double creditsValue(const QJsonObject& body)
{
    const QJsonObject credits = section(body, "credits");
    for (const char* key : {"balance", "availableCredits", "balanceCredits"}) {
        const QJsonValue value = credits.value(QLatin1String(key));
        // Zero is a real balance and is returned. A number sent as a string is passed over, so the
        // next key gets its chance.
        if (value.isDouble() && std::isfinite(value.toDouble()))
            return value.toDouble();
    }
    return -1;
}

QStringList usageLines(const QJsonObject& body)
{
    const QJsonObject usage = section(body, "usage");
    QStringList lines;
    for (const char* key : {"inputTokens", "outputTokens", "totalTokens"})
        lines << QLatin1String(key) + QStringLiteral(": ") + count(usage.value(QLatin1String(key)));
    return lines;
}

bool memoryWriteConfirmed(const QJsonObject& body, const QString& expectedId, const QString& expectedContent)
{
    const QJsonObject memory = body.value(QLatin1String("memory")).toObject();
    const QString memoryId = memory.value(QLatin1String("id")).toString();
    // Non-empty expected content marks a create or edit; empty content means a remove or restore,
    // judged by the flags below.
    if (!expectedContent.isEmpty()) {
        return memory.value(QLatin1String("content")).toString() == expectedContent && validUuid(memoryId)
            && (expectedId.isEmpty() || memoryId == expectedId);
    }
    if (body.value(QLatin1String("removed")).toBool() && body.value(QLatin1String("id")).toString() == expectedId)
        return true;
    return body.value(QLatin1String("restored")).toBool() && memoryId == expectedId;
}

QStringList runLines(const QJsonObject& run)
{
    // These two lines are present even when empty, so tool calls start at index 2.
    QStringList lines{run.value(QLatin1String("status")).toString(), run.value(QLatin1String("text")).toString()};
    for (const QJsonValue& call : run.value(QLatin1String("toolCalls")).toArray()) {
        const QJsonObject tool = call.toObject();
        lines << tool.value(QLatin1String("name")).toString() + QStringLiteral(" · ") + tool.value(QLatin1String("status")).toString();
    }
    return lines;
}

}  // namespace chat
