/*
 * Carries strategies and experiments between the page's editor, local files and the quant service.
 * submit parses and checks the editor's text, then sends it as a plain strategy or, for schema 2,
 * hands it to submitExperiment, which saves first and runs the saved version. Opening a record,
 * importing a file and taking an experiment all pass through resetEditor, which drops the earlier
 * binding and advances draftGeneration. Dialogs and replies answer later, so their handlers hold a
 * QPointer to the page; imports and requests also compare accountGeneration, and saves compare
 * draftGeneration before they bind a record to the editor.
 */
#include "market/json_number.h"
#include "quant/terminal_quant.h"

#include "quant/experiment_plan.h"
#include "quant/factor_admission.h"
#include "quant/strategy_document.h"
#include "quant/terminal_graph.h"
#include "quant/terminal_strategy.h"
#include "service/tovra_api.h"
#include "ui/dialogs/save_path.h"

#include <QComboBox>
#include <QDate>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUuid>

#include <cmath>

namespace {

// These are positions in tabs, so they have to change together with the order of the tabs.
constexpr int editorTab = 1;
constexpr int overviewTab = 0;
constexpr int factorTab = 2;
constexpr int runTab = 3;
// Entries of sourceBox that belong to every draft. editExperiment may append one more at index 3,
// which resetEditor takes out again.
constexpr int fixedSources = 3;

// Only the JSON number 2 counts. A missing member, the text "2" or 2.5 gives false, and submit
// then treats the document as a plain strategy.
bool isSchemaTwo(const QJsonObject& document)
{
    const QJsonValue schema = document.value(QStringLiteral("schemaVersion"));
    return schema.isDouble() && schema.toDouble() == 2;
}

// A save (and the run asked with it) that succeeded after the editor had moved on to another
// draft.
QString unboundSave(const QString& id, int version, bool running = false)
{
    return (running ? QStringLiteral("已保存 %1 · v%2 并开始运行；编辑器已换成其他内容，未与这次保存关联。")
                    : QStringLiteral("已保存 %1 · v%2；编辑器已换成其他内容，未与这次保存关联。"))
        .arg(id)
        .arg(version);
}

}  // namespace

// Starts a blank draft. Callers put their text, ids or experiment in afterwards, because this
// overwrites all of them.
void TerminalQuant::resetEditor()
{
    // Saves sent before this point carry the old number, so their replies no longer match and
    // cannot bind their record to the new draft.
    ++draftGeneration;
    experiment = QJsonObject();
    sourceBox->setEnabled(true);
    // Removes from the end, so with four entries index 3 goes and entries 0 to 2 keep their
    // places.
    while (sourceBox->count() > fixedSources)
        sourceBox->removeItem(sourceBox->count() - 1);
    // With no id, the next plain save posts a new strategy instead of updating the one edited
    // before.
    strategyId.clear();
    strategyVersion = 0;
    editor->setPlainText(strategyText(blankStrategy(QDate::currentDate())));
    marketFile->clear();
    sourceBox->setCurrentIndex(0);
}

// Copies the selected record into the editor as a new draft. On the factor tab the selection goes
// into the present draft instead, through admitFactor.
void TerminalQuant::openInWorkbench()
{
    if (tabs->currentIndex() == factorTab) {
        admitFactor();
        return;
    }
    bool found = false;
    const QJsonObject record = selectedRecord(&found);
    if (!found)
        return;
    // The document is looked for under strategy first, then under config. A record with neither
    // leaves the present draft alone, since resetEditor runs only after both lookups.
    QJsonObject document = record.value(QStringLiteral("strategy")).toObject();
    if (document.isEmpty())
        document = record.value(QStringLiteral("config")).toObject();
    if (document.isEmpty())
        return;
    resetEditor();
    // A numeric version marks a saved strategy, so its id is taken and the next save updates it.
    // Otherwise strategyId stays empty from resetEditor and the save creates a strategy.
    if (record.value(QStringLiteral("version")).isDouble())
        strategyId = record.value(QStringLiteral("id")).toString();
    strategyVersion = wholeInt(record.value(QStringLiteral("version")), 0);
    editor->setPlainText(strategyText(document));
    tabs->setCurrentIndex(editorTab);
}

void TerminalQuant::importStrategy()
{
    QPointer<TerminalQuant> self(this);
    // The account may change while the dialog is open; a file chosen under the earlier account
    // must not replace the present draft.
    const quint64 generation = accountGeneration;
    askOpenPath(this, QStringLiteral("导入策略"), QStringLiteral("JSON (*.json)"), [self, generation](const QString& path) {
        if (!self || path.isEmpty() || self->accountGeneration != generation)
            return;
        const StrategyFile file = readStrategyFile(path);
        // Checked before resetEditor, so a file that cannot be read leaves the draft as it was.
        if (!file.error.isEmpty()) {
            self->status->setText(file.error);
            return;
        }
        self->resetEditor();
        self->editor->setPlainText(strategyText(file.strategy));
    });
}

void TerminalQuant::exportStrategy()
{
    // The text as it stands when the user asks, written unchanged even when it is not valid.
    const QByteArray text = editor->toPlainText().toUtf8();
    QPointer<TerminalQuant> self(this);
    askSavePath(this, QStringLiteral("导出策略"), QStringLiteral("tovra-strategy.json"), QStringLiteral("JSON (*.json)"),
                [self, text](const QString& path) {
                    if (!self || path.isEmpty())
                        return;
                    // QSaveFile writes to a temporary file and replaces the target only at commit,
                    // so a failed export leaves an existing file with its old contents.
                    QSaveFile file(path);
                    if (!file.open(QIODevice::WriteOnly)) {
                        self->status->setText(QStringLiteral("无法导出策略：") + file.errorString());
                        return;
                    }
                    // A short write counts as a failure too. Leaving without commit discards the
                    // temporary file.
                    if (file.write(text) != text.size() || !file.commit()) {
                        self->status->setText(QStringLiteral("无法导出策略：") + file.errorString());
                        return;
                    }
                });
}

// Keeps only the path. submit reads the file anew for each upload run, so a change on disk between
// two runs is picked up.
void TerminalQuant::importMarketData()
{
    QPointer<TerminalQuant> self(this);
    const quint64 generation = accountGeneration;
    askOpenPath(this, QStringLiteral("行情数据"), QStringLiteral("JSON (*.json)"), [self, generation](const QString& path) {
        if (!self || path.isEmpty() || self->accountGeneration != generation)
            return;
        self->marketFile->setText(path);
        self->sourceBox->setCurrentIndex(1);
    });
}

// Saves the editor's document or, with run set, asks for a run of it. The checks come before
// setBusy, so a refused document leaves the page free for another try.
void TerminalQuant::submit(bool run)
{
    if (accountId.isEmpty() || busy)
        return;
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(editor->toPlainText().toUtf8(), &error);
    const QJsonObject document = parsed.object();
    // A JSON array parses without error, so isObject is asked separately. A name made of blanks
    // counts as missing.
    if (error.error != QJsonParseError::NoError || !parsed.isObject()
        || document.value(QStringLiteral("name")).toString().trimmed().isEmpty()
        || !document.value(QStringLiteral("universe")).isObject()) {
        status->setText(QStringLiteral("策略需要有效的 JSON、名称及股票池。"));
        return;
    }
    if (reversedUniverseRange(document)) {
        // Said beside the dates, where they are put in order; an earlier save's word would read
        // as this one's.
        status->clear();
        strategy->openStage(QStringLiteral("universe"));
        return;
    }
    const QString refusal = TerminalGraph::validate(document);
    if (!refusal.isEmpty()) {
        status->setText(refusal);
        return;
    }
    QJsonObject body{{QStringLiteral("strategy"), document}};
    if (run) {
        body.insert(QStringLiteral("dataSource"), dataSource());
        // The market data travels inside the request and is read only for a run; a plain save
        // carries none.
        if (dataSource() == QLatin1String("upload")) {
            const MarketDataFile file = readMarketDataFile(marketFile->text());
            if (!file.error.isEmpty()) {
                status->setText(file.error);
                return;
            }
            body.insert(QStringLiteral("dataset"), file.dataset);
        }
    }
    if (isSchemaTwo(document)) {
        submitExperiment(body, run);
        return;
    }
    setBusy(true);
    status->setText(QStringLiteral("正在提交…"));
    QPointer<TerminalQuant> self(this);
    const quint64 generation = accountGeneration;
    // Remembers which draft the request was built from, as resetEditor may start another before
    // the reply comes.
    const quint64 sentDraft = draftGeneration;
    auto handler = [self, generation, sentDraft, run](const TovraResult& result) {
        if (!self || self->accountGeneration != generation)
            return;
        self->setBusy(false);
        if (!result.succeeded()) {
            // A failed call does not prove that nothing was stored, so the text sends the user to
            // the research records.
            self->status->setText(result.message + QStringLiteral("  可刷新研究记录核对结果。"));
            return;
        }
        const QJsonObject record = result.body.value(run ? QStringLiteral("job") : QStringLiteral("item")).toObject();
        const QString id = record.value(QStringLiteral("id")).toString();
        if (id.isEmpty()) {
            self->status->setText(QStringLiteral("返回记录缺少编号，请刷新核对。"));
            return;
        }
        if (run) {
            self->tabs->setCurrentIndex(runTab);
        } else if (self->draftGeneration != sentDraft) {
            // The editor holds another draft now: binding this record to it would make its next
            // save a new version of the strategy saved here.
            self->status->setText(unboundSave(id, wholeInt(record.value(QStringLiteral("version")), 0)));
            return;
        } else {
            // From here on a save of this draft goes to terminalQuantUpdate with this id and
            // version.
            self->strategyId = id;
            self->strategyVersion = wholeInt(record.value(QStringLiteral("version")), 0);
            self->tabs->setCurrentIndex(overviewTab);
        }
        self->status->setText(QStringLiteral("已保存   ") + id);
    };
    if (run) {
        // The run carries the document itself, so text that was never saved can be run too.
        api->terminalQuantPost(QStringLiteral("/quant/api/runs"), body, handler);
    } else if (strategyId.isEmpty()) {
        api->terminalQuantPost(QStringLiteral("/quant/api/strategies"), body, handler);
    } else {
        body.insert(QStringLiteral("version"), strategyVersion);
        api->terminalQuantUpdate(strategyId, body, handler);
    }
}

// Opens an experiment as a new draft. With keep, the next save goes to the record's id and
// version; without it only the document is used and the save names neither.
void TerminalQuant::editExperiment(const QJsonObject& record, bool keep)
{
    const QJsonObject document = experimentBase(record);
    if (!isSchemaTwo(document))
        return;
    resetEditor();
    experiment = keep ? record : QJsonObject();
    const bool market = !record.value(QStringLiteral("marketDatasetBinding")).toObject().isEmpty();
    // A record bound to a dataset gets an extra source entry and the box is locked on it until
    // resetEditor. The market binding decides the entry when both bindings are filled.
    if (market || !record.value(QStringLiteral("datasetBinding")).toObject().isEmpty()) {
        sourceBox->addItem(market ? QStringLiteral("已冻结完整市场") : QStringLiteral("已冻结财务数据集"),
                           market ? QStringLiteral("ready_market") : QStringLiteral("ready_dataset"));
        sourceBox->setCurrentIndex(sourceBox->count() - 1);
        sourceBox->setEnabled(false);
    }
    editor->setPlainText(strategyText(document));
    tabs->setCurrentIndex(editorTab);
}

// Takes an experiment only if its datasetBinding names a workspace that agrees with the known one.
// While workspaceId is empty, any named workspace is accepted and becomes the known one.
void TerminalQuant::takeExperiment(const QJsonObject& created)
{
    const QString owner =
        created.value(QStringLiteral("datasetBinding")).toObject().value(QStringLiteral("workspaceId")).toString();
    if (owner.isEmpty() || (!workspaceId.isEmpty() && owner != workspaceId))
        return;
    workspaceId = owner;
    editExperiment(created, true);
}

void TerminalQuant::submitExperiment(const QJsonObject& body, bool run)
{
    const QJsonObject document = body.value(QStringLiteral("strategy")).toObject();
    // Id, version and source are read now, because the user may open another draft before the
    // replies arrive.
    const QString id = experiment.value(QStringLiteral("id")).toString();
    const int version = wholeInt(experiment.value(QStringLiteral("version")), 0);
    const QString source = dataSource();
    const ExperimentPlan plan = planExperiment(experiment, document, source, workspaceId, run);
    if (!plan.error.isEmpty()) {
        status->setText(plan.error);
        return;
    }
    setBusy(true);
    status->setText(QStringLiteral("正在保存 V4 研究定义…"));
    QJsonObject request = plan.bindingPart;
    request.insert(QStringLiteral("strategy"), document);
    if (!id.isEmpty())
        request.insert(QStringLiteral("version"), version);

    QPointer<TerminalQuant> self(this);
    const quint64 generation = accountGeneration;
    const quint64 sentDraft = draftGeneration;
    const QJsonObject part = plan.bindingPart;
    // Handles the save reply and, for a run, sends the second request. The page stays busy between
    // the two, so every early return has to release it.
    auto saved = [self, generation, sentDraft, id, document, body, run, part, source](const TovraResult& result) {
        if (!self || self->accountGeneration != generation)
            return;
        if (!result.succeeded()) {
            self->setBusy(false);
            self->status->setText(result.message);
            return;
        }
        // The record is tried under experiment, then item, then as the body itself; the id and
        // version checks below reject a body that is no record.
        QJsonObject record = result.body.value(QStringLiteral("experiment")).toObject();
        if (record.isEmpty())
            record = result.body.value(QStringLiteral("item")).toObject();
        if (record.isEmpty())
            record = result.body;
        const QString newId = record.value(QStringLiteral("id")).toString();
        const int newVersion = wholeInt(record.value(QStringLiteral("version")), 0);
        if (newId.isEmpty() || newVersion <= 0) {
            self->setBusy(false);
            self->status->setText(QStringLiteral("V4 保存回执缺少版本。"));
            return;
        }
        // A first save has no id to compare, so whatever id comes back is taken; a later save must
        // return the id it was sent for.
        if (!id.isEmpty() && id != newId) {
            self->setBusy(false);
            self->status->setText(QStringLiteral("V4 保存回执与原研究不匹配。"));
            return;
        }
        // Only the draft that was sent takes the saved record; the run asked for still goes to
        // the experiment saved here.
        const bool bound = self->draftGeneration == sentDraft;
        // Just three members are replaced. Bindings the experiment came with stay in it and reach
        // planExperiment at the next submit.
        if (bound) {
            self->experiment.insert(QStringLiteral("id"), newId);
            self->experiment.insert(QStringLiteral("version"), newVersion);
            self->experiment.insert(QStringLiteral("strategy"), document);
        }
        if (!run) {
            self->setBusy(false);
            self->status->setText(bound ? QStringLiteral("V4 研究定义已保存   ·   v%1").arg(newVersion)
                                        : unboundSave(newId, newVersion));
            return;
        }
        // The run names the version this save returned: if version 4 was sent and 5 came back, 5
        // is run.
        QJsonObject runBody = part;
        runBody.insert(QStringLiteral("version"), newVersion);
        runBody.insert(QStringLiteral("dataSource"), source);
        if (body.contains(QStringLiteral("dataset")))
            runBody.insert(QStringLiteral("dataset"), body.value(QStringLiteral("dataset")));
        self->api->terminalExperiment(newId, runBody, true, [self, generation, bound, newId, newVersion](const TovraResult& reply) {
            if (!self || self->accountGeneration != generation)
                return;
            self->setBusy(false);
            if (!reply.succeeded()) {
                self->status->setText(reply.message);
                return;
            }
            if (reply.body.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString().isEmpty())
                self->status->setText(QStringLiteral("运行回执缺少任务编号。"));
            else if (bound)
                self->tabs->setCurrentIndex(runTab);
            else  // the user works on another draft: the runs tab would take the editor away
                self->status->setText(unboundSave(newId, newVersion, true));
        });
    };
    // An unchanged experiment is run without saving it again. The handler is called directly with
    // a reply built from the present record, so the same checks apply and version 3, say, is run
    // as version 3.
    if (run && !id.isEmpty() && document == experimentBase(experiment)) {
        saved(TovraResult{200, QString(), QJsonObject{{QStringLiteral("experiment"), experiment}}});
        return;
    }
    api->terminalExperiment(id, request, false, saved);
}

// Passes the parsed text and the selected factor to the free function of the same name and applies
// its answer. resetEditor is not called, so the draft keeps its ids, experiment and source.
void TerminalQuant::admitFactor()
{
    bool found = false;
    const QJsonObject factor = selectedRecord(&found);
    if (!found)
        return;
    const QJsonObject document = QJsonDocument::fromJson(editor->toPlainText().toUtf8()).object();
    // The :: is needed because the member function hides the free one. Id128 gives 32 hex digits
    // without braces or dashes.
    const FactorAdmission admission = ::admitFactor(document, factor, dataSource(), experiment,
                                                  QUuid::createUuid().toString(QUuid::Id128));
    if (!admission.message.isEmpty()) {
        status->setText(admission.message);
        return;
    }
    if (admission.changed)
        editor->setPlainText(strategyText(admission.document));
    if (admission.showEditor)
        tabs->setCurrentIndex(editorTab);
}
