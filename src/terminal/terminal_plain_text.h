#pragma once

#include <QString>
#include <QTextDocument>

// A tool tip that shows a service or user text as written: text that Qt would take for markup
// is turned into escaped rich text, anything else stays as it is.
inline QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
