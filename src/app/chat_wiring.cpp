#include "app/chat_wiring.h"

#include "app/window.h"
#include "assistant/tovra_chat_hub.h"

ChatWiring::ChatWiring(Window& window)
    : window(window)
{
}

TovraChatHub* ChatWiring::hub()
{
    if (mainHub)
        return mainHub;
    mainHub = new TovraChatHub(window.client(), &window);
    mainHub->requestSignIn = [this] { window.account()->openDialog(); };
    mainHub->setLanguage(window.language());
    mainHub->setContext(window.routes()->context());
    if (!window.account()->name().isEmpty())
        mainHub->setMember(window.account()->id());
    return mainHub;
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
