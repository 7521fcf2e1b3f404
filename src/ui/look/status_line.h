#pragma once

class QLabel;
class QString;

// A status line said in the interface language. The label keeps the text's three forms, and
// every language switch says it again in the new language for as long as the line still shows
// it; a text the page sets on the label itself afterwards (a message from a service, data)
// stands as written and ends this. Forms that carry data are built whole by the caller.
void sayInLanguage(QLabel* line, const QString& cn, const QString& tw, const QString& en);

// Says the line again in `language` when it still shows what sayInLanguage put there; true
// then. The kit's relabelling calls this for every label it visits.
bool sayAgainInLanguage(QLabel* line, const QString& language);

// An error of a read shown on a status line over what the line said: the service's message,
// as written. `clearError` puts the earlier text back (in the language shown now, when it was
// said in the interface language) once a later read that supersedes the failed one succeeds,
// unless the line shows something else by then.
void sayError(QLabel* line, const QString& error);
void clearError(QLabel* line);
