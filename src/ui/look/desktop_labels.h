#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// Text -> its triple (Simplified, Traditional, English); every non-empty form is a key.
using LabelDictionary = QHash<QString, QList<QString>>;

// Parses the dictionary file: an object whose member names are Simplified texts and whose
// values are [Traditional, English]. Members are visited in key order, so when two members
// share a form the one whose name sorts first owns it.
LabelDictionary parseLabelDictionary(const QByteArray& json);

// The process-wide relabelling of standard widgets. It translates every widget as it is
// polished or shown, always from the text the widget had before its first relabelling, so
// switching back and forth never drifts from the original meaning.
class Labels : public QObject {
public:
    Labels();

    void setLanguage(const QString& code) { language = code; }
    const QString& currentLanguage() const { return language; }
    const LabelDictionary& dictionary() const { return words; }

    // The form of the text in the current language; the text itself when it is unknown or
    // has no form in that language.
    QString translate(const QString& text) const;

    // Relabels the texts of this one widget (not its children).
    void apply(QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString language = QStringLiteral("cn");
    LabelDictionary words;
};

// Marks a widget whose texts are data, or texts its page sets for every language itself: the
// dictionary leaves every text of it alone (caption, items, headings, tabs and actions).
void keepAsWritten(QWidget* widget);

// A text for a button, action or tab title that shows as written: each "&" is doubled so
// that it is not taken for a keyboard mnemonic.
QString literalButtonText(const QString& text);

// The interface language is process-wide state of this kit: "cn", "tw" or "en". The window
// sets it; pages read it through desktopLanguage() or pick their texts with tr3(), and build
// or relabel their code-level texts when the window tells them the language changed.

// Sets the dictionary language and relabels every descendant of root (root may be null);
// the first call creates the one Labels object and installs it on the application, which
// from then on relabels every widget as it is polished or shown.
void setDesktopLanguage(const QString& language, QWidget* root);

// The current interface language; "cn" before any is set.
QString desktopLanguage();

// Relabels root and its descendants in the current language, for a widget whose text the
// program changed after it was shown. Leaves the language itself alone.
void relabelWidgetTree(QWidget* root);

// The dictionary's form of a fixed Simplified Chinese text in the current interface language;
// the text itself when the dictionary lacks it or no language is set. For a widget that also
// shows service text and so is kept from relabelling.
QString dictionaryText(const QString& cn);

// The dictionary's three forms (Simplified, Traditional, English) of a fixed Simplified Chinese
// text; the text itself stands for a form the dictionary lacks, and for all three before any
// language is set.
QStringList dictionaryForms(const QString& cn);

// The form of a code-level text in the current interface language.
QString tr3(const QString& cn, const QString& tw, const QString& en);

// Names a widget for assistive technology in the current interface language, from the forms
// tr3 takes: for an input whose caption is not a label of its own beside it (a tool tip, a
// caption over two fields). A combo box takes the name as its tool tip and description too,
// since a reader on Linux names the box by its current choice and reads its description. The
// relabelling names it anew on every language switch, even a widget kept as written; a field
// with a caption of its own is named by it (form_row.h).
void setAccessibleNames(QWidget* widget, const QString& cn, const QString& tw, const QString& en);
