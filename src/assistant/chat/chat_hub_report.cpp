// The selected goal's report: one step per press (open, next page, save as Markdown).
#include "assistant/chat/tovra_chat_hub.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/research_report.h"
#include "ui/dialogs/save_path.h"

#include <QPointer>
#include <QSaveFile>
#include <QUrlQuery>

#include <cmath>

namespace {

// The report's chunk count, or -1 when it is not a whole number a report can have.
qint64 reportUnits(const QJsonObject& report)
{
    const QJsonValue units = report.value(QLatin1String("index")).toObject().value(QLatin1String("units"));
    if (!units.isDouble())
        return -1;
    const double value = units.toDouble();
    // The range is checked before the cast, since converting a double that qint64 cannot hold is
    // undefined. 12.0 gives 12; 2.5, -3 and 2.0e9 give -1.
    if (!std::isfinite(value) || value < 0 || value > 1.0e9 || std::floor(value) != value)
        return -1;
    return static_cast<qint64>(value);
}

}  // namespace

// The stored report decides the step. Empty, it is opened; with chunks missing, the next page is
// read; complete, it is offered for saving. With 12 units, an offset of 8 asks for a page and an
// offset of 12 asks for a path.
void TovraChatHub::readReport()
{
    if (!chat::validUuid(goalId) || session.account.isEmpty())
        return;
    QPointer<TovraChatHub> self(this);
    const quint64 member = memberGeneration;
    const quint64 selection = selectionGeneration;
    const QString id = goalId;
    // Checked when an answer arrives, not when it is asked for: by then the hub may be gone, or
    // the member, selection or goal may have changed. A read's reply that fails this is dropped
    // and leaves status alone.
    const auto current = [self, member, selection, id] {
        return self && self->memberGeneration == member && self->selectionGeneration == selection && self->goalId == id;
    };

    if (report.isEmpty()) {
        api->workspaceRead(session, QStringLiteral("goals/") + id + QStringLiteral("/report/open"), QUrlQuery(),
                           [self, current, id](const TovraResult& result) {
            if (!current())
                return;
            const QJsonObject& body = result.body;
            if (result.succeeded() && body.value(QLatin1String("goalId")) == QJsonValue(id)
                && body.value(QLatin1String("snapshotAvailable")).toBool()) {
                const QJsonValue indexHash = body.value(QLatin1String("index")).toObject().value(QLatin1String("reportHash"));
                const QJsonValue manifestHash =
                    body.value(QLatin1String("manifest")).toObject().value(QLatin1String("reportHash"));
                // The index gives the chunk count and the manifest gives the hash that later page
                // requests name, so both have to describe the same report before it is kept.
                if (reportUnits(body) >= 0 && indexHash == manifestHash) {
                    self->report = body;
                    self->status.clear();
                } else {
                    self->status = QStringLiteral("报告目录与版本不一致。");
                }
            } else {
                self->status = result.message.isEmpty() ? QStringLiteral("当前研究尚无已保存的报告。") : result.message;
            }
            emit self->changed();
        });
        return;
    }

    const qint64 offset = chat::missingReportOffset(report);
    // An unusable count becomes 0, which makes the comparison below take the saving branch instead
    // of asking for pages.
    const qint64 units = std::max<qint64>(reportUnits(report), 0);
    const QString hash = report.value(QLatin1String("manifest")).toObject().value(QLatin1String("reportHash")).toString();
    if (offset >= units) {
        // The report as it stands when Save is chosen is the one written.
        const QByteArray text = chat::reportContent(report).toUtf8();
        askSavePath(window, trText(QStringLiteral("保存报告"), QStringLiteral("Save report"), QStringLiteral("保存报告")),
                    QStringLiteral("Tovra-report.md"), QStringLiteral("Markdown (*.md)"),
                    [self, current, text](const QString& path) {
            if (path.isEmpty() || !self)
                return;
            // The report of a research no longer selected is not written; the user hears why.
            if (!current()) {
                self->sayStatus(QStringLiteral("所选研究已变更，报告未保存。"),
                                QStringLiteral("The selected research changed; the report was not saved."),
                                QStringLiteral("所選研究已變更，報告未儲存。"));
                emit self->changed();
                return;
            }
            self->saveReport(path, text);
        });
        return;
    }
    if (!chat::validReportHash(hash))
        return;
    QUrlQuery query;
    // The cursor joins hash and offset, as in "<hash>:8", so the page asked for belongs to the
    // report that was opened.
    query.addQueryItem(QStringLiteral("cursor"), hash + QLatin1Char(':') + QString::number(offset));
    api->workspaceRead(session, QStringLiteral("goals/") + id + QStringLiteral("/report/pages"), query,
                       [self, current, hash, offset](const TovraResult& result) {
        if (!current())
            return;
        // The page may come wrapped under "page" or be the reply body itself; both forms are
        // accepted.
        const QJsonObject page = result.body.contains(QLatin1String("page"))
            ? result.body.value(QLatin1String("page")).toObject()
            : result.body;
        const QJsonValue pageOffset = page.value(QLatin1String("offset"));
        const bool sameOffset = pageOffset.isDouble() && pageOffset.toDouble() == double(offset);
        // A page is kept only if it names the same report, starts at the offset asked for and
        // holds chunks. Otherwise the stored report stays as it was, and the next press works from
        // the same state.
        if (result.succeeded() && page.value(QLatin1String("reportHash")) == QJsonValue(hash) && sameOffset
            && !page.value(QLatin1String("chunks")).toArray().isEmpty()) {
            // QJsonArray is a value: the copy is extended and put back, as appending to it alone
            // would not change the report.
            QJsonArray pages = self->report.value(QLatin1String("pages")).toArray();
            pages.append(page);
            self->report.insert(QStringLiteral("pages"), pages);
            self->status.clear();
        } else {
            self->status = result.message.isEmpty() ? QStringLiteral("报告分页未能核对。") : result.message;
        }
        emit self->changed();
    });
}

void TovraChatHub::saveReport(const QString& path, const QByteArray& text)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(). If opening, writing
    // or committing fails, a file already at the path keeps its content, and the error text
    // becomes the status.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        status = file.errorString();
    emit changed();
}
