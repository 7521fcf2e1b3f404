#pragma once

#include "quant/authoring_draft.h"
#include "quant/authoring_drafts.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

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
// edit kept as a local draft per account and mode. The page is a view of one value, the draft
// shown (`shown`); every request remembers the draft it was sent for, and its answer goes to
// that draft, on screen or in its file.
class TerminalQuantAuthoring : public QWidget {
public:
    TerminalQuantAuthoring(TovraApi* api, QWidget* parent);
    ~TerminalQuantAuthoring() override;

    std::function<void()> changed;

    // Shows the drafts of the mode for the account; opened again on the same drafts, it stays
    // on the draft shown while that has its file.
    void open(const QString& mode, const QString& accountId);
    void showItem(const QJsonObject& item);

private:
    // The editor's modes, named by the catalogue path each edits.
    static inline const QString codeMode = QStringLiteral("code/projects");
    static inline const QString comparisonMode = QStringLiteral("statistical-quant/comparisons");
    static inline const QString financialMode = QStringLiteral("financial/inputs");

    // The draft a request was sent for: its account, folder (account and mode), id and name,
    // what the request took from it, and how often its content had been replaced from
    // elsewhere by then.
    struct Asked {
        QString account;
        QString folder;
        QString draftId;
        QString name;
        bool financial = false;
        AuthoringDraft sent;
        AuthoringDraftRules::Sent what = AuthoringDraftRules::Sent::Code;
        int replaced = 0;

        QString key() const { return draftKey(folder, draftId); }
    };
    // How the page's sets of drafts (`running`, `replacements`) name one draft.
    static QString draftKey(const QString& folder, const QString& id) { return folder + QLatin1Char('/') + id; }
    // How an answer reached the draft it was for.
    enum class Applied {
        Recorded,  // applied, and in the draft's file
        Unwritten, // applied, but its file could not be written
        NotHeld,   // the draft is gone or holds another record now: applied to nothing
    };
    // What the status line speaks of: the mode (its reads, signed out), the draft shown, or a
    // draft it names. A switch to another draft clears what was said of the one shown.
    enum class Said { Mode, Shown, Named };
    // A mode-wide read (the financial start-up, a page of comparison choices): its answers
    // count while this very read is still the page's.
    struct Reading {
        int outstanding = 0;
        QStringList errors;
        QJsonObject definitions;
        QJsonArray calendars;
        bool calendarsRead = false;
        // How many lines the page had said when this read began.
        int saidBefore = 0;
    };

    bool financialPage() const { return mode == financialMode; }
    QString draftFolder() const;
    bool busy() const;
    void updateActions();
    void fail(const QString& text);
    void say(const QString& text, Said about);

    // Showing: the whole value replaced, every widget rendered from it.
    void show(const AuthoringDraft& next, const QString& hintText = QString());
    void render(const QString& hintText);
    void renderFinancial();
    void renderDeclarations();
    void renderMembers();
    void listDrafts();
    // The drafts of a folder as the picker lists them: the files, newest first, then the
    // drafts kept only in the window.
    QList<AuthoringDrafts::Entry> entriesOf(const QString& folder) const;
    void restoreDraft(const QString& id);
    void fresh();
    // Writes the value shown to its file, false when that failed (said in the status line).
    // `relist` false leaves the picker as it is: for edits that change neither a label nor the
    // order of the drafts.
    bool persistDraft(bool relist = true);

    // Requests and their answers.
    Asked ask(AuthoringDraftRules::Sent what);
    // The draft asked for is the one shown (whatever it holds now).
    bool isShown(const Asked& asked) const;
    // A draft still holds what the request took from it, or what was typed on top of it since.
    bool holds(const AuthoringDraft& draft, const Asked& asked) const;
    // The draft asked for is shown and holds that: its answer may show there.
    bool shownAsSent(const Asked& asked) const;
    // A draft's content was replaced from elsewhere (a record shown in its place): answers to
    // requests sent from it before belong to nothing now.
    void replaced(const QString& folder, const QString& id);
    // The answer is for the account signed in now: only then is it said.
    bool ours(const Asked& asked) const { return asked.account == accountId; }
    void settle(const Asked& asked);
    void failFor(const Asked& asked, const QString& text);
    // Applies an answer to the draft it was for, only while that draft still holds what was
    // sent: the value shown while that draft is shown, else its file.
    Applied applyTo(const Asked& asked, const std::function<void(AuthoringDraft&)>& apply);
    // The draft as this session last had it: what could not be written to its file, else its
    // file; empty id when there is none.
    AuthoringDraft draftOf(const QString& folder, const QString& id, bool financial) const;
    // Writes a draft to its file, false when that failed: the draft is then kept for the
    // session instead, so that leaving it loses nothing.
    bool writeDraft(const QString& folder, const AuthoringDraft& draft, bool financial);
    void readBack(const QString& path, const QString& key, const QString& id, std::function<bool(const QJsonObject&)> accept,
                  const Asked& asked, std::function<void(const QJsonObject&)> verified);
    // A verified answer for the draft shown, once its record is shown: said, and the owner
    // reloads. `written` false: the record's draft file could not be written, which is said
    // instead, and the draft stays on screen without a reload.
    void verifiedHere(bool written);
    // A verified answer for a draft no longer shown, said in the status line.
    void verifiedAway(const Asked& asked, const QString& text);
    // How an answer's status says whether it reached the draft's file.
    static QString recordedIn(Applied applied);
    // The same, said only of a draft whose file could not be written: for answers whose status
    // speaks of another draft (the record read back), where the draft asked from matters only
    // when it lost what the answer gave it.
    static QString unwrittenFor(Applied applied);
    // What the status line says of a draft file that could not be written.
    static QString unwrittenDraftText();
    // The same of other drafts than the one shown, named; empty for none.
    static QString unwrittenDraftsText(const QStringList& names);
    // Shows a record read from the account; false when its draft file could not be written
    // (or, for code, the local edits it would replace could not be kept: nothing is shown).
    bool showCodeRecord(const QJsonObject& item, const QString& hintText);
    bool showInputRecord(const QJsonObject& record, const AuthoringDraft& carried);
    // The draft of an input read back for a draft no longer shown (or no longer holding what
    // was sent), kept as the screen would have shown it: shown when the draft shown is that
    // input's, else in its file; and said.
    void storeInputRecord(const Asked& asked, const QJsonObject& record, const QString& saved);
    // How a project left the account: deleted by this request, or found missing by a save or
    // a deletion answered 404.
    enum class Gone { Deleted, Missing };
    // Reads the project a save or deletion concerned: only a 404 says it is gone, and every
    // draft of it is unlinked (`unlinkGone`); any other answer leaves all as it was, said with
    // `unconfirmed`.
    void verifyGone(const Asked& asked, const QString& id, Gone how, const QString& unconfirmed);
    // A project verified gone: the draft asked from, the one shown and every other draft still
    // linked to it become plain local drafts, whose next save creates a project; said, and the
    // owner reloads.
    void unlinkGone(const Asked& sentFor, const QString& id, Gone how);
    // The account's other drafts still linked to a project that is gone (a fork that kept local
    // edits), but for the one shown, become plain local drafts, since a save of one would update
    // a project that is gone. The names of those whose files could not be written.
    QStringList unlinkOthers(const Asked& asked, const QString& projectId);

    void saveCode();
    void deleteCode();
    bool exportCode(const QString& path) const;
    bool loadCode(const QString& path);

    void loadChoices();
    void saveComparison();

    void bootFinancial();
    void ticked();
    bool loadPack(const QString& path);
    void uploadFinancial();
    void financialOperation(const QString& action);

    TovraApi* api;
    QString mode;
    QString accountId;
    AuthoringDraft shown;
    // Drafts (folder + "/" + id) with a request in flight: their actions wait for it.
    QSet<QString> running;
    // Drafts (folder + "/" + id) whose content was replaced from elsewhere, and how often.
    QHash<QString, int> replacements;
    // Drafts (folder + "/" + id) whose latest content could not be written to their files (a
    // full disk, a folder that is not writable): listed, restored and answered from here until
    // a write goes through.
    QHash<QString, AuthoringDraft> unwritten;
    std::shared_ptr<Reading> reading;
    QJsonObject capabilities;
    QJsonObject definitions;
    bool calendarsKnown = false;
    QString choicesKind;
    int choicesPage = 1;
    int choicesTotal = 0;
    QHash<QString, QJsonObject> choices;
    // Set while widgets are filled by the program: their signals change no draft.
    bool loading = false;
    Said said = Said::Mode;
    // Lines said so far, so that a read can tell whether a draft's answer came in meanwhile.
    int linesSaid = 0;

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
