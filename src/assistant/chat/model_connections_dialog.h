#pragma once

#include "service/tovra_api.h"
#include "ui/dialogs/holding_dialog.h"

#include <QJsonArray>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The member's own model endpoints: list, add, edit, replace the key, choose the default and
// disable. The key is typed into a masked field, leaves only in the body of a create or edit
// and is cleared from the field as soon as that request is sent; it is never filled in from a
// reply, only given back to the field when the service refused the write. While a write is on
// its way the form takes no typing and stays open; what was typed stays until the service
// took it. The writes carry no request id the service could recognise, so a write whose
// outcome is unknown is settled by reading the list: shown there, it is done and said so;
// not shown, the form says it was not done and may send anew. Until a read has settled it,
// every action reads the list again instead of sending.
class ModelConnectionsDialog : public HoldingDialog {
    Q_OBJECT

public:
    ModelConnectionsDialog(TovraApi* api, const TovraChatSession& session, const QString& language, QWidget* parent);

    void reload();

private:
    QString text(const QString& cn, const QString& en, const QString& tw) const;
    void setBusy(bool busy);
    void choose(int index);
    void save();
    // Sends a write; `sentKey` is the key it carries, given back to its field when refused.
    void act(const QString& method, const QString& id, const QJsonObject& body, const QString& sentKey = QString());
    // Reads the list to learn whether the write of unknown outcome was done; `reply` is the
    // message of that write's reply.
    void readBack(const QString& reply);
    void settled(const TovraResult& list, const QString& reply);
    // What a failure of the write `method` / `id` says first, sure (`refused`) or not.
    QString failureWords(const QString& method, const QString& id, bool refused) const;
    void listed(const TovraResult& result);
    QJsonObject chosen() const;
    // True when the user typed into a field since it was last filled.
    bool typedInto() const;
    // Default and disable act on a chosen connection only.
    void updateActions();

    TovraApi* api;
    TovraChatSession session;
    QString language;
    QJsonArray connections;
    // The write whose outcome is unknown, until the list shows whether it was done: its
    // "method", "id", "body" (without the key) and the ids listed "before" it was sent.
    QJsonObject unsettled;
    // The connection the fields show, empty for a new one.
    QString shownId;
    QComboBox* list = nullptr;
    QLineEdit* endpoint = nullptr;
    QLineEdit* model = nullptr;
    QLineEdit* key = nullptr;
    QLabel* notice = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* defaultButton = nullptr;
    QPushButton* disableButton = nullptr;
};
