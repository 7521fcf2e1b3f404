// Attaching a text file to the chat draft and images to the assistant draft.
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/attachment_files.h"
#include "ui/dialogs/save_path.h"

#include <QPointer>

// A file chosen for one account never joins another one's draft.
void TovraChatHub::dropStaleAttachment()
{
    sayStatus(QStringLiteral("账户已变更，文件未附加。"), QStringLiteral("The account changed; the file was not attached."),
              QStringLiteral("帳戶已變更，檔案未附加。"));
    emit changed();
}

// The member generation is noted before the dialog opens and compared once a path arrives, so a
// member change in between drops the file. A cancelled dialog gives an empty path and leaves draft
// and status alone.
void TovraChatHub::attachText()
{
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    askOpenPath(window, trText(QStringLiteral("附加文本到草稿"), QStringLiteral("Attach text to draft"),
                               QStringLiteral("附加文本到草稿")),
                QStringLiteral("Text (*.txt *.md *.csv *.tsv *.json)"), [self, member](const QString& path) {
        if (path.isEmpty() || !self)
            return;
        if (self->memberGeneration != member) {
            self->dropStaleAttachment();
            return;
        }
        // The draft may have changed while the dialog was open: the file joins it as it is now.
        const chat::TextAttachment attached = chat::attachTextFile(self->draft, path);
        // Yields the complete new draft; on refusal the old draft stays and the reason becomes the
        // status.
        if (attached.accepted) {
            self->draft = attached.draft;
            self->status.clear();
        } else {
            self->status = attached.refusal;
        }
        emit self->changed();
    });
}

void TovraChatHub::attachImage()
{
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    askOpenPaths(window, trText(QStringLiteral("附加图片"), QStringLiteral("Attach images"), QStringLiteral("附加图片")),
                 QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"), [self, member](const QStringList& paths) {
        if (!self)
            return;
        if (self->memberGeneration != member) {
            // After a cancelled dialog there is no file to report as dropped.
            if (!paths.isEmpty())
                self->dropStaleAttachment();
            return;
        }
        for (const QString& path : paths) {
            // Images already in the draft count too: with two places left and five files chosen,
            // the loop ends once two are attached. A refused file takes no place.
            if (self->images.size() >= chat::maxImages)
                break;
            const chat::ImageAttachment attached = chat::attachImageFile(path);
            // Refusals do not stop the loop, and a later one replaces the status of an earlier
            // one.
            if (attached.outcome == chat::ImageAttachment::Attached)
                self->images.append(attached.image);
            else if (attached.outcome == chat::ImageAttachment::Refused)
                self->status = attached.refusal;
        }
        emit self->changed();
    });
}
