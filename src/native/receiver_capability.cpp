/*
 * Supplies the digest and the build pin used to match this receiver with the service, and tests a
 * session's capabilities against them. One failed test is enough to treat the receiver as not
 * advertised.
 */
#include "native/receiver_capability.h"

#include "market/terminal_controls.h"
#include "native/operation_keys.h"
#include "service/service_config.h"

#include <QJsonArray>

namespace TovraNative {

QString digest(const QJsonObject& object)
{
    return TerminalControls::digest(object);
}

QString sourcePin()
{
    return serviceConfig().receiverPin;
}

bool advertised(const TovraChatSession& session)
{
    const QJsonObject nativeUi = session.capabilities.value(QLatin1String("nativeUI")).toObject();
    if (!nativeUi.value(QLatin1String("available")).toBool(false))
        return false;
    if (nativeUi.value(QLatin1String("wireVersion")) != QJsonValue(QStringLiteral("original-v1")))
        return false;
    const QJsonObject receiver = nativeUi.value(QLatin1String("desktopReceiver")).toObject();
    if (receiver.value(QLatin1String("sourceSha256")) != QJsonValue(sourcePin()))
        return false;
    // Arrays compare element by element, so a missing, extra or reordered key refuses the session.
    return receiver.value(QLatin1String("operationKeys")) == QJsonValue(QJsonArray::fromStringList(keys()));
}

}  // namespace TovraNative
