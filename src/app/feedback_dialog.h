#pragma once

#include "ui/dialogs/holding_dialog.h"

#include <QJsonObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TovraApi;
struct TovraResult;
class Window;

// A short rated report to the service, optionally tied to the signed-in account. It holds
// while the report is on its way and keeps the typing until the service took it.
class FeedbackDialog : public HoldingDialog {
public:
    FeedbackDialog(Window* window, TovraApi* client, const QString& title, bool signedIn);

private:
    void messageChanged();
    void submit();
    void answered(const QJsonObject& sent, const TovraResult& result);

    TovraApi* client = nullptr;
    QString locale;
    QComboBox* category = nullptr;
    QComboBox* rating = nullptr;
    QPlainTextEdit* editor = nullptr;
    QCheckBox* associate = nullptr;
    QLabel* status = nullptr;
    QPushButton* send = nullptr;
    // The report whose reply was cut off: the service may have it, so only it goes again,
    // with its own submission id.
    QJsonObject unconfirmed;
};
