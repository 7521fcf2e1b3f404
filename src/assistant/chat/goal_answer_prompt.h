#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks for the answer to a research goal's open question and answers later: accepted with
// the text as typed, or not accepted when the user cancelled. The dialog is window-modal and
// never blocks the caller, so the caller checks its state again when the answer comes.
using GoalAnswer = std::function<void(bool accepted, const QString& text)>;
void askGoalAnswer(QWidget* parent, const QString& questionText, GoalAnswer answer);

// Test seam: replaces the dialog for the rest of the process (an empty prompt restores it).
using GoalAnswerPrompt = std::function<void(QWidget* parent, const QString& questionText, GoalAnswer answer)>;
void setGoalAnswerPrompt(GoalAnswerPrompt prompt);
