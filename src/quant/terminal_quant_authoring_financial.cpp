#include "market/bounded_file.h"
#include "market/json_member.h"
#include "quant/financial_pack.h"
#include "quant/terminal_quant_authoring.h"

#include "market/terminal_controls.h"
#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/desktop_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QUrlQuery>
#include <QUuid>

#include <memory>
#include <optional>

namespace {

const QString inputsPath = QStringLiteral("/quant/api/financial/inputs");

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The three editors of a declaration row, when all exist.
struct RowEditors {
    QTableWidgetItem* field = nullptr;
    QComboBox* unit = nullptr;
    QCheckBox* positive = nullptr;
    QLineEdit* statement = nullptr;
    bool complete() const { return field && unit && positive && statement; }
};

RowEditors rowEditors(const QTableWidget* table, int row)
{
    return RowEditors{table->item(row, 0), qobject_cast<QComboBox*>(table->cellWidget(row, 1)),
                      qobject_cast<QCheckBox*>(table->cellWidget(row, 2)), qobject_cast<QLineEdit*>(table->cellWidget(row, 3))};
}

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

QJsonArray TerminalQuantAuthoring::declarationDrafts() const
{
    QJsonArray rows;
    for (int row = 0; row < declarations->rowCount(); ++row) {
        const RowEditors editors = rowEditors(declarations, row);
        if (!editors.complete())
            continue;
        rows.append(QJsonObject{{QStringLiteral("id"), editors.field->text()},
                                {QStringLiteral("unit"), editors.unit->currentData().toString()},
                                {QStringLiteral("positive"), editors.positive->isChecked()},
                                {QStringLiteral("statement"), editors.statement->text()}});
    }
    return rows;
}

void TerminalQuantAuthoring::bootFinancial()
{
    if (!api)
        return;
    busy = true;
    const qint64 boot = ++bootGeneration;
    capabilities = {};
    definitions = {};
    calendarBox->clear();
    calendarShown = false;
    updateActions();

    // The definitions and the calendars take effect together when the last read has answered:
    // until then a draft picked meanwhile offers no state, scope, basis or calendar, whose
    // choice the start-up's end would take back when it shows the draft.
    struct Boot {
        int outstanding = 3;
        QStringList errors;
        QJsonObject definitions;
        std::optional<QJsonArray> calendars;
    };
    auto shared = std::make_shared<Boot>();
    const QPointer<TerminalQuantAuthoring> self(this);
    auto answer = [self, boot, shared](const QString& name) {
        return [self, boot, shared, name](const TovraResult& result) {
            if (!self || self->bootGeneration != boot || self->mode != financialMode)
                return;
            if (!result.succeeded())
                shared->errors.append(result.message);
            else if (name == QLatin1String("capabilities"))
                self->capabilities = result.body;
            else if (name == QLatin1String("definitions"))
                shared->definitions = result.body;
            else
                shared->calendars = result.body.value(QLatin1String("items")).toArray();
            if (--shared->outstanding > 0)
                return;
            self->definitions = shared->definitions;
            if (shared->calendars) {
                const QSignalBlocker quiet(self->calendarBox);
                self->calendarBox->clear();
                self->calendarBox->addItem(QStringLiteral("请选择登记日历"), QString());
                for (const QJsonValue& value : std::as_const(*shared->calendars)) {
                    const QJsonObject entry = value.toObject();
                    const QString ref = entry.value(QLatin1String("calendarRef")).toString();
                    const QJsonValue label = entry.value(QLatin1String("label"));
                    self->calendarBox->addItem(label.isString() ? label.toString() : ref, ref);
                }
            }
            self->busy = false;
            self->renderFinancial();
            QString text;
            if (!shared->errors.isEmpty())
                text = shared->errors.join(QStringLiteral("；"));
            else if (!isJsonTrue(self->capabilities.value(QLatin1String("enabled"))))
                text = QStringLiteral("财务工作区未开放；可保留本机草稿。");
            else if (!isJsonTrue(self->capabilities.value(QLatin1String("runner")).toObject().value(QLatin1String("online"))))
                text = QStringLiteral("财务计算节点离线；已上传输入和本机草稿保留。");
            else if (self->calendarBox->count() < 2)
                text = QStringLiteral("当前账户没有可用登记日历，暂不能上传财务输入；已保存输入和本机草稿仍可读取。");
            else
                text = QStringLiteral("来源、状态与版本按账户能力开放。");
            self->status->setText(text);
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

void TerminalQuantAuthoring::renderFinancial()
{
    loading = true;
    {
        const QSignalBlocker quietStates(stateList);
        const QSignalBlocker quietScope(scopeBox);
        const QSignalBlocker quietBasis(basisBox);
        const QSignalBlocker quietPolicy(policyBox);
        const QJsonObject selection = currentInput.value(QLatin1String("selection")).toObject();
        if (!currentInput.isEmpty()) {
            nameEdit->setText(currentInput.value(QLatin1String("name")).toString());
            hint->setText(currentInput.value(QLatin1String("status")).toString() + QStringLiteral(" · ")
                          + currentInput.value(QLatin1String("id")).toString());
        }
        const QJsonObject supported = definitions.value(QLatin1String("supportedSelection")).toObject();
        fillChoices(scopeBox, supported.value(QLatin1String("scope")).toArray(), QStringLiteral("parent"),
                    QStringLiteral("母公司报表"), QStringLiteral("合并报表"), selection.value(QLatin1String("scope")).toString());
        fillChoices(basisBox, supported.value(QLatin1String("flowBasis")).toArray(), QStringLiteral("quarter"),
                    QStringLiteral("独立季度流量"), QStringLiteral("年初至今累计流量"),
                    selection.value(QLatin1String("flowBasis")).toString());
        policyBox->setCurrentIndex(qMax(0, policyBox->findData(currentInput.value(QLatin1String("unitPolicy")).toString())));
        const int calendar = calendarBox->findData(draft.value(QLatin1String("calendarRef")).toString());
        if (draft.value(QLatin1String("calendarRef")).isString() && calendar >= 0)
            calendarBox->setCurrentIndex(calendar);
        stateList->clear();
        const QJsonArray chosen = selection.value(QLatin1String("selectedStateIds")).toArray();
        for (const QJsonValue& value : definitions.value(QLatin1String("items")).toArray()) {
            const QJsonObject definition = value.toObject();
            const QString id = definition.value(QLatin1String("id")).toString();
            auto* entry = new QListWidgetItem(definition.value(QLatin1String("name")).toString() + QStringLiteral(" · ") + id,
                                              stateList);
            entry->setData(Qt::UserRole, id);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(chosen.contains(QJsonValue(id)) ? Qt::Checked : Qt::Unchecked);
            if (selection.isEmpty())
                entry->setFlags(entry->flags() & ~Qt::ItemIsEnabled);
        }
        confirmBox->setChecked(false);
    }
    selectionShown = !definitions.isEmpty();
    calendarShown = calendarBox->count() > 0;
    loading = false;
    units();
    updateActions();
}

void TerminalQuantAuthoring::units()
{
    QHash<QString, QJsonObject> known;
    for (const QJsonValue& value : draft.value(QLatin1String("declarationsDraft")).toArray()) {
        const QJsonObject entry = value.toObject();
        known.insert(entry.value(QLatin1String("id")).toString(), entry);
    }
    for (const QJsonValue& value : declarationDrafts()) {
        const QJsonObject entry = value.toObject();
        known.insert(entry.value(QLatin1String("id")).toString(), entry);
    }
    QStringList checked;
    for (int i = 0; i < stateList->count(); ++i) {
        if (stateList->item(i)->checkState() == Qt::Checked)
            checked.append(stateList->item(i)->data(Qt::UserRole).toString());
    }
    const QStringList fields = FinancialPack::requiredFields(checked, definitions.value(QLatin1String("items")).toArray());
    const QJsonArray fieldDefinitions = definitions.value(QLatin1String("fields")).toArray();
    declarations->setRowCount(0);
    declarations->setRowCount(fields.size());
    declarations->setVisible(policyBox->currentData().toString() == QLatin1String("allow_declared"));
    for (int row = 0; row < fields.size(); ++row) {
        const QString field = fields.at(row);
        const QJsonObject declared = known.value(field);
        auto* cell = new QTableWidgetItem(field);
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        declarations->setItem(row, 0, cell);
        auto* unit = new QComboBox;
        unit->setProperty("userContent", true);
        unit->addItem(QStringLiteral("不作声明"), QString());
        for (const QJsonValue& value : definitions.value(QLatin1String("unitOptions")).toArray()) {
            const QJsonObject option = value.toObject();
            const QString native = option.value(QLatin1String("nativeUnit")).toString();
            unit->addItem(native + QStringLiteral(" · ") + option.value(QLatin1String("currency")).toString(), native);
        }
        unit->setCurrentIndex(qMax(0, unit->findData(declared.value(QLatin1String("unit")).toString())));
        auto* positive = new QCheckBox;
        const bool offered = FinancialPack::offersPositiveOutflow(fieldDefinitions, field);
        positive->setEnabled(offered);
        positive->setChecked(offered && isJsonTrue(declared.value(QLatin1String("positive"))));
        auto* statement = new QLineEdit;
        statement->setMaxLength(2000);
        statement->setText(declared.value(QLatin1String("statement")).toString());
        setAccessibleNames(unit, QStringLiteral("声明单位 · ") + field, QStringLiteral("聲明單位 · ") + field, QStringLiteral("Declared unit · ") + field);
        setAccessibleNames(positive, QStringLiteral("流出为正 · ") + field, QStringLiteral("流出為正 · ") + field, QStringLiteral("Outflow positive · ") + field);
        setAccessibleNames(statement, QStringLiteral("依据与解释 · ") + field, QStringLiteral("依據與解釋 · ") + field, QStringLiteral("Basis and explanation · ") + field);
        declarations->setCellWidget(row, 1, unit);
        declarations->setCellWidget(row, 2, positive);
        declarations->setCellWidget(row, 3, statement);
        auto edited = [this] {
            confirmBox->setChecked(false);
            persistDraft();
        };
        connect(unit, &QComboBox::activated, this, edited);
        connect(positive, &QCheckBox::toggled, this, edited);
        connect(statement, &QLineEdit::textChanged, this, edited);
    }
}

bool TerminalQuantAuthoring::loadPack(const QString& path)
{
    QByteArray bytes;
    if (!readBounded(path, FinancialPack::limit(capabilities), bytes) || bytes.isEmpty()) {
        fail(QStringLiteral("输入包必须为1字节至服务允许的大小，最多24 MiB。"));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(QStringLiteral("输入包必须是完整 JSON 对象。"));
        return false;
    }
    if (bytes != packBytes) {
        uploadRequestId.clear();
        uploadedInputId.clear();
        uploadDescriptor = {};
    }
    packBytes = bytes;
    packLabel->setText(FinancialPack::summary(QFileInfo(path).fileName(), bytes));
    updateActions();
    return true;
}

void TerminalQuantAuthoring::uploadFinancial()
{
    if (!saveButton->isEnabled() || !api)
        return;
    const QStringList proofs = FinancialPack::proofRefs(proofsEdit->text());
    if (proofs.size() > 256) {
        fail(QStringLiteral("证明引用最多256项。"));
        return;
    }
    const QJsonObject descriptor{{QStringLiteral("name"), nameEdit->text().trimmed()},
                                 {QStringLiteral("calendarRef"), calendarBox->currentData().toString()},
                                 {QStringLiteral("proofRefs"), QJsonArray::fromStringList(proofs)},
                                 {QStringLiteral("byteLength"), static_cast<qint64>(packBytes.size())}};
    if (descriptor != uploadDescriptor) {
        uploadRequestId = newUuid();
        uploadedInputId.clear();
        uploadDescriptor = descriptor;
    }
    if (uploadRequestId.isEmpty())
        uploadRequestId = newUuid();
    const QByteArray bytes = packBytes;
    const QString sha = sha256(bytes);
    busy = true;
    const qint64 asked = ++generation;
    const QString askedDraft = draftId;
    updateActions();

    const QPointer<TerminalQuantAuthoring> self(this);
    auto upload = [self, asked, askedDraft, bytes, sha](const QString& id) {
        self->uploadedInputId = id;
        self->api->terminalFinancialUpload(id, bytes, [self, asked, askedDraft, sha, id](const TovraResult& result) {
            if (!self || self->generation != asked)
                return;
            if (!result.succeeded()) {
                self->failFor(askedDraft, QStringLiteral("上传未确认，输入描述已保留，可使用同一请求重试。") + result.message);
                return;
            }
            self->readBack(
                inputsPath + QLatin1Char('/') + id, QStringLiteral("input"), id,
                [sha](const QJsonObject& record) { return record.value(QLatin1String("uploadSha256")).toString() == sha; },
                askedDraft);
        });
    };
    if (!uploadedInputId.isEmpty()) {
        upload(uploadedInputId);
        return;
    }
    QJsonObject create = descriptor;
    create.insert(QStringLiteral("requestId"), uploadRequestId);
    api->terminalQuantAuthor(QStringLiteral("POST"), inputsPath, create, [self, asked, askedDraft, upload](const TovraResult& result) {
        if (!self || self->generation != asked)
            return;
        if (!result.succeeded()) {
            self->failFor(askedDraft, result.message);
            return;
        }
        const QString id = result.body.value(QLatin1String("input")).toObject().value(QLatin1String("id")).toString();
        if (id.isEmpty()) {
            self->failFor(askedDraft, QStringLiteral("服务未返回输入ID；请求编号保留。"));
            return;
        }
        upload(id);
    });
}

void TerminalQuantAuthoring::financialOperation(const QString& action)
{
    QPushButton* button = action == QLatin1String("validate") ? validateButton
        : action == QLatin1String("prepare")                  ? prepareButton
                                                              : reviseButton;
    if (!button->isEnabled() || !api)
        return;
    const QString id = currentInput.value(QLatin1String("id")).toString();
    QJsonObject body;
    if (action == QLatin1String("validate"))
        body.insert(QStringLiteral("expectedUploadSha256"), currentInput.value(QLatin1String("uploadSha256")));
    else
        body.insert(QStringLiteral("expectedPackRoot"), currentInput.value(QLatin1String("packRoot")));
    if (action == QLatin1String("revisions")) {
        QJsonArray states;
        for (int i = 0; i < stateList->count(); ++i) {
            if (stateList->item(i)->checkState() == Qt::Checked)
                states.append(stateList->item(i)->data(Qt::UserRole).toString());
        }
        if (states.isEmpty()) {
            fail(QStringLiteral("至少选择一种财务状态。"));
            return;
        }
        if (scopeBox->currentIndex() < 0 || basisBox->currentIndex() < 0) {
            fail(QStringLiteral("请选择服务支持的报表口径。"));
            return;
        }
        QJsonObject selection = currentInput.value(QLatin1String("selection")).toObject();
        selection.insert(QStringLiteral("selectedStateIds"), states);
        selection.insert(QStringLiteral("scope"), scopeBox->currentData().toString());
        selection.insert(QStringLiteral("flowBasis"), basisBox->currentData().toString());
        body.insert(QStringLiteral("selection"), selection);
        const QString policy = policyBox->currentData().toString();
        body.insert(QStringLiteral("unitPolicy"), policy);
        QJsonArray declared;
        if (policy == QLatin1String("allow_declared")) {
            for (int row = 0; row < declarations->rowCount(); ++row) {
                const RowEditors editors = rowEditors(declarations, row);
                if (!editors.complete() || editors.unit->currentData().toString().isEmpty())
                    continue;
                QString error;
                const QJsonObject declaration = FinancialPack::declaration(
                    {editors.field->text(), editors.unit->currentData().toString(), editors.positive->isChecked(),
                     editors.statement->text()},
                    currentInput, definitions, &error);
                if (declaration.isEmpty()) {
                    fail(error);
                    return;
                }
                declared.append(declaration);
            }
        }
        body.insert(QStringLiteral("declarations"), declared);
    }
    const QString identity = TerminalControls::digest(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("action"), action}, {QStringLiteral("body"), body}});
    if (identity != operationDigest) {
        operationDigest = identity;
        operationRequestId = newUuid();
    }
    body.insert(QStringLiteral("requestId"), operationRequestId);
    busy = true;
    updateActions();
    const qint64 asked = ++generation;
    const QString askedDraft = draftId;
    const QPointer<TerminalQuantAuthoring> self(this);
    api->terminalQuantAuthor(QStringLiteral("POST"), inputsPath + QLatin1Char('/') + id + QLatin1Char('/') + action, body,
                             [self, asked, askedDraft, id, action, body](const TovraResult& result) {
                                 if (!self || self->generation != asked)
                                     return;
                                 if (!result.succeeded()) {
                                     self->failFor(askedDraft, result.message);
                                     return;
                                 }
                                 const QString returned = result.body.value(QLatin1String("input")).toObject()
                                                              .value(QLatin1String("id")).toString();
                                 const bool revision = action == QLatin1String("revisions");
                                 if (returned.isEmpty() || (!revision && returned != id)) {
                                     self->failFor(askedDraft, QStringLiteral("服务返回的输入身份不匹配。"));
                                     return;
                                 }
                                 self->readBack(inputsPath + QLatin1Char('/') + returned, QStringLiteral("input"), returned,
                                                [revision, body](const QJsonObject& record) {
                                                    const QJsonValue status = record.value(QLatin1String("status"));
                                                    if (!status.isString() || status.toString().isEmpty())
                                                        return false;
                                                    return !revision
                                                        || (record.value(QLatin1String("selection")) == body.value(QLatin1String("selection"))
                                                            && record.value(QLatin1String("unitPolicy")) == body.value(QLatin1String("unitPolicy")));
                                                },
                                                askedDraft);
                             });
}
