// The compact assistant as a page of the native protocol: its observation, its planned
// commands, and the receipt and memory panels of an earlier run.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat/chat_pane.h"
#include "assistant/chat_data/compact_panel.h"
#include "assistant/chat/inspection_dialog.h"
#include "native/json_values.h"
#include "service/uuid_check.h"

#include <QDialog>

// Describes what is on screen at the moment of the call, taken from the widgets' visibility and
// not from remembered state.
QJsonObject TovraChatHub::compactObservation(const QJsonValue& parameters) const
{
    compactPanel::Shown shown;
    shown.compactMode = compactMode;
    shown.compactOpen = assistantPane && assistantPane->isVisible();
    shown.researchWindowOpen = dockPane && dockPane->isVisible();
    // The answer is looked up by object name, and counts as open only inside a visible pane.
    if (shown.compactOpen) {
        const auto* answer = assistantPane->findChild<QWidget*>(QStringLiteral("assistantAnswer"));
        shown.answerOpen = answer && answer->isVisible();
    }
    // The kind and run id outlive a closed panel, so they are reported only while the dialog is
    // visible.
    if (inspectionDialog && inspectionDialog->isVisible()) {
        shown.inspectionKind = inspectionKind;
        shown.inspectionRunId = inspectionRunId;
    }
    return compactPanel::observation(memberId, session, shown, inspectedRun, compactPanel::targetRunId(parameters));
}

// Reads carry "key" and "args" at the top level, while actions carry them inside "command" as
// "canonicalActionKey" and "parameters". An empty result means nothing was done: unknown key, no
// member, a session of another account, a target that does not fit the plan, or a panel that could
// not open.
QJsonObject TovraChatHub::originalPanelAction(const QString&, const QJsonObject& arguments, bool readOnly)
{
    const QJsonObject command = arguments.value(QLatin1String("command")).toObject();
    const QString key = TovraNative::textOf(readOnly ? arguments.value(QLatin1String("key"))
                                        : command.value(QLatin1String("canonicalActionKey")));
    const QJsonValue parameters = readOnly ? arguments.value(QLatin1String("args"))
                                           : command.value(QLatin1String("parameters"));
    if (!compactPanel::knownKey(key) || memberId.isEmpty() || session.account != memberId)
        return {};
    if (readOnly)
        return compactObservation(parameters);
    if (!compactPanel::plannedTarget(key, parameters, arguments.value(QLatin1String("target")).toObject()))
        return {};

    if (key == QLatin1String("compact-ui:assistant-mode") || key == QLatin1String("compact-ui:open")) {
        openAssistant();
    } else if (key == QLatin1String("compact-ui:research-mode")) {
        composeResearch(assistantDraft);
        compactMode = QStringLiteral("research");
        if (assistantPane)
            assistantPane->hide();
    } else if (key == QLatin1String("compact-ui:hide")) {
        if (assistantPane)
            assistantPane->hide();
    } else if (key == QLatin1String("compact-ui:hide-answer")) {
        // Stays set until submitAssistant() has sent the next question.
        answerHidden = true;
        emit changed();
    } else if (!openInspection(compactPanel::panelKind(key), parameters)) {
        return {};
    }
    return {{QStringLiteral("acted"), true}};
}

// Needs the run that prepareOriginalPanel() stored in inspectedRun. Availability is checked first,
// so a refused request leaves a panel that is already open untouched.
bool TovraChatHub::openInspection(const QString& kind, const QJsonValue& parameters)
{
    const QJsonObject seen = compactObservation(parameters);
    const char* available = kind == QLatin1String("receipt") ? "receiptsAvailable" : "memoryAvailable";
    // Compared with JSON true, so a missing value or one of another type counts as unavailable.
    if (seen.value(QLatin1String(available)) != QJsonValue(true))
        return false;
    // One panel at a time.
    if (inspectionDialog)
        inspectionDialog->close();
    inspectionDialog = makeInspectionDialog(window, kind, inspectedRun);
    inspectionRunId = compactPanel::targetRunId(parameters);
    inspectionKind = kind;
    openAssistant();
    inspectionDialog->show();
    return true;
}

// Fetches the run before a receipt or memory panel is opened, and reports through done on each
// path. Keys without a panel need no run and get true at once.
void TovraChatHub::prepareOriginalPanel(const QJsonObject& arguments, std::function<void(bool)> done)
{
    const QJsonObject command = arguments.value(QLatin1String("command")).toObject();
    if (compactPanel::panelKind(TovraNative::textOf(command.value(QLatin1String("canonicalActionKey")))).isEmpty()) {
        done(true);
        return;
    }
    const QString runId = compactPanel::targetRunId(command.value(QLatin1String("parameters")));
    // A malformed run id or an unbound session is refused before a request is made.
    if (strictUuid(runId).isNull() || memberId.isEmpty() || session.account != memberId) {
        done(false);
        return;
    }
    api->readChat(session, runId,
                  [self = QPointer<TovraChatHub>(this), generation = memberGeneration, runId,
                   done = std::move(done)](const TovraResult& result) {
        // done is called even when the hub is gone, so the caller is not left waiting.
        if (!self || self->memberGeneration != generation || !result.succeeded()) {
            done(false);
            return;
        }
        const QJsonObject run = result.body.value(QLatin1String("run")).toObject();
        // A reply about another run is refused and the earlier inspectedRun stays.
        if (run.value(QLatin1String("id")) != QJsonValue(runId)) {
            done(false);
            return;
        }
        self->inspectedRun = run;
        done(true);
    });
}
