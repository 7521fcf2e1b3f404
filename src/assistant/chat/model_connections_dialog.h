#pragma once

#include "service/tovra_api.h"

#include <QDialog>
#include <QJsonArray>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The member's own model endpoints: list, add, edit, replace the key, choose the default and
// disable. The key is typed into a masked field, leaves only in the body of a create or edit,
// is cleared as soon as that request is sent and is never filled in from a reply.
class ModelConnectionsDialog : public QDialog {
    Q_OBJECT

public:
    ModelConnectionsDialog(TovraApi* api, const TovraChatSession& session, const QString& language, QWidget* parent);

    void reload();

private:
    QString text(const QString& cn, const QString& en, const QString& tw) const;
    void setBusy(bool busy);
    void choose(int index);
    void save();
    void act(const QString& method, const QString& id, const QJsonObject& body);
    void listed(const TovraResult& result);
    QJsonObject chosen() const;

    TovraApi* api;
    TovraChatSession session;
    QString language;
    QJsonArray connections;
    QComboBox* list = nullptr;
    QLineEdit* endpoint = nullptr;
    QLineEdit* model = nullptr;
    QLineEdit* key = nullptr;
    QLabel* notice = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* defaultButton = nullptr;
    QPushButton* disableButton = nullptr;
};
