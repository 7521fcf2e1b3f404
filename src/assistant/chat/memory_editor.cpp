/*
 * Lets the user write a new memory or edit an existing one, and words the failures of memory
 * writes. save() checks the fields and builds a request body, and send() hands it to the write
 * callback while the dialog is held. The answer closes the dialog, releases the fields after a
 * refusal, or leaves the outcome open. In that last case the body is kept in `unsettled`, and the
 * next save() sends it again instead of reading the fields.
 */
#include "assistant/chat/memory_editor.h"

#include "market/language_text.h"
#include "service/uuid_check.h"
#include "service/write_outcome.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic
// plane, such as most emoji, counts as two. The refusal text in save() spells the number out and
// has to change with it.
constexpr int maxMemoryCharacters = 1000;

}  // namespace

// The path's ending picks the action and `refused` picks the certainty: a refusal says the thing
// was not done, anything else says it is not confirmed. A path ending in neither /remove nor
// /restore counts as a save. In English, a refused save reads "The memory was not saved." without
// a message, and "The memory was not saved: " followed by the message with one.
QString memoryWriteFailure(const QString& language, const QString& path, bool refused, const QString& message)
{
    const bool removing = path.endsWith(QLatin1String("/remove"));
    const bool restoring = path.endsWith(QLatin1String("/restore"));
    QString line;
    if (refused) {
        line = removing    ? languageText(language, "记忆未移除", "記憶未移除", "The memory was not removed")
             : restoring ? languageText(language, "记忆未恢复", "記憶未恢復", "The memory was not restored")
                         : languageText(language, "记忆未保存", "記憶未儲存", "The memory was not saved");
    } else {
        line = removing    ? languageText(language, "未确认记忆是否已移除", "未確認記憶是否已移除", "Whether the memory was removed is not confirmed")
             : restoring ? languageText(language, "未确认记忆是否已恢复", "未確認記憶是否已恢復", "Whether the memory was restored is not confirmed")
                         : languageText(language, "未确认记忆是否已保存", "未確認記憶是否已儲存", "Whether the memory was saved is not confirmed");
    }
    if (message.isEmpty())
        return line + languageText(language, "。", "。", ".");
    return line + languageText(language, "：", "：", ": ") + message;
}

// An empty record means a new memory: the fields start blank, and save() tests the same emptiness
// to decide what the body carries.
MemoryEditor::MemoryEditor(const QJsonObject& record, const QString& language, Write write, QWidget* parent)
    : HoldingDialog(parent), record(record), language(language), write(std::move(write))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text("记忆", "記憶", "Memory"));
    auto* form = new QFormLayout(this);
    type = new QComboBox(this);
    type->setProperty("userContent", true);
    // The kind is both the label and the item data; save() sends the data.
    for (const char* kind : {"preference", "strategy", "workflow"})
        type->addItem(QLatin1String(kind), QLatin1String(kind));
    // A negative index, Qt's usual mark for no match, is raised to 0, so the box starts on
    // "preference" rather than with nothing chosen.
    type->setCurrentIndex(std::max(0, itemWithData(type, record.value(QLatin1String("type")).toString())));
    title = new QLineEdit(record.value(QLatin1String("title")).toString(), this);
    // The title is capped by its own field. QPlainTextEdit has no such limit, so save() checks the
    // content's length.
    title->setMaxLength(120);
    content = new QPlainTextEdit(record.value(QLatin1String("content")).toString(), this);
    addFormRow(form, text("类型", "類型", "Type"), type);
    addFormRow(form, text("标题", "標題", "Title"), title);
    addFormRow(form, text("内容", "內容", "Content"), content);
    // Says why a content is not sent, that a save is on its way, or why the service did not
    // take it; the fields keep what was typed. It carries the service's message after the
    // editor's own words, in the editor's language.
    auto* notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("memoryRefusal"));
    keepAsWritten(notice);
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->hide();
    form->addRow(notice);
    setStatusLine(notice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    saveButton = buttons->button(QDialogButtonBox::Save);
    cancelButton = buttons->button(QDialogButtonBox::Cancel);
    fillInKeys(this, title, saveButton);
    connect(buttons, &QDialogButtonBox::rejected, this, &MemoryEditor::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &MemoryEditor::save);
}

// The order is Simplified, Traditional, English, as languageText() takes it. The chat pane's
// trText() puts English second, so texts copied from there need reordering.
QString MemoryEditor::text(const char* chinese, const char* traditional, const char* english) const
{
    return languageText(language, chinese, traditional, english);
}

void MemoryEditor::save()
{
    // This comes before any reading of the fields. Building a new body here would give it a new
    // clientRequestId, and the repeat would no longer be the same request.
    if (!unsettled.isEmpty()) {
        send(unsettled, true);
        return;
    }
    const QString written = content->toPlainText().trimmed();
    // The trimmed text is what is measured and sent: 1000 units pass, 1001 are refused, and spaces
    // alone count as empty. Nothing has been held yet, so returning leaves the fields open to
    // edit.
    if (written.isEmpty() || written.size() > maxMemoryCharacters) {
        say(written.isEmpty() ? text("请填写要保存的内容。", "請填寫要儲存的內容。", "Enter the content to keep.")
                              : text("内容超出 1000 字限制（现为 %1 字）。", "內容超出 1000 字限制（現為 %1 字）。",
                                     "The content is over the limit of 1000 characters (now %1).")
                                    .arg(written.size()));
        return;
    }
    const bool existing = !record.isEmpty();
    // Each body built here gets its own request id. An edited memory keeps the scope it came with,
    // as the editor has no field for it; a new one applies to all surfaces.
    QJsonObject body{{"clientRequestId", newUuid()},
                     {"content", written},
                     {"type", type->currentData().toString()},
                     {"title", title->text()},
                     {"scope", existing ? record.value(QLatin1String("scope")).toObject() : QJsonObject{{"surface", "all"}}}};
    // Only an edit names a memory, with the id and revision of the record as the editor was opened
    // on it.
    if (existing) {
        body.insert(QStringLiteral("id"), record.value(QLatin1String("id")));
        body.insert(QStringLiteral("expectedRevision"), record.value(QLatin1String("revision")));
    }
    send(body, false);
}

// `again`: the body is a write of unknown outcome sent once more, under its first id.
void MemoryEditor::send(const QJsonObject& body, bool again)
{
    hold(text("正在发送，服务答复前此窗口保持打开。", "正在發送，服務答覆前此視窗保持開啟。",
              "Sending; this stays open until the service answers."));
    // The callback may run after the dialog is gone, so it holds a guarded pointer and its own
    // copies of `body` and `again`.
    const QPointer<MemoryEditor> self(this);
    write(body, again, [self, body, again](bool confirmed, const TovraResult& result) {
        if (!self)
            return;
        if (confirmed) {
            self->accept();
            return;
        }
        // This editor only saves, so the path has no action suffix and both failure texts below
        // use the save wording.
        const QString path = QStringLiteral("assistant/memories");
        if (writeRefused(result, again)) {
            // Forgetting the old body makes the next Save read the fields again and take a fresh
            // request id, so corrections are sent.
            self->unsettled = QJsonObject();
            self->release(memoryWriteFailure(self->language, path, true, result.message));
            return;
        }
        // The memory may be stored: the fields stay as sent, and only Save (that very request)
        // or Cancel may go.
        self->unsettled = body;
        // The notice has two lines: what is unconfirmed, with the service's message if there is
        // one, then what Save and Cancel do from here.
        self->releaseOnly({self->saveButton, self->cancelButton},
                          memoryWriteFailure(self->language, path, false, result.message) + QLatin1Char('\n')
                              + self->text("再按“保存”会以同一请求编号重发这次保存，不会另存一条；也可取消后在列表中核对。",
                                           "再按「儲存」會以同一請求編號重發這次儲存，不會另存一條；也可取消後在列表中核對。",
                                           "Save sends this very save again under its first request id, so no second "
                                           "memory is stored; or cancel and check the list."));
    });
}
