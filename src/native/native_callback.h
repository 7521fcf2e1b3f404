#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

// The one road from the native protocol to the pages: an operation name, its arguments and
// whether the page may only read (true) or is asked to perform (false). The page answers with
// an observation, an outcome or an error object; the empty object means nothing could be read.
using NativeCallback = std::function<QJsonObject(const QString& operation, const QJsonObject& arguments,
                                                 bool readOnly)>;
