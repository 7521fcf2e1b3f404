/*
 * Turns article JSON and a language code into the titles, dates and texts that the cards and the
 * reader show, and draws wrapped text for the cards. For a date, dateLine asks sourceStamp for the
 * raw value and passes it to displayTime for formatting. Nothing is stored between calls; the
 * application font and the painter's own state are the only surroundings used.
 */
#include "terminal/news/terminal_news_filters.h"

#include "market/section_text.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QTimeZone>

// A language other than "en" or "tw", an empty one included, gets the cn wording.
QString TovraEditorial::text(const QString& language, const QString& cn, const QString& tw, const QString& en)
{
    if (language == QLatin1String("en"))
        return en;
    if (language == QLatin1String("tw"))
        return tw;
    return cn;
}

// Sizes are in pixels because the card layout works with fixed pixel offsets and line heights.
QFont TovraEditorial::font(int pixelSize, QFont::Weight weight)
{
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

// display_title may be one string or an object keyed by language. If it has nothing for this
// language, the plain title is used. simplified() turns line breaks into single spaces.
QString TovraEditorial::title(const QJsonObject& article, const QString& language)
{
    const QJsonValue display = article.value(QStringLiteral("extra")).toObject().value(QStringLiteral("display_title"));
    const QString chosen = display.isObject() ? display.toObject().value(language).toString() : display.toString();
    if (!chosen.isEmpty())
        return chosen.simplified();
    return article.value(QStringLiteral("title")).toString().simplified();
}

// Shows a time only when the input fixes an instant. A bare date, a time without an offset or an
// unreadable time gives the date alone, and an invalid date gives an empty string. Otherwise the
// instant is shifted by 28800 s (8 h), so 18:30 UTC becomes 02:30 on the following day.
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
    // A selection with this schema settles the matter: its date is returned even when empty, and
    // dateLine then falls back to the indexed time.
    if (selection.value(QStringLiteral("schemaVersion")) == QJsonValue(QStringLiteral("tovra.news.homepage-selection/v1")))
        return selection.value(QStringLiteral("sourceDate")).toString().trimmed();
    for (const char* key : {"source_published_at_original", "source_published_at", "publication_calendar_date"}) {
        const QString value = extra.value(QLatin1String(key)).toString();
        // The calendar date counts only with day precision; publication_date_precision takes
        // precedence over date_precision if it is a string. qstrcmp is needed because == would
        // compare the pointers.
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

// Lays the text out in the painter's current font, so font and pen must be set before the call.
// The result is the height taken, such as 52 for two lines of 26, from which the card places its
// summary.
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
        // If text remains after the last permitted line, that line is drawn again from its start
        // to the end of the text, elided to the width. With 60 characters and a second line
        // covering 25 to 50, the part from 25 on is elided.
        const bool cut = i == count - 1 && line.textStart() + line.textLength() < simple.size();
        if (cut) {
            const QString rest = painter.fontMetrics().elidedText(simple.mid(line.textStart()), Qt::ElideRight, rect.width());
            painter.drawText(QPointF(rect.left(), top + line.ascent()), rest);
        } else {
            // draw() adds the line's own position, so y is subtracted here; otherwise the second
            // line would be moved down twice.
            line.draw(&painter, QPointF(rect.left(), top - line.y()));
        }
    }
    painter.restore();
    return count * lineHeight;
}

QString TovraEditorial::analysisDisplay(const QString& text, const QString& kind, const QString& language, bool compact)
{
    const std::optional<QList<TextSection>> sections = readTextSections(text);
    // An analysis text is always a section object; another kind's text is read as one only
    // when it holds a point, so a text that merely opens like one stays as written.
    if (!sections || (kind != QLatin1String("analysis") && sections->isEmpty()))
        return text;
    // The language matters only for the headed form; the compact one has no use for it.
    return compact ? sectionPoints(*sections) : headedSections(*sections, language);
}
