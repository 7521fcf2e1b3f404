#include "assistant/tovra_operator.h"

// Native UI operations need the desktop's own check of the service's plan before anything is
// performed; this build cannot make that check, so it performs none and says so.
void TovraOperator::original(QJsonObject call)
{
    originalReady(call);
}

void TovraOperator::originalReady(QJsonObject)
{
    problem(QStringLiteral("无法核对原生操作协议及已登记的 Qt 控件。"));
}
