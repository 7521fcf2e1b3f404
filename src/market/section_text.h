#pragma once

#include <QList>
#include <QString>

#include <optional>

// A text a service writes as a JSON object of point lists under section keys ("facts",
// "judgments", "limitations" and their Chinese forms), as the summary and body of an analysis
// article are. The text is often not valid JSON (fullwidth punctuation, curly quotes, unescaped
// inner quotes, truncation), so it is also read by a tolerant scanner. No widgets here.

struct SectionPoint {
    QString text;
    // The text ended before the point's closing quote.
    bool cut = false;
};

struct TextSection {
    enum Kind { Facts, Judgments, Open };
    Kind kind = Facts;
    // Never empty.
    QList<SectionPoint> points;
};

// The sections of a text that opens as a section object ("{" and a section key directly after
// it), in text order; an empty list when none holds a point. Nothing when the text does not
// open as a section object.
std::optional<QList<TextSection>> readTextSections(const QString& text);

// The heading of a section in the interface language ("cn", "tw", "en").
QString sectionHeading(TextSection::Kind kind, const QString& language);

// Each section as its heading followed by one "• " line a point, sections apart by a blank
// line; a cut point ends with "…".
QString headedSections(const QList<TextSection>& sections, const QString& language);

// The points alone, joined by a space. Of a section's cut points only one that comes first is
// kept, with "…".
QString sectionPoints(const QList<TextSection>& sections);

// The sections a service text shows as, for a story view: nothing when the text is to be shown
// as it is, which holds for every text but a section object and for a malformed one that gave
// no point.
std::optional<QList<TextSection>> serviceTextSections(const QString& text);

// A service text for a cell, a preview or a tool tip: a section object's points on one line,
// any other text as it is.
QString serviceTextLine(const QString& text);
