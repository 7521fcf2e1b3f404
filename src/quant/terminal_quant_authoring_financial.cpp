/*
 * Runs the financial page: reads what the service offers, renders the shown draft against it,
 * takes in and uploads an input pack, and sends the validate, prepare and revision requests. The
 * choices built from the definitions write the user's edits back into the shown draft. Uploads and
 * operations store a request id with the draft before sending, so a retry repeats the same
 * request, and they read the account record back before reporting success. An answer whose draft
 * is no longer shown as sent goes into the stored drafts. While the loading flag is set,
 * persistDraft writes nothing.
 */
#include "market/bounded_file.h"
#include "market/json_member.h"
#include "quant/authoring_drafts.h"
#include "quant/financial_pack.h"
#include "quant/terminal_quant_authoring.h"

#include "market/terminal_controls.h"
#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/look/desktop_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QUrlQuery>

#include <memory>

namespace {

const QString inputsPath = QStringLiteral("/quant/api/financial/inputs");

// The value equal to special gets specialText and every other value gets otherText, while the item
// data keeps the raw value. If current is not among the values, findData gives -1 and the box
// shows no selection instead of silently taking the first one.
void fillChoices(QComboBox* box, const QJsonArray& values, const QString& special, const QString& specialText,
                 const QString& otherText, const QString& current)
{
    box->clear();
    for (const QJsonValue& value : values) {
        const QString data = value.toString();
        box->addItem(data == special ? specialText : otherText, data);
    }
    box->setCurrentIndex(box->findData(current));
}

}  // namespace

// Starts three reads together and finishes once the last has answered, in whatever order they
// arrive. A second call replaces the token in reading, and the answers still due to the first call
// are then dropped.
void TerminalQuantAuthoring::bootFinancial()
{
    if (!api)
        return;
    const auto mine = std::make_shared<Reading>();
    // Must equal the number of terminalRead calls at the end of this method: with a higher count
    // the closing step would never run, with a lower one it would run before all answers are in.
    mine->outstanding = 3;
    // Compared with linesSaid at the end, to tell whether anything was said while the reads were
    // under way.
    mine->saidBefore = linesSaid;
    reading = mine;
    capabilities = {};
    definitions = {};
    calendarBox->clear();
    // While this is false, renderFinancial leaves the draft's calendar alone. Otherwise the box
    // just emptied would make every calendar look unregistered and clear the draft's choice.
    calendarsKnown = false;
    updateActions();

    // The definitions and the calendars take effect together when the last read has answered:
    // until then a draft picked meanwhile offers no state, scope, basis or calendar.
    const QPointer<TerminalQuantAuthoring> self(this);
    // Builds the callback for one read; the name decides where its result is put, and any name but
    // the first two is taken as the calendars.
    auto answer = [self, mine](const QString& name) {
        return [self, mine, name](const TovraResult& result) {
            if (!self || self->reading != mine)
                return;
            if (!result.succeeded()) {
                // A failed read still counts down below, so one error cannot keep the page
                // waiting; the messages are collected and shown together.
                mine->errors.append(result.message);
            } else if (name == QLatin1String("capabilities")) {
                self->capabilities = result.body;
            } else if (name == QLatin1String("definitions")) {
                mine->definitions = result.body;
            } else {
                mine->calendars = result.body.value(QLatin1String("items")).toArray();
                // Tells an empty list that was read from a read that failed. Both leave calendars
                // empty, but only the first may mark the calendars as known and so clear a draft's
                // choice.
                mine->calendarsRead = true;
            }
            if (--mine->outstanding > 0)
                return;
            self->reading.reset();
            self->definitions = mine->definitions;
            if (mine->calendarsRead) {
                const QSignalBlocker quiet(self->calendarBox);
                self->calendarBox->clear();
                // The prompt takes index 0 with empty data. A count below 2 therefore means that
                // no calendar is registered, and renderFinancial can fall back to index 0 for a
                // draft without one.
                self->calendarBox->addItem(QStringLiteral("请选择登记日历"), QString());
                for (const QJsonValue& value : std::as_const(mine->calendars)) {
                    const QJsonObject entry = value.toObject();
                    const QString ref = entry.value(QLatin1String("calendarRef")).toString();
                    const QJsonValue label = entry.value(QLatin1String("label"));
                    self->calendarBox->addItem(label.isString() ? label.toString() : ref, ref);
                }
                self->calendarsKnown = true;
            }
            // Runs after the definitions and calendarsKnown are set, because it matches the shown
            // draft against both.
            self->renderFinancial();
            QString text;
            // The cases go from most to least serious and only the first that applies is shown:
            // with the workspace closed and the runner offline, the user reads about the closed
            // workspace.
            if (!mine->errors.isEmpty())
                text = mine->errors.join(QStringLiteral("；"));
            else if (!isJsonTrue(self->capabilities.value(QLatin1String("enabled"))))
                text = QStringLiteral("财务工作区未开放；可保留本机草稿。");
            else if (!isJsonTrue(self->capabilities.value(QLatin1String("runner")).toObject().value(QLatin1String("online"))))
                text = QStringLiteral("财务计算节点离线；已上传输入和本机草稿保留。");
            else if (self->calendarBox->count() < 2)
                text = QStringLiteral("当前账户没有可用登记日历，暂不能上传财务输入；已保存输入和本机草稿仍可读取。");
            else if (self->said != Said::Mode && self->linesSaid > mine->saidBefore)
                // All is open: a draft's answer said since the read began stays on the line.
                text.clear();
            else
                text = QStringLiteral("来源、状态与版本按账户能力开放。");
            if (!text.isEmpty())
                self->say(text, Said::Mode);
            self->updateActions();
        };
    };
    api->terminalRead(QStringLiteral("/quant/api/financial/capabilities"), {}, answer(QStringLiteral("capabilities")));
    api->terminalRead(QStringLiteral("/quant/api/financial/definitions"), {}, answer(QStringLiteral("definitions")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("100"));
    api->terminalRead(QStringLiteral("/quant/api/financial/calendars"), query, answer(QStringLiteral("calendars")));
}

// Rebuilds the financial widgets from the shown draft and the definitions. It also runs before the
// definitions have arrived, and then the scope, basis and state choices come out empty while the
// draft keeps its own values.
void TerminalQuantAuthoring::renderFinancial()
{
    // Keeps persistDraft from writing while the boxes and the list are filled, since their signals
    // are not blocked here.
    loading = true;
    const QJsonObject supported = definitions.value(QLatin1String("supportedSelection")).toObject();
    fillChoices(scopeBox, supported.value(QLatin1String("scope")).toArray(), QStringLiteral("parent"), QStringLiteral("母公司报表"),
                QStringLiteral("合并报表"), shown.selection.value(QLatin1String("scope")).toString());
    fillChoices(basisBox, supported.value(QLatin1String("flowBasis")).toArray(), QStringLiteral("quarter"),
                QStringLiteral("独立季度流量"), QStringLiteral("年初至今累计流量"),
                shown.selection.value(QLatin1String("flowBasis")).toString());
    // An unknown policy shows the first entry, whereas scope and basis above may show no selection
    // at all.
    policyBox->setCurrentIndex(qMax(0, policyBox->findData(shown.unitPolicy)));
    // A calendar no longer registered is no choice: the draft shows and keeps none.
    if (calendarsKnown) {
        // A draft with no calendar has an empty reference, which matches the prompt at index 0, so
        // only a reference missing from the list gives -1 and is cleared.
        int calendar = calendarBox->findData(shown.calendarRef);
        if (calendar < 0) {
            shown.calendarRef.clear();
            calendar = 0;
        }
        calendarBox->setCurrentIndex(calendar);
    }
    stateList->clear();
    const QJsonArray chosen = shown.selection.value(QLatin1String("selectedStateIds")).toArray();
    // Only an input's selection can be revised.
    const bool selectable = !shown.input.isEmpty() && !shown.selection.isEmpty();
    for (const QJsonValue& value : definitions.value(QLatin1String("items")).toArray()) {
        const QJsonObject definition = value.toObject();
        const QString id = definition.value(QLatin1String("id")).toString();
        auto* entry = new QListWidgetItem(definition.value(QLatin1String("name")).toString() + QStringLiteral(" · ") + id, stateList);
        entry->setData(Qt::UserRole, id);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(chosen.contains(QJsonValue(id)) ? Qt::Checked : Qt::Unchecked);
        if (!selectable)
            entry->setFlags(entry->flags() & ~Qt::ItemIsEnabled);
    }
    // Each rendering withdraws the confirmation, so a tick given for one draft or record never
    // carries over to the next.
    confirmBox->setChecked(false);
    loading = false;
    renderDeclarations();
    updateActions();
}

// Rebuilds the selected ids from the whole list, so they follow the order of the list and not of
// the ticking: ticking the third state and then the first stores first, third. An id in the draft
// that has no row drops out, and with nothing ticked the array is empty.
void TerminalQuantAuthoring::ticked()
{
    QJsonArray states;
    for (int i = 0; i < stateList->count(); ++i) {
        if (stateList->item(i)->checkState() == Qt::Checked)
            states.append(stateList->item(i)->data(Qt::UserRole).toString());
    }
    shown.selection.insert(QStringLiteral("selectedStateIds"), states);
    confirmBox->setChecked(false);
    // The declaration rows are worked out from the draft, so this comes after the new selection is
    // stored and before persistDraft, which then writes both in step.
    renderDeclarations();
    persistDraft();
    updateActions();
}

// Works out the declaration rows anew and rebuilds the table from them. Table row n stands for
// entry n of shown.declarations, and the edit handlers rely on that.
void TerminalQuantAuthoring::renderDeclarations()
{
    // Until the definitions are read the draft's rows stay as they are, unshown.
    if (!definitions.isEmpty()) {
        // Has to come before the assignment below, which replaces the rows the user has filled in.
        AuthoringDraftRules::rememberDeclarations(shown);
        shown.declarations = AuthoringDraftRules::declarationRows(shown, definitions);
    }
    const int count = definitions.isEmpty() ? 0 : static_cast<int>(shown.declarations.size());
    // Going through zero discards the old cells and their widgets, so no editor from the earlier
    // table stays tied to a row number that now means another field.
    declarations->setRowCount(0);
    declarations->setRowCount(count);
    // The rows are filled under every policy and only hidden, so switching the policy away and
    // back loses no entry.
    declarations->setVisible(shown.unitPolicy == QLatin1String("allow_declared"));
    const QJsonArray fieldDefinitions = definitions.value(QLatin1String("fields")).toArray();
    for (int row = 0; row < count; ++row) {
        const QJsonObject declared = shown.declarations.at(row).toObject();
        const QString field = declared.value(QLatin1String("id")).toString();
        auto* cell = new QTableWidgetItem(field);
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        declarations->setItem(row, 0, cell);
        auto* unit = new QComboBox;
        unit->setProperty("userContent", true);
        // Empty data means that nothing is declared for the field; financialOperation leaves such
        // a row out of the request.
        unit->addItem(QStringLiteral("不作声明"), QString());
        for (const QJsonValue& value : definitions.value(QLatin1String("unitOptions")).toArray()) {
            const QJsonObject option = value.toObject();
            const QString native = option.value(QLatin1String("nativeUnit")).toString();
            unit->addItem(native + QStringLiteral(" · ") + option.value(QLatin1String("currency")).toString(), native);
        }
        unit->setCurrentIndex(qMax(0, unit->findData(declared.value(QLatin1String("unit")).toString())));
        auto* positive = new QCheckBox;
        positive->setEnabled(FinancialPack::offersPositiveOutflow(fieldDefinitions, field));
        positive->setChecked(isJsonTrue(declared.value(QLatin1String("positive"))));
        auto* statement = new QLineEdit;
        statement->setMaxLength(2000);
        statement->setText(declared.value(QLatin1String("statement")).toString());
        setAccessibleNames(unit, QStringLiteral("声明单位 · ") + field, QStringLiteral("聲明單位 · ") + field, QStringLiteral("Declared unit · ") + field);
        setAccessibleNames(positive, QStringLiteral("流出为正 · ") + field, QStringLiteral("流出為正 · ") + field, QStringLiteral("Outflow positive · ") + field);
        setAccessibleNames(statement, QStringLiteral("依据与解释 · ") + field, QStringLiteral("依據與解釋 · ") + field, QStringLiteral("Basis and explanation · ") + field);
        // The table takes ownership of the three widgets, which were created without a parent.
        declarations->setCellWidget(row, 1, unit);
        declarations->setCellWidget(row, 2, positive);
        declarations->setCellWidget(row, 3, statement);
        // Connected once the values are set, so building a row changes nothing.
        auto edited = [this, row](const char* key, const QJsonValue& value) {
            // The row number was fixed when the table was built, so it is checked against the
            // draft's present rows before use.
            if (row >= shown.declarations.size())
                return;
            QJsonObject entry = shown.declarations.at(row).toObject();
            entry.insert(QLatin1String(key), value);
            shown.declarations.replace(row, entry);
            // A confirmation was given for the declarations as they stood, so any edit withdraws
            // it.
            confirmBox->setChecked(false);
            persistDraft();
        };
        // activated is emitted only when the user chooses an entry. toggled and textChanged also
        // follow changes made by code, so for those two connecting late is what matters.
        connect(unit, &QComboBox::activated, this, [unit, edited] { edited("unit", unit->currentData().toString()); });
        connect(positive, &QCheckBox::toggled, this, [edited](bool on) { edited("positive", on); });
        connect(statement, &QLineEdit::textChanged, this, [edited](const QString& text) { edited("statement", text); });
    }
}

// Checks the whole file before touching the draft, so a refused file leaves the earlier pack and
// its ids in place. Returns whether the pack was taken.
bool TerminalQuantAuthoring::loadPack(const QString& path)
{
    QByteArray bytes;
    if (!readBounded(path, FinancialPack::limit(capabilities), bytes) || bytes.isEmpty()) {
        fail(QStringLiteral("输入包必须为1字节至服务允许的大小，最多24 MiB。"));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top-level array or a bare value is valid JSON but is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(QStringLiteral("输入包必须是完整 JSON 对象。"));
        return false;
    }
    // A different pack is a different upload; the same bytes chosen again (also after the
    // draft was shown anew) keep its ids.
    const QString sha = FinancialPack::sha256(bytes);
    if (sha != shown.packSha256) {
        shown.uploadRequestId.clear();
        shown.uploadedInputId.clear();
        shown.uploadDescriptor = {};
    }
    // The bytes are kept exactly as read, not written anew from the parsed document: the hash is
    // taken over them, and the account record is later compared with that hash.
    shown.packBytes = bytes;
    shown.packSha256 = sha;
    shown.packLabel = FinancialPack::summary(QFileInfo(path).fileName(), bytes);
    packLabel->setText(shown.packLabel);
    persistDraft(false);
    updateActions();
    return true;
}

// Creates an input from a descriptor, uploads the pack to it and reads the record back. A retry
// resumes where the last attempt stopped: once the input's id is in the draft, the creation step
// is skipped.
void TerminalQuantAuthoring::uploadFinancial()
{
    if (!saveButton->isEnabled() || !api)
        return;
    const QStringList proofs = FinancialPack::proofRefs(shown.proofRefs);
    if (proofs.size() > 256) {
        fail(QStringLiteral("证明引用最多256项。"));
        return;
    }
    const QJsonObject descriptor{{QStringLiteral("name"), shown.name.trimmed()},
                                 {QStringLiteral("calendarRef"), shown.calendarRef},
                                 {QStringLiteral("proofRefs"), QJsonArray::fromStringList(proofs)},
                                 {QStringLiteral("byteLength"), static_cast<qint64>(shown.packBytes.size())}};
    // Renaming the draft, or changing its calendar, proofs or pack size, makes this a new request
    // for a new input; an unchanged retry keeps both ids. Another pack of the same length is
    // caught earlier, as loadPack empties the stored descriptor when the hash differs.
    if (descriptor != shown.uploadDescriptor) {
        shown.uploadRequestId = newUuid();
        shown.uploadedInputId.clear();
        shown.uploadDescriptor = descriptor;
    }
    if (shown.uploadRequestId.isEmpty())
        shown.uploadRequestId = newUuid();
    // The ids go with the draft: a retry from it, shown again later, is the same request.
    persistDraft(false);
    // Taken now as a pair, since the user may have switched to another draft or pack by the time
    // the creation is answered.
    const QByteArray bytes = shown.packBytes;
    const QString sha = shown.packSha256;
    const Asked asked = ask(AuthoringDraftRules::Sent::Upload);

    const QPointer<TerminalQuantAuthoring> self(this);
    // Serves both ways in: an input created just now and one kept from an earlier attempt.
    auto upload = [self, asked, bytes, sha](const QString& id) {
        // The input's id goes with the draft, so that a retry uploads to it instead of creating
        // another; a draft file that cannot take it is said with the answer.
        const Applied linked = self->applyTo(asked, [id](AuthoringDraft& draft) { draft.uploadedInputId = id; });
        self->api->terminalFinancialUpload(id, bytes, [self, asked, sha, id, linked](const TovraResult& result) {
            if (!self)
                return;
            if (!result.succeeded()) {
                // The input's id stays in the draft when the upload fails, so the next attempt
                // goes straight to uploading.
                self->failFor(asked, QStringLiteral("上传未确认，输入描述已保留，可使用同一请求重试。") + result.message);
                return;
            }
            self->readBack(
                inputsPath + QLatin1Char('/') + id, QStringLiteral("input"), id,
                [sha](const QJsonObject& record) { return record.value(QLatin1String("uploadSha256")).toString() == sha; }, asked,
                [self, asked, id, linked](const QJsonObject& record) {
                    if (!self->shownAsSent(asked)) {
                        self->storeInputRecord(asked, record, QStringLiteral("已上传并重新读取账户记录 %1，").arg(id) + unwrittenFor(linked));
                        return;
                    }
                    // A copy, so that the draft as it stood remains at hand whatever
                    // showInputRecord does to shown.
                    const AuthoringDraft carried = self->shown;
                    // showInputRecord stands first so that it runs in every case; the other way
                    // round, an unwritten link would short-circuit the && and the record would not
                    // be shown.
                    self->verifiedHere(self->showInputRecord(record, carried) && linked != Applied::Unwritten);
                });
        });
    };
    if (!shown.uploadedInputId.isEmpty()) {
        upload(shown.uploadedInputId);
        return;
    }
    // The request id is added to a copy and stays out of the descriptor, which must compare equal
    // on a retry.
    QJsonObject create = descriptor;
    create.insert(QStringLiteral("requestId"), shown.uploadRequestId);
    api->terminalQuantAuthor(QStringLiteral("POST"), inputsPath, create, [self, asked, upload](const TovraResult& result) {
        if (!self)
            return;
        if (!result.succeeded()) {
            self->failFor(asked, result.message);
            return;
        }
        const QString id = result.body.value(QLatin1String("input")).toObject().value(QLatin1String("id")).toString();
        // Nothing can be uploaded without an id. The request id is already stored with the draft,
        // so a retry repeats the same creation request.
        if (id.isEmpty()) {
            self->failFor(asked, QStringLiteral("服务未返回输入ID；请求编号保留。"));
            return;
        }
        upload(id);
    });
}

// Files a verified record as a draft under the input's own id, without changing the screen unless
// that very draft is shown. The draft the request came from is passed along as carried.
void TerminalQuantAuthoring::storeInputRecord(const Asked& asked, const QJsonObject& record, const QString& saved)
{
    const QString id = record.value(QLatin1String("id")).toString();
    // The sending draft is taken from the screen if it is still there, since that is its latest
    // state, and otherwise from the folder it was sent from.
    const AuthoringDraft carried = isShown(asked) ? shown : draftOf(asked.folder, asked.draftId, true);
    // The input's draft on screen takes the record through the value shown, so that its next
    // edit writes it back instead of overwriting it.
    if (asked.folder == draftFolder() && id == shown.id) {
        verifiedHere(showInputRecord(record, carried));
        return;
    }
    const AuthoringDraft local = draftOf(asked.folder, id, true);
    // A null pointer tells inputRecord that this input has no draft yet; draftOf reports that with
    // an empty id.
    const AuthoringDraft next = AuthoringDraftRules::inputRecord(record, local.id.isEmpty() ? nullptr : &local, carried);
    const bool written = writeDraft(asked.folder, next, true);
    // The folder depends on the account and the mode, so if either has changed since sending, the
    // picker is left alone.
    if (asked.folder == draftFolder())
        listDrafts();
    verifiedAway(asked, saved + (written ? QStringLiteral("已存为草稿；") : QStringLiteral("未能存为草稿；")));
}

// Sends validate, prepare or revisions for the shown input. Local checks come first, then the
// request id is settled and stored, then the request goes out and its result is read back. A check
// that fails returns before the stored request id is touched.
void TerminalQuantAuthoring::financialOperation(const QString& action)
{
    QPushButton* button = action == QLatin1String("validate") ? validateButton
        : action == QLatin1String("prepare")                  ? prepareButton
                                                              : reviseButton;
    if (!button->isEnabled() || !api)
        return;
    const QString id = shown.input.value(QLatin1String("id")).toString();
    QJsonObject body;
    // Validation names the upload hash it expects, the other actions the pack root, both taken
    // from the record the draft currently holds.
    if (action == QLatin1String("validate"))
        body.insert(QStringLiteral("expectedUploadSha256"), shown.input.value(QLatin1String("uploadSha256")));
    else
        body.insert(QStringLiteral("expectedPackRoot"), shown.input.value(QLatin1String("packRoot")));
    if (action == QLatin1String("revisions")) {
        const QStringList states = AuthoringDraftRules::tickedStates(shown.selection, definitions);
        if (states.isEmpty()) {
            fail(QStringLiteral("至少选择一种财务状态。"));
            return;
        }
        const QString scope = shown.selection.value(QLatin1String("scope")).toString();
        const QString basis = shown.selection.value(QLatin1String("flowBasis")).toString();
        if (!AuthoringDraftRules::supportedChoice(definitions, QStringLiteral("scope"), scope)
            || !AuthoringDraftRules::supportedChoice(definitions, QStringLiteral("flowBasis"), basis)) {
            fail(QStringLiteral("请选择服务支持的报表口径。"));
            return;
        }
        // Starts from the input's own selection and overrides three keys, so whatever else it
        // contains goes back unchanged. The whole object is later compared with the stored record.
        QJsonObject selection = shown.input.value(QLatin1String("selection")).toObject();
        selection.insert(QStringLiteral("selectedStateIds"), QJsonArray::fromStringList(states));
        selection.insert(QStringLiteral("scope"), scope);
        selection.insert(QStringLiteral("flowBasis"), basis);
        body.insert(QStringLiteral("selection"), selection);
        body.insert(QStringLiteral("unitPolicy"), shown.unitPolicy);
        // Under any other policy an empty array is sent, even if the draft still holds filled
        // rows.
        QJsonArray declared;
        if (shown.unitPolicy == QLatin1String("allow_declared")) {
            for (const QJsonValue& value : std::as_const(shown.declarations)) {
                const QJsonObject row = value.toObject();
                const QString unit = row.value(QLatin1String("unit")).toString();
                // A row counts as declared only once a unit is chosen; an explanation or a tick
                // alone does not put it in the request.
                if (unit.isEmpty())
                    continue;
                QString error;
                const QJsonObject declaration = FinancialPack::declaration(
                    {row.value(QLatin1String("id")).toString(), unit, isJsonTrue(row.value(QLatin1String("positive"))),
                     row.value(QLatin1String("statement")).toString()},
                    shown.input, definitions, &error);
                // The first row that does not make a valid declaration stops the whole request
                // with its own message, so no partial set is sent.
                if (declaration.isEmpty()) {
                    fail(error);
                    return;
                }
                declared.append(declaration);
            }
        }
        body.insert(QStringLiteral("declarations"), declared);
    }
    // The digest is taken before the request id joins the body; otherwise every new id would
    // change it and no repeat could be recognised. Sending the same revision twice gives the same
    // digest and keeps the id, while ticking one more state gives a new digest and a new id.
    const QString identity = TerminalControls::digest(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("action"), action}, {QStringLiteral("body"), body}});
    if (identity != shown.operationDigest) {
        shown.operationDigest = identity;
        shown.operationRequestId = newUuid();
    }
    body.insert(QStringLiteral("requestId"), shown.operationRequestId);
    // The id goes with the draft: the same request repeated later, also after leaving the
    // draft or a restart, keeps it.
    persistDraft(false);
    const bool revision = action == QLatin1String("revisions");
    const Asked asked = ask(revision ? AuthoringDraftRules::Sent::Revision : AuthoringDraftRules::Sent::Operation);
    const QPointer<TerminalQuantAuthoring> self(this);
    api->terminalQuantAuthor(
        QStringLiteral("POST"), inputsPath + QLatin1Char('/') + id + QLatin1Char('/') + action, body,
        [self, asked, id, revision, body](const TovraResult& result) {
            if (!self)
                return;
            if (!result.succeeded()) {
                self->failFor(asked, result.message);
                return;
            }
            const QString returned = result.body.value(QLatin1String("input")).toObject().value(QLatin1String("id")).toString();
            // Validate and prepare must answer for the input they were sent to, while a revision
            // may come back under a new id. An empty id is refused for all of them.
            if (returned.isEmpty() || (!revision && returned != id)) {
                self->failFor(asked, QStringLiteral("服务返回的输入身份不匹配。"));
                return;
            }
            self->readBack(
                inputsPath + QLatin1Char('/') + returned, QStringLiteral("input"), returned,
                [revision, body](const QJsonObject& record) {
                    const QJsonValue status = record.value(QLatin1String("status"));
                    if (!status.isString() || status.toString().isEmpty())
                        return false;
                    // For validate and prepare a non-empty status is enough. A revision must also
                    // have stored the selection and the unit policy as they were sent.
                    return !revision
                        || (record.value(QLatin1String("selection")) == body.value(QLatin1String("selection"))
                            && record.value(QLatin1String("unitPolicy")) == body.value(QLatin1String("unitPolicy")));
                },
                asked,
                [self, asked, id, returned](const QJsonObject& record) {
                    // Verified, the request is done: its id is not the draft's to repeat.
                    const QString requestId = asked.sent.operationRequestId;
                    // Clears the request only if the draft still holds the id that was sent. If
                    // another operation has since given the draft a new id, that one stays and can
                    // still be repeated.
                    auto done = [requestId](AuthoringDraft& draft) {
                        if (draft.operationRequestId == requestId) {
                            draft.operationRequestId.clear();
                            draft.operationDigest.clear();
                        }
                    };
                    if (self->shownAsSent(asked)) {
                        // Written before a new version takes the screen.
                        const Applied cleared = self->applyTo(asked, done);
                        const AuthoringDraft carried = self->shown;
                        self->verifiedHere(self->showInputRecord(record, carried) && cleared != Applied::Unwritten);
                        return;
                    }
                    // A new version becomes a draft of its own, as it would have on screen; the
                    // same input is the draft's record from now on, while it still holds the
                    // record the request was sent against.
                    if (returned != id) {
                        // Done first, because storeInputRecord fetches the sending draft again and
                        // should find it with the finished request already cleared.
                        const Applied cleared = self->applyTo(asked, done);
                        self->storeInputRecord(asked, record,
                                               QStringLiteral("账户记录 %1 已保存并重新读取，").arg(returned) + unwrittenFor(cleared));
                        return;
                    }
                    // The finished request is cleared and the new record put in by one change, so
                    // a single write stores both.
                    const Applied applied = self->applyTo(asked, [done, record](AuthoringDraft& draft) {
                        done(draft);
                        draft.input = record;
                    });
                    self->verifiedAway(asked, QStringLiteral("账户记录 %1 已保存并重新读取，").arg(returned) + recordedIn(applied));
                });
        });
}
