#pragma once

#include "assistant/operator/tovra_operator.h"
#include "native/native_callback.h"
#include "service/tovra_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class ChatPane;
class QDialog;
class TovraCompanion;
class TovraGuide;
class QWidget;

// The research assistant's state for one signed-in member: the bound chat session, the
// conversation index and the selected conversation's turns, research goals and the selected
// goal's report, the drafts and attached images, the page context, and the record of a
// submission whose outcome is not yet confirmed. It draws nothing: panes read the members and
// redraw on `changed`. The main window owns one main hub; each independent chat window has a
// child hub that follows the main hub's member, language and page context.
//
// Every reply a hub operation waits for holds a weak reference to the hub and the generations
// of its time, and is dropped when the hub is gone or a generation moved on.
class TovraChatHub : public QObject {
    Q_OBJECT
public:
    // The main hub; `window` is the main window (its parent, and the parent of its dialogs).
    TovraChatHub(TovraApi* api, QWidget* window);
    // A child hub for the independent chat window with that index (1 or more).
    TovraChatHub(TovraChatHub* parent, int windowIndex);

    // State of this part (member, language, page context).
    void setMember(const QString& memberId);
    void setLanguage(const QString& language);
    void setContext(const QJsonObject& context);
    // Picks a text by the language; the arguments are Simplified, English, Traditional, and an
    // empty Traditional text falls back to the Simplified one.
    QString trText(const QString& cn, const QString& en, const QString& tw) const;
    // Sets the status line to a text of the hub's own in its language, said again in the new
    // one on a language switch while the line still shows it.
    void sayStatus(const QString& cn, const QString& en, const QString& tw);

    // Binds the member's chat session when the hub's copy is not the bound one.
    void auth();

    // Conversation index, loading and selection.
    void index(bool more);
    void load(const QString& conversationId);
    void select(const QString& id, const QString& kind);
    void newChat();

    // Posts the chat draft as a turn, at most once.
    void send();
    // Looks the unconfirmed submission up by its request id; never posts it again.
    void recover();
    // The settings key of this hub's recovery record.
    QString recoveryPath() const;

    // Attachments: a text file to the chat draft, images to the assistant draft.
    void attachText();
    void attachImage();

    // Research goals and their reports.
    void readGoal();
    void goalWrite(bool cancel);
    void readReport();

    // Shows the compact assistant in the main window's corner and binds the session.
    void openAssistant();
    // Placements: `false` shows or hides the dock; `true` opens a chat window, on a child hub an
    // independent one.
    void openChat(bool window);
    // A new top-level chat window with a child hub of its own, in the lowest free slot or the
    // slot of a submission still unconfirmed.
    void openIndependentChat();
    // Places the dock and the assistant inside the main window and re-anchors the companion.
    void layout();
    // Appends a research request from the page context and the text to the chat draft and
    // brings up the dock.
    void composeResearch(const QString& text);

    // The chat library and the model connections dialog; both close when the member changes.
    void openLibrary();
    void openModels();

    // Shows the companion when it is hidden, hides it when shown (main hub only).
    void togglePet();

    // The guided tours, in the hub's language (main hub only).
    void openGuide();

    // Asks the user to sign in; the main window sets it, children take their parent's.
    std::function<void()> requestSignIn;
    // The road to the main window's pages; the guide reads the navigation through it, and the
    // assistant's run client reaches the pages through `routeNativeAction`.
    NativeCallback nativeCallback;

    // The main hub's assistant run client (none on a child hub), fed from the assistant draft.
    TovraOperator* assistant = nullptr;
    // Hands the assistant draft, the page context and the images to the run client; ignored
    // while a run is open, without a bound account or over the draft limit. The draft and its
    // images are kept until the run client takes them.
    void submitAssistant();
    // The compact assistant's status line: of the run client's status and the hub's own, the
    // one set last, or the other when that one is empty; the run client's while the user signs
    // out.
    QString assistantStatus() const;
    // The main hub answers the compact assistant's, the guide's and the companion's own
    // operations; every other goes to `nativeCallback` unchanged, and without it the answer
    // is {"error": "TOOL_UNSUPPORTED"}.
    QJsonObject routeNativeAction(const QString& operation, const QJsonObject& arguments, bool readOnly);
    // The compact assistant as a native page: observes it ("read_compact_native", with
    // "key" and "args") or performs a planned "compact-ui:" command ("apply_compact_native",
    // with "command" and "target"). Refusals are the empty object.
    QJsonObject originalPanelAction(const QString& operation, const QJsonObject& arguments, bool readOnly);
    // The operator's step before a native command: a receipt or memory command first loads
    // the run it names; every other command goes on at once.
    void prepareOriginalPanel(const QJsonObject& arguments, std::function<void(bool)> done);
    // Set by the main window: what a finished run refreshes, and the preparation of the page
    // that a native command addresses (done(true) at once when unset).
    std::function<void()> afterRun;
    std::function<void(QJsonObject, QString, std::function<void(bool)>)> prepareNativeTarget;

    TovraChatHub* parentHub = nullptr;
    int windowIndex = 0;
    TovraApi* api = nullptr;
    QWidget* window = nullptr;
    QString memberId;
    QString language = QStringLiteral("cn");
    QString draft;
    QString assistantDraft;
    QString mode = QStringLiteral("research");
    QString reasoningProfile = QStringLiteral("standard");
    QString channel = QStringLiteral("main");
    QString conversationId;
    QString goalId;
    StatusText status;
    // The forms (Simplified, English, Traditional) of the status last set by sayStatus.
    QStringList statusForms;
    QString indexCursor;
    QString pendingRequestId;
    QString pendingMessage;
    QString linkedGoalId;
    bool connecting = false;
    bool writing = false;
    bool reading = false;
    qint64 connectAttempt = 0;
    bool dark = false;
    // The compact assistant's answer area is shown while this is false.
    bool answerHidden = false;
    // "assistant", or "research" after the compact draft moved into the research chat.
    QString compactMode = QStringLiteral("assistant");
    // The earlier run loaded for a panel command, and the panel dialog showing it.
    QJsonObject inspectedRun;
    QString inspectionKind;
    QString inspectionRunId;
    QPointer<QDialog> inspectionDialog;
    quint64 memberGeneration = 0;
    quint64 selectionGeneration = 0;
    quint64 indexGeneration = 0;
    QJsonObject context;
    QJsonObject goal;
    QJsonObject report;
    QJsonObject recoveryIdentity;
    QJsonArray turns;
    QJsonArray conversations;
    QJsonArray goals;
    QJsonArray images;
    TovraChatSession session;
    QTimer heartbeat;
    QPointer<ChatPane> dockPane;
    QPointer<ChatPane> assistantPane;
    QPointer<TovraGuide> guide;
    QPointer<TovraCompanion> companion;

signals:
    void changed();
    void memberChanged(QString memberId);
    void languageChanged(QString language);
    void contextChanged(QJsonObject context);

protected:
    // Places the panes when the main window is resized or shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeAssistant();
    // Sets the companion's animation from the operator's run.
    void followRun();
    QJsonObject compactObservation(const QJsonValue& parameters) const;
    // Opens the receipt or memory panel of the loaded run; false when it has nothing to show.
    bool openInspection(const QString& kind, const QJsonValue& parameters);
    // The main hub's guide, built when first needed (null on a child hub).
    TovraGuide* ensureGuide();
    // Opens the dialog only for a bound session; otherwise binds or asks for sign-in.
    bool readyForDialog();
    // Closes the dialog once the member changes.
    void closeOnMemberChange(QDialog* dialog);
    void clearPrivate();
    void restoreRecovery();
    void startHeartbeat();
    void heartbeatTick();
    // Gives up the binding `attempt` once the connect time-out has passed, but for the time a
    // sign-out of the user holds it.
    void armConnectTimeout(qint64 attempt);
    void bound(const TovraResult& result, const TovraChatSession& bound);
    void accept(const TovraResult& result, const QString& requestId, bool fromSend);
    void saveRecovery();
    // Posts an answer to or the cancel of the selected goal; `outcome`, when given, hears how it
    // ended (an empty failure when the service took it; unsettled when its outcome is unknown)
    // even once the selection moved on. `again`: the body is a write of unknown outcome sent
    // once more under its first id.
    void postGoalWrite(const QString& path, const QJsonObject& body, const std::function<void(const QString&, bool)>& outcome,
                       bool again = false);
    void saveReport(const QString& path, const QByteArray& text);
    // Says in the status line that a file chosen before the account changed was not attached.
    void dropStaleAttachment();
};
