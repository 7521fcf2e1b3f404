#include "quant/authoring_drafts.h"
#include "market/json_number.h"
#include "quant/terminal_quant_authoring.h"
#include "service/uuid_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>

QString TerminalQuantAuthoring::draftFolder() const
{
    return AuthoringDrafts::folder(AuthoringDrafts::base(), accountId, mode);
}

void TerminalQuantAuthoring::persistDraft(bool relist)
{
    if (loading || accountId.isEmpty() || draftId.isEmpty())
        return;
    QJsonObject object{
        {QStringLiteral("name"), nameEdit->text()},
        {QStringLiteral("projectId"), projectId},
        {QStringLiteral("version"), version},
        {QStringLiteral("language"), languageBox->currentData().toString()},
        {QStringLiteral("code"), codeEditor->toPlainText()},
        {QStringLiteral("kind"), kindBox->currentData().toString()},
        {QStringLiteral("members"), QJsonArray::fromStringList(selectedMembers)},
    };
    if (mode == financialMode) {
        QJsonObject selection = currentInput.value(QLatin1String("selection")).toObject();
        if (selectionShown) {
            QJsonArray states;
            for (int i = 0; i < stateList->count(); ++i) {
                if (stateList->item(i)->checkState() == Qt::Checked)
                    states.append(stateList->item(i)->data(Qt::UserRole).toString());
            }
            selection.insert(QStringLiteral("selectedStateIds"), states);
            selection.insert(QStringLiteral("scope"), scopeBox->currentData().toString());
            selection.insert(QStringLiteral("flowBasis"), basisBox->currentData().toString());
        } else {
            // Empty widgets are no choice of the user's: what the draft (or the shown record)
            // holds stays until it has been rendered against the definitions.
            const QJsonObject kept = draft.contains(QLatin1String("selection"))
                ? draft.value(QLatin1String("selection")).toObject()
                : selection;
            selection.insert(QStringLiteral("selectedStateIds"), kept.value(QLatin1String("selectedStateIds")).toArray());
            selection.insert(QStringLiteral("scope"), kept.value(QLatin1String("scope")).toString());
            selection.insert(QStringLiteral("flowBasis"), kept.value(QLatin1String("flowBasis")).toString());
        }
        object.insert(QStringLiteral("financialInput"), currentInput);
        object.insert(QStringLiteral("selection"), selection);
        object.insert(QStringLiteral("unitPolicy"), policyBox->currentData().toString());
        object.insert(QStringLiteral("declarationsDraft"),
                      selectionShown ? declarationDrafts() : draft.value(QLatin1String("declarationsDraft")).toArray());
        object.insert(QStringLiteral("calendarRef"), calendarShown ? calendarBox->currentData().toString()
                                                                   : draft.value(QLatin1String("calendarRef")).toString());
        object.insert(QStringLiteral("proofRefs"), proofsEdit->text());
    }
    // The id check keeps a draft id that came from the service from naming any other path.
    const bool written = AuthoringDrafts::write(draftFolder(), draftId, object);
    if (relist || !written)
        listDrafts();
}

void TerminalQuantAuthoring::listDrafts()
{
    const QSignalBlocker quiet(picker);
    picker->clear();
    const QList<AuthoringDrafts::Entry> entries = AuthoringDrafts::list(draftFolder());
    for (const AuthoringDrafts::Entry& entry : entries)
        picker->addItem(entry.label, entry.id);
    picker->setCurrentIndex(picker->findData(draftId));
}

void TerminalQuantAuthoring::restoreDraft(const QString& id)
{
    const QJsonObject object = AuthoringDrafts::read(draftFolder(), id);
    if (object.isEmpty())
        return;
    loading = true;
    draftId = id;
    projectId = object.value(QLatin1String("projectId")).toString();
    version = std::max(wholeInt(object.value(QLatin1String("version")), 0), 0);
    nameEdit->setText(object.value(QLatin1String("name")).toString());
    codeEditor->setPlainText(object.value(QLatin1String("code")).toString());
    languageBox->setCurrentIndex(qMax(0, languageBox->findData(object.value(QLatin1String("language")).toString())));
    kindBox->setCurrentIndex(qMax(0, kindBox->findData(object.value(QLatin1String("kind")).toString())));
    draft = object;
    selectionShown = false;
    calendarShown = false;
    selectedMembers.clear();
    for (const QJsonValue& member : object.value(QLatin1String("members")).toArray())
        selectedMembers.append(member.toString());
    if (mode == financialMode) {
        currentInput = object.value(QLatin1String("financialInput")).toObject();
        if (!currentInput.isEmpty()) {
            currentInput.insert(QStringLiteral("selection"), object.value(QLatin1String("selection")));
            currentInput.insert(QStringLiteral("unitPolicy"), object.value(QLatin1String("unitPolicy")));
        }
        proofsEdit->setText(object.value(QLatin1String("proofRefs")).toString());
        // The calendar shown is this draft's, or none: the one chosen for the draft shown
        // before is no choice of this one.
        if (calendarBox->count() > 0)
            calendarBox->setCurrentIndex(qMax(0, calendarBox->findData(object.value(QLatin1String("calendarRef")).toString())));
    }
    loading = false;
    hint->setText(projectId.isEmpty() ? QStringLiteral("本机草稿 · 尚未保存到账户")
                                      : QStringLiteral("账户项目 · v%1 · 本机改动").arg(version));
    // The states, selectors, policy and declarations show this draft at once, also while a
    // request or the start-up reads run, before an edit writes them back into it. What is not
    // loaded yet stays the draft's own until the start-up's end shows it (persistDraft).
    if (mode == financialMode)
        renderFinancial();
    listDrafts();
    updateActions();
}

void TerminalQuantAuthoring::fresh()
{
    ++generation;
    loading = true;
    busy = false;
    draftId = newUuid();
    projectId.clear();
    version = 0;
    currentInput = {};
    draft = {};
    selectedMembers.clear();
    choices.clear();
    packBytes.clear();
    uploadRequestId.clear();
    uploadedInputId.clear();
    uploadDescriptor = {};
    nameEdit->clear();
    codeEditor->clear();
    {
        const QSignalBlocker quiet(memberList);
        for (int i = 0; i < memberList->count(); ++i)
            memberList->item(i)->setCheckState(Qt::Unchecked);
    }
    proofsEdit->clear();
    packLabel->setText(QStringLiteral("选择原始 JSON 输入包"));
    hint->setText(QStringLiteral("本机草稿 · 尚未保存到账户"));
    loading = false;
    if (mode == financialMode)
        renderFinancial();
    persistDraft();
    updateActions();
}
