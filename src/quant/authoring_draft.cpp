/*
 * Converts an authoring draft to and from its JSON object and applies the rules for what a draft
 * keeps when a request is answered, a record is read or a new draft is started. Functions return
 * new values, except rememberDeclarations, linkProject and unlinkProject, which change the draft
 * passed in. A request's answer is matched by comparing the current draft with the copy taken when
 * it was sent. Declaration rows live in two lists: rememberDeclarations folds the shown rows into
 * the known ones, and must run before the shown rows are replaced by what declarationRows builds
 * from both.
 */
#include "quant/authoring_draft.h"

#include "market/json_member.h"
#include "market/json_number.h"
#include "quant/financial_pack.h"

#include <QHash>

#include <algorithm>

namespace {

// The ids that make a repeated upload or operation the same request, kept with the draft so
// that an input created while another draft was shown is uploaded to, not created again, and
// an operation tried again later, even after a restart, is the one the service may have done.
QJsonObject requestIds(const AuthoringDraft& draft)
{
    QJsonObject ids;
    // Empty values get no key, so a draft without requests yields an empty object and write can
    // leave the whole member out.
    auto put = [&ids](const char* key, const QString& value) {
        if (!value.isEmpty())
            ids.insert(QLatin1String(key), value);
    };
    // The request id gates its group: a pack hash or uploaded input id without an upload request
    // id is not stored.
    if (!draft.uploadRequestId.isEmpty()) {
        put("uploadRequestId", draft.uploadRequestId);
        put("uploadedInputId", draft.uploadedInputId);
        put("packSha256", draft.packSha256);
        if (!draft.uploadDescriptor.isEmpty())
            ids.insert(QStringLiteral("uploadDescriptor"), draft.uploadDescriptor);
    }
    if (!draft.operationRequestId.isEmpty()) {
        put("operationRequestId", draft.operationRequestId);
        put("operationDigest", draft.operationDigest);
    }
    return ids;
}

// The members of an input record an operation was sent against.
bool sameInput(const QJsonObject& now, const QJsonObject& sent)
{
    // Other members of the record may change without making it another input. A member missing
    // from both records compares equal, so two empty records count as the same input.
    for (const char* key : {"id", "uploadSha256", "packRoot"}) {
        if (now.value(QLatin1String(key)) != sent.value(QLatin1String(key)))
            return false;
    }
    return true;
}

}  // namespace

namespace AuthoringDraftFile {

// Missing members and members of the wrong type turn into empty values instead of failing, so a
// damaged file still gives a draft under the given id.
AuthoringDraft read(const QString& id, const QJsonObject& file, bool financial)
{
    AuthoringDraft draft;
    draft.id = id;
    draft.projectId = file.value(QLatin1String("projectId")).toString();
    // Version 0 means no saved project version, and negative numbers are raised to it: a stored -3
    // reads as 0.
    draft.version = std::max(wholeInt(file.value(QLatin1String("version")), 0), 0);
    draft.name = file.value(QLatin1String("name")).toString();
    draft.code = file.value(QLatin1String("code")).toString();
    // Only the non-default value is looked for; any other text leaves the struct's "dsl". Kind and
    // unit policy below work the same way, so an unknown policy falls back to "verified_only".
    if (file.value(QLatin1String("language")).toString() == QLatin1String("python"))
        draft.language = QStringLiteral("python");
    if (file.value(QLatin1String("kind")).toString() == QLatin1String("execution"))
        draft.kind = QStringLiteral("execution");
    for (const QJsonValue& member : file.value(QLatin1String("members")).toArray())
        draft.members.append(member.toString());
    if (!financial)
        return draft;
    draft.input = file.value(QLatin1String("financialInput")).toObject();
    draft.selection = file.value(QLatin1String("selection")).toObject();
    if (file.value(QLatin1String("unitPolicy")).toString() == QLatin1String("allow_declared"))
        draft.unitPolicy = QStringLiteral("allow_declared");
    draft.declarations = file.value(QLatin1String("declarationsDraft")).toArray();
    // The known rows are not in the file, so they start as the restored ones; a field unticked
    // after a restart can then still get its row back.
    draft.knownDeclarations = draft.declarations;
    draft.calendarRef = file.value(QLatin1String("calendarRef")).toString();
    draft.proofRefs = file.value(QLatin1String("proofRefs")).toString();
    const QJsonObject ids = file.value(QLatin1String("requests")).toObject();
    draft.uploadRequestId = ids.value(QLatin1String("uploadRequestId")).toString();
    draft.uploadedInputId = ids.value(QLatin1String("uploadedInputId")).toString();
    draft.uploadDescriptor = ids.value(QLatin1String("uploadDescriptor")).toObject();
    draft.packSha256 = ids.value(QLatin1String("packSha256")).toString();
    draft.operationRequestId = ids.value(QLatin1String("operationRequestId")).toString();
    draft.operationDigest = ids.value(QLatin1String("operationDigest")).toString();
    return draft;
}

// The id is left out because it is the file's name. With `financial` false the financial members
// are dropped even if the draft holds values for them.
QJsonObject write(const AuthoringDraft& draft, bool financial)
{
    QJsonObject object{
        {QStringLiteral("name"), draft.name},
        {QStringLiteral("projectId"), draft.projectId},
        {QStringLiteral("version"), draft.version},
        {QStringLiteral("language"), draft.language},
        {QStringLiteral("code"), draft.code},
        {QStringLiteral("kind"), draft.kind},
        {QStringLiteral("members"), QJsonArray::fromStringList(draft.members)},
    };
    if (!financial)
        return object;
    object.insert(QStringLiteral("financialInput"), draft.input);
    object.insert(QStringLiteral("selection"), draft.selection);
    object.insert(QStringLiteral("unitPolicy"), draft.unitPolicy);
    object.insert(QStringLiteral("declarationsDraft"), draft.declarations);
    object.insert(QStringLiteral("calendarRef"), draft.calendarRef);
    object.insert(QStringLiteral("proofRefs"), draft.proofRefs);
    // Only a draft that sent an upload or an operation has them: every other file keeps the keys
    // it always had.
    if (const QJsonObject ids = requestIds(draft); !ids.isEmpty())
        object.insert(QStringLiteral("requests"), ids);
    return object;
}

}  // namespace AuthoringDraftFile

namespace AuthoringDraftRules {

bool holds(const AuthoringDraft& draft, const AuthoringDraft& sent, Sent what)
{
    // There is no default case, so a compiler can warn when a new Sent value has no rule here; a
    // value outside the enum matches nothing.
    switch (what) {
    case Sent::Code:
        // Typing on after the save went out keeps it the same draft: the answer links it, and
        // what was typed since stays its local change.
        return draft.projectId == sent.projectId && draft.version == sent.version;
    case Sent::Project:
        return draft.projectId == sent.projectId;
    case Sent::Comparison:
        // The member lists are compared in order, so the same members rearranged count as a
        // different comparison.
        return draft.name.trimmed() == sent.name.trimmed() && draft.kind == sent.kind && draft.members == sent.members;
    case Sent::Upload:
        return draft.uploadRequestId == sent.uploadRequestId && draft.packSha256 == sent.packSha256;
    case Sent::Operation:
        // Choices and declarations are ignored here: changing them while the operation runs does
        // not detach its answer, unlike Revision below.
        return sameInput(draft.input, sent.input);
    case Sent::Revision:
        return sameInput(draft.input, sent.input) && draft.selection == sent.selection && draft.unitPolicy == sent.unitPolicy
            && draft.declarations == sent.declarations;
    }
    return false;
}

bool holdsAsSaved(const AuthoringDraft& draft, const AuthoringDraft& sent)
{
    // Sent::Code alone accepts later typing. If "a" was sent and the draft now says "ab", holds is
    // true but this is false, so the typed "b" is not overwritten by the record.
    return holds(draft, sent, Sent::Code) && draft.name.trimmed() == sent.name.trimmed() && draft.language == sent.language
        && draft.code == sent.code;
}

AuthoringDraft fresh(const QString& id, const AuthoringDraft& shown)
{
    // Whatever is not copied keeps the struct's defaults: no project, version 0, no input, no pack
    // and no request ids, so the new draft cannot be taken for a repeat of the shown one's
    // request.
    AuthoringDraft draft;
    draft.id = id;
    draft.language = shown.language;
    draft.kind = shown.kind;
    draft.calendarRef = shown.calendarRef;
    draft.unitPolicy = shown.unitPolicy;
    // Built anew instead of copied, so that no ticked state carries over. A scope or basis missing
    // from the shown draft becomes an empty string.
    draft.selection = QJsonObject{{QStringLiteral("selectedStateIds"), QJsonArray()},
                                  {QStringLiteral("scope"), shown.selection.value(QLatin1String("scope")).toString()},
                                  {QStringLiteral("flowBasis"), shown.selection.value(QLatin1String("flowBasis")).toString()}};
    return draft;
}

QStringList tickedStates(const QJsonObject& selection, const QJsonObject& definitions)
{
    const QJsonArray chosen = selection.value(QLatin1String("selectedStateIds")).toArray();
    QStringList ticked;
    // Walking the definitions rather than the selection gives their order, drops unknown ids and
    // ignores repeats: a selection of c, a, x, a against items a, b, c gives a, c.
    for (const QJsonValue& value : definitions.value(QLatin1String("items")).toArray()) {
        const QString id = value.toObject().value(QLatin1String("id")).toString();
        if (chosen.contains(QJsonValue(id)))
            ticked.append(id);
    }
    return ticked;
}

QJsonArray declarationRows(const AuthoringDraft& draft, const QJsonObject& definitions)
{
    QHash<QString, QJsonObject> known;
    // The order matters: a later insert replaces an earlier one with the same id, so the row shown
    // now wins over a remembered one.
    for (const QJsonArray& rows : {draft.knownDeclarations, draft.declarations}) {
        for (const QJsonValue& value : rows) {
            const QJsonObject entry = value.toObject();
            known.insert(entry.value(QLatin1String("id")).toString(), entry);
        }
    }
    QStringList units;
    for (const QJsonValue& value : definitions.value(QLatin1String("unitOptions")).toArray())
        units.append(value.toObject().value(QLatin1String("nativeUnit")).toString());
    const QJsonArray fieldDefinitions = definitions.value(QLatin1String("fields")).toArray();
    // Fields that no ticked state requires get no row in the result; what was typed for them
    // survives only in the known rows.
    const QStringList fields = FinancialPack::requiredFields(tickedStates(draft.selection, definitions),
                                                            definitions.value(QLatin1String("items")).toArray());
    QJsonArray rows;
    for (const QString& field : fields) {
        // A field never declared gives an empty object here, which becomes a blank row below.
        const QJsonObject declared = known.value(field);
        const QString unit = declared.value(QLatin1String("unit")).toString();
        // Rows are rebuilt from four members, so other members of an old row are lost. A
        // remembered unit "A" becomes empty when the definitions offer only "B", leaving the user
        // to choose again.
        rows.append(QJsonObject{
            {QStringLiteral("id"), field},
            {QStringLiteral("unit"), units.contains(unit) ? unit : QString()},
            {QStringLiteral("positive"),
             FinancialPack::offersPositiveOutflow(fieldDefinitions, field) && isJsonTrue(declared.value(QLatin1String("positive")))},
            {QStringLiteral("statement"), declared.value(QLatin1String("statement")).toString()}});
    }
    return rows;
}

void rememberDeclarations(AuthoringDraft& draft)
{
    // Shown rows come first and replace remembered ones with the same id. With A shown and an
    // older A and B known, the result is the new A and B; calling it again changes nothing.
    QJsonArray kept = draft.declarations;
    QStringList shown;
    // The const view keeps the loop from detaching the shared JSON array.
    for (const QJsonValue& value : std::as_const(draft.declarations))
        shown.append(value.toObject().value(QLatin1String("id")).toString());
    for (const QJsonValue& value : std::as_const(draft.knownDeclarations)) {
        if (!shown.contains(value.toObject().value(QLatin1String("id")).toString()))
            kept.append(value);
    }
    draft.knownDeclarations = kept;
}

bool supportedChoice(const QJsonObject& definitions, const QString& key, const QString& value)
{
    // An unknown key or missing definitions give an empty array, so the answer is false. The
    // comparison is exact, including case.
    return definitions.value(QLatin1String("supportedSelection")).toObject().value(key).toArray().contains(QJsonValue(value));
}

AuthoringDraft codeRecord(const QJsonObject& item)
{
    const QString id = item.value(QLatin1String("id")).toString();
    const int version = wholeInt(item.value(QLatin1String("version")), 0);
    // The caller recognises a rejected record by the empty id of the default draft. Code must be
    // present as a string but may be empty, and version 0 is refused because it stands for an
    // unsaved project.
    if (id.isEmpty() || !item.value(QLatin1String("code")).isString() || version < 1)
        return {};
    AuthoringDraft draft;
    draft.id = id;
    draft.projectId = id;
    draft.version = version;
    draft.name = item.value(QLatin1String("name")).toString();
    draft.code = item.value(QLatin1String("code")).toString();
    // A language the page does not offer is shown as none chosen.
    const QString language = item.value(QLatin1String("language")).toString();
    // Set even when unsupported, since the struct's default would otherwise show such a project as
    // "dsl".
    draft.language = language == QLatin1String("dsl") || language == QLatin1String("python") ? language : QString();
    return draft;
}

bool keepsOwnCode(const AuthoringDraft& local, const AuthoringDraft& record)
{
    // A draft with no code and a blank name has nothing to keep, even if its language differs from
    // the record's.
    const bool typed = !local.code.isEmpty() || !local.name.trimmed().isEmpty();
    return typed
        && (local.code != record.code || local.name.trimmed() != record.name.trimmed() || local.language != record.language);
}

AuthoringDraft inputRecord(const QJsonObject& record, const AuthoringDraft* local, const AuthoringDraft& carried)
{
    const QString id = record.value(QLatin1String("id")).toString();
    AuthoringDraft draft;
    // `local` may be null. When given, it is copied whole, so its choices, declarations and
    // operation ids stay and the record's own choices are not read.
    if (local) {
        draft = *local;
    } else {
        draft.name = record.value(QLatin1String("name")).toString();
        draft.selection = record.value(QLatin1String("selection")).toObject();
        if (record.value(QLatin1String("unitPolicy")).toString() == QLatin1String("allow_declared"))
            draft.unitPolicy = QStringLiteral("allow_declared");
        const QJsonValue calendar = record.value(QLatin1String("calendarRef"));
        // A string in the record wins even when empty; only a missing or non-string value falls
        // back to the carried calendar.
        draft.calendarRef = calendar.isString() ? calendar.toString() : carried.calendarRef;
        draft.proofRefs = carried.proofRefs;
    }
    // Set in both cases, so a local draft also gets the record as last read.
    draft.id = id;
    draft.input = record;
    // The pack and the upload's ids belong to the input they were uploaded as.
    if (!carried.uploadedInputId.isEmpty() && carried.uploadedInputId == id) {
        draft.packBytes = carried.packBytes;
        draft.packLabel = carried.packLabel;
        draft.packSha256 = carried.packSha256;
        draft.uploadRequestId = carried.uploadRequestId;
        draft.uploadedInputId = carried.uploadedInputId;
        draft.uploadDescriptor = carried.uploadDescriptor;
    }
    return draft;
}

void linkProject(AuthoringDraft& draft, const QString& projectId, int version)
{
    // Both change together because holds compares the pair for a code save.
    draft.projectId = projectId;
    draft.version = version;
}

void unlinkProject(AuthoringDraft& draft, const QString& projectId)
{
    // A draft linked to another project by now keeps its link. Otherwise project and version are
    // both reset, while name and code stay.
    if (draft.projectId != projectId)
        return;
    draft.projectId.clear();
    draft.version = 0;
}

}  // namespace AuthoringDraftRules
