#pragma once

#include <QDate>
#include <QString>

class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Widget helpers shared by the home page's sections.

// A flat link button. Its text is shown as written (an "&" in a name is no mnemonic).
QPushButton* homeLink(const QString& text);
// Sets a link's text as written; its accessible name keeps the plain text.
void setLinkText(QPushButton* link, const QString& text);
// A vertical layout without margins, aligned to the top; installed on the parent when given.
QVBoxLayout* homeColumn(QWidget* parent, int spacing);
// Empties a layout; nested layouts first, widgets hidden and deleted later.
void clearLayout(QLayout* layout);
// A horizontal rule.
QFrame* homeRule();
// A plain-text label with an object name.
QLabel* homeLabel(const QString& text, const char* name);
