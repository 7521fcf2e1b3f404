#pragma once

#include "native/native_callback.h"

#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QLabel;
class QPushButton;

// The guided tours: a small non-modal dialog that walks through a workflow one step at a time,
// each step pointing at a real control of the main window, which Locate focuses. The assistant
// reads its state as an observation and drives it with planned "terminal-guide:" commands.
class TovraGuide : public QDialog {
    Q_OBJECT

public:
    explicit TovraGuide(QWidget* mainWindow);

    void setLanguage(const QString& code);
    void openGuide();
    void start(const QString& flow);
    // The next step; `markDone` records the step as confirmed.
    void advance(bool markDone);
    // The visible, enabled control of the current step, or null.
    QWidget* targetWidget() const;
    void render();
    QJsonObject observe() const;
    // Performs one planned command when the plan still matches the guide.
    bool apply(const QJsonObject& command, const QJsonObject& target);

    // Reaches the main window's pages: the observation reads its navigation through it.
    NativeCallback nativeCallback;

private:
    QString text(const char* cn, const char* en) const;
    void locate();
    bool guideChecks(const QJsonObject& target, int to) const;

    QWidget* mainWindow;
    QString language = QStringLiteral("cn");
    QString flow;
    int index = 0;
    bool paused = false;
    QStringList completed;
    QLabel* titleLabel = nullptr;
    QWidget* chooser = nullptr;
    QComboBox* flowBox = nullptr;
    QPushButton* startButton = nullptr;
    QLabel* body = nullptr;
    QLabel* progress = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* locateButton = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* skipButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* replayButton = nullptr;
    QTimer locateRefresh;
};
