#pragma once

#include <QDialog>
#include <QJsonObject>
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
// workspace and binds a ready one to a new research experiment for the quant page.
class TerminalQuantSources : public QDialog {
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
    void say(const QString& text);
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
