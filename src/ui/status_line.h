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
