/*
 * Sorts a service answer into a certain refusal or an unknown outcome by its status and error
 * codes.
 */
#include "service/write_outcome.h"

#include "service/json_text.h"

bool writeRefused(const TovraResult& result, bool again)
{
    if (result.status < 400 || result.status > 499 || result.sessionLeft() || (again && result.status == 409))
        return false;
    const QJsonValue error = result.body.value(QLatin1String("error"));
    // The code may sit in the body, inside an error object or be the error text itself.
    const QString codes[] = {jsonStringOnly(result.body.value(QLatin1String("code"))),
                             jsonStringOnly(error.toObject().value(QLatin1String("code"))), jsonStringOnly(error)};
    for (const QString& code : codes) {
        if (code == QLatin1String("COMMIT_UNKNOWN_REQUIRES_READBACK"))
            return false;
    }
    return true;
}
