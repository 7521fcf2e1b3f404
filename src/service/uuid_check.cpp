/*
 * Accepts the hyphenated 8-4-4-4-12 hex form, bare or in a full pair of braces, and turns anything
 * else into the null UUID.
 */
#include "service/uuid_check.h"

#include <QRegularExpression>

QUuid strictUuid(const QString& text)
{
    // QUuid::fromString alone also takes trailing text and a lone brace.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    // With one brace missing nothing is stripped, so the pattern fails.
    const bool braced = text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'));
    const QString bare = braced ? text.mid(1, text.size() - 2) : text;
    if (!form.match(bare).hasMatch())
        return {};
    return QUuid::fromString(bare);
}
