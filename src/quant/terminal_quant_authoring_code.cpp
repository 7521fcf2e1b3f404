#include "market/bounded_file.h"
#include "market/json_number.h"
#include "quant/authoring_draft.h"
#include "quant/authoring_drafts.h"
#include "quant/terminal_quant_authoring.h"

#include "service/tovra_api.h"
#include "ui/dialogs/message_box.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>

namespace {

const QString projectsPath = QStringLiteral("/quant/api/code/projects");
constexpr qint64 maxCodeBytes = 1048576;

}  // namespace

void TerminalQuantAuthoring::saveCode()
{
    if (!saveButton->isEnabled() || !api)
        return;
    const QString language = shown.language;
    if (language != QLatin1String("dsl") && language != QLatin1String("python")) {
        fail(QStringLiteral("请选择支持的代码语言。"));
        return;
    }
    const QJsonObject body{{QStringLiteral("name"), shown.name.trimmed()},
                           {QStringLiteral("language"), language},
                           {QStringLiteral("code"), shown.code}};
    QJsonObject request = body;
    if (!shown.projectId.isEmpty())
        request.insert(QStringLiteral("version"), shown.version);
    const QString sentId = shown.projectId;
    const int sentVersion = shown.version;
    const Asked asked = ask(AuthoringDraftRules::Sent::Code);
    const QPointer<TerminalQuantAuthoring> self(this);
    auto reply = [self, asked, sentId, sentVersion, body](const TovraResult& result) {
        if (!self)
            return;
        // Left with its session, the save may or may not have been done: no conflict is known.
        if (result.sessionLeft()) {
            self->failFor(asked, QStringLiteral("保存结果尚未核验；本机草稿保留，请刷新账户记录。"));
            return;
        }
        // A project that is gone from the account can never be updated: once its read says it
        // is gone, the draft's next save creates one.
        if (result.status == 404 && !sentId.isEmpty()) {
            self->verifyGone(asked, sentId, Gone::Missing, result.message);
            return;
        }
        if (result.status < 200 || result.status > 299) {
            self->failFor(asked, result.status == 409 ? QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。")
                                                      : result.message);
            return;
        }
        if (!result.message.isEmpty()) {
            self->failFor(asked, result.message);
            return;
        }
        const QJsonObject item = result.body.value(QLatin1String("item")).toObject();
        const QString id = item.value(QLatin1String("id")).toString();
        const int itemVersion = wholeInt(item.value(QLatin1String("version")), 0);
        if (id.isEmpty() || (!sentId.isEmpty() && sentId != id) || itemVersion <= sentVersion) {
            self->failFor(asked, QStringLiteral("服务未返回可核验的新版本；草稿保留。"));
            return;
        }
        // The draft is that project's version from now on, whatever is shown meanwhile and
        // whatever was typed into it since: its next save updates the project instead of
        // creating another. A draft whose content was replaced from elsewhere keeps the version
        // it was based on, so that its save meets the version check instead of overwriting
        // this one.
        auto link = [id, itemVersion](AuthoringDraft& draft) { AuthoringDraftRules::linkProject(draft, id, itemVersion); };
        const Applied applied = self->applyTo(asked, link);
        if (applied != Applied::NotHeld && self->isShown(asked))
            self->hint->setText(QStringLiteral("账户项目 · v%1 · 本机改动").arg(itemVersion));
        Asked linked = asked;
        link(linked.sent);
        self->readBack(
            projectsPath + QLatin1Char('/') + id, QStringLiteral("item"), id,
            [body, itemVersion](const QJsonObject& record) {
                for (const char* key : {"name", "language", "code"}) {
                    if (record.value(QLatin1String(key)) != body.value(QLatin1String(key)))
                        return false;
                }
                return wholeInt(record.value(QLatin1String("version")), 0) == itemVersion;
            },
            linked,
            [self, linked, id, itemVersion, applied](const QJsonObject& record) {
                if (!self->shownAsSent(linked)) {
                    self->verifiedAway(linked, QStringLiteral("已保存为账户项目 %1 v%2 并重新读取，").arg(id).arg(itemVersion)
                                                   + recordedIn(applied));
                    return;
                }
                // Typed into since the save went out: the record read back would replace what
                // was typed, so the draft stays on screen as the project's local change.
                if (!AuthoringDraftRules::holdsAsSaved(self->shown, linked.sent)) {
                    self->say(QStringLiteral("已保存为账户项目 %1 v%2 并重新读取；保存后输入的改动保留在本草稿，尚未保存。")
                                      .arg(id)
                                      .arg(itemVersion)
                                  + (applied == Applied::Recorded ? QString() : unwrittenDraftText()),
                              Said::Shown);
                    self->updateActions();
                    return;
                }
                self->verifiedHere(self->showCodeRecord(record, QStringLiteral("已读取账户版本 v%1").arg(itemVersion)));
            });
    };
    if (sentId.isEmpty())
        api->terminalQuantAuthor(QStringLiteral("POST"), projectsPath, request, reply);
    else
        api->terminalQuantAuthor(QStringLiteral("PUT"), projectsPath + QLatin1Char('/') + sentId, request, reply);
}

void TerminalQuantAuthoring::deleteCode()
{
    if (!deleteButton->isEnabled() || !api)
        return;
    auto* question = plainQuestion(this, QStringLiteral("删除代码项目"), QStringLiteral("删除账户中的这个项目？本机草稿会保留。"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    question->setObjectName(QStringLiteral("quantCodeDeleteConfirm"));
    const QPointer<TerminalQuantAuthoring> self(this);
    const QString id = shown.projectId;
    const QString draftId = shown.id;
    const QString folder = draftFolder();
    connect(question, &QMessageBox::finished, this, [self, question, id, draftId, folder](int) {
        // The answer acts on the project that was asked about, and only while it is still shown.
        if (!self || question->standardButton(question->clickedButton()) != QMessageBox::Yes || self->shown.id != draftId
            || self->draftFolder() != folder || self->shown.projectId != id || !self->deleteButton->isEnabled())
            return;
        const Asked asked = self->ask(AuthoringDraftRules::Sent::Project);
        const QString path = projectsPath + QLatin1Char('/') + id;
        self->api->terminalQuantAuthor(QStringLiteral("DELETE"), path, {}, [self, asked, id](const TovraResult& result) {
            if (!self)
                return;
            if (result.sessionLeft()) {
                self->failFor(asked, QStringLiteral("尚未确认项目已删除，请刷新。"));
                return;
            }
            // Perhaps deleted elsewhere already: the deletion's own read tells.
            if (result.status == 404) {
                self->verifyGone(asked, id, Gone::Missing, result.message);
                return;
            }
            if (!result.succeeded()) {
                self->failFor(asked, result.message);
                return;
            }
            self->verifyGone(asked, id, Gone::Deleted, QStringLiteral("尚未确认项目已删除，请刷新。"));
        });
    });
}

void TerminalQuantAuthoring::verifyGone(const Asked& asked, const QString& id, Gone how, const QString& unconfirmed)
{
    const QPointer<TerminalQuantAuthoring> self(this);
    api->terminalRead(projectsPath + QLatin1Char('/') + id, {}, [self, asked, id, how, unconfirmed](const TovraResult& check) {
        if (!self)
            return;
        if (check.status != 404) {
            self->failFor(asked, unconfirmed);
            return;
        }
        self->unlinkGone(asked, id, how);
    });
}

void TerminalQuantAuthoring::unlinkGone(const Asked& sentFor, const QString& id, Gone how)
{
    // The answer concerns the project, whatever was shown in the draft since: the draft asked
    // from stays, as a plain local draft, and so does every other draft of the project.
    Asked asked = sentFor;
    asked.what = AuthoringDraftRules::Sent::Project;
    settle(asked);
    auto unlink = [id](AuthoringDraft& draft) { AuthoringDraftRules::unlinkProject(draft, id); };
    QStringList failed = unlinkOthers(asked, id);
    bool shownUnlinked = shownAsSent(asked);
    const Applied applied = applyTo(asked, unlink);
    bool shownWritten = applied != Applied::Unwritten;
    // The draft shown, the one the owner's reload stays on, is unlinked too when it is another
    // draft of the project than the one asked from, which is named when its file failed.
    if (!shownUnlinked && draftFolder() == asked.folder && shown.projectId == id) {
        if (!shownWritten)
            failed.prepend(asked.name);
        unlink(shown);
        shownWritten = persistDraft();
        shownUnlinked = true;
    }
    const QString gone = how == Gone::Deleted ? QStringLiteral("账户项目 %1 已删除").arg(id)
                                              : QStringLiteral("项目 %1 已不在账户中").arg(id);
    if (!shownUnlinked) {
        verifiedAway(asked, gone + QStringLiteral("，")
                                + (applied == Applied::Recorded ? QStringLiteral("该草稿保留为本机草稿；") : recordedIn(applied))
                                + unwrittenDraftsText(failed));
        return;
    }
    show(shown, QStringLiteral("账户项目已删除 · 本机草稿保留"));
    // A file still names the project: said, and the draft stays on screen.
    if (!shownWritten || !failed.isEmpty()) {
        say(gone + QStringLiteral("；") + (shownWritten ? QString() : unwrittenDraftText()) + unwrittenDraftsText(failed), Said::Shown);
        return;
    }
    const QString draftId = shown.id;
    const QPointer<TerminalQuantAuthoring> self(this);
    if (changed)
        changed();
    // The owner's reload opens the workbench afresh, on this draft: said there, so that the
    // user learns what became of the project.
    if (self && shown.id == draftId && draftFolder() == asked.folder)
        say(gone + (how == Gone::Deleted ? QStringLiteral("，本机草稿保留。") : QStringLiteral("，本机草稿保留；再次保存将新建项目。")),
            Said::Shown);
}

QStringList TerminalQuantAuthoring::unlinkOthers(const Asked& asked, const QString& projectId)
{
    QStringList failed;
    for (const AuthoringDrafts::Entry& entry : entriesOf(asked.folder)) {
        if (entry.id == asked.draftId || (asked.folder == draftFolder() && entry.id == shown.id))
            continue;
        AuthoringDraft draft = draftOf(asked.folder, entry.id, false);
        if (draft.projectId != projectId)
            continue;
        AuthoringDraftRules::unlinkProject(draft, projectId);
        if (!writeDraft(asked.folder, draft, false))
            failed.append(draft.name);
    }
    return failed;
}

bool TerminalQuantAuthoring::exportCode(const QString& path) const
{
    if (mode != codeMode || accountId.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = shown.code.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool TerminalQuantAuthoring::loadCode(const QString& path)
{
    if (mode != codeMode || accountId.isEmpty() || busy())
        return false;
    QByteArray bytes;
    if (!readBounded(path, maxCodeBytes, bytes)) {
        fail(QStringLiteral("代码文件无法读取或超过1 MiB。"));
        return false;
    }
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar(u'\0')) || text.toUtf8() != bytes) {
        fail(QStringLiteral("代码文件须为 UTF-8 文本。"));
        return false;
    }
    codeEditor->setPlainText(text);
    if (QFileInfo(path).fileName().section(QLatin1Char('.'), -1) == QLatin1String("py")
        && QFileInfo(path).fileName().contains(QLatin1Char('.'))) {
        shown.language = QStringLiteral("python");
        languageBox->setCurrentIndex(languageBox->findData(shown.language));
    }
    persistDraft();
    return true;
}
