/*
 * Collects a category, an optional rating and a description and sends them as one report. submit()
 * builds the report, holds the dialog and posts it; answered() closes the dialog on success or
 * releases it with the error. When the outcome is unknown the report is kept in unconfirmed, and
 * from then on submit() sends that same report whatever the fields say. messageChanged() keeps the
 * button off while the length is out of range.
 */
#include "app/feedback_dialog.h"

#include "app/feedback_submission.h"
#include "app/window.h"
#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// No reply came (cut off, timed out, or the session was left meanwhile): the service may
// have taken the report.
bool outcomeUnknown(const TovraResult& result)
{
    return result.status == 0 || result.sessionLeft();
}

}  // namespace

FeedbackDialog::FeedbackDialog(Window* window, TovraApi* client, const QString& title, bool signedIn)
    : HoldingDialog(window)
    , client(client)
    , locale(window->language())
{
    // Closing deletes the dialog, even with a reply still on its way, so the reply handler in
    // submit() holds a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(430, 350);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    category = new QComboBox;
    for (const QString& code : feedbackCategories())
        category->addItem(code, code);
    rating = new QComboBox;
    // The dash takes row 0, so each row number equals its rating: "3" is row 3. submit() sends the
    // row number, and inserting another row here would shift the ratings.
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
    // Without a signed-in account the box stays disabled, and submit() counts the tick only on an
    // enabled box.
    associate->setEnabled(signedIn);
    layout->addWidget(associate);

    status = label(QStringLiteral("0 / %1").arg(maxFeedbackLength), "muted");
    status->setWordWrap(true);
    layout->addWidget(status);
    setStatusLine(status);

    send = button(window->tr3(QStringLiteral("提交反馈"), QStringLiteral("提交反饋"), QStringLiteral("Submit feedback")), nullptr);
    // The editor starts empty, a length of 0; messageChanged() turns the button on at the first
    // character that is not white space.
    send->setEnabled(false);
    layout->addWidget(send);
    // Typing starts in the description, the one field every report needs; Tab leaves it.
    fillInKeys(this, editor, send);

    connect(editor, &QPlainTextEdit::textChanged, this, &FeedbackDialog::messageChanged);
    connect(send, &QPushButton::clicked, this, &FeedbackDialog::submit);
}

void FeedbackDialog::messageChanged()
{
    // The count is of the trimmed text, which is also what is sent: "  ok  " counts 2 and may go,
    // spaces alone count 0 and may not.
    const int length = feedbackLength(editor->toPlainText());
    status->setText(QStringLiteral("%1 / %2").arg(length).arg(maxFeedbackLength));
    send->setEnabled(length >= 1 && length <= maxFeedbackLength);
}

void FeedbackDialog::submit()
{
    // The keyboard comes back to the description, where a failed report is mended, not to
    // the button, where the next Return would send it again unchanged.
    if (send->hasFocus())
        editor->setFocus(Qt::OtherFocusReason);
    // A resend repeats the stored report, id included. In any other case each attempt reads the
    // fields afresh and gets a new id.
    const QJsonObject submission = !unconfirmed.isEmpty()
        ? unconfirmed
        : feedbackSubmission(newUuid(), category->currentData().toString(), rating->currentIndex(),
                             editor->toPlainText(), associate->isEnabled() && associate->isChecked(), locale,
                             QCoreApplication::applicationVersion());
    hold(tr3(QStringLiteral("正在提交反馈…"), QStringLiteral("正在提交反饋…"), QStringLiteral("Submitting feedback…")));
    QPointer<FeedbackDialog> self(this);
    // The report is captured by value, so answered() can keep exactly what was sent if no clear
    // answer comes.
    client->feedback(submission, [self, submission](const TovraResult& result) {
        if (self)
            self->answered(submission, result);
    });
}

void FeedbackDialog::answered(const QJsonObject& sent, const TovraResult& result)
{
    if (result.succeeded()) {
        accept();
        return;
    }
    // Once set, unconfirmed stays set even if a resend is plainly refused, because the first try
    // may still have arrived.
    if (outcomeUnknown(result))
        unconfirmed = sent;
    // Until a report of unknown outcome is taken, it alone may go again, or the dialog close.
    if (!unconfirmed.isEmpty()) {
        releaseOnly({send}, tr3(QStringLiteral("反馈未得到确认，可能已送达；再次提交只会重发这一份："),
                                QStringLiteral("反饋未得到確認，可能已送達；再次提交只會重發這一份："),
                                QStringLiteral("Feedback not confirmed, it may have been received; submitting again only resends it: "))
                                + result.message);
        return;
    }
    // Reached only while no attempt has an unknown outcome, so the next submit builds a new report
    // from the edited fields.
    release(tr3(QStringLiteral("反馈未提交："), QStringLiteral("反饋未提交："), QStringLiteral("Feedback not submitted: "))
            + result.message);
}
