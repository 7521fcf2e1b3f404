#pragma once

#include "service/tovra_api.h"
#include "ui/holding_dialog.h"

#include <QJsonArray>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The member's own model endpoints: list, add, edit, replace the key, choose the default and
// disable. The key is typed into a masked field, leaves only in the body of a create or edit
// and is cleared from the field as soon as that request is sent; it is never filled in from a
// reply, only given back to the field when the service did not take it. While a write is on
// its way the form takes no typing and stays open; what was typed stays until the service
// took it.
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
    // Sends a write; `sentKey` is the key it carries, given back to its field when it fails.
    void act(const QString& method, const QString& id, const QJsonObject& body, const QString& sentKey = QString());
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
