#include "terminal/news/terminal_news_filters.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimeZone>

namespace {

const QRegularExpression& sectionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\s*[\"“”](facts|judgments|judgements|limitations|事实|事實|判断|判斷|限制|局限性|局限)[\"“”]"
                       "\\s*[:：]\\s*[\\[［]\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString heading(const QString& key, const QString& language)
{
    const QString lower = key.toLower();
    if (lower == QLatin1String("facts") || lower == QStringLiteral("事实") || lower == QStringLiteral("事實"))
        return TovraEditorial::text(language, QStringLiteral("已报道事实"), QStringLiteral("已報道事實"),
                                    QStringLiteral("Reported facts"));
    if (lower == QLatin1String("judgments") || lower == QLatin1String("judgements") || lower == QStringLiteral("判断")
        || lower == QStringLiteral("判斷"))
        return TovraEditorial::text(language, QStringLiteral("AI 分析"), QStringLiteral("AI 分析"),
                                    QStringLiteral("AI analysis"));
    return TovraEditorial::text(language, QStringLiteral("待验证与观察"), QStringLiteral("待驗證與觀察"),
                                QStringLiteral("To verify and monitor"));
}

QString section(const QString& key, const QStringList& items, const QString& language)
{
    return heading(key, language) + QStringLiteral("\n• ") + items.join(QStringLiteral("\n• "));
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QChar(0x201C) || c == QChar(0x201D);
}

bool isClosingBracket(QChar c)
{
    return c == QLatin1Char(']') || c == QChar(0xFF3D);
}

bool isComma(QChar c)
{
    return c == QLatin1Char(',') || c == QChar(0xFF0C);
}

qsizetype skipSpace(const QString& text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

QRegularExpressionMatch anchoredAt(const QString& text, qsizetype at)
{
    return sectionPattern().match(text, at, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption);
}

// One list item of the tolerant scanner: its text, whether its closing quote was found, and
// whether the next item starts without an opening quote (a sentence ended just before a quote).
struct ScannedItem {
    QString text;
    bool terminated = false;
    bool continuation = false;
};

ScannedItem scanItem(const QString& text, qsizetype& f)
{
    ScannedItem item;
    while (f < text.size()) {
        const QChar c = text.at(f);
        if (c == QLatin1Char('\\')) {
            if (f + 1 >= text.size()) {
                f = text.size();
                return item;
            }
            const QChar next = text.at(f + 1);
            if (next == QLatin1Char('u')) {
                if (f + 6 > text.size()) {
                    f += 2;
                    return item;
                }
                bool ok = false;
                const uint code = text.mid(f + 2, 4).toUInt(&ok, 16);
                if (ok && code <= 0xFFFF) {
                    item.text.append(QChar(char16_t(code)));
                    f += 6;
                } else {
                    f += 2;
                }
                continue;
            }
            if (QStringLiteral("bfnrt").contains(next))
                item.text.append(QLatin1Char(' '));
            else
                item.text.append(next);
            f += 2;
            continue;
        }
        if (isQuote(c)) {
            const qsizetype after = skipSpace(text, f + 1);
            if (after >= text.size()) {
                f = text.size();
                item.terminated = true;
                return item;
            }
            const QChar n = text.at(after);
            if (isClosingBracket(n) || isQuote(n)) {
                f = after;
                item.terminated = true;
                return item;
            }
            qsizetype sentenceAt = after;
            if (isComma(n)) {
                const qsizetype past = skipSpace(text, after + 1);
                if (past >= text.size()) {
                    f = text.size();
                    item.terminated = true;
                    return item;
                }
                if (isQuote(text.at(past))) {
                    f = past;
                    item.terminated = true;
                    return item;
                }
                sentenceAt = past;
            }
            // A quote right after the end of a sentence ends the item even without a comma:
            // the service forgot the next item's opening quote.
            if (c == QLatin1Char('"') && !item.text.isEmpty()
                && QStringLiteral("。！？.!?").contains(item.text.back())) {
                f = sentenceAt;
                item.terminated = true;
                item.continuation = true;
                return item;
            }
            item.text.append(c);
            ++f;
            continue;
        }
        item.text.append(c);
        ++f;
    }
    return item;
}

}  // namespace

QString TovraEditorial::text(const QString& language, const QString& cn, const QString& tw, const QString& en)
{
    if (language == QLatin1String("en"))
        return en;
    if (language == QLatin1String("tw"))
        return tw;
    return cn;
}

QFont TovraEditorial::font(int pixelSize, QFont::Weight weight)
{
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QString TovraEditorial::title(const QJsonObject& article, const QString& language)
{
    const QJsonValue display = article.value(QStringLiteral("extra")).toObject().value(QStringLiteral("display_title"));
    const QString chosen = display.isObject() ? display.toObject().value(language).toString() : display.toString();
    if (!chosen.isEmpty())
        return chosen.simplified();
    return article.value(QStringLiteral("title")).toString().simplified();
}

QString TovraEditorial::displayTime(const QString& iso, const QString& language)
{
    if (iso.isEmpty())
        return QString();
    const QDate date = QDate::fromString(iso.left(10), Qt::ISODate);
    if (!date.isValid())
        return QString();
    const QString dateText = date.toString(Qt::ISODate);
    if (iso.size() <= 10)
        return dateText;
    const QDateTime instant = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!instant.isValid() || instant.timeSpec() == Qt::LocalTime)
        return dateText;
    const bool english = language == QLatin1String("en");
    const QLocale locale(english ? QStringLiteral("en_GB")
                                 : language == QLatin1String("tw") ? QStringLiteral("zh_HK") : QStringLiteral("zh_CN"));
    const QString format = english ? QStringLiteral("dd MMM HH:mm") : QStringLiteral("M月d日 HH:mm");
    return locale.toString(instant.toOffsetFromUtc(28800), format) + QStringLiteral(" HKT");
}

QString TovraEditorial::sourceStamp(const QJsonObject& article)
{
    const QJsonObject extra = article.value(QStringLiteral("extra")).toObject();
    const QJsonObject selection = extra.value(QStringLiteral("homepage_selection")).toObject();
    if (selection.value(QStringLiteral("schemaVersion")) == QJsonValue(QStringLiteral("tovra.news.homepage-selection/v1")))
        return selection.value(QStringLiteral("sourceDate")).toString().trimmed();
    for (const char* key : {"source_published_at_original", "source_published_at", "publication_calendar_date"}) {
        const QString value = extra.value(QLatin1String(key)).toString();
        if (qstrcmp(key, "publication_calendar_date") == 0) {
            const QJsonValue precise = extra.value(QStringLiteral("publication_date_precision"));
            const QString precision = precise.isString() ? precise.toString()
                                                         : extra.value(QStringLiteral("date_precision")).toString();
            if (precision != QLatin1String("day") && precision != QLatin1String("date"))
                continue;
        }
        if (QDate::fromString(value.left(10), Qt::ISODate).isValid())
            return value;
    }
    return QString();
}

QString TovraEditorial::dateLine(const QJsonObject& article, const QString& language)
{
    const QString stamp = sourceStamp(article);
    if (!stamp.isEmpty())
        return text(language, QStringLiteral("原文 "), QStringLiteral("原文 "), QStringLiteral("Source "))
               + displayTime(stamp, language);
    const QString indexed = article.value(QStringLiteral("published_at")).toString();
    if (indexed.isEmpty())
        return QString();
    return text(language, QStringLiteral("收录 "), QStringLiteral("收錄 "), QStringLiteral("Indexed "))
           + displayTime(indexed, language);
}

int TovraEditorial::drawLines(QPainter& painter, const QRect& rect, const QString& text, int lineLimit, int lineHeight)
{
    if (rect.width() < 1 || lineLimit < 1)
        return 0;
    const QString simple = text.simplified();
    QTextLayout layout(simple, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    while (count < lineLimit) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, count * lineHeight));
        ++count;
    }
    layout.endLayout();

    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        const int top = rect.top() + i * lineHeight;
        const bool cut = i == count - 1 && line.textStart() + line.textLength() < simple.size();
        if (cut) {
            const QString rest = painter.fontMetrics().elidedText(simple.mid(line.textStart()), Qt::ElideRight, rect.width());
            painter.drawText(QPointF(rect.left(), top + line.ascent()), rest);
        } else {
            line.draw(&painter, QPointF(rect.left(), top - line.y()));
        }
    }
    painter.restore();
    return count * lineHeight;
}

QString TovraEditorial::analysisDisplay(const QString& text, const QString& kind, const QString& language, bool compact)
{
    if (kind != QLatin1String("analysis"))
        return text;
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QChar(0xFF5B)))
        return text;
    QRegularExpressionMatch match = anchoredAt(trimmed, 1);
    if (!match.hasMatch())
        return text;

    QStringList sections;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
    if (document.isObject()) {
        const QJsonObject object = document.object();
        QStringList taken;
        auto it = sectionPattern().globalMatch(trimmed);
        while (it.hasNext()) {
            const QString key = it.next().captured(1);
            if (taken.contains(key) || !object.contains(key))
                continue;
            taken << key;
            QStringList items;
            for (const QJsonValue& element : object.value(key).toArray()) {
                const QString item = element.isString() ? element.toString().trimmed() : QString();
                if (!item.isEmpty())
                    items << item;
            }
            if (items.isEmpty())
                continue;
            if (compact)
                sections << items;
            else
                sections << section(key, items, language);
        }
        if (!sections.isEmpty())
            return sections.join(compact ? QStringLiteral(" ") : QStringLiteral("\n\n"));
    }

    while (match.hasMatch()) {
        qsizetype f = match.capturedEnd();
        QStringList items;
        bool continuation = false;
        while (f < trimmed.size()) {
            if (!continuation) {
                if (!isQuote(trimmed.at(f)))
                    break;
                ++f;
            }
            const ScannedItem item = scanItem(trimmed, f);
            continuation = item.continuation;
            const QString simple = item.text.simplified();
            if (!simple.isEmpty()) {
                if (item.terminated)
                    items << simple;
                else if (!(compact && !items.isEmpty()))
                    items << simple + QChar(0x2026);
            }
            if (f >= trimmed.size())
                break;
        }
        if (!items.isEmpty()) {
            if (compact)
                sections << items;
            else
                sections << section(match.captured(1).toLower(), items, language);
        }
        if (f >= trimmed.size() || !isClosingBracket(trimmed.at(f)))
            break;
        f = skipSpace(trimmed, f + 1);
        if (f >= trimmed.size())
            break;
        if (isComma(trimmed.at(f)))
            ++f;
        match = anchoredAt(trimmed, f);
    }
    return sections.join(compact ? QStringLiteral(" ") : QStringLiteral("\n\n"));
}
