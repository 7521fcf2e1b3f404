#pragma once

class QHeaderView;

// The width a section needs to show its heading whole; none for a section without one.
int headingWidth(const QHeaderView* header, int section);

// Keeps every section of a stretched header at least as wide as the widest heading needs, so
// that a narrow window scrolls the table sideways instead of cutting its headings. Measured
// again when the headings (a language switch), the font or the style change.
void keepHeadingsWhole(QHeaderView* header);

// Every horizontal header of the application, wherever it is built and unless kept whole as
// above, keeps each section at least as wide as its own heading needs (stretched ones through
// the header's minimum, the others widened back when narrowed), so no column cuts its heading.
void keepEachHeadingWholeEverywhere();
