#pragma once

#include "native/native_callback.h"
#include "service/tovra_chat_session.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// Stands in for the window: answers each operation from a table and records every call.
struct RecordingCallback {
    struct Call {
        QString operation;
        QJsonObject arguments;
        bool readOnly = false;
    };

    QHash<QString, QJsonObject> replies;
    QList<Call> calls;

    NativeCallback callback()
    {
        return [this](const QString& operation, const QJsonObject& arguments, bool readOnly) {
            calls.append(Call{operation, arguments, readOnly});
            return replies.value(operation);
        };
    }

    QStringList operations() const
    {
        QStringList names;
        for (const Call& call : calls)
            names.append(call.operation);
        return names;
    }
};

// The signed-in session the pages are observed for.
inline const TovraChatSession signedInSession{"acct-1", "principal-1", "csrf", {}};

// A command as the service sends it.
inline QJsonObject nativeCommand(const QString& key, const QJsonObject& args = {},
                                 const QString& category = QStringLiteral("navigation"))
{
    return QJsonObject{{"category", category},
                       {"command", QJsonObject{{"canonicalActionKey", key}, {"args", args}}}};
}

// A copy of the object with one member set, or removed when the value is undefined.
inline QJsonObject with(QJsonObject object, const QString& name, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(name);
    else
        object.insert(name, value);
    return object;
}
