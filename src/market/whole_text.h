#pragma once

#include <QRegularExpression>
#include <QString>

// A pattern that must match the whole text. "^…$" is not enough: "$" also matches before a
// final line end, so "GC=F\n" would pass for "GC=F". The pattern is UTF-8 text.
QRegularExpression wholePattern(const char* pattern,
                                QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);
bool matchesWhole(const QRegularExpression& pattern, const QString& text);
