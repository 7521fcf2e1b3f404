#pragma once

class QHeaderView;

// Keeps every section of a stretched header at least as wide as the widest heading needs, so
// that a narrow window scrolls the table sideways instead of cutting its headings. Measured
// again when the headings (a language switch), the font or the style change.
void keepHeadingsWhole(QHeaderView* header);
