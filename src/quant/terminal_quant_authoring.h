#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TovraApi;

// The quant studio's authoring workbench: code projects, artefact comparisons and financial
// input packs written to the account, each shown only after it has been read back, and every
// edit kept as a local draft per account and mode.
class TerminalQuantAuthoring : public QWidget {
public:
    TerminalQuantAuthoring(TovraApi* api, QWidget* parent);
    ~TerminalQuantAuthoring() override;

    std::function<void()> changed;

    void open(const QString& mode, const QString& accountId);
    void showItem(const QJsonObject& item);

private:
    // The editor's modes, named by the catalogue path each edits.
    static inline const QString codeMode = QStringLiteral("code/projects");
    static inline const QString comparisonMode = QStringLiteral("statistical-quant/comparisons");
    static inline const QString financialMode = QStringLiteral("financial/inputs");

    void updateActions();
    void fail(const QString& text);
    // `askedDraft`: the draft a request was sent for. Its answer is shown only while that draft
    // is still the current one; after the user picked another, the status line says the answer
    // belongs to the earlier draft and nothing of it reaches the draft now shown. Empty: the
    // answer is always shown.
    void failFor(const QString& askedDraft, const QString& text);
    void readBack(const QString& path, const QString& key, const QString& id, std::function<bool(const QJsonObject&)> accept,
                  const QString& askedDraft = QString());

    QString draftFolder() const;
    void listDrafts();
    void restoreDraft(const QString& id);
    // `relist` false leaves the picker as it is: for edits that change neither a label nor
    // the order of the drafts.
    void persistDraft(bool relist = true);
    void fresh();

    void saveCode();
    void deleteCode();
    bool exportCode(const QString& path) const;
    bool loadCode(const QString& path);

    void loadChoices();
    void saveComparison();

    void bootFinancial();
    void renderFinancial();
    void units();
    bool loadPack(const QString& path);
    void uploadFinancial();
    void financialOperation(const QString& action);
    QJsonArray declarationDrafts() const;

    TovraApi* api;
    QString mode;
    QString accountId;
    QString draftId;
    QString projectId;
    QString uploadRequestId, uploadedInputId;
    QString operationDigest, operationRequestId;
    int version = 0;
    int choicesPage = 1;
    int choicesTotal = 0;
    qint64 generation = 0;
    qint64 bootGeneration = 0;
    bool loading = false;
    bool busy = false;
    // Whether the financial widgets show the current draft rendered from loaded definitions
    // (states, scope, basis and declarations) and from the loaded calendar list. Until then
    // they are empty or another draft's, and a draft write keeps the draft's own values.
    bool selectionShown = false;
    bool calendarShown = false;
    QJsonObject currentInput;
    QJsonObject capabilities;
    QJsonObject definitions;
    QJsonObject draft;
    QByteArray packBytes;
    QJsonObject uploadDescriptor;
    QJsonArray choiceItems;
    QList<QString> selectedMembers;
    QHash<QString, QJsonObject> choices;

    QLabel* title;
    QComboBox* picker;
    QLineEdit* nameEdit;
    QLabel* hint;
    QStackedWidget* stack;
    QComboBox* languageBox;
    QPlainTextEdit* codeEditor;
    QComboBox* kindBox;
    QListWidget* memberList;
    QPushButton* previousButton;
    QPushButton* nextButton;
    QComboBox* calendarBox;
    QLineEdit* proofsEdit;
    QLabel* packLabel;
    QPushButton* validateButton;
    QPushButton* prepareButton;
    QComboBox* scopeBox;
    QComboBox* basisBox;
    QComboBox* policyBox;
    QListWidget* stateList;
    QTableWidget* declarations;
    QCheckBox* confirmBox;
    QPushButton* reviseButton;
    QPushButton* saveButton;
    QPushButton* deleteButton;
    QLabel* status;
};
