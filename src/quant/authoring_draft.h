#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The draft the authoring workbench shows, as one value: everything the page shows and writes
// of it. The page renders its widgets from it, edits write into it, and it is what goes into
// the draft file. A request remembers the draft it was sent for, and what it took from it.
struct AuthoringDraft {
    QString id;  // the draft file's name; empty: no draft is shown
    QString projectId;
    int version = 0;
    QString name;
    QString language = QStringLiteral("dsl");
    QString code;
    QString kind = QStringLiteral("forecast");
    QStringList members;

    // Financial inputs: the account's record as last seen, the user's choices for it, and
    // the declaration rows the page shows (a restored draft fills them).
    QJsonObject input;
    QJsonObject selection;
    QString unitPolicy = QStringLiteral("verified_only");
    QJsonArray declarations;
    // Every row this draft has held since it was shown (restored or typed): a field unticked
    // and ticked again gets its row back. Not written to the file.
    QJsonArray knownDeclarations;
    QString calendarRef;
    QString proofRefs;

    // The pack loaded for this draft (its bytes are never written to the file) and the ids
    // that make a repeated upload or operation the same request, kept in the file until the
    // request's inputs change or its answer is verified.
    QByteArray packBytes;
    QString packLabel;
    QString packSha256;
    QString uploadRequestId;
    QString uploadedInputId;
    QJsonObject uploadDescriptor;
    QString operationDigest;
    QString operationRequestId;
};

namespace AuthoringDraftFile {

// The draft of a file's object. `financial`: the page's financial members are read too.
AuthoringDraft read(const QString& id, const QJsonObject& file, bool financial);
// The file's object of a draft; `read` gives back the same draft.
QJsonObject write(const AuthoringDraft& draft, bool financial);

}  // namespace AuthoringDraftFile

namespace AuthoringDraftRules {

// What a request took from its draft; its answer belongs to the draft only while the draft
// still holds that, or what the user typed on top of it since. A draft whose content was
// replaced from elsewhere (a record shown in its place) holds nothing of it: the page keeps
// count of those replacements, since they leave no trace in the draft itself.
enum class Sent {
    Code,        // a code save: the project version the code was based on
    Project,     // a code deletion: the project the draft is linked to
    Comparison,  // a comparison save: name, kind and members
    Upload,      // an input upload: the upload request and the pack's bytes
    Operation,   // a check or preparation: the input record as the request expected it
    Revision,    // a new version: the input record and the choices and declarations sent
};
bool holds(const AuthoringDraft& draft, const AuthoringDraft& sent, Sent what);
// Whether a code draft holds exactly what its save sent: name (as sent, trimmed), language and
// code. Only then may the record read back take its place on screen.
bool holdsAsSaved(const AuthoringDraft& draft, const AuthoringDraft& sent);

// A new draft under `id`: empty but for the choices a new draft keeps from the one shown
// (language, kind, calendar, scope, basis and unit policy).
AuthoringDraft fresh(const QString& id, const AuthoringDraft& shown);

// The declaration rows of the fields the draft's ticked states require (in the definitions'
// order): for each field the row shown now, else the last one the draft held for it, else a
// blank one; a unit the definitions do not offer, or a positive outflow the field does not
// allow, is not kept.
QJsonArray declarationRows(const AuthoringDraft& draft, const QJsonObject& definitions);
// Remembers the rows shown now among those the draft has held, before they are replaced.
void rememberDeclarations(AuthoringDraft& draft);
// Whether a value is one of the choices the definitions support for a selection key.
bool supportedChoice(const QJsonObject& definitions, const QString& key, const QString& value);
// The ticked states of a selection that the definitions know, in the definitions' order.
QStringList tickedStates(const QJsonObject& selection, const QJsonObject& definitions);

// The draft of a code project read from the account (named after the project); empty when
// the record is no whole project.
AuthoringDraft codeRecord(const QJsonObject& item);
// Whether the local draft of a project holds anything typed (name, language or code) that
// reading the account's version would replace: it is then kept under another id first. Names
// are compared as a save sends them, trimmed.
bool keepsOwnCode(const AuthoringDraft& local, const AuthoringDraft& record);
// The draft of a financial input read from the account. A local draft of that input keeps
// what was typed into it; otherwise the record's choices, blank declarations, and the calendar,
// proofs, pack and upload ids of `carried` (the draft whose request read it back, or the one
// shown).
AuthoringDraft inputRecord(const QJsonObject& record, const AuthoringDraft* local, const AuthoringDraft& carried);

// A code save verified for a draft: it is now that project's version, so its next save
// updates instead of creating.
void linkProject(AuthoringDraft& draft, const QString& projectId, int version);
// A verified deletion: the draft stays as a plain local draft.
void unlinkProject(AuthoringDraft& draft, const QString& projectId);

}  // namespace AuthoringDraftRules
