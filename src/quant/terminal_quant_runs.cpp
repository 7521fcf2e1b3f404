/*
 * Shows or exports the report of the selected run, and cancels a run. Requests note
 * accountGeneration when they are sent, and their replies are dropped once it has changed.
 */
#include "quant/terminal_quant.h"

#include "quant/strategy_document.h"
#include "service/tovra_api.h"
#include "ui/dialogs/save_path.h"
#include "ui/look/status_line.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>

// One reply handler serves both uses. For run r1 it reads /quant/api/runs/r1/report into the
// details pane, or /quant/api/runs/r1/export to be saved.
void TerminalQuant::readReport(bool exportFile)
{
    if (recordId.isEmpty())
        return;
    const QString id = recordId;
    const quint64 generation = accountGeneration;
    QPointer<TerminalQuant> self(this);
    const QString path = QStringLiteral("/quant/api/runs/") + id
                         + (exportFile ? QStringLiteral("/export") : QStringLiteral("/report"));
    api->terminalRead(path, {}, [self, generation, id, exportFile](const TovraResult& result) {
        // The selection is compared too, so a late report does not appear under another run.
        if (!self || self->accountGeneration != generation || self->recordId != id)
            return;
        if (!result.succeeded()) {
            sayError(self->status, result.message);
            return;
        }
        clearError(self->status);
        if (!exportFile) {
            self->details->setPlainText(strategyText(result.body));
            return;
        }
        const QJsonObject report = result.body;
        // The report is captured by value and the suggested name carries its id, so selecting
        // another run while the path is chosen does not change what is written.
        askSavePath(self, QStringLiteral("导出研究报告"), QStringLiteral("tovra-quant-") + id + QStringLiteral(".json"),
                    QStringLiteral("JSON (*.json)"), [self, generation, report](const QString& file) {
                        if (!self || file.isEmpty() || self->accountGeneration != generation)
                            return;
                        self->writeReport(file, report);
                    });
    });
}

void TerminalQuant::writeReport(const QString& path, const QJsonObject& report)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        status->setText(file.errorString());
        return;
    }
    const QByteArray bytes = strategyText(report).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        status->setText(file.errorString());
}

void TerminalQuant::cancelRun()
{
    if (busy || recordId.isEmpty() || accountId.isEmpty())
        return;
    setBusy(true);
    const quint64 generation = accountGeneration;
    QPointer<TerminalQuant> self(this);
    api->terminalQuantPost(QStringLiteral("/quant/api/runs/") + recordId + QStringLiteral("/cancel"), QJsonObject(),
                           [self, generation](const TovraResult& result) {
                               if (!self || self->accountGeneration != generation)
                                   return;
                               self->setBusy(false);
                               if (!result.succeeded()) {
                                   self->status->setText(result.message);
                                   return;
                               }
                               // Cancelling only returns an acknowledgement, so the page is read
                               // again.
                               self->reload();
                           });
}
