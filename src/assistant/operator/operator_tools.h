#pragma once

#include "assistant/operator/tovra_operator.h"

#include <QPointer>

// The service's own words for a failed call, or a plain notice when it sent none. A reply cut
// off by a sign-out holds no word of the service's: what the service did is not known.
inline QString failureText(const TovraResult& result)
{
    return result.message.isEmpty() || result.sessionLeft() ? QStringLiteral("服务未确认结果。") : result.message;
}

// The result sink of one claimed tool call: hands exactly one outcome to `report` while the run
// it was claimed for is still the operator's. Every asynchronous step of a tool carries a copy.
struct ToolFinish {
    QPointer<TovraOperator> op;
    quint64 generation = 0;
    QString runId;
    QJsonObject call;
    QString claimToken;
    qint64 expiresAt = 0;

    bool live() const { return op && op->current(generation, runId); }
    void operator()(const QJsonObject& result, const QString& error = {}) const
    {
        if (live())
            op->report(call, claimToken, result, error);
    }
    QString id() const { return call.value(QLatin1String("id")).toString(); }
    QString name() const { return call.value(QLatin1String("name")).toString(); }
    QJsonObject arguments() const { return call.value(QLatin1String("arguments")).toObject(); }
    // Asks the window through the operator's hook; `fallback` when there is none.
    QJsonObject ask(const QString& operation, const QJsonObject& arguments, bool readOnly,
                    const QJsonObject& fallback) const
    {
        return op && op->nativeCallback ? op->nativeCallback(operation, arguments, readOnly) : fallback;
    }
};

// The tools of the dispatcher's table, one entry each; every one ends in one `finish` unless
// the run moved on.
namespace operatorTools {

void readHistory(const ToolFinish& finish);
void readPersonal(const ToolFinish& finish);
void watchAction(const ToolFinish& finish);
void memoryAction(const ToolFinish& finish);
void interfaceAction(const ToolFinish& finish);

}  // namespace operatorTools
