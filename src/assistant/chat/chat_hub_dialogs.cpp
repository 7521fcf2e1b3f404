// The hub's dialogs: the chat library and the model connections. Each works on a copy of the
// bound session and closes once the member changes.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat/chat_library.h"
#include "assistant/chat/model_connections_dialog.h"

#include <QDialog>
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

void TovraChatHub::closeOnMemberChange(QDialog* dialog)
{
    const quint64 generation = memberGeneration;
    QPointer<QDialog> guarded(dialog);
    connect(this, &TovraChatHub::changed, dialog, [this, guarded, generation] {
        // done() closes a form even while its write is on its way: the member's typing goes
        // with the member.
        if (guarded && memberGeneration != generation)
            guarded->done(QDialog::Rejected);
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
