#pragma once

#include <QString>
#include <QUuid>

// The UUID a text names, with or without braces and in either case; the null UUID for
// anything else (trailing characters and unbalanced braces included).
QUuid strictUuid(const QString& text);

// A new random UUID in the service's form: lower-case, without braces.
inline QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
