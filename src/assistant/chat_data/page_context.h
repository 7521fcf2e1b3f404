#pragma once

#include <QJsonObject>
#include <QString>

namespace chat {

// The page context as the assistant receives it: a context without a "view" object is
// rebuilt from its known keys, the schema is stamped, and a "url" survives only on the own
// service's host, without query and fragment. `origin` is the own service's base URL.
QJsonObject pageContext(const QJsonObject& given, const QString& language, const QString& origin);

}  // namespace chat
