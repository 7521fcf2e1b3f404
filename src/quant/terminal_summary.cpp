/*
 * Turns one research record into the HTML of its summary page and shows that page in a text
 * browser. summaryHtml writes from top to bottom: style, heading, description, overview table, the
 * strategy's tables and factors, metrics and the member count. Parts without data drop out,
 * because appendTable adds nothing for an empty table. The widget keeps the last record presented,
 * so a style change can write the page again in the new palette's colours without a new call to
 * present().
 */
#include "quant/terminal_summary.h"
#include "market/json_member.h"
#include "ui/look/style_change_watch.h"

#include <QFrame>
#include <QJsonArray>
#include <QPalette>
#include <QScrollBar>
#include <QTextDocument>

namespace {

// Record texts pass through here before they join the markup, so a name such as "a<b" shows as
// typed and cannot open a tag.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Numbers keep ten significant digits: 0.5 gives "0.5", while 12345678901 turns to exponent form
// as "1.23456789e+10". Null, absent, array and object values give an empty text, which appendTable
// takes as a sign to leave the row out.
QString cellText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 10);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    return {};
}

// A titled two-column table of the object's members in key order; nothing at all when no
// member has a text to show.
void appendTable(QString& html, const QString& title, const QJsonObject& object)
{
    // The rows are gathered before the heading is written, since only then is it known whether the
    // table has anything to show.
    QString rows;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString cell = cellText(it.value());
        if (cell.isEmpty())
            continue;
        rows += QStringLiteral("<tr><td><small>") + escaped(it.key()) + QStringLiteral("</small></td><td>")
                + escaped(cell) + QStringLiteral("</td></tr>");
    }
    if (rows.isEmpty())
        return;
    html += QStringLiteral("<h2>") + escaped(title) + QStringLiteral("</h2><table width='100%' cellspacing='0'>") + rows
            + QStringLiteral("</table>");
}

// Looks for the strategy under "strategy", then "spec", and last takes the record itself when it
// has a "universe". A result that is still empty makes summaryHtml skip the strategy's sections.
QJsonObject strategyPart(const QJsonObject& record)
{
    QJsonObject part = record.value(QStringLiteral("strategy")).toObject();
    if (part.isEmpty())
        part = record.value(QStringLiteral("spec")).toObject();
    if (part.isEmpty() && record.contains(QStringLiteral("universe")))
        part = record;
    return part;
}

}  // namespace

QString summaryHtml(const QJsonObject& record, const SummaryColours& colours)
{
    // The colours go into the style sheet as they are, not escaped, so they must be plain colour
    // texts.
    QString html = QStringLiteral("<style>body{font-size:13px;color:") + colours.body
                   + QStringLiteral("}h1{font-size:26px;font-weight:600;margin:0 0 12px}h2{font-size:14px;margin:24px 0 "
                                    "8px}td{padding:9px 12px 9px 0;border-bottom:1px solid ")
                   + colours.rule + QStringLiteral("}p{line-height:1.5}small{color:") + colours.muted
                   + QStringLiteral("}</style>");
    if (record.isEmpty())
        return html + QStringLiteral("<h1>选择一项研究</h1><p>策略、因子与运行结果会在这里显示。</p>");

    html += QStringLiteral("<h1>") + escaped(firstStringMember(record, {"name", "title", "label", "id"})) + QStringLiteral("</h1>");
    const QString description = firstStringMember(record, {"description", "summary"});
    if (!description.isEmpty())
        html += QStringLiteral("<p>") + escaped(description) + QStringLiteral("</p>");

    static const std::pair<const char*, const char*> overviewKeys[] = {
        {"status", "状态"},      {"version", "版本"},   {"category", "类别"}, {"createdAt", "创建时间"},
        {"updatedAt", "更新时间"}, {"kind", "研究类型"}, {"source", "数据来源"}, {"expression", "因子表达式"},
    };
    // The object sorts its keys, so the rows come out in the order of the Chinese labels and not
    // in that of the list above.
    QJsonObject overview;
    for (const auto& [key, label] : overviewKeys) {
        if (record.contains(QLatin1String(key)))
            overview.insert(QString::fromUtf8(label), record.value(QLatin1String(key)));
    }
    appendTable(html, QStringLiteral("研究概况"), overview);

    const QJsonObject strategy = strategyPart(record);
    if (!strategy.isEmpty()) {
        const QJsonObject universe = strategy.value(QStringLiteral("universe")).toObject();
        QStringList symbols;
        for (const QJsonValue& symbol : universe.value(QStringLiteral("symbols")).toArray())
            symbols.append(symbol.toString());
        // An absent date is an undefined value and an empty symbol list joins to an empty text;
        // both rows then vanish, and with all three empty the heading goes too.
        appendTable(html, QStringLiteral("研究范围"),
                    QJsonObject{{QStringLiteral("证券"), symbols.join(QStringLiteral(" · "))},
                                {QStringLiteral("起始日期"), universe.value(QStringLiteral("start"))},
                                {QStringLiteral("截止日期"), universe.value(QStringLiteral("end"))}});
        const QJsonObject model = strategy.value(QStringLiteral("model")).toObject();
        appendTable(html, QStringLiteral("模型"),
                    QJsonObject{{QStringLiteral("模型族"), model.value(QStringLiteral("family"))},
                                {QStringLiteral("估计器"), model.value(QStringLiteral("estimator"))},
                                {QStringLiteral("训练窗口"), model.value(QStringLiteral("trainWindow"))},
                                {QStringLiteral("重拟合间隔"), model.value(QStringLiteral("refitDays"))}});
        const QJsonArray factors = strategy.value(QStringLiteral("factors")).toArray();
        if (!factors.isEmpty()) {
            html += QStringLiteral("<h2>研究因子</h2>");
            for (const QJsonValue& factor : factors) {
                const QJsonObject entry = factor.toObject();
                const QJsonValue expression = entry.value(QStringLiteral("expression"));
                const QJsonValue id = entry.value(QStringLiteral("id"));
                // A text expression wins over the id, which is used only when the expression is
                // not a string.
                const QString text = expression.isString() ? expression.toString() : id.isString() ? id.toString() : QString();
                html += QStringLiteral("<p>") + escaped(text) + QStringLiteral("</p>");
            }
        }
    }

    // "summary" can serve twice: as a text it is the description above, as an object it stands in
    // for empty metrics.
    QJsonObject metrics = record.value(QStringLiteral("metrics")).toObject();
    if (metrics.isEmpty())
        metrics = record.value(QStringLiteral("summary")).toObject();
    appendTable(html, QStringLiteral("已返回指标"), metrics);

    const QJsonValue members = record.value(QStringLiteral("members"));
    if (members.isArray())
        html += QStringLiteral("<h2>比较成员</h2><p>") + QString::number(members.toArray().size())
                + QStringLiteral(" 项已保存研究</p>");
    return html;
}

TerminalSummary::TerminalSummary(QWidget* parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setObjectName(QStringLiteral("terminalSummary"));
    document()->setDocumentMargin(24);
    // The scroll position is read before write() and set after it, because setHtml replaces the
    // document and starts at the top.
    installEventFilter(new StyleChangeWatch(this, [this] {
        const int scrolled = verticalScrollBar()->value();
        write();
        verticalScrollBar()->setValue(scrolled);
    }));
}

// The record is kept so that the style watch can write the same page again later.
void TerminalSummary::present(const QJsonObject& record)
{
    shown = record;
    write();
}

void TerminalSummary::write()
{
    // The palette is read at each write, so the page takes the colours in force at that moment.
    const QPalette& colours = palette();
    setHtml(summaryHtml(shown, {colours.color(QPalette::Text).name(), colours.color(QPalette::Mid).name(),
                                colours.color(QPalette::Disabled, QPalette::Text).name()}));
}
