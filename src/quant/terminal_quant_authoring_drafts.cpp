#include "quant/authoring_drafts.h"
#include "quant/terminal_quant_authoring.h"
#include "service/uuid_check.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>

QString TerminalQuantAuthoring::draftFolder() const
{
    return AuthoringDrafts::folder(AuthoringDrafts::base(), accountId, mode);
}

AuthoringDraft TerminalQuantAuthoring::draftOf(const QString& folder, const QString& id, bool financial) const
{
    const auto kept = unwritten.constFind(draftKey(folder, id));
    if (kept != unwritten.constEnd())
        return *kept;
    const QJsonObject object = AuthoringDrafts::read(folder, id);
    return object.isEmpty() ? AuthoringDraft{} : AuthoringDraftFile::read(id, object, financial);
}

bool TerminalQuantAuthoring::writeDraft(const QString& folder, const AuthoringDraft& draft, bool financial)
{
    // The id check keeps a draft id that came from the service from naming any other path.
    const bool written = AuthoringDrafts::write(folder, draft.id, AuthoringDraftFile::write(draft, financial));
    if (written)
        unwritten.remove(draftKey(folder, draft.id));
    else
        unwritten.insert(draftKey(folder, draft.id), draft);
    return written;
}

bool TerminalQuantAuthoring::persistDraft(bool relist)
{
    if (loading || accountId.isEmpty() || shown.id.isEmpty())
        return false;
    const bool written = writeDraft(draftFolder(), shown, financialPage());
    if (relist || !written)
        listDrafts();
    // Edits that reach no file live only in the window: the user is told so, until a write
    // goes through again.
    if (!written)
        say(unwrittenDraftText(), Said::Shown);
    else if (status->text() == unwrittenDraftText())
        say(QString(), Said::Mode);
    return written;
}

bool TerminalQuantAuthoring::holds(const AuthoringDraft& draft, const Asked& asked) const
{
    // Only an answer that puts content into the draft needs the content it was sent from; a
    // deletion's answer concerns the project, whatever record was shown in its draft since.
    const bool aboutProject = asked.what == AuthoringDraftRules::Sent::Project;
    return (aboutProject || replacements.value(asked.key()) == asked.replaced)
        && AuthoringDraftRules::holds(draft, asked.sent, asked.what);
}

void TerminalQuantAuthoring::replaced(const QString& folder, const QString& id)
{
    ++replacements[draftKey(folder, id)];
}

TerminalQuantAuthoring::Applied TerminalQuantAuthoring::applyTo(const Asked& asked, const std::function<void(AuthoringDraft&)>& apply)
{
    if (isShown(asked)) {
        if (!holds(shown, asked))
            return Applied::NotHeld;
        apply(shown);
        const bool written = persistDraft();
        updateActions();
        return written ? Applied::Recorded : Applied::Unwritten;
    }
    AuthoringDraft draft = draftOf(asked.folder, asked.draftId, asked.financial);
    if (draft.id.isEmpty() || !holds(draft, asked))
        return Applied::NotHeld;
    apply(draft);
    const bool written = writeDraft(asked.folder, draft, asked.financial);
    if (asked.folder == draftFolder())
        listDrafts();
    return written ? Applied::Recorded : Applied::Unwritten;
}

QList<AuthoringDrafts::Entry> TerminalQuantAuthoring::entriesOf(const QString& folder) const
{
    QList<AuthoringDrafts::Entry> entries = AuthoringDrafts::list(folder);
    QSet<QString> listed;
    for (AuthoringDrafts::Entry& entry : entries) {
        const auto kept = unwritten.constFind(draftKey(folder, entry.id));
        if (kept != unwritten.constEnd())
            entry.label = kept->name;
        listed.insert(entry.id);
    }
    // Drafts with no file of their own come last, in the order of their ids: the newest file
    // stays first, the one the page opens on.
    QStringList kept;
    for (auto it = unwritten.cbegin(); it != unwritten.cend(); ++it) {
        if (it.key() == draftKey(folder, it->id) && !listed.contains(it->id))
            kept.append(it->id);
    }
    kept.sort();
    for (const QString& id : std::as_const(kept))
        entries.append({id, unwritten.value(draftKey(folder, id)).name});
    return entries;
}

void TerminalQuantAuthoring::listDrafts()
{
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (const AuthoringDrafts::Entry& entry : entriesOf(draftFolder()))
        picker->addItem(entry.label, entry.id);
    picker->setCurrentIndex(picker->findData(shown.id));
}

void TerminalQuantAuthoring::restoreDraft(const QString& id)
{
    const AuthoringDraft draft = draftOf(draftFolder(), id, financialPage());
    if (draft.id.isEmpty())
        return;
    show(draft);
    // A draft kept only in the window: its file is tried again, and said while it fails.
    if (unwritten.contains(draftKey(draftFolder(), id)))
        persistDraft();
}

void TerminalQuantAuthoring::fresh()
{
    show(AuthoringDraftRules::fresh(newUuid(), shown));
    // A signed-in user's new draft file exists at once.
    persistDraft();
}

void TerminalQuantAuthoring::show(const AuthoringDraft& next, const QString& hintText)
{
    // What was said of the draft shown is not said of the next one.
    if (said == Said::Shown && next.id != shown.id)
        say(QString(), Said::Mode);
    shown = next;
    render(hintText);
    // The choices listed are those of the draft's kind.
    if (mode == comparisonMode && !accountId.isEmpty() && choicesKind != shown.kind) {
        choices.clear();
        choicesPage = 1;
        loadChoices();
    }
}

void TerminalQuantAuthoring::render(const QString& hintText)
{
    loading = true;
    nameEdit->setText(shown.name);
    if (codeEditor->toPlainText() != shown.code)
        codeEditor->setPlainText(shown.code);
    // Undoing in one draft never brings back what was typed into another.
    codeEditor->document()->clearUndoRedoStacks();
    languageBox->setCurrentIndex(languageBox->findData(shown.language));
    kindBox->setCurrentIndex(qMax(0, kindBox->findData(shown.kind)));
    proofsEdit->setText(shown.proofRefs);
    packLabel->setText(shown.packBytes.isEmpty() ? QStringLiteral("选择原始 JSON 输入包") : shown.packLabel);
    QString text = hintText;
    if (text.isEmpty() && financialPage() && !shown.input.isEmpty())
        text = shown.input.value(QLatin1String("status")).toString() + QStringLiteral(" · ")
            + shown.input.value(QLatin1String("id")).toString();
    else if (text.isEmpty())
        text = shown.projectId.isEmpty() ? QStringLiteral("本机草稿 · 尚未保存到账户")
                                         : QStringLiteral("账户项目 · v%1 · 本机改动").arg(shown.version);
    hint->setText(text);
    renderMembers();
    loading = false;
    if (financialPage())
        renderFinancial();
    // The picker lists the folder as it was last written; showing a draft only points at it
    // (a draft not written yet is listed by its first write).
    {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(picker->findData(shown.id));
    }
    updateActions();
}

void TerminalQuantAuthoring::renderMembers()
{
    for (int i = 0; i < memberList->count(); ++i) {
        QListWidgetItem* item = memberList->item(i);
        item->setCheckState(shown.members.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
}
