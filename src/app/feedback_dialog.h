#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TovraApi;
class Window;

// A short rated report to the service, optionally tied to the signed-in account.
class FeedbackDialog : public QDialog {
public:
    FeedbackDialog(Window* window, TovraApi* client, const QString& title, bool signedIn);

private:
    void messageChanged();
    void submit();

    TovraApi* client = nullptr;
    QString locale;
    QComboBox* category = nullptr;
    QComboBox* rating = nullptr;
    QPlainTextEdit* editor = nullptr;
    QCheckBox* associate = nullptr;
    QLabel* status = nullptr;
    QPushButton* send = nullptr;
};
