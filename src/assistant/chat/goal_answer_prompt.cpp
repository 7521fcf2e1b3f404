/*
 * Asks the user to answer a goal's question and passes the typed text to a callback supplied by
 * the caller. askGoalAnswer() first looks in one process-wide slot, which setGoalAnswerPrompt()
 * fills, and builds the box only while that slot is empty. An OK holds the box and calls the
 * callback, whose outcome then closes the box, frees it for editing or frees only its two buttons.
 */
#include "assistant/chat/goal_answer_prompt.h"

#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/holding_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

GoalAnswerPrompt& prompt()
{
    // Built on first use, so the slot exists whichever function reaches it first. An empty
    // std::function tests false, which stands for the real box.
    static GoalAnswerPrompt chosen;
    return chosen;
}

// The question, the answer field, a notice and OK / Cancel.
class GoalAnswerBox : public HoldingDialog {
public:
    GoalAnswerBox(QWidget* parent, const QString& questionText, const QString& waiting, GoalAnswer answer)
        : HoldingDialog(parent), waiting(waiting), answer(std::move(answer))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("SORVANEL"));
        auto* column = new QVBoxLayout(this);
        // The question is the service's text: never read as markup.
        auto* question = new QLabel(questionText, this);
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        column->addWidget(question);
        field = new QPlainTextEdit(this);
        question->setBuddy(field);
        column->addWidget(field);
        auto* notice = new QLabel(this);
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        notice->setProperty("userContent", true);
        notice->hide();
        column->addWidget(notice);
        setStatusLine(notice);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        column->addWidget(buttons);
        ok = buttons->button(QDialogButtonBox::Ok);
        cancel = buttons->button(QDialogButtonBox::Cancel);
        ok->setEnabled(false);
        fillInKeys(this, field, ok);
        // Trimming serves this test alone: two spaces keep OK off, while " yes " turns it on and
        // is handed over with its spaces.
        connect(field, &QPlainTextEdit::textChanged, this, [this] { ok->setEnabled(!field->toPlainText().trimmed().isEmpty()); });
        connect(buttons, &QDialogButtonBox::accepted, this, &GoalAnswerBox::send);
        connect(buttons, &QDialogButtonBox::rejected, this, &GoalAnswerBox::reject);
    }

private:
    void send()
    {
        // Holding comes before the call: an asker that reports its outcome at once would otherwise
        // have its release undone by a later hold.
        hold(waiting);
        // The box deletes itself on closing, so an outcome that arrives after that finds a null
        // pointer and is dropped.
        const QPointer<GoalAnswerBox> self(this);
        answer(field->toPlainText(), [self](const QString& failure, bool unsettled) {
            if (!self)
                return;
            if (failure.isEmpty())
                self->accept();
            else if (unsettled)
                self->releaseOnly({self->ok, self->cancel}, failure);
            else
                self->release(failure);
        });
    }

    QString waiting;
    // Kept for the life of the box and never moved from, since every further OK calls it again.
    GoalAnswer answer;
    QPlainTextEdit* field = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

}  // namespace

void askGoalAnswer(QWidget* parent, const QString& questionText, const QString& waiting, GoalAnswer answer)
{
    if (prompt()) {
        prompt()(parent, questionText, std::move(answer));
        return;
    }
    (new GoalAnswerBox(parent, questionText, waiting, std::move(answer)))->open();
}

void setGoalAnswerPrompt(GoalAnswerPrompt chosen)
{
    prompt() = std::move(chosen);
}
