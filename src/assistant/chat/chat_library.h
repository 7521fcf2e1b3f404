#pragma once

#include "assistant/chat/memory_editor.h"
#include "service/tovra_api.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QBoxLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class TovraChatHub;

// What the assistant keeps about the member: memories and preferences (create, edit, remove,
// restore), the history of assistant runs with one run's detail, and credits and usage. Works
// on a copy of the bound session; every reply shows here and nothing goes back to the hub.
class ChatLibrary : public QDialog {
    Q_OBJECT

public:
    ChatLibrary(TovraApi* api, const TovraChatSession& session, const QString& language, QWidget* parent);

    void refresh();
    void openRun(const QString& runId);
    // Opens the memory editor for a new memory or the selected one.
    void edit(bool existing);
    // Removes the selected memory, or restores it when it is removed.
    void toggle();

private:
    QPushButton* btn(QBoxLayout* layout, const QString& text, std::function<void()> action);
    QString text(const char* chinese, const char* english) const;
    void updateButtons();
    // Sends a memory write and says in the status line how it ended; `answer`, when given,
    // hears it too. `again`: a write of unknown outcome sent once more under its first id.
    void write(const QString& path, const QJsonObject& body, const QString& expectedId, const QString& expectedContent,
               MemoryEditor::Answer answer = {}, bool again = false);
    void showMemories(const TovraResult& result);
    void showHistory(const TovraResult& result);
    // A read of the memories or the history ended: its failure is said on the status line
    // until a later read of the same kind succeeds.
    void readEnded(QString& error, const QString& otherError, const TovraResult& result);
    void showCredits(const TovraResult& result, quint64 generation);

    TovraApi* api;
    TovraChatSession session;
    QString language;
    bool english;
    bool busy = false;
    quint64 loadGeneration = 0;
    quint64 runGeneration = 0;
    QJsonArray memories;
    QJsonArray history;
    // The message of the last read of each kind when it failed.
    QString memoriesError;
    QString historyError;
    QTabWidget* tabs = nullptr;
    QListWidget* memoryList = nullptr;
    QListWidget* historyList = nullptr;
    QPlainTextEdit* runView = nullptr;
    QPlainTextEdit* usageView = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* toggleButton = nullptr;
};
