#include "assistant/chat/goal_answer_prompt.h"

#include "ui/dialog_keys.h"

#include <QInputDialog>
#include <QLabel>

#include <memory>

namespace {

GoalAnswerPrompt& prompt()
{
    static GoalAnswerPrompt chosen;
    return chosen;
}

}  // namespace

void askGoalAnswer(QWidget* parent, const QString& questionText, GoalAnswer answer)
{
    if (prompt()) {
        prompt()(parent, questionText, std::move(answer));
        return;
    }
    auto* dialog = new QInputDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("SORVANEL"));
    dialog->setOption(QInputDialog::UsePlainTextEditForTextInput);
    tabLeavesTextFields(dialog);
    dialog->setLabelText(questionText);
    // The question is the service's text: never read as markup.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog->setTextValue(QString());
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog, [answer, answered](const QString& text) {
        *answered = true;
        answer(true, text);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
        if (!*answered)
            answer(false, QString());
    });
    dialog->open();
}

void setGoalAnswerPrompt(GoalAnswerPrompt chosen)
{
    prompt() = std::move(chosen);
}
