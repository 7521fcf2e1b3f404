// The main hub's assistant run client: built with the hub, bound with its chat session and fed
// from the assistant draft.
#include "assistant/tovra_chat_hub.h"

// Creates the run client as a child of the hub, which therefore deletes it. The lambdas look up
// the hub's own callbacks when they run, so those may be set or replaced after this call.
void TovraChatHub::makeAssistant()
{
    assistant = new TovraOperator(api, this);
    assistant->nativeCallback = [this](const QString& operation, const QJsonObject& arguments, bool readOnly) {
        return routeNativeAction(operation, arguments, readOnly);
    };
    assistant->afterRun = [this] {
        if (afterRun)
            afterRun();
    };
    assistant->prepareNativeTarget = [this](QJsonObject arguments, QString executionId, std::function<void(bool)> done) {
        if (prepareNativeTarget)
            prepareNativeTarget(std::move(arguments), std::move(executionId), std::move(done));
        else
            done(true);
    };
    connect(assistant, &TovraOperator::changed, this, &TovraChatHub::changed);
}

QJsonObject TovraChatHub::routeNativeAction(const QString& operation, const QJsonObject& arguments, bool readOnly)
{
    // Calling an empty std::function would throw, so an error object is returned instead.
    if (!nativeCallback)
        return {{QStringLiteral("error"), QStringLiteral("TOOL_UNSUPPORTED")}};
    return nativeCallback(operation, arguments, readOnly);
}

void TovraChatHub::submitAssistant()
{
    if (!assistant)
        return;
    if (!api->chatSessionCurrent(session)) {
        auth();
        return;
    }
    // All checks come before the exchanges below, so a refused submission keeps its draft and
    // images. The limit counts UTF-16 units.
    if (!assistant->runId.isEmpty() || session.account.isEmpty() || assistantDraft.size() > 6000)
        return;
    // Draft and images are emptied before submit, so they cannot be sent twice.
    const QString text = std::exchange(assistantDraft, QString());
    const QJsonArray attached = std::exchange(images, QJsonArray());
    assistant->submit(text, context, attached);
    emit changed();
}
