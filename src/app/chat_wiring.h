#pragma once

#include "app/window_agent.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

class TovraChatHub;
class Window;

// The window's side of the assistant: the main hub, built after the first frame, and the
// entries that open its chat. Until the hub exists the entries build it first.
class ChatWiring {
public:
    explicit ChatWiring(Window& window);

    // Builds the main hub with the window's member, language and page context.
    TovraChatHub* hub();
    // The assistant's road to the pages, also taken by the window's own search replies.
    WindowAgent& agent() { return pages; }

    // The compact assistant over the current page.
    void openAssistant();
    void openDock();
    void openIndependentWindow();
    void openGuide();
    void togglePet();
    // The text (from a selection, an article) as a research request in the dock.
    void composeResearch(const QString& text);

    // What the hub follows, handed on once it exists.
    void setMember(const QString& accountId);
    // While a sign-out is on its way the assistant acts for nobody: it stops when the user asks
    // to leave, not when the service confirms it, and a failed sign-out hands the run back.
    void setSigningOut(bool signingOut);
    void setLanguage(const QString& language);
    void setContext(const QJsonObject& context);

private:
    Window& window;
    WindowAgent pages{window};
    QPointer<TovraChatHub> mainHub;
    bool signOutOnItsWay = false;
};
