// The hub's dialogs: the chat library and the model connections. Each works on a copy of the
// bound session and closes once the member changes.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat/chat_library.h"
#include "assistant/chat/model_connections_dialog.h"

#include <QPointer>

bool TovraChatHub::readyForDialog()
{
    if (!session.account.isEmpty())
        return true;
    if (!memberId.isEmpty())
        auth();
    else if (requestSignIn)
        requestSignIn();
    return false;
}

void TovraChatHub::closeOnMemberChange(QWidget* dialog)
{
    const quint64 generation = memberGeneration;
    QPointer<QWidget> guarded(dialog);
    connect(this, &TovraChatHub::changed, dialog, [this, guarded, generation] {
        if (guarded && memberGeneration != generation)
            guarded->close();
    });
}

void TovraChatHub::openLibrary()
{
    if (!readyForDialog())
        return;
    auto* library = new ChatLibrary(api, session, language, window);
    closeOnMemberChange(library);
    library->show();
}

void TovraChatHub::openModels()
{
    if (!readyForDialog())
        return;
    auto* models = new ModelConnectionsDialog(api, session, language, window);
    closeOnMemberChange(models);
    models->open();
}
