#pragma once

#include "ui/holding_dialog.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The editor of one memory of the chat library, a new one or one as the library listed it:
// its type, title and content. Save hands the memory's write to the library and keeps the
// editor open, its fields as typed, until the service answers: taken, the editor closes;
// refused or unconfirmed, it says so and the same fields can be saved again, still for the
// record as it was when the editor opened.
class MemoryEditor : public HoldingDialog {
    Q_OBJECT

public:
    // `failure` is empty when the service took the write, otherwise what to tell the user.
    using Answer = std::function<void(const QString& failure)>;
    // Sends the write body and answers once, when the service has.
    using Write = std::function<void(const QJsonObject& body, Answer answer)>;

    MemoryEditor(const QJsonObject& record, bool english, Write write, QWidget* parent);

private:
    QString text(const char* chinese, const char* english) const;
    void save();

    QJsonObject record;
    bool english;
    Write write;
    QComboBox* type = nullptr;
    QLineEdit* title = nullptr;
    QPlainTextEdit* content = nullptr;
};
