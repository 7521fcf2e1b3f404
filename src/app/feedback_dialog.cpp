#include "app/feedback_dialog.h"

#include "app/feedback_submission.h"
#include "app/window.h"
#include "service/uuid_check.h"
#include "ui/desktop_labels.h"
#include "ui/dialog_keys.h"
#include "ui/form_row.h"
#include "ui/widget_kit.h"
#include "service/tovra_api.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

FeedbackDialog::FeedbackDialog(Window* window, TovraApi* client, const QString& title, bool signedIn)
    : QDialog(window)
    , client(client)
    , locale(window->language())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(430, 350);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    category = new QComboBox;
    for (const QString& code : feedbackCategories())
        category->addItem(code, code);
    rating = new QComboBox;
    rating->addItem(QStringLiteral("—"));
    for (int value = 1; value <= 5; ++value)
        rating->addItem(QString::number(value), value);
    addFormRow(form, window->tr3(QStringLiteral("类别"), QStringLiteral("類別"), QStringLiteral("Category")), category);
    addFormRow(form, window->tr3(QStringLiteral("评分"), QStringLiteral("評分"), QStringLiteral("Rating")), rating);
    layout->addLayout(form);

    editor = new QPlainTextEdit;
    editor->setPlaceholderText(window->tr3(QStringLiteral("描述遇到的问题或改进建议"), QStringLiteral("描述遇到的問題或改進建議"),
                                           QStringLiteral("Describe an issue or suggestion")));
    setAccessibleNames(editor, QStringLiteral("描述遇到的问题或改进建议"), QStringLiteral("描述遇到的問題或改進建議"),
                       QStringLiteral("Describe an issue or suggestion"));
    layout->addWidget(editor);

    associate = new QCheckBox(window->tr3(QStringLiteral("关联我的 Tovra 账户"), QStringLiteral("關聯我的 Tovra 帳戶"),
                                          QStringLiteral("Associate my Tovra account")));
    associate->setEnabled(signedIn);
    layout->addWidget(associate);

    status = label(QStringLiteral("0 / %1").arg(maxFeedbackLength), "muted");
    status->setWordWrap(true);
    layout->addWidget(status);

    send = button(window->tr3(QStringLiteral("提交反馈"), QStringLiteral("提交反饋"), QStringLiteral("Submit feedback")), nullptr);
    send->setEnabled(false);
    layout->addWidget(send);
    // Typing starts in the description, the one field every report needs; Tab leaves it.
    fillInKeys(this, editor, send);

    connect(editor, &QPlainTextEdit::textChanged, this, &FeedbackDialog::messageChanged);
    connect(send, &QPushButton::clicked, this, &FeedbackDialog::submit);
}

void FeedbackDialog::messageChanged()
{
    const int length = feedbackLength(editor->toPlainText());
    status->setText(QStringLiteral("%1 / %2").arg(length).arg(maxFeedbackLength));
    send->setEnabled(length >= 1 && length <= maxFeedbackLength);
}

void FeedbackDialog::submit()
{
    // A disabled button gives the keyboard away to the next control, the category box, whose
    // type-ahead would take letters typed after a failed send: the description takes it.
    if (send->hasFocus())
        editor->setFocus(Qt::OtherFocusReason);
    send->setEnabled(false);
    const QJsonObject submission = feedbackSubmission(
        newUuid(), category->currentData().toString(), rating->currentIndex(),
        editor->toPlainText(), associate->isEnabled() && associate->isChecked(), locale,
        QCoreApplication::applicationVersion());
    QPointer<FeedbackDialog> self(this);
    client->feedback(submission, [self](const TovraResult& result) {
        if (!self)
            return;
        if (result.status >= 200 && result.status <= 299 && result.message.isEmpty()) {
            self->accept();
            return;
        }
        self->status->setText(result.message);
        self->send->setEnabled(true);
    });
}
