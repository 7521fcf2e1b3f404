#include "assistant/chat/memory_editor.h"

#include "service/uuid_check.h"
#include "ui/dialog_keys.h"
#include "ui/form_row.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int maxMemoryCharacters = 1000;

}  // namespace

MemoryEditor::MemoryEditor(const QJsonObject& record, bool english, Write write, QWidget* parent)
    : HoldingDialog(parent), record(record), english(english), write(std::move(write))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text("记忆", "Memory"));
    auto* form = new QFormLayout(this);
    type = new QComboBox(this);
    type->setProperty("userContent", true);
    for (const char* kind : {"preference", "strategy", "workflow"})
        type->addItem(QLatin1String(kind), QLatin1String(kind));
    type->setCurrentIndex(std::max(0, itemWithData(type, record.value(QLatin1String("type")).toString())));
    title = new QLineEdit(record.value(QLatin1String("title")).toString(), this);
    title->setMaxLength(120);
    content = new QPlainTextEdit(record.value(QLatin1String("content")).toString(), this);
    addFormRow(form, text("类型", "Type"), type);
    addFormRow(form, text("标题", "Title"), title);
    addFormRow(form, text("内容", "Content"), content);
    // Says why a content is not sent, that a save is on its way, or why the service did not
    // take it; the fields keep what was typed.
    auto* notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("memoryRefusal"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->hide();
    form->addRow(notice);
    setStatusLine(notice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    fillInKeys(this, title, buttons->button(QDialogButtonBox::Save));
    connect(buttons, &QDialogButtonBox::rejected, this, &MemoryEditor::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &MemoryEditor::save);
}

QString MemoryEditor::text(const char* chinese, const char* english) const
{
    return QString::fromUtf8(this->english ? english : chinese);
}

void MemoryEditor::save()
{
    const QString written = content->toPlainText().trimmed();
    if (written.isEmpty() || written.size() > maxMemoryCharacters) {
        say(written.isEmpty() ? text("请填写要保存的内容。", "Enter the content to keep.")
                              : text("内容超出 1000 字限制（现为 %1 字）。", "The content is over the limit of 1000 characters (now %1).")
                                    .arg(written.size()));
        return;
    }
    const bool existing = !record.isEmpty();
    QJsonObject body{{"clientRequestId", newUuid()},
                     {"content", written},
                     {"type", type->currentData().toString()},
                     {"title", title->text()},
                     {"scope", existing ? record.value(QLatin1String("scope")).toObject() : QJsonObject{{"surface", "all"}}}};
    if (existing) {
        body.insert(QStringLiteral("id"), record.value(QLatin1String("id")));
        body.insert(QStringLiteral("expectedRevision"), record.value(QLatin1String("revision")));
    }
    hold(text("正在发送，服务答复前此窗口保持打开。", "Sending; this stays open until the service answers."));
    write(body, closeOrRelease());
}
