#pragma once

#include <QString>

#include <functional>

class QWidget;

// The box that asks for the answer to a research goal's open question. Its OK hands the text
// as typed to the asker, which answers once through `outcome`: with an empty failure when the
// service took the answer, and the box closes; otherwise with what to tell the user, and the
// box keeps the text, says it and lets the user send again. An answer whose outcome is unknown
// (`unsettled`) may have been taken: the box keeps the text as sent, and only OK, which hands
// it over again for that very request, or Cancel may go. Until the outcome is in, the box
// stays open and takes no typing. Cancel closes it and hands nothing over. The box is
// window-modal and never blocks the caller, so the asker checks its state again at every OK.
using GoalAnswerOutcome = std::function<void(const QString& failure, bool unsettled)>;
using GoalAnswer = std::function<void(const QString& text, GoalAnswerOutcome outcome)>;
// `waiting` is what the box says while an answer is on its way, in the user's language.
void askGoalAnswer(QWidget* parent, const QString& questionText, const QString& waiting, GoalAnswer answer);

// Test seam: replaces the box for the rest of the process (an empty prompt restores it).
using GoalAnswerPrompt = std::function<void(QWidget* parent, const QString& questionText, GoalAnswer answer)>;
void setGoalAnswerPrompt(GoalAnswerPrompt prompt);
