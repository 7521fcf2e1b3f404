#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class TerminalGraph;

// The strategy in the shared editor shown stage by stage: the pipeline graph, nine generated
// forms and the raw JSON text. The text is the only copy of the strategy: each form is built
// from it, and each field writes its one member back by rewriting the whole text.
class TerminalStrategy : public QWidget {
public:
    TerminalStrategy(QPlainTextEdit* editor, QWidget* parent = nullptr);
    ~TerminalStrategy() override;

    // Set by the page: show the factor list.
    std::function<void()> chooseFactors;

    // Shows the current stage, building its form anew from the text.
    void rebuild();
    // Selects a stage by its id ("graph", "universe", …, "json"); an unknown id changes nothing.
    void openStage(const QString& stage);
    QString currentStage() const;

    // The label of a form row for a document key; the key itself when it has none.
    static QString fieldLabel(const QString& key);

private:
    // The control added for the member; null for a value no control edits.
    QWidget* addField(class QFormLayout* form, const QString& section, const QString& key, const QJsonValue& value);
    void writeField(const QString& section, const QString& key, const QJsonValue& value);
    void textChanged();
    // Puts a note under the universe's dates while they are reversed, and takes it away after.
    void showRangeNote(const QJsonObject& document);

    TerminalGraph* graph = nullptr;
    QPlainTextEdit* editor = nullptr;
    QComboBox* stageBox = nullptr;
    QStackedWidget* pages = nullptr;
    QScrollArea* formArea = nullptr;
    // The universe form's date field on the lower row, and the note under it.
    QPointer<QWidget> lastDateField;
    QPointer<QLabel> rangeNote;
    bool updating = false;
};
