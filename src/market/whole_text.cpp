/*
 * Anchors a pattern when it is built, so that a plain match later tests the whole text.
 */
#include "market/whole_text.h"

QRegularExpression wholePattern(const char* pattern, QRegularExpression::PatternOptions options)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)), options);
}

bool matchesWhole(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}
