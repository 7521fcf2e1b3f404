/*
 * Holds the assistant's state and passes changes of member, language and page context on to the
 * parts that show it. The main hub is told first and emits a signal for each change; child hubs
 * are connected to those signals and run the same setters on their own copies. A member change
 * wipes the private state and moves the generations on before the new member is announced and
 * bound. The guide and the companion belong to the main hub alone.
 */
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/page_context.h"
#include "assistant/companion/tovra_companion.h"
#include "assistant/companion/tovra_guide.h"
#include "service/service_config.h"

#include <QDialog>
#include <QSettings>
#include <QSignalBlocker>
#include <QWidget>

// Without a window there is no companion, so code that uses it checks for null.
TovraChatHub::TovraChatHub(TovraApi* api, QWidget* window)
    : QObject(window), api(api), window(window)
{
    dark = QSettings().value(QStringLiteral("chat/dark"), false).toBool();
    if (window) {
        companion = new TovraCompanion(window);
        companion->openAssistant = [this] { openAssistant(); };
        companion->openChat = [this] { openChat(false); };
        companion->openChatWindow = [this] { openIndependentChat(); };
        window->installEventFilter(this);
    }
    startHeartbeat();
    makeAssistant();
}

// Language, theme and context are copied because the connected signals report later changes only.
// The theme has no such signal and is taken just this once.
TovraChatHub::TovraChatHub(TovraChatHub* parent, int windowIndex)
    : QObject(parent), parentHub(parent), windowIndex(windowIndex), api(parent->api), window(parent->window)
{
    dark = parent->dark;
    language = parent->language;
    context = parent->context;
    if (parent->requestSignIn)
        requestSignIn = parent->requestSignIn;
    connect(parent, &TovraChatHub::memberChanged, this, &TovraChatHub::setMember);
    connect(parent, &TovraChatHub::languageChanged, this, &TovraChatHub::setLanguage);
    connect(parent, &TovraChatHub::contextChanged, this, &TovraChatHub::setContext);
    startHeartbeat();
}

void TovraChatHub::setMember(const QString& id)
{
    // A repeated id must stop here, or it would wipe the drafts and the session of the member
    // still signed in.
    if (id == memberId)
        return;
    // Comes before the assignment because it empties `memberId` too. Child hubs clear themselves
    // during the emit below, before this hub restores its recovery record and binds. An empty id,
    // a sign-out, ends with the cleared state.
    clearPrivate();
    memberId = id;
    emit memberChanged(memberId);
    if (!memberId.isEmpty()) {
        restoreRecovery();
        auth();
    }
    emit changed();
}

void TovraChatHub::clearPrivate()
{
    inspectedRun = QJsonObject{};
    inspectionKind.clear();
    inspectionRunId.clear();
    if (inspectionDialog)
        inspectionDialog->close();
    answerHidden = false;
    compactMode = QStringLiteral("assistant");
    // Moved on before the state is emptied: a reply noted under generation 4 finds 5 and is
    // dropped instead of filling in the former member's data.
    ++indexGeneration;
    ++memberGeneration;
    ++selectionGeneration;
    heartbeat.stop();
    session = TovraChatSession{};
    if (assistant) {
        // The hub announces the member change itself, once; the companion, which otherwise
        // hears of the run through that signal, is told here that the run is gone.
        {
            const QSignalBlocker quiet(assistant);
            assistant->bind({});
        }
        followRun();
    }
    // Only the copy in memory is emptied here; setMember() calls restoreRecovery() for the next
    // member.
    recoveryIdentity = QJsonObject{};
    goal = QJsonObject{};
    report = QJsonObject{};
    images = QJsonArray{};
    goals = QJsonArray{};
    conversations = QJsonArray{};
    turns = QJsonArray{};
    memberId.clear();
    goalId.clear();
    draft.clear();
    assistantDraft.clear();
    conversationId.clear();
    pendingRequestId.clear();
    pendingMessage.clear();
    linkedGoalId.clear();
    indexCursor.clear();
    status.clear();
    // Replies of an earlier generation are dropped, so these flags are lowered here and not left
    // to them.
    reading = false;
    connecting = false;
    writing = false;
}

void TovraChatHub::setLanguage(const QString& code)
{
    // Must be worked out before `language` changes, since trText() uses it: going from "cn" to
    // "en", the line is compared with its Simplified form and then said in English. A status set
    // some other way does not match and stays. The size check covers the time before the first
    // sayStatus().
    const bool statusSaid = statusForms.size() == 3 && status == trText(statusForms.at(0), statusForms.at(1), statusForms.at(2));
    language = code;
    if (statusSaid)
        status.sayInLanguage(trText(statusForms.at(0), statusForms.at(1), statusForms.at(2)));
    if (guide)
        guide->setLanguage(language);
    if (companion)
        companion->language = language;
    emit languageChanged(language);
    emit changed();
}

void TovraChatHub::setContext(const QJsonObject& given)
{
    // A child hub passes the parent's finished context through this again, with its own language.
    context = chat::pageContext(given, language, tovraOrigin());
    emit contextChanged(context);
}

QString TovraChatHub::trText(const QString& cn, const QString& en, const QString& tw) const
{
    return chat::byLanguage(language, cn, en, tw);
}

void TovraChatHub::sayStatus(const QString& cn, const QString& en, const QString& tw)
{
    // All three forms are kept so that setLanguage() can recognise the line and say it anew.
    // changed() is not emitted here.
    statusForms = {cn, en, tw};
    status = trText(cn, en, tw);
}

void TovraChatHub::openGuide()
{
    if (TovraGuide* tours = ensureGuide())
        tours->openGuide();
}

TovraGuide* TovraChatHub::ensureGuide()
{
    if (parentHub || !window)
        return nullptr;
    // Built when first asked for: until then the window holds no hidden dialog.
    if (!guide) {
        guide = new TovraGuide(window);
        // The guide belongs to the window, not to the hub, so its callback may outlive the hub and
        // holds it weakly.
        QPointer<TovraChatHub> self(this);
        guide->nativeCallback = [self](const QString& operation, const QJsonObject& arguments, bool readOnly) {
            // Looked up at each call, so the main window may set or replace `nativeCallback` after
            // the guide was built.
            if (!self || !self->nativeCallback)
                return QJsonObject();
            return self->nativeCallback(operation, arguments, readOnly);
        };
    }
    guide->setLanguage(language);
    return guide;
}

void TovraChatHub::togglePet()
{
    if (!companion)
        return;
    companion->setVisible(companion->isHidden());
    // isVisible() stays false while the main window itself is hidden, even after setVisible(true);
    // the companion is then not anchored here.
    if (companion->isVisible())
        companion->anchor();
}
