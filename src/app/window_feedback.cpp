/*
 * Opens the feedback dialog without blocking, telling it whether an account id is present.
 */
#include "app/window.h"

#include "app/feedback_dialog.h"

#include <QPushButton>

void Window::feedbackDialog()
{
    auto* dialog = new FeedbackDialog(this, &api, findChild<QPushButton*>(QStringLiteral("feedback"))->text(),
                                      !accountFlow->id().isEmpty());
    dialog->open();
}
