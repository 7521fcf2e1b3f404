/*
 * Creates the assistant's main hub on demand and passes the window's state to it. The entries that
 * open a chat or the pet go through hub(), which builds the hub with the current language, page
 * context and member. The setters forward to a hub that exists and build none, since a later build
 * reads those values from the window itself. The sign-out flag is kept here so that a hub built
 * during a sign-out can start suspended.
 */
#include "app/chat_wiring.h"

#include "app/window.h"
#include "assistant/chat/tovra_chat_hub.h"
#include "chart/chart.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"

ChatWiring::ChatWiring(Window& window)
    : window(window)
{
}

TovraChatHub* ChatWiring::hub()
{
    // The guarded pointer empties if the hub is destroyed, so the next call builds a new one.
    if (mainHub)
        return mainHub;
    // The window is the hub's parent and deletes it. The callbacks below capture this object, so
    // it must outlive their use.
    mainHub = new TovraChatHub(window.client(), &window);
    mainHub->requestSignIn = [this] { window.account()->openDialog(); };
    mainHub->nativeCallback = [this](const QString& operation, const QJsonObject& arguments, bool readOnly) {
        return pages.operatorAction(operation, arguments, readOnly);
    };
    // A finished run, or a confirmed watchlist change, may have changed the account's document
    // and the chart's drawings.
    mainHub->afterRun = [this] {
        window.watchlists()->refreshPersonal();
        if (window.currentPage() == Window::QuotePage)
            window.quotePage()->priceChart()->refreshCloud();
    };
    mainHub->prepareNativeTarget = [this](QJsonObject arguments, QString executionId, std::function<void(bool)> done) {
        // A missing command reads as an empty object, which passes an empty key and empty
        // arguments on.
        const QJsonObject command = arguments.value(QLatin1String("command")).toObject();
        window.terminalWorkspace()->prepareNews(command.value(QLatin1String("canonicalActionKey")).toString(),
                                                command.value(QLatin1String("args")).toObject(), executionId,
                                                std::move(done));
    };
    mainHub->setLanguage(window.language());
    mainHub->setContext(window.routes()->context());
    // A hub first asked for while the user signs out starts stopped.
    if (signOutOnItsWay)
        mainHub->assistant->suspend();
    if (!window.account()->name().isEmpty())
        mainHub->setMember(window.account()->id());
    return mainHub;
}

void ChatWiring::openAssistant()
{
    hub()->openAssistant();
}

void ChatWiring::openDock()
{
    hub()->openChat(false);
}

void ChatWiring::openIndependentWindow()
{
    hub()->openIndependentChat();
}

void ChatWiring::openGuide()
{
    hub()->openGuide();
}

void ChatWiring::togglePet()
{
    hub()->togglePet();
}

void ChatWiring::composeResearch(const QString& text)
{
    hub()->composeResearch(text);
}

void ChatWiring::setMember(const QString& accountId)
{
    if (mainHub)
        mainHub->setMember(accountId);
}

void ChatWiring::setSigningOut(bool signingOut)
{
    // Stored before the check for a hub, because hub() reads it when the hub is built later in the
    // same sign-out.
    signOutOnItsWay = signingOut;
    if (!mainHub || !mainHub->assistant)
        return;
    if (signingOut)
        mainHub->assistant->suspend();
    else
        mainHub->assistant->resume();
}

void ChatWiring::setLanguage(const QString& language)
{
    if (!mainHub)
        return;
    mainHub->setLanguage(language);
    // The page's title is named in the interface language.
    mainHub->setContext(window.routes()->context());
}

void ChatWiring::setContext(const QJsonObject& context)
{
    if (mainHub)
        mainHub->setContext(context);
}
