#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// The text side of the study settings form: which parameters it edits, how a stored value is
// written into a field and how the typed fields become a settings patch.

struct StudyParameter {
    QString name;
    QString label;
};

// The editable parameters, in ascending name order.
const QList<StudyParameter>& studyParameters();

// A stored parameter as field text: whole numbers joined by ", " for a list, the string itself,
// or the number with up to 6 significant digits.
QString studyFieldText(const QJsonValue& value);

// The patch for a study object from the check box and the typed field texts (by parameter
// name); only the parameters the study has are read. Unreadable numbers become 0, which the
// settings check then refuses.
QJsonObject studyPatch(const QJsonObject& study, bool enabled, const QHash<QString, QString>& texts);
