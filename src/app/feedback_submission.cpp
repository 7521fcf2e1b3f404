/*
 * Builds the JSON body of a feedback report and holds the category codes and the way a message is
 * measured. Counting and sending trim the text alike, so the length the dialog shows is that of
 * the message sent.
 */
#include "app/feedback_submission.h"

#include <QJsonValue>

QStringList feedbackCategories()
{
    // The codes serve both as the dialog's entries and as the values sent, so a change here alters
    // both.
    return {QStringLiteral("bug"),     QStringLiteral("content"),       QStringLiteral("data"),
            QStringLiteral("ux"),      QStringLiteral("accessibility"), QStringLiteral("performance"),
            QStringLiteral("feature"), QStringLiteral("other")};
}

int feedbackLength(const QString& message)
{
    return int(message.trimmed().size());
}

QJsonObject feedbackSubmission(const QString& submissionId, const QString& category, int rating,
                               const QString& message, bool associateAccount, const QString& locale,
                               const QString& release)
{
    // A rating outside 1 to 5 becomes JSON null: 4 goes as a number, 0 and 6 as null. The page
    // path and title are constants and do not follow the page open in the window.
    return {
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("submissionId"), submissionId},
        {QStringLiteral("category"), category},
        {QStringLiteral("rating"), rating >= 1 && rating <= 5 ? QJsonValue(rating) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("message"), message.trimmed()},
        {QStringLiteral("website"), QString()},
        {QStringLiteral("associateAccount"), associateAccount},
        {QStringLiteral("pagePath"), QStringLiteral("/terminal/dashboard")},
        {QStringLiteral("pageTitle"), QStringLiteral("Tovra Desktop")},
        {QStringLiteral("locale"), locale},
        {QStringLiteral("release"), release},
    };
}
