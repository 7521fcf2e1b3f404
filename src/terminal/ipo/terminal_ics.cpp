/*
 * Turns IPO event records into one calendar document held in memory. The exported function
 * collects unfolded content lines: a header, one block per dated event, a footer. Free text passes
 * through escapeText on the way in, and appendFolded cleans, encodes and folds every line at the
 * end. Escaping has to come before folding, because a fold inserts real line ends that escaping
 * would turn into text. Nothing is kept between calls except constants set on first use.
 */
#include "terminal/ipo/terminal_ics.h"
#include "market/json_member.h"
#include "market/record_day.h"

#include "build_config.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace {

// Text other programs read: control characters go (line ends stay, as "\n" below) and an
// unpaired surrogate becomes U+FFFD, which UTF-8 can carry.
QString cleanText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied whole and ++i skips its low half; otherwise each half would fall
        // to the test below and become a replacement character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c).append(text.at(++i));
            continue;
        }
        if (c.isSurrogate()) {
            out.append(QChar(QChar::ReplacementCharacter));
            continue;
        }
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\r' && u != u'\n' && u != u'\t') || (u >= 0x7f && u <= 0x9f))
            continue;
        out.append(c);
    }
    return out;
}

// The order of the replacements matters. Backslashes are doubled first, or those added for line
// ends, semicolons and commas would be doubled too; CR LF is reduced before a lone CR, or one line
// end would become two. So A,B followed by CR LF and C comes out as A\,B\nC, with the line end now
// two visible characters.
QString escapeText(QString text)
{
    text = cleanText(text);
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    text.replace(QLatin1Char(','), QStringLiteral("\\,"));
    return text;
}

// A type outside the table is returned as it came, and a language other than en or tw gets the cn
// label.
QString eventType(const QString& type, const QString& language)
{
    struct Label {
        QString en, tw, cn;
    };
    static const QHash<QString, Label> labels = {
        {QStringLiteral("subscription"), {QStringLiteral("Subscription"), QStringLiteral("申購"), QStringLiteral("申购")}},
        {QStringLiteral("listing"), {QStringLiteral("Listing"), QStringLiteral("上市"), QStringLiteral("上市")}},
        {QStringLiteral("pricing"), {QStringLiteral("Pricing"), QStringLiteral("定價"), QStringLiteral("定价")}},
        {QStringLiteral("expected"), {QStringLiteral("Expected IPO"), QStringLiteral("預計 IPO"), QStringLiteral("预计 IPO")}},
    };
    const auto it = labels.constFind(type);
    if (it == labels.constEnd())
        return type;
    if (language == QLatin1String("en"))
        return it->en;
    if (language == QLatin1String("tw"))
        return it->tw;
    return it->cn;
}

// Calendar programs merge events of one UID, so an event without an id gets one derived
// from what identifies it; the same event exported twice keeps the same UID.
QString uidOf(const QJsonObject& event, QDate day)
{
    const QString id = stringMember(event, "id");
    if (!id.isEmpty())
        return escapeText(id);
    // The 0x1f separator keeps neighbouring fields apart, so ab with c and a with bc give
    // different digests. Changing the fields or their order changes the UID of events exported
    // earlier.
    const QStringList parts{day.toString(Qt::ISODate),        stringMember(event, "name"),
                            stringMember(event, "symbol"),      stringMember(event, "type"),
                            stringMember(event, "source"),      stringMember(event, "sourceUrl")};
    const QByteArray digest =
        QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("ipo-") + QString::fromLatin1(digest.left(32));
}

// Folds one content line on its UTF-8 octets: no physical line exceeds 74 octets and a
// character's octets are never split.
void appendFolded(QByteArray& out, const QString& line)
{
    // The lead byte tells a character's length, and the blank that opens a continuation line
    // counts as its first octet. At count 73 a three-octet character would reach 76, so it moves
    // to the next line; 100 ASCII octets become a line of 74 and one of 27.
    const QByteArray octets = cleanText(line).toUtf8();
    int count = 0;
    for (qsizetype i = 0; i < octets.size();) {
        const uchar lead = uchar(octets.at(i));
        const int n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (count + n > 74) {
            out.append("\r\n ");
            count = 1;
        }
        out.append(octets.constData() + i, std::min<qsizetype>(n, octets.size() - i));
        count += n;
        i += n;
    }
    out.append("\r\n");
}

}  // namespace

QByteArray terminalIpoCalendarIcs(const QJsonArray& events, const QString& language, const QDateTime& now, int* leftOut)
{
    if (leftOut)
        *leftOut = 0;
    static const QString host = QUrl(QStringLiteral(TOVRA_BUILD_ORIGIN)).host();
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//TOVRA TERMINAL//IPO Calendar//EN"),
                      QStringLiteral("CALSCALE:GREGORIAN"), QStringLiteral("METHOD:PUBLISH")};
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        // Every event the page puts on a day of its grid goes out on that day; the others
        // are counted for the caller to say so.
        const QDate day = lenientDay(event.value(QLatin1String("date")));
        if (!day.isValid()) {
            if (leftOut)
                ++*leftOut;
            continue;
        }
        // Only the JSON boolean true counts; a text or a number in this member leaves the event
        // unmarked.
        const bool estimated = event.value(QLatin1String("estimated")) == QJsonValue(true);
        const QString url = stringMember(event, "sourceUrl");
        QString summary = stringMember(event, "name") + QStringLiteral(" (") + stringMember(event, "symbol") + QStringLiteral(") · ")
                          + eventType(stringMember(event, "type"), language);
        if (estimated)
            summary += QStringLiteral(" · Estimated");
        QString description = stringMember(event, "source") + QLatin1Char('\n');
        if (estimated)
            description += QStringLiteral("Date is estimated and subject to change.\n");
        description += url;
        // The URL is written without escapeText, and cleanText lets line ends through, so they are
        // removed here; one left in would start a new content line inside the event.
        QString bareUrl = url;
        bareUrl.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + uidOf(event, day) + QLatin1Char('@') + host
              << QStringLiteral("DTSTAMP:") + stamp
              << QStringLiteral("DTSTART;VALUE=DATE:") + day.toString(QStringLiteral("yyyyMMdd"));
        // A date-only event without an end lasts its one day: the day after 9999-12-31 has no
        // eight-digit form.
        const QDate next = day.addDays(1);
        // DTEND is exclusive, so an event on 31 May ends on 1 June.
        if (next.year() <= 9999)
            lines << QStringLiteral("DTEND;VALUE=DATE:") + next.toString(QStringLiteral("yyyyMMdd"));
        lines << QStringLiteral("SUMMARY:") + escapeText(summary)
              << QStringLiteral("DESCRIPTION:") + escapeText(description) << QStringLiteral("URL:") + bareUrl
              << QStringLiteral("TRANSP:TRANSPARENT") << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    QByteArray out;
    for (const QString& line : std::as_const(lines))
        appendFolded(out, line);
    return out;
}
