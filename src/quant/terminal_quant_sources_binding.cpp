/*
 * Turns the dataset and model chosen in the dialog into an experiment for the quant page. The work
 * is a chain of three reads, each started from the reply before it: the frozen dataset's record,
 * the financial definitions, then the session. The choices are copied at the start and compared
 * again as replies arrive. A failed check ends the chain through finish() with a message; a full
 * pass hands the experiment to created and closes the dialog.
 */
#include "quant/dataset_binding.h"
#include "quant/terminal_quant_sources.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QUrlQuery>

#include <QPointer>

void TerminalQuantSources::bindSelected()
{
    // busy keeps a second chain from starting during a held request. Without owner there is no
    // draft identity to compare, and without created nobody receives the result.
    if (busy || !owner || !created || !api)
        return;
    const QJsonObject entry = datasetBox->currentData().toJsonObject();
    const QJsonObject ref = entry.value(QLatin1String("datasetRef")).toObject();
    if (!DatasetBinding::validRef(ref, graph)) {
        say(QStringLiteral("冻结引用未通过身份校验。"));
        return;
    }
    const QString model = modelBox->currentData().toString();
    const QString draftIdentity = owner();
    const QString boundWorkspace = workspaceId;
    // The binding holds only while the dialog and the quant page still show what it started from.
    auto current = [this, model, draftIdentity, boundWorkspace, ref] {
        return workspaceId == boundWorkspace
            && datasetBox->currentData().toJsonObject().value(QLatin1String("datasetRef")).toObject() == ref
            && modelBox->currentData().toString() == model && owner && owner() == draftIdentity;
    };
    // Held first: the keyboard is noted before the bind button, disabled, hands it on.
    hold(tr3(QStringLiteral("正在核验数据集…"), QStringLiteral("正在核驗數據集…"), QStringLiteral("Verifying the dataset…")));
    busy = true;
    failing = tr3(QStringLiteral("研究未新建："), QStringLiteral("研究未新建："), QStringLiteral("Research not created: "));
    updateButtons();

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("datasetRoot"), ref.value(QLatin1String("datasetRoot")).toString());
    const QJsonValue entryScope = entry.value(QLatin1String("scope"));
    read(root + QLatin1Char('/') + ref.value(QLatin1String("datasetId")).toString(), query,
         [this, current, ref, entryScope, model, boundWorkspace](const QJsonObject& reply) {
             const QJsonValue item = reply.value(QLatin1String("item"));
             // The record may come wrapped under "item" or as the reply itself.
             const QJsonObject detailRecord = item.isObject() ? item.toObject() : reply;
             const QString admitted = DatasetBinding::admission(detailRecord, model);
             // The scope is compared only when the list entry carried one; the reference must
             // match in every case.
             if (!current() || detailRecord.value(QLatin1String("datasetRef")).toObject() != ref
                 || (entryScope.isObject() && detailRecord.value(QLatin1String("scope")) != entryScope)
                 || admitted.isEmpty()) {
                 finish(QStringLiteral("冻结身份、范围、研究准入或计算节点未通过重新核验。"));
                 return;
             }
             read(QStringLiteral("/quant/api/financial/definitions"), {},
                  [this, current, detailRecord, admitted, model, boundWorkspace](const QJsonObject& definitions) {
                      read(QStringLiteral("/quant/api/session"), {},
                           [this, current, detailRecord, admitted, model, boundWorkspace, definitions](const QJsonObject& session) {
                               // Two more replies have passed since the last check, so the choices
                               // are compared again, and the session must still name the workspace
                               // the binding began in.
                               if (!current()
                                   || session.value(QLatin1String("workspace")).toObject().value(QLatin1String("id"))
                                       != QJsonValue(boundWorkspace)) {
                                   finish(QStringLiteral("私有空间或当前草稿已变化。"));
                                   return;
                               }
                               const QJsonObject experiment = DatasetBinding::experiment(
                                   detailRecord, model, admitted, boundWorkspace,
                                   definitions.value(QLatin1String("items")).toArray());
                               if (experiment.isEmpty()) {
                                   finish(QStringLiteral("冻结范围或输入状态不完整。"));
                                   return;
                               }
                               // The hold ends before the experiment is handed over. The callback
                               // runs code outside this dialog and may destroy it, hence the
                               // guarded pointer before accept().
                               finish(QString());
                               const QPointer<TerminalQuantSources> self(this);
                               created(experiment);
                               if (self)
                                   accept();
                           });
                  });
         });
}
