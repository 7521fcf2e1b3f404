#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The feedback report sent to "/api/feedback".

constexpr int maxFeedbackLength = 2000;

// The category codes, in the order the dialog offers them.
QStringList feedbackCategories();

// Characters (UTF-16 code units) that the message counts, white space at both ends left out.
int feedbackLength(const QString& message);

// rating 0 means none; the message is sent trimmed.
QJsonObject feedbackSubmission(const QString& submissionId, const QString& category, int rating,
                               const QString& message, bool associateAccount, const QString& locale,
                               const QString& release);
