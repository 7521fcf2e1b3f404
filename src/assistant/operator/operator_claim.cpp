/*
 * Obtains the service's one-time permission for a direct tool call and hands it to `execute`. Two
 * requests run in sequence, first the account and then the claim, and each reply handler gives up
 * silently when the run is stopping. Failures before `execute` end in `problem` with a status
 * text, since there is no confirmed token to report a result with.
 */
#include "assistant/operator/tovra_operator.h"

#include "assistant/operator/operator_records.h"
#include "assistant/operator/operator_tools.h"
#include "native/json_values.h"

// Before a direct tool call is performed: the signed-in account is still the run's, and the
// service handed this very call to this desktop.
void TovraOperator::claim(QJsonObject call)
{
    const QString id = TovraNative::textOf(call.value(QLatin1String("id")));
    if (!call.value(QLatin1String("arguments")).isObject()) {
        problem(QStringLiteral("操作参数无效。"));
        return;
    }
    // Set before the first request, so the operator counts as busy during both round trips.
    busy = true;
    // Kept whatever follows: `receive` never claims this call again in this run.
    claimed.insert(id);
    status = QStringLiteral("正在核对操作权限 · ") + TovraNative::textOf(call.value(QLatin1String("name")));
    emit changed();
    stepRead(id, [this](TovraCallback done) { api->me(std::move(done)); },
             [this, call, id](const TovraResult& account) {
        if (stopping)
            return;
        // A failed account read is treated like a changed account: the claim is not even
        // requested.
        if (!account.succeeded() || account.body.value(QLatin1String("accountId")) != QJsonValue(session.account)) {
            problem(QStringLiteral("登录已变化，本次未执行。"));
            return;
        }
        api->operatorTool(session, runId, id, QStringLiteral("claim"), QJsonObject(),
                          stepBound(id, [this, call, id](const TovraResult& reply) {
            if (stopping)
                return;
            if (!reply.succeeded()) {
                problem(failureText(reply));
                return;
            }
            // The record is used to compare the call as the service holds it with the call as it
            // was received.
            const QJsonObject record = runRecords::packet(reply.body);
            const QJsonObject grant = reply.body.value(QLatin1String("claim")).toObject();
            const QString token = TovraNative::textOf(grant.value(QLatin1String("token")));
            const qint64 expiresAt = runRecords::instantOf(grant.value(QLatin1String("expiresAt")));
            const QJsonObject listed = runRecords::item(record, id);
            // All of these must hold together: the same run, the same id, name and arguments,
            // status CLAIMED, a usable token and an expiry still ahead. A call whose arguments
            // differ on the service is refused here.
            const bool confirmed = record.value(QLatin1String("id")) == QJsonValue(runId)
                && runRecords::same(call, listed)
                && listed.value(QLatin1String("status")) == QJsonValue(QStringLiteral("CLAIMED"))
                && runRecords::nonNilUuid(token) && expiresAt != runRecords::noInstant && now() < expiresAt;
            if (!confirmed) {
                problem(QStringLiteral("助手授权与原操作不符，未执行。"));
                return;
            }
            // The expiry travels on as a UTC time, and `execute` turns it back into the same
            // milliseconds.
            execute(call, token, QDateTime::fromMSecsSinceEpoch(expiresAt, Qt::UTC));
        }));
    });
}
