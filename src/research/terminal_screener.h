#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TovraApi;
struct TovraChatSession;
struct TovraResult;

// The terminal's stock-screening page: turns the user's screen into a research turn of the
// assistant service, sent once and kept as a receipt in the settings so that an unconfirmed
// submission survives a restart and is looked up, never sent again; then follows the research
// goal it opened and exports its verified report as Markdown. It never polls: the workspace's
// refresh and "读取研究进度" read again.
class TerminalScreener : public QWidget {
public:
    TerminalScreener(TovraApi* api, QWidget* parent = nullptr);
    ~TerminalScreener() override;

    // The workspace's calls: the member's account id (empty otherwise), and the page shown.
    void setAccount(const QString& accountId);
    void refresh();

    // The interface language: it changes the prompt only.
    QString language = QStringLiteral("cn");

    // The state the page offers, for the workspace and tests.
    const QString& pendingRequest() const { return clientRequestId; }
    const QString& goal() const { return researchGoalId; }
    const QString& requestStatus() const { return status; }
    const QString& verifiedReport() const { return reportHash; }
    bool working() const { return busy; }
    QString settingsKey() const;

private:
    void execute(bool fresh);
    void submitted(const TovraChatSession& session, bool fresh, const TovraResult& result);
    void accept(const TovraChatSession& session, const TovraResult& result);
    void loadGoal(const TovraChatSession& session);
    void goalRead(const TovraChatSession& session, const TovraResult& result);
    void snapshotRead(const TovraResult& result);
    void download();
    void startOver();
    void store();
    void buttons();
    void say(const QString& text);

    TovraApi* api;
    QString accountId;
    QString clientRequestId;
    QString researchGoalId;
    QString messageHash;
    QString status;
    QString reportHash;
    qint64 generation = 0;
    bool busy = false;

    QComboBox* marketBox = nullptr;
    QLineEdit* universeField = nullptr;
    QLineEdit* symbolsField = nullptr;
    QPlainTextEdit* criteriaEditor = nullptr;
    QSpinBox* candidatesBox = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* readButton = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* exportButton = nullptr;
    QLabel* statusLine = nullptr;
    QPlainTextEdit* resultView = nullptr;
};
