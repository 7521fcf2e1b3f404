/*
 * Reads a service's loosely written JSON text into sections of points and lays them out again as
 * plain text. readTextSections checks how the text opens, lets Qt's JSON reader try it and, when
 * that yields no point, hands it to a scanner. The scanner moves one position forward:
 * scannedSections walks the keys and lists, while scanPoint consumes one item and leaves the
 * position where the next step starts. serviceTextSections then chooses between sections and the
 * raw text, and serviceTextLine builds on that choice.
 */
#include "market/section_text.h"

#include "market/language_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Matches a key together with its colon, the opening bracket and the space after it, so the end of
// a match is where the first list item starts. Capture 1 is the bare key.
const QRegularExpression& sectionKeyPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\s*[\"“”](facts|judgments|judgements|limitations|事实|事實|判断|判斷|限制|局限性|局限)[\"“”]"
                       "\\s*[:：]\\s*[\\[［]\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

TextSection::Kind sectionKind(const QString& key)
{
    // The pattern ignores case, so a captured key may be in capitals. Keys not named below, the
    // limitations among them, become Open.
    const QString lower = key.toLower();
    if (lower == QLatin1String("facts") || lower == QStringLiteral("事实") || lower == QStringLiteral("事實"))
        return TextSection::Facts;
    if (lower == QLatin1String("judgments") || lower == QLatin1String("judgements") || lower == QStringLiteral("判断")
        || lower == QStringLiteral("判斷"))
        return TextSection::Judgments;
    return TextSection::Open;
}

// Opening and closing quotes are not told apart; scanPoint decides from what follows a quote
// whether it ends the item.
bool isSectionQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QChar(0x201C) || c == QChar(0x201D);
}

bool isSectionClose(QChar c)
{
    return c == QLatin1Char(']') || c == QChar(0xFF3D);
}

bool isSectionComma(QChar c)
{
    return c == QLatin1Char(',') || c == QChar(0xFF0C);
}

// Gives text.size() when only space is left, so callers must test the result before reading a
// character there.
qsizetype skipSectionSpace(const QString& text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

// Anchored: the key must begin at this offset, apart from leading space, and is not searched for
// further on.
QRegularExpressionMatch sectionKeyAt(const QString& text, qsizetype at)
{
    return sectionKeyPattern().match(text, at, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
}

// One list item of the tolerant scanner: its text, whether its closing quote was found, and
// whether the next item starts without an opening quote (a sentence ended just before a quote).
struct ScannedPoint {
    QString text;
    bool terminated = false;
    bool continuation = false;
};

// Expects `f` just past an opening quote, or on the first character of an item that lacks one. On
// a closed item `f` is left at the next opening quote, the closing bracket, the next unquoted item
// or the end of the text.
ScannedPoint scanPoint(const QString& text, qsizetype& f)
{
    ScannedPoint item;
    while (f < text.size()) {
        const QChar c = text.at(f);
        if (c == QLatin1Char('\\')) {
            // A lone backslash at the very end is dropped, and the item counts as cut.
            if (f + 1 >= text.size()) {
                f = text.size();
                return item;
            }
            const QChar next = text.at(f + 1);
            if (next == QLatin1Char('u')) {
                // Fewer than four characters follow the "u": the text broke off inside the escape,
                // so the item ends unterminated and without the partial digits.
                if (f + 6 > text.size()) {
                    f += 2;
                    return item;
                }
                bool ok = false;
                const uint code = text.mid(f + 2, 4).toUInt(&ok, 16);
                // Each escape gives one UTF-16 unit, so a surrogate pair comes together from two
                // escapes in a row. With bad digits only the backslash and the "u" are skipped,
                // and the rest is read as ordinary text.
                if (ok && code <= 0xFFFF) {
                    item.text.append(QChar(char16_t(code)));
                    f += 6;
                } else {
                    f += 2;
                }
                continue;
            }
            // Escaped line breaks, tabs and the like become a space; an escaped quote, backslash
            // or slash stands for itself and cannot end the item.
            if (QStringLiteral("bfnrt").contains(next))
                item.text.append(QLatin1Char(' '));
            else
                item.text.append(next);
            f += 2;
            continue;
        }
        // A quote closes the item only if the end of the text, a closing bracket or another quote
        // follows, with a comma allowed before the end or the quote. In "He said "hi" today", "b"
        // the quotes around hi are followed by letters and stay in the text, while the one after
        // today closes.
        if (isSectionQuote(c)) {
            const qsizetype after = skipSectionSpace(text, f + 1);
            if (after >= text.size()) {
                f = text.size();
                item.terminated = true;
                return item;
            }
            const QChar n = text.at(after);
            if (isSectionClose(n) || isSectionQuote(n)) {
                f = after;
                item.terminated = true;
                return item;
            }
            qsizetype sentenceAt = after;
            if (isSectionComma(n)) {
                const qsizetype past = skipSectionSpace(text, after + 1);
                if (past >= text.size()) {
                    f = text.size();
                    item.terminated = true;
                    return item;
                }
                if (isSectionQuote(text.at(past))) {
                    f = past;
                    item.terminated = true;
                    return item;
                }
                // Past the comma, so that a following item without its opening quote does not
                // start with it.
                sentenceAt = past;
            }
            // A quote right after the end of a sentence ends the item even without a comma:
            // the service forgot the next item's opening quote.
            if (c == QLatin1Char('"') && !item.text.isEmpty()
                && QStringLiteral("。！？.!?").contains(item.text.back())) {
                // With "A rose.", B fell."] the position lands on B, and `continuation` tells the
                // caller not to expect a quote there. The result is two points, "A rose." and "B
                // fell.".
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
    // The text ran out before a closing quote, so `terminated` stays false and the point will be
    // marked as cut.
    return item;
}

// The sections of a valid JSON object, in the order their keys appear in the text.
QList<TextSection> objectSections(const QString& trimmed, const QJsonObject& object)
{
    QList<TextSection> sections;
    QStringList taken;
    // The keys are looked up in the text because a QJsonObject does not keep their written order.
    auto it = sectionKeyPattern().globalMatch(trimmed);
    while (it.hasNext()) {
        const QString key = it.next().captured(1);
        // A repeated key would list the same value twice, and a match inside some string need not
        // be a member of the object.
        if (taken.contains(key) || !object.contains(key))
            continue;
        taken << key;
        TextSection section{sectionKind(key), {}};
        for (const QJsonValue& element : object.value(key).toArray()) {
            const QString item = element.isString() ? element.toString().trimmed() : QString();
            // Points of a valid document are complete, hence never cut.
            if (!item.isEmpty())
                section.points.append({item, false});
        }
        if (!section.points.isEmpty())
            sections.append(section);
    }
    return sections;
}

// Starts from the match of the first key and reads one list per round. It stops at the first thing
// that does not fit and keeps what it has read so far.
QList<TextSection> scannedSections(const QString& trimmed, QRegularExpressionMatch match)
{
    QList<TextSection> sections;
    while (match.hasMatch()) {
        qsizetype f = match.capturedEnd();
        TextSection section{sectionKind(match.captured(1)), {}};
        bool continuation = false;
        while (f < trimmed.size()) {
            // An item that continues after a missing quote begins with its own text, so there is
            // no quote to step over.
            if (!continuation) {
                if (!isSectionQuote(trimmed.at(f)))
                    break;
                ++f;
            }
            const ScannedPoint item = scanPoint(trimmed, f);
            continuation = item.continuation;
            const QString simple = item.text.simplified();
            if (!simple.isEmpty())
                section.points.append({simple, !item.terminated});
            if (f >= trimmed.size())
                break;
        }
        // A list without points is left out, which keeps the rule that a section is never empty.
        if (!section.points.isEmpty())
            sections.append(section);
        // Without the closing bracket the end of the list is unknown, so no further key is looked
        // for.
        if (f >= trimmed.size() || !isSectionClose(trimmed.at(f)))
            break;
        f = skipSectionSpace(trimmed, f + 1);
        if (f >= trimmed.size())
            break;
        // The comma between two lists is optional. After the last list the next key match fails on
        // the closing brace, which ends the loop.
        if (isSectionComma(trimmed.at(f)))
            ++f;
        match = sectionKeyAt(trimmed, f);
    }
    return sections;
}

}  // namespace

std::optional<QList<TextSection>> readTextSections(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The fullwidth brace is accepted as well; such a text fails as JSON and goes to the scanner.
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QChar(0xFF5B)))
        return std::nullopt;
    // Offset 1 is directly after the brace, so an object that opens with some other key is not
    // taken for a section object.
    const QRegularExpressionMatch first = sectionKeyAt(trimmed, 1);
    if (!first.hasMatch())
        return std::nullopt;
    // The strict reader goes first because valid JSON leaves no doubt about which quotes close an
    // item.
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
    if (document.isObject()) {
        QList<TextSection> sections = objectSections(trimmed, document.object());
        if (!sections.isEmpty())
            return sections;
    }
    return scannedSections(trimmed, first);
}

QString sectionHeading(TextSection::Kind kind, const QString& language)
{
    switch (kind) {
    case TextSection::Facts:
        return languageText(language, "已报道事实", "已報道事實", "Reported facts");
    case TextSection::Judgments:
        return languageText(language, "AI 分析", "AI 分析", "AI analysis");
    case TextSection::Open:
        break;
    }
    // Reached for Open, which leaves the switch by its break.
    return languageText(language, "待验证与观察", "待驗證與觀察", "To verify and monitor");
}

QString headedSections(const QList<TextSection>& sections, const QString& language)
{
    QStringList parts;
    for (const TextSection& section : sections) {
        QString part = sectionHeading(section.kind, language);
        for (const SectionPoint& point : section.points)
            part += QStringLiteral("\n• ") + point.text + (point.cut ? QString(QChar(0x2026)) : QString());
        parts.append(part);
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString sectionPoints(const QList<TextSection>& sections)
{
    QStringList points;
    for (const TextSection& section : sections) {
        qsizetype kept = 0;
        for (const SectionPoint& point : section.points) {
            // Complete "A." followed by a cut "B" gives only "A.", but a section holding just the
            // cut "B" gives "B…". The count starts anew for each section.
            if (point.cut && kept > 0)
                continue;
            points.append(point.cut ? point.text + QChar(0x2026) : point.text);
            ++kept;
        }
    }
    return points.join(QLatin1Char(' '));
}

// A valid object with an empty "facts" list yields an empty list, so nothing is shown. A text that
// breaks off right after the opening bracket yields no value, so it is shown as written.
std::optional<QList<TextSection>> serviceTextSections(const QString& text)
{
    std::optional<QList<TextSection>> sections = readTextSections(text);
    // Lists that are empty empty the text; a text that only looked like a section object stays.
    if (sections && sections->isEmpty() && !QJsonDocument::fromJson(text.trimmed().toUtf8()).isObject())
        return std::nullopt;
    return sections;
}

QString serviceTextLine(const QString& text)
{
    const std::optional<QList<TextSection>> sections = serviceTextSections(text);
    // An empty list of sections gives an empty line; only section texts have their white space
    // collapsed.
    return sections ? sectionPoints(*sections).simplified() : text;
}
