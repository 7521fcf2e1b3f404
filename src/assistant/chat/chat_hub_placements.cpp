// Placing the hub's panes: the dock inside the main window, chat windows, and independent chat
// windows with child hubs of their own.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat/chat_pane.h"
#include "assistant/chat_data/chat_placement.h"
#include "assistant/chat_data/chat_records.h"
#include "assistant/companion/tovra_companion.h"

#include <QEvent>
#include <QSet>
#include <QSettings>
#include <QWidget>

// The pane is made on the first call and shown again on later ones. layout() runs before show() so
// that it appears already in its place.
void TovraChatHub::openAssistant()
{
    compactMode = QStringLiteral("assistant");
    if (!assistantPane) {
        assistantPane = new ChatPane(this, true, false, window);
        assistantPane->setProperty("tovraMode", QStringLiteral("assistant"));
        assistantPane->setAccessibleName(QStringLiteral("Tovra Assistant"));
    }
    layout();
    assistantPane->show();
    assistantPane->raise();
    auth();
}

void TovraChatHub::openChat(bool asWindow)
{
    // A window asked for from a child hub gets a hub of its own; from the main hub it is one more
    // pane on this hub's shared state.
    if (asWindow && parentHub) {
        openIndependentChat();
        return;
    }
    if (asWindow) {
        auto* pane = new ChatPane(this, false, true, window);
        pane->resize(chat::chatWindowSize(window->size()));
        pane->show();
        pane->raise();
        pane->activateWindow();
        pane->takeKeyboard();
        auth();
        return;
    }
    // For the dock the call is a toggle: a visible dock is hidden and nothing else happens.
    if (dockPane && dockPane->isVisible()) {
        dockPane->hide();
        return;
    }
    if (!dockPane) {
        dockPane = new ChatPane(this, false, false, window);
        dockPane->setProperty("tovraMode", QStringLiteral("dock"));
        dockPane->setAccessibleName(QStringLiteral("Tovra Chat dock"));
    }
    if (assistantPane)
        assistantPane->hide();
    layout();
    dockPane->show();
    dockPane->raise();
    dockPane->takeKeyboard();
    auth();
}

void TovraChatHub::openIndependentChat()
{
    // New windows hang from the root even when a child hub asks for one, so a look at the root's
    // direct children finds the indexes in use.
    TovraChatHub* root = parentHub ? parentHub : this;
    QSet<int> used;
    for (TovraChatHub* child : root->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly))
        used.insert(child->windowIndex);
    QSettings settings;
    settings.beginGroup(QStringLiteral("chat/window-pending/") + chat::sha256Hex(root->memberId));
    QList<std::pair<QString, QString>> pending;
    // childKeys() lists direct keys alone: a record stored as "2" and "2/identity" gives the
    // single entry "2", with the request id as its value.
    for (const QString& key : settings.childKeys())
        pending.append({key, settings.value(key).toString()});
    settings.endGroup();

    auto* child = new TovraChatHub(root, chat::independentWindowSlot(used, pending));
    auto* pane = new ChatPane(child, false, true, root->window);
    child->window = pane;
    pane->setProperty("independentChat", true);
    pane->resize(chat::chatWindowSize(window->size()));
    // The child hub belongs to the root, not to its pane, so it has to be freed when the pane is
    // destroyed. Until then its index counts as used.
    connect(pane, &QObject::destroyed, child, &QObject::deleteLater);
    child->setMember(root->memberId);
    pane->show();
    pane->raise();
    pane->activateWindow();
    pane->takeKeyboard();
}

void TovraChatHub::layout()
{
    // A child hub has no main window to arrange: its window is its own pane.
    if (parentHub || !window)
        return;
    if (dockPane)
        dockPane->setGeometry(chat::dockGeometry(window->size(), dockPane->pos(), dockPane->property("userPositioned").toBool()));
    if (assistantPane)
        assistantPane->setGeometry(chat::assistantGeometry(window->size()));
    if (companion)
        companion->anchor();
}

void TovraChatHub::composeResearch(const QString& text)
{
    draft = chat::composedDraft(draft, context, text);
    // openChat(false) would hide a dock that is already visible, so that case only raises it.
    if (dockPane && dockPane->isVisible())
        dockPane->raise();
    else
        openChat(false);
    emit changed();
}

bool TovraChatHub::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only watched: the base class's answer lets it go on to the window.
    if (watched == window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layout();
    return QObject::eventFilter(watched, event);
}
