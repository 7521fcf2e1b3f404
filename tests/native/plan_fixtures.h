#pragma once

#include "market/terminal_controls.h"
#include "native/receiver_capability.h"

#include <QJsonObject>
#include <QString>

// Digests of the fixtures, each a distinct lower-case 64-digit hex text.
inline QString hexOf(char digit)
{
    return QString(64, QLatin1Char(digit));
}

// The authorize input the desktop sends with its snapshot.
inline QJsonObject authorizeInput(const QJsonObject& snapshot, const QString& instanceId = QStringLiteral("instance-1"))
{
    return QJsonObject{{"instanceId", instanceId},
                       {"sourceSha256", TovraNative::sourcePin()},
                       {"claimToken", "2b1f8a4e-6c0d-4f7e-9a35-1d2c3b4a5f60"},
                       {"snapshot", snapshot}};
}

// A materialised plan as the service seals it. The digests are taken with the terminal
// controls' digest: the receiver must agree with it byte for byte.
inline QJsonObject sealedPlan(const QJsonObject& input, const QJsonObject& command, const QJsonObject& target,
                              const QJsonObject& extra = {})
{
    QJsonObject plan{{"schemaVersion", "tovra.native-ui-materialized/v1"},
                     {"sourceSha256", TovraNative::sourcePin()},
                     {"instanceId", input.value("instanceId")},
                     {"inputHash", TerminalControls::digest(input)},
                     {"commandHash", TerminalControls::digest(command)},
                     {"beforeHash", TerminalControls::digest(input.value("snapshot"))},
                     {"target", target}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        plan.insert(it.key(), it.value());
    plan.insert("hash", TerminalControls::digest(plan));
    return plan;
}

// The plan sealed again after a change, as a service that changed it honestly would.
inline QJsonObject resealed(QJsonObject plan)
{
    plan.remove("hash");
    plan.insert("hash", TerminalControls::digest(plan));
    return plan;
}
