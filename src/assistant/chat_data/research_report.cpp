/*
 * Works on a report loaded in pages, each with an offset and a list of chunks. One function finds
 * where loading should continue, another orders the chunks by absolute index and joins them into
 * text. Both rely on the same offset check, so a page ignored by one is ignored by the other. If
 * no chunk gives text, a bounded recursive walk over the whole record supplies it.
 */
#include "assistant/chat_data/research_report.h"

#include "assistant/chat_data/chat_records.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace chat {
namespace {

// A page's first chunk index, or -1 when the offset is missing, negative or not a whole number.
qint64 pageOffset(const QJsonObject& page)
{
    const QJsonValue value = page.value(QLatin1String("offset"));
    if (!value.isDouble())
        return -1;
    const double offset = value.toDouble();
    // The upper bound lies just below 2^53, where doubles still hold whole numbers exactly, so the
    // cast loses nothing.
    if (!std::isfinite(offset) || offset < 0 || offset > 9.0e15 || std::floor(offset) != offset)
        return -1;
    return static_cast<qint64>(offset);
}

QString sourceLine(const QJsonObject& source)
{
    const QString title = field(source, {QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("label")});
    const QString link = field(source, {QStringLiteral("url"), QStringLiteral("href")});
    // Trimming drops the two separating spaces when the title or the link is missing.
    return (title + QStringLiteral("  ") + link).trimmed();
}

}  // namespace

qint64 missingReportOffset(const QJsonObject& report)
{
    // Sorted by offset, so pages may arrive in any order; a second page with the same offset
    // replaces the first.
    QMap<qint64, qint64> covered;
    const QJsonArray pages = report.value(QLatin1String("pages")).toArray();
    for (const QJsonValue& entry : pages) {
        const QJsonObject page = entry.toObject();
        const qint64 offset = pageOffset(page);
        if (offset >= 0)
            covered.insert(offset, page.value(QLatin1String("chunks")).toArray().size());
    }
    qint64 reach = 0;
    for (auto it = covered.cbegin(); it != covered.cend(); ++it) {
        // A page starting beyond the reach leaves a gap. With 3 chunks at 0, 2 at 3 and 4 at 8,
        // the reach goes 3, 5 and stops, so 5 is returned. Without a page at 0 the result is 0.
        if (it.key() > reach)
            break;
        reach = std::max(reach, it.key() + it.value());
    }
    return reach;
}

QString reportContent(const QJsonObject& report)
{
    QMap<qint64, QJsonObject> chunks;
    const QJsonArray pages = report.value(QLatin1String("pages")).toArray();
    for (const QJsonValue& entry : pages) {
        const QJsonObject page = entry.toObject();
        const qint64 offset = pageOffset(page);
        if (offset < 0)
            continue;
        const QJsonArray items = page.value(QLatin1String("chunks")).toArray();
        // The key is the chunk's index in the whole report: item 2 of a page at offset 20 becomes
        // 22. Where pages overlap, the later one in the array wins.
        for (qsizetype j = 0; j < items.size(); ++j)
            chunks.insert(offset + j, items.at(j).toObject());
    }

    QStringList parts;
    QStringList sources;
    QString lastSection;
    for (const QJsonObject& chunk : std::as_const(chunks)) {
        const QJsonObject source = chunk.value(QLatin1String("source")).toObject();
        if (!source.isEmpty()) {
            const QString line = sourceLine(source);
            if (!line.isEmpty())
                sources.append(line);
            // Source chunks are held back for the end and leave lastSection alone, so one in the
            // middle of a section does not cause its heading to be repeated.
            continue;
        }
        const QJsonObject section = chunk.value(QLatin1String("section")).toObject();
        const QString identity = field(section, {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("heading")});
        // Chunks of one section share an identity, so the heading is written only when the
        // identity changes.
        if (identity != lastSection) {
            lastSection = identity;
            const QString heading =
                field(section, {QStringLiteral("title"), QStringLiteral("heading"), QStringLiteral("label")});
            if (!heading.isEmpty())
                parts.append(heading);
        }
        const QString text = chunk.value(QLatin1String("block")).toObject().value(QLatin1String("text")).toString();
        if (text.isEmpty())
            continue;
        // A part above zero continues the text before it and is joined without a break: "Hel" and
        // "lo" become "Hello". A missing part reads as 0 and starts a new paragraph.
        if (chunk.value(QLatin1String("part")).toInt() > 0 && !parts.isEmpty())
            parts.last().append(text);
        else
            parts.append(text);
    }
    if (!sources.isEmpty())
        parts.append(QStringLiteral("来源 / Sources\n") + sources.join(QLatin1Char('\n')));
    if (!parts.isEmpty())
        return parts.join(QStringLiteral("\n\n"));
    return material(report, 0);
}

QString material(const QJsonValue& value, int depth)
{
    // Ends the recursion: called with depth 0, it reads levels 0 to 6 and returns nothing for
    // deeper values.
    if (depth >= 7)
        return {};
    if (value.isString())
        return value.toString().left(35000);
    QStringList parts;
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        for (const QJsonValue& item : items) {
            const QString text = material(item, depth + 1);
            if (!text.isEmpty())
                parts.append(text);
            // Tested after the append, so an array yields at most 91 texts.
            if (parts.size() > 90)
                break;
        }
    } else if (value.isObject()) {
        // This order sets the order of the text, since QJsonObject sorts its own keys. Values
        // under other keys are not shown.
        static const char* const keys[] = {
            "title", "heading", "label", "input", "question", "prompt", "text", "markdown", "body",
            "content", "summary", "paragraphs", "sections", "blocks", "pages", "report", "preview",
            "snapshot", "sources", "url", "reportDisplay", "opening", "readingSections",
            "availabilityNotice", "page"};
        const QJsonObject object = value.toObject();
        for (const char* key : keys) {
            const QLatin1String name(key);
            if (!object.contains(name))
                continue;
            const QString text = material(object.value(name), depth + 1);
            // Drops repeats within one object, such as a title equal to its heading; arrays keep
            // theirs.
            if (!text.isEmpty() && !parts.contains(text))
                parts.append(text);
        }
    }
    // Numbers, booleans and null add no parts and so end here as empty text.
    return parts.join(QStringLiteral("\n\n")).left(80000);
}

bool validReportHash(const QString& hash)
{
    // Static, so the pattern is compiled once; anchoring makes the whole string count, and
    // uppercase digits fail.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return form.match(hash).hasMatch();
}

}  // namespace chat
