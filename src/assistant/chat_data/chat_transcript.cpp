/*
 * Turns chat and research records into list entries and into one HTML string for the transcript
 * view. transcriptHtml picks the colours and then takes one of two paths: the assistant's messages
 * and run, or the research turns followed by goal, report and pending message. Both paths add to a
 * single string and show the empty-state heading only if nothing was added. Record text passes
 * through plain before it enters the markup. Goal links written by goalLink are read back by
 * goalLinkTarget, so the two must agree on the scheme and the form of the id.
 */
#include "assistant/chat_data/chat_transcript.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/research_report.h"
#include "service/uuid_check.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace chat {

namespace {

constexpr int listTitleLength = 120;

// Colours of the frame by theme: caption, tool-call line and muted text, empty-state heading.
struct Palette {
    QLatin1String caption;
    QLatin1String muted;
    QLatin1String heading;
};

Palette palette(bool dark)
{
    if (dark)
        return {QLatin1String("#acaca8"), QLatin1String("#b6b6b6"), QLatin1String("#eee")};
    return {QLatin1String("#707070"), QLatin1String("#6b6b6b"), QLatin1String("#292929")};
}

// Escapes caption and body itself, so callers pass raw text. Escaping beforehand would show the
// entities to the user.
QString row(const Palette& colours, const QString& caption, const QString& body)
{
    return QStringLiteral("<p style='color:") + colours.caption
        + QStringLiteral(";font-size:10px;font-weight:600;letter-spacing:1px'>") + plain(caption)
        + QStringLiteral("</p><p style='font-size:14px;line-height:150%'>") + plain(body) + QStringLiteral("</p><br>");
}

// Expects an id that validUuid has accepted. A text that does not parse would give a link to the
// null id.
QString goalLink(const QString& goalId, const QString& text)
{
    // The canonical text of the parsed id: whatever trailed the id in the record cannot reach the link.
    const QString canonical = strictUuid(goalId).toString(QUuid::WithoutBraces);
    return QStringLiteral("<p><a href='tovra-goal:") + canonical + QStringLiteral("'>") + plain(text)
        + QStringLiteral("</a></p>");
}

}  // namespace

QByteArray listKey(const QJsonArray& conversations, const QJsonArray& goals)
{
    // The two arrays stay separate inside an outer one, so moving an entry from conversations to
    // goals changes the key. Order counts as well: the same entries in another order give other
    // bytes.
    return QJsonDocument(QJsonArray{conversations, goals}).toJson(QJsonDocument::Compact);
}

QList<ListEntry> listEntries(const QJsonArray& conversations, const QJsonArray& goals)
{
    QList<ListEntry> entries;
    const auto add = [&entries](const QJsonArray& source, const QString& kind, const QString& prefix) {
        for (const QJsonValue& value : source) {
            const QJsonObject entry = value.toObject();
            // The first non-empty key wins and only then is it validated, so an invalid "id" drops
            // the entry even if "conversationId" is valid.
            const QString id = field(entry, {QStringLiteral("id"), QStringLiteral("conversationId"), QStringLiteral("goalId")});
            if (!validUuid(id))
                continue;
            const QString title = field(entry, {QStringLiteral("title"), QStringLiteral("input"),
                                                QStringLiteral("originalInput"), QStringLiteral("lastMessage")});
            // The limit applies to the title alone. With the three-character prefix an entry's
            // text can reach 123 characters.
            entries.append({prefix + title.left(listTitleLength), id, kind});
        }
    };
    add(conversations, QStringLiteral("conversation"), QStringLiteral("◌  "));
    add(goals, QStringLiteral("goal"), QStringLiteral("◇  "));
    return entries;
}

QString plain(const QString& text)
{
    // Escaping has to come first, or the break tags added for line feeds would be escaped as well.
    // Single quotes are left as they are, so the result suits element text but not the
    // single-quoted attributes used here.
    return text.toHtmlEscaped().replace(u'\n', QLatin1String("<br>"));
}

namespace {

// Inserts heading and subtitle without escaping them. The callers pass fixed interface texts, and
// record text would have to go through plain first.
QString emptyState(const Palette& colours, const QString& heading, const QString& subtitle)
{
    return QStringLiteral("<br><p style='margin-left:68px;font-size:24px;color:") + colours.heading
        + QStringLiteral(";font-weight:600'>") + heading + QStringLiteral("</p><p style='margin-left:68px;color:")
        + colours.muted + QStringLiteral("'>") + subtitle + QStringLiteral("</p>");
}

QString assistantHtml(const TranscriptSource& source, const Palette& colours, const QString& you)
{
    const QString brand = QStringLiteral("TOVRA");
    QString html;
    for (const QJsonValue& value : source.messages) {
        const QJsonObject message = value.toObject();
        // Any role other than "user", including a missing one, is shown under the brand caption.
        const bool mine = message.value(QLatin1String("role")) == QJsonValue(QStringLiteral("user"));
        html += row(colours, mine ? you : brand, message.value(QLatin1String("content")).toString());
    }
    for (const QJsonValue& value : source.run.value(QLatin1String("toolCalls")).toArray()) {
        const QJsonObject call = value.toObject();
        html += QStringLiteral("<p style='color:") + colours.muted + QStringLiteral(";font-size:11px'>")
            + plain(call.value(QLatin1String("name")).toString() + QStringLiteral(" · ")
                    + call.value(QLatin1String("status")).toString())
            + QStringLiteral("</p>");
    }
    const QString text = source.run.value(QLatin1String("text")).toString();
    // The run's text is drawn only while the run is open. After that the answer appears only if it
    // is among the messages, which keeps it from showing twice.
    if (source.runOpen && !text.isEmpty())
        html += row(colours, brand, text);
    if (html.isEmpty())
        html = emptyState(colours,
                          byLanguage(source.language, QStringLiteral("今天想看什么？"), QStringLiteral("How can I help?"),
                                     QStringLiteral("今天想看什麼？")),
                          byLanguage(source.language, QStringLiteral("我可以读取当前图表、查找证券，或协助管理自选。"),
                                     QStringLiteral("Read the chart, find an instrument or manage your watchlist."),
                                     QStringLiteral("我可以讀取目前圖表、查找證券，或協助管理自選。")));
    return html;
}

}  // namespace

// Builds the whole frame anew on each call from the source alone, so the order of the blocks below
// is the order on screen.
QString transcriptHtml(const TranscriptSource& source, bool assistant)
{
    const Palette colours = palette(source.dark);
    const QString you = byLanguage(source.language, QStringLiteral("你"), QStringLiteral("YOU"), QStringLiteral("你"));
    if (assistant)
        return assistantHtml(source, colours, you);
    const QString brand = QStringLiteral("SORVANEL");
    QString html;
    for (const QJsonValue& value : source.turns) {
        const QJsonObject turn = value.toObject();
        html += row(colours, you, turn.value(QLatin1String("message")).toString());
        QString answer = reply(turn);
        // A turn without an answer still gets a row: the failure notice if there is one, then the
        // error code, then the bare status such as RUNNING.
        if (answer.isEmpty())
            answer = field(turn, {QStringLiteral("failureNotice"), QStringLiteral("errorCode"), QStringLiteral("status")});
        html += row(colours, brand, answer);
        const QString linked = turn.value(QLatin1String("researchGoalId")).toString();
        // Checked here because goalLink does not test the id. A turn without a valid goal simply
        // has no link.
        if (validUuid(linked))
            html += goalLink(linked, byLanguage(source.language, QStringLiteral("研究详情 ↗"), QStringLiteral("Research details ↗"),
                                                QStringLiteral("研究詳情 ↗")));
    }
    // The goal's id opens this section, not its record. If the record is still empty, the progress
    // row appears with a blank body, and a report is shown only inside this section.
    if (!source.goalId.isEmpty()) {
        html += row(colours,
                    byLanguage(source.language, QStringLiteral("研究进度"), QStringLiteral("RESEARCH PROGRESS"), QStringLiteral("研究進度")),
                    field(source.goal, {QStringLiteral("status")}) + QStringLiteral("  ")
                        + field(source.goal, {QStringLiteral("summary"), QStringLiteral("progressText"), QStringLiteral("input")}));
        const QJsonObject open = question(source.goal);
        if (!open.isEmpty())
            html += row(colours, brand, field(open, {QStringLiteral("text"), QStringLiteral("question"), QStringLiteral("prompt")}));
        if (!source.report.isEmpty())
            html += row(colours, byLanguage(source.language, QStringLiteral("报告"), QStringLiteral("REPORT"), QStringLiteral("報告")),
                        reportContent(source.report));
    }
    // Placed after the turns and the goal, so an unconfirmed message reads as the latest one. It
    // also keeps the empty state away when there are no turns yet.
    if (!source.pendingMessage.isEmpty())
        html += row(colours, byLanguage(source.language, QStringLiteral("你 · 正在核对"), QStringLiteral("YOU · CHECKING"), QStringLiteral("你 · 正在核對")),
                    source.pendingMessage);
    if (html.isEmpty())
        html = emptyState(colours,
                          byLanguage(source.language, QStringLiteral("从一个好问题开始。"), QStringLiteral("Start with a good question."),
                                     QStringLiteral("從一個好問題開始。")),
                          byLanguage(source.language, QStringLiteral("提出问题，深入研究，或一起理清一个想法。"),
                                     QStringLiteral("Ask a question, explore a subject, or work through an idea together."),
                                     QStringLiteral("輸入問題，選擇研究或聊天。")));
    return html;
}

QString goalLinkTarget(const QUrl& link)
{
    if (link.scheme() != QLatin1String("tovra-goal"))
        return {};
    // The id is parsed again and written in the same form goalLink uses, so a link made there
    // returns the same id. Another scheme or an unreadable id gives an empty string.
    const QUuid id = strictUuid(link.path(QUrl::FullyDecoded));
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

bool openableLink(const QUrl& link)
{
    // QUrl stores the scheme in lower case, so an exact comparison also accepts "HTTPS".
    // Everything else is turned down, including relative links, whose scheme is empty, and the
    // goal links handled above.
    return link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http");
}

}  // namespace chat
