// The main hub's assistant run client: built with the hub, bound with its chat session and fed
// from the assistant draft.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/attachment_files.h"
#include "assistant/chat_data/chat_records.h"
#include "assistant/companion/tovra_companion.h"
#include "assistant/companion/tovra_guide.h"

void TovraChatHub::makeAssistant()
{
    assistant = new TovraOperator(api, this);
    assistant->nativeCallback = [this](const QString& operation, const QJsonObject& arguments, bool readOnly) {
        return routeNativeAction(operation, arguments, readOnly);
    };
    assistant->prepareOriginal = [this](QJsonObject arguments, std::function<void(bool)> done) {
        prepareOriginalPanel(arguments, std::move(done));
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
    // The companion follows the run; every pane of the hub redraws with it.
    connect(assistant, &TovraOperator::changed, this, [this] {
        followRun();
        emit changed();
    });
}

QString TovraChatHub::assistantStatus() const
{
    if (!assistant)
        return status;
    // While the user signs out the run client's says so, and with it why nothing is sent,
    // whatever the hub heard meanwhile.
    if (assistant->suspended)
        return assistant->status;
    const bool runNewer = assistant->status.order() > status.order();
    const QString& newer = runNewer ? assistant->status.text() : status.text();
    return newer.isEmpty() ? (runNewer ? status.text() : assistant->status.text()) : newer;
}

void TovraChatHub::followRun()
{
    if (companion && assistant)
        companion->state(chat::companionStateOf(!assistant->runId.isEmpty(), assistant->run));
}

QJsonObject TovraChatHub::routeNativeAction(const QString& operation, const QJsonObject& arguments, bool readOnly)
{
    if (operation == QLatin1String("read_compact_native") || operation == QLatin1String("apply_compact_native"))
        return originalPanelAction(operation, arguments, readOnly);
    if (operation == QLatin1String("read_guide_native") || operation == QLatin1String("apply_guide_native")) {
        if (TovraGuide* tours = ensureGuide()) {
            if (operation == QLatin1String("read_guide_native"))
                return tours->observe();
            const bool acted = tours->apply(arguments.value(QLatin1String("command")).toObject(),
                                            arguments.value(QLatin1String("target")).toObject());
            return {{QStringLiteral("acted"), acted}};
        }
    }
    if (companion && operation == QLatin1String("read_companion_native") && readOnly)
        return companion->observation();
    if (companion && operation == QLatin1String("apply_companion_native") && !readOnly)
        return {{QStringLiteral("acted"), companion->applyTarget(arguments.value(QLatin1String("target")).toObject())}};
    if (!nativeCallback)
        return {{QStringLiteral("error"), QStringLiteral("TOOL_UNSUPPORTED")}};
    return nativeCallback(operation, arguments, readOnly);
}

void TovraChatHub::submitAssistant()
{
    if (!assistant)
        return;
    if (!memberId.isEmpty() && !api->chatSessionCurrent(session)) {
        auth();
        return;
    }
    if (!assistant->runId.isEmpty() || session.account.isEmpty() || assistantDraft.size() > chat::maxDraftCharacters)
        return;
    // Refused (while the user signs out, say): the draft stays to be sent later.
    if (!assistant->submit(assistantDraft, context, images))
        return;
    assistantDraft.clear();
    images = QJsonArray();
    answerHidden = false;
    emit changed();
}
