#pragma once

#include "ui/dialogs/holding_dialog.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TovraApi;

// Prepares frozen financial research datasets (or dataset graphs) in the private quant
// workspace and binds a ready one to a new research experiment for the quant page. A plan,
// a start or a binding holds the dialog until its answer is in.
class TerminalQuantSources : public HoldingDialog {
public:
    TerminalQuantSources(TovraApi* api, bool graph, QWidget* parent);

    std::function<QString()> owner;
    std::function<void(const QJsonObject&)> created;

    void reload();

private:
    void setMarket();
    void change();
    // Whether the research dates are reversed; the note under them shows while they are.
    bool noteReversedRange();
    void updateButtons();
    QJsonObject selection(QString* error) const;
    void operation(bool start);
    void job();
    void bindSelected();
    void read(const QString& path, const QUrlQuery& query, std::function<void(const QJsonObject&)> done);
    void post(const QString& path, const QJsonObject& body, std::function<void(const QJsonObject&)> done);
    // The held request is over: `text` is said and the controls come back, or, while a write's
    // outcome is unknown, only the button that sends that very write again.
    void finish(const QString& text);
    QUrlQuery pageQuery() const;

    TovraApi* api;
    bool graph;
    QString root;
    QString capabilitiesPath;
    QString plansPath;
    QString jobsPath;
    QString profile;
    QString workspaceId;
    QString planRequestId;
    QString startRequestId;
    QString preparationId;
    int generation = 0;
    int editGeneration = 0;
    bool busy = false;
    // What did not happen when the held request fails, said before the service's words.
    QString failing;
    // The button whose write got no answer (cut off, timed out): the service may have taken
    // it, so until it is answered only it may be pressed, and it sends the same request id.
    QPointer<QPushButton> unconfirmed;
    QJsonObject capabilities;
    QJsonObject plan;
    QComboBox* marketBox;
    QComboBox* datasetBox;
    QComboBox* modelBox;
    QSpinBox* pageBox;
    QListWidget* securityList;
    QListWidget* financialList;
    QLineEdit* nameEdit;
    QDateEdit* startEdit;
    QDateEdit* endEdit;
    QLabel* rangeNote;
    QPushButton* planButton;
    QPushButton* startButton;
    QPushButton* jobButton;
    QPushButton* bindButton;
    QPlainTextEdit* detail;
    QLabel* status;
};
