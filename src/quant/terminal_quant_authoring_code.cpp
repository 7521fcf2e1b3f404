#include "quant/authoring_drafts.h"
#include "market/bounded_file.h"
#include "market/json_number.h"
#include "quant/terminal_quant_authoring.h"

#include "service/tovra_api.h"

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
    const QString language = languageBox->currentData().toString();
    if (language != QLatin1String("dsl") && language != QLatin1String("python")) {
        fail(QStringLiteral("请选择支持的代码语言。"));
        return;
    }
    const QJsonObject body{{QStringLiteral("name"), nameEdit->text().trimmed()},
                           {QStringLiteral("language"), language},
                           {QStringLiteral("code"), codeEditor->toPlainText()}};
    QJsonObject request = body;
    if (!projectId.isEmpty())
        request.insert(QStringLiteral("version"), version);
    const QString sentId = projectId;
    const int sentVersion = version;
    busy = true;
    updateActions();
    const qint64 asked = ++generation;
    const QPointer<TerminalQuantAuthoring> self(this);
    auto reply = [self, asked, sentId, sentVersion, body](const TovraResult& result) {
        if (!self || self->generation != asked)
            return;
        if (result.status < 200 || result.status > 299) {
            self->fail(result.status == 409 ? QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。")
                                            : result.message);
            return;
        }
        if (!result.message.isEmpty()) {
            self->fail(result.message);
            return;
        }
        const QJsonObject item = result.body.value(QLatin1String("item")).toObject();
        const QString id = item.value(QLatin1String("id")).toString();
        const int itemVersion = wholeInt(item.value(QLatin1String("version")), 0);
        if (id.isEmpty() || (!sentId.isEmpty() && sentId != id) || itemVersion <= sentVersion) {
            self->fail(QStringLiteral("服务未返回可核验的新版本；草稿保留。"));
            return;
        }
        self->readBack(projectsPath + QLatin1Char('/') + id, QStringLiteral("item"), id, [body, itemVersion](const QJsonObject& record) {
            for (const char* key : {"name", "language", "code"}) {
                if (record.value(QLatin1String(key)) != body.value(QLatin1String(key)))
                    return false;
            }
            return wholeInt(record.value(QLatin1String("version")), 0) == itemVersion;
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
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("删除代码项目"),
                                     QStringLiteral("删除账户中的这个项目？本机草稿会保留。"),
                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setObjectName(QStringLiteral("quantCodeDeleteConfirm"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<TerminalQuantAuthoring> self(this);
    const QString id = projectId;
    const qint64 shown = generation;
    connect(question, &QMessageBox::finished, this, [self, question, id, shown](int) {
        // The answer acts on the project that was asked about, and only while it is still shown.
        if (!self || question->standardButton(question->clickedButton()) != QMessageBox::Yes || self->generation != shown
            || self->projectId != id || !self->deleteButton->isEnabled())
            return;
        self->busy = true;
        self->updateActions();
        const qint64 asked = ++self->generation;
        const QString path = projectsPath + QLatin1Char('/') + id;
        self->api->terminalQuantAuthor(QStringLiteral("DELETE"), path, {}, [self, asked, path](const TovraResult& result) {
            if (!self || self->generation != asked)
                return;
            if (!result.succeeded()) {
                self->fail(result.message);
                return;
            }
            self->api->terminalRead(path, {}, [self, asked](const TovraResult& check) {
                if (!self || self->generation != asked)
                    return;
                if (check.status != 404) {
                    self->fail(QStringLiteral("尚未确认项目已删除，请刷新。"));
                    return;
                }
                self->projectId.clear();
                self->busy = false;
                self->version = 0;
                self->hint->setText(QStringLiteral("账户项目已删除 · 本机草稿保留"));
                self->persistDraft();
                self->updateActions();
                if (self->changed)
                    self->changed();
            });
        });
    });
    question->open();
}

bool TerminalQuantAuthoring::exportCode(const QString& path) const
{
    if (mode != codeMode || accountId.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = codeEditor->toPlainText().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool TerminalQuantAuthoring::loadCode(const QString& path)
{
    if (mode != codeMode || accountId.isEmpty() || busy)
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
        && QFileInfo(path).fileName().contains(QLatin1Char('.')))
        languageBox->setCurrentIndex(languageBox->findData(QStringLiteral("python")));
    persistDraft();
    return true;
}
