#pragma once

#include "service/tovra_api.h"
#include "ui/dialogs/holding_dialog.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What a failed memory write says, in the language given ("cn", "tw" or "en"): what did not
// happen to the memory (`path` names the write: "assistant/memories" saves, a path ending in
// "/remove" or "/restore" removes or restores), whether that is sure (`refused`) or not known,
// then the service's message.
QString memoryWriteFailure(const QString& language, const QString& path, bool refused, const QString& message);

// The editor of one memory of the chat library, a new one or one as the library listed it:
// its type, title and content. Save hands the memory's write to the library and keeps the
// editor open, its fields as typed, until the service answers: taken, the editor closes;
// refused, it says so and the fields can be edited and saved again, still for the record as it
// was when the editor opened. A save whose outcome is unknown (no reply, a cut one, a server
// failure) may have stored the memory: the fields stay as sent and the next Save sends that
// very request again under its first id, which the service recognises, never a new one.
class MemoryEditor : public HoldingDialog {
    Q_OBJECT

public:
    // `confirmed` when the reply shows the memory as written; `result` is the reply.
    using Answer = std::function<void(bool confirmed, const TovraResult& result)>;
    // Sends the write body and answers once, when the service has; `again` for a write of
    // unknown outcome sent once more under its first id.
    using Write = std::function<void(const QJsonObject& body, bool again, Answer answer)>;

    MemoryEditor(const QJsonObject& record, const QString& language, Write write, QWidget* parent);

private:
    QString text(const char* chinese, const char* traditional, const char* english) const;
    void save();
    void send(const QJsonObject& body, bool again);

    QJsonObject record;
    QString language;
    Write write;
    // The write whose outcome is unknown: the only one Save may send.
    QJsonObject unsettled;
    QComboBox* type = nullptr;
    QLineEdit* title = nullptr;
    QPlainTextEdit* content = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
