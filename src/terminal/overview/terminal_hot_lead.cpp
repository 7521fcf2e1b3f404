// The discovery page's lead story: editorial ranking and the painted card.
#include "terminal/overview/terminal_hot.h"

#include "terminal/overview/terminal_hot_widgets.h"
#include "terminal/news/terminal_news_filters.h"

#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimeZone>

namespace {

// Picks one story out of the page's global and desk lists and paints it as a rounded card. The
// ranking pass drops stories that lack a title, a usable source date or any substance, compares
// the rest by editorial priority, source time, importance and indexing time, and hands the winner
// to the card. The card keeps the story and language, stores the headline as its accessible name
// and schedules a repaint, which reads all of these back. Both halves take today's date at UTC+8,
// so the ranking's date test and the badge follow the same calendar.
const QString selectionSchema = QStringLiteral("tovra.news.homepage-selection/v1");

// When a story's source says it appeared: its date, the instant in ms since the epoch (-1 when
// unusable) and whether only the day is known (then the instant is that day at 00:00 UTC).
struct SourceTime {
    QDate date;
    qint64 ms = -1;
    bool dateOnly = false;
};

// The date is the first ten characters of the stamp as written, with no zone conversion. ms stays
// -1 if that date is invalid, or if a stamp not treated as day-only fails to parse in full. For an
// unselected story a time without a zone offset counts as day-only, since its instant would
// otherwise depend on the machine's time zone: "2025-03-02T21:30:00" becomes 2025-03-02 at 00:00
// UTC.
SourceTime sourceTime(const QJsonObject& story, bool selected)
{
    SourceTime out;
    const QString stamp = TovraEditorial::sourceStamp(story);
    out.date = QDate::fromString(stamp.left(10), Qt::ISODate);
    if (!out.date.isValid())
        return out;
    const QJsonObject extra = story.value(QStringLiteral("extra")).toObject();
    const QJsonValue precise = extra.value(QStringLiteral("publication_date_precision"));
    // A string under the first key wins even when it is empty; date_precision is read only if the
    // first is absent or of another type.
    const QString precision = precise.isString() ? precise.toString() : extra.value(QStringLiteral("date_precision")).toString();
    const QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    out.dateOnly = stamp.size() == 10
                   || (!selected && (precision == QLatin1String("day") || precision == QLatin1String("date")
                                     || (parsed.isValid() && parsed.timeSpec() == Qt::LocalTime)));
    if (out.dateOnly)
        out.ms = QDateTime(out.date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    else if (parsed.isValid())
        out.ms = parsed.toMSecsSinceEpoch();
    return out;
}

// A value hotNumeric turns down counts as 0, and renderLead then keeps the story only if it has a
// summary.
double importanceOf(const QJsonValue& value)
{
    double number = 0;
    return hotNumeric(value, number) ? number : 0;
}

}  // namespace

void TerminalHot::renderLead()
{
    if (!editionAnswered)
        return;
    static const QHash<QString, int> editorialPriority = {
        {QStringLiteral("RECENT_EVIDENCED_LARGE_ISSUER"), 0}, {QStringLiteral("RECENT_MARKET_WIDE"), 0},
        {QStringLiteral("RECENT_OTHER"), 1},                  {QStringLiteral("ROUTINE_EVENT_FALLBACK"), 2},
        {QStringLiteral("OLDER_SOURCE_FALLBACK"), 3},         {QStringLiteral("SOURCE_DATE_UNKNOWN_FALLBACK"), 4},
    };
    const qint64 nowMs = TerminalHot::now();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
    // 28800 seconds is eight hours: at 17:00 UTC on 1 March, today is already 2 March.
    const QDate today = now.addSecs(28800).date();

    QSet<QString> taken;
    QJsonObject best;
    int bestPriority = 0;
    qint64 bestSource = 0;
    double bestImportance = 0;
    qint64 bestIndexed = 0;
    for (const QJsonArray* list : {&globalStories, &deskStories}) {
        for (const QJsonValue& value : *list) {
            const QJsonObject story = value.toObject();
            const QString id = story.value(QStringLiteral("id")).toString();
            if (id.isEmpty() || taken.contains(id) || TovraEditorial::title(story, language).isEmpty())
                continue;
            // The id is claimed before the checks below, so the first titled copy decides for the
            // story: if it is dropped, a later copy with the same id is not considered. A copy
            // without a title leaves the id free.
            taken.insert(id);
            const double importance = importanceOf(story.value(QStringLiteral("importance")));
            if (story.value(QStringLiteral("summary")).toString().trimmed().isEmpty() && importance <= 0)
                continue;
            const QJsonObject selection = story.value(QStringLiteral("extra")).toObject()
                                              .value(QStringLiteral("homepage_selection")).toObject();
            const bool selected = selection.value(QStringLiteral("schemaVersion")) == QJsonValue(selectionSchema);
            if (selected && selection.value(QStringLiteral("fallback")) == QJsonValue(true))
                continue;
            const SourceTime when = sourceTime(story, selected);
            const qint64 source = when.ms;
            // The 300000 ms let a source time run up to five minutes ahead of now. The test for a
            // negative source also catches a valid date whose time could not be parsed.
            if (!when.date.isValid() || when.date > today || source < 0 || source > nowMs + 300000)
                continue;
            // Lower is better. Unselected stories share 5 with selected ones whose reason is not
            // in the table, so those compete on source time and the later keys.
            int priority = 5;
            if (selected) {
                priority = editorialPriority.value(selection.value(QStringLiteral("reason")).toString(), 5);
            } else {
                // A bare date is read as the end of that day in Hong Kong for the age limit.
                const qint64 reference = when.dateOnly ? source - 50400000 : source;
                // 259200000 ms is 72 hours, and a reference of precisely that age still passes.
                // Selected stories skip this limit, so an older one can lead through its priority.
                if (nowMs - reference > 259200000)
                    continue;
            }
            const QDateTime indexedAt = QDateTime::fromString(story.value(QStringLiteral("published_at")).toString(), Qt::ISODateWithMs);
            const qint64 indexed = indexedAt.isValid() ? indexedAt.toMSecsSinceEpoch() : 0;
            // A key is consulted only when the ones before it are equal, so a priority 1 story
            // from yesterday beats a priority 5 story from an hour ago. The comparisons are
            // strict: on a full tie the earlier candidate stays, which favours the global list.
            const bool better = best.isEmpty() || priority < bestPriority
                                || (priority == bestPriority
                                    && (source > bestSource
                                        || (source == bestSource
                                            && (importance > bestImportance
                                                || (importance == bestImportance && indexed > bestIndexed)))));
            if (better) {
                best = story;
                bestPriority = priority;
                bestSource = source;
                bestImportance = importance;
                bestIndexed = indexed;
            }
        }
    }
    // With no winner the card is still updated: it shows the loading text while storiesAnswered is
    // false and the no-story text afterwards.
    leadStory->display(best, language, best.isEmpty() && !storiesAnswered);
}

void LeadStory::display(const QJsonObject& shownStory, const QString& shownLanguage, bool pending)
{
    language = shownLanguage;
    story = shownStory;
    QString text = TovraEditorial::title(story, language);
    if (story.isEmpty()) {
        text = pending ? TovraEditorial::text(language, QStringLiteral("正在读取市场焦点…"), QStringLiteral("正在讀取市場焦點…"),
                                              QStringLiteral("Loading market focus…"))
                       : TovraEditorial::text(language, QStringLiteral("暂无近期焦点"), QStringLiteral("暫無近期焦點"),
                                              QStringLiteral("No recent lead story"));
    }
    // paintEvent draws its headline from this name, so placeholder texts reach the screen the same
    // way as real titles.
    setAccessibleName(text);
    const QJsonValue id = story.value(QStringLiteral("id"));
    setProperty("articleId", id.isString() ? id.toString() : QString());
    setProperty("headline", text);
    // The enabled state also tells paintEvent whether to offer the read action.
    setEnabled(!story.isEmpty());
    update();
}

void LeadStory::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainterPath card;
    card.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 13, 13);
    const qreal ratio = devicePixelRatioF();
    // The background is cached in device pixels and rebuilt only when the size or pixel ratio
    // changes; a 900 by 300 card at ratio 1.5 needs 1350 by 450.
    if (backdrop.size() != size() * ratio || backdrop.devicePixelRatio() != ratio) {
        backdrop = QPixmap(size() * ratio);
        // Set before painting starts, so the drawing below can use the widget's logical
        // coordinates.
        backdrop.setDevicePixelRatio(ratio);
        backdrop.fill(Qt::transparent);
        QPainter ground(&backdrop);
        ground.setRenderHint(QPainter::Antialiasing);
        ground.setClipPath(card);
        ground.fillRect(rect(), QColor(QStringLiteral("#1c201e")));
        ground.setPen(Qt::NoPen);
        const char* arcs[] = {"#202420", "#252923", "#2b2e28", "#33352e", "#202320"};
        for (int i = 0; i < 5; ++i) {
            // Radii shrink from 1.188 h to 0.738 h, so each later circle lies inside the previous
            // one and leaves a ring of it visible. Drawn the other way round, the largest would
            // cover the rest.
            const double radius = (1.32 - 0.125 * i) * 0.9 * h;
            ground.setBrush(QColor(QLatin1String(arcs[i])));
            ground.drawEllipse(QPointF(0.91 * w, -0.12 * h), radius, radius);
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    // The texts keep clear of the rounded corners by the card's margins.
    painter.setPen(Qt::NoPen);
    // The side margin is a 24th of the width, held between 22 and 38: a width of 720 gives 30.
    const int m = w >= 936 ? 38 : std::max(22, w / 24);

    const QDate sourceDate = QDate::fromString(TovraEditorial::sourceStamp(story).left(10), Qt::ISODate);
    const bool today = sourceDate.isValid() && sourceDate == QDateTime::currentDateTimeUtc().addSecs(28800).date();
    const QString badge = today ? TovraEditorial::text(language, QStringLiteral("今日焦点"), QStringLiteral("今日焦點"),
                                                       QStringLiteral("TODAY IN FOCUS"))
                                : TovraEditorial::text(language, QStringLiteral("近期焦点"), QStringLiteral("近期焦點"),
                                                       QStringLiteral("RECENT FOCUS"));
    const QFont badgeFont = TovraEditorial::font(12, QFont::Bold);
    painter.setFont(badgeFont);
    const int a = QFontMetrics(badgeFont).horizontalAdvance(badge);
    painter.setBrush(QColor(QStringLiteral("#827c6a")));
    // The extra 16 leave 8 pixels on either side of the badge text; the publisher starts 12 pixels
    // after the badge's right edge.
    const QRect badgeRect(m, 28, a + 16, 26);
    painter.drawRoundedRect(badgeRect, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
    painter.setPen(QColor(QStringLiteral("#d4d4c6")));
    painter.drawText(QPoint(m + a + 28, 46), story.value(QStringLiteral("publisher")).toString());

    const int s = w >= 924 ? 41 : std::max(25, w / 22);
    painter.setFont(TovraEditorial::font(s, QFont::Bold));
    painter.setPen(QColor(QStringLiteral("#f7f4e8")));
    // The value returned in u places the summary, so the headline has to be drawn first.
    const int u = TovraEditorial::drawLines(painter, QRect(QPoint(m, 82), QPoint(w - 1 - m, h - 46)), accessibleName(), 2, s + 9);

    painter.setFont(TovraEditorial::font(15, QFont::Medium));
    painter.setPen(QColor(QStringLiteral("#d0d2c5")));
    const QString body = TovraEditorial::analysisDisplay(story.value(QStringLiteral("summary")).toString(),
                                                         story.value(QStringLiteral("kind")).toString(), language, true);
    // This equals the height of the summary rectangle below, whose inclusive corners run from u +
    // 96 to h - 80. At 24 pixels a line, a room of 85 gives 3 lines; 120 or more is capped at 4,
    // and less than 24 draws no summary.
    const int room = h - 175 - u;
    const int bodyLines = room > 119 ? 4 : room / 24;
    if (bodyLines >= 1)
        TovraEditorial::drawLines(painter, QRect(QPoint(m, u + 96), QPoint(w - 1 - m, h - 80)), body, bodyLines, 24);

    painter.setPen(QColor(QStringLiteral("#495046")));
    painter.drawLine(m, h - 59, w - 1 - m, h - 59);
    const QRect footer(QPoint(m, h - 47), QPoint(w - 1 - m, h - 25));
    const QFont footerFont = TovraEditorial::font(12, QFont::Normal);
    painter.setFont(footerFont);
    painter.setPen(QColor(QStringLiteral("#d4d4c6")));
    const QString action = isEnabled() ? TovraEditorial::text(language, QStringLiteral("阅读完整内容 ↗"),
                                                              QStringLiteral("閱讀完整內容 ↗"), QStringLiteral("Read story ↗"))
                                       : QString();
    const int b = QFontMetrics(footerFont).horizontalAdvance(action) + 15;
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(footerFont).elidedText(TovraEditorial::dateLine(story, language), Qt::ElideRight,
                                                         (w - 2 * m) - b));
    painter.setFont(TovraEditorial::font(13, QFont::Bold));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, action);

    if (hasFocus()) {
        painter.setClipPath(card);
        // The brush still holds the badge colour, so without this the focus frame would fill the
        // whole card. The clip cuts off the outer half of the 3 pixel stroke.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(QStringLiteral("#d6c69f")), 3));
        painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 13, 13);
    }
}
