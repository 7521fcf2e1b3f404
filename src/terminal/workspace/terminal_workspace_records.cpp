/*
 * Shows a list of JSON records, filters it, opens a row and writes the list to CSV. showRecords
 * fills the model and ends in applyFilter, which matches the search text, restores the current row
 * and decides which widgets are visible. recordRows is the shared list: filter flags, search texts
 * and heldRecord are all indexed by its rows, while table rows are view rows that currentRecord
 * translates back. News and analysis lists take the showNewsRows path and use the article grid
 * instead of the table and inspector.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "terminal/news/terminal_article_grid.h"

#include "market/terminal_records.h"
#include "terminal/workspace/terminal_record_export.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_headings.h"
#include "terminal/workspace/terminal_record_model.h"
#include "ui/dialogs/save_path.h"
#include "ui/record_tree.h"
#include "ui/widget_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsView>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

void TerminalWorkspace::showRecords(const QJsonArray& rows, const QString& sourceText)
{
    recordRows = rows;
    recordSearchTexts.clear();
    // News rows have their own model layout, so none of the column, width or held-row work below
    // applies to them.
    if (tool_ == QLatin1String("news") || tool_ == QLatin1String("analysis")) {
        showNewsRows(rows);
        return;
    }
    QSet<QString> numericKeys;
    const QStringList keys = presentationKeys(rows, &numericKeys);
    // The old fields are read before setRecords replaces them; they decide below whether the
    // column widths are measured again.
    const QStringList previous = recordModel->fields();
    // The current row stays where it was; a shorter list leaves it on its last row.
    const int held = currentRecord() >= 0 ? currentRecord() : heldRecord;
    // With row 7 held and 5 new rows this gives min(7, 4) = 4. An empty list gives -1, which means
    // no row is held.
    heldRecord = held < 0 ? -1 : std::min(held, int(rows.size()) - 1);

    // The flags describe rows of the previous list, so they are cleared before the model is
    // refilled.
    recordFilter->setShown({});
    recordModel->setRecords(rows, keys, numericKeys, language,
                            tr3(QStringLiteral("记录"), QStringLiteral("紀錄"), QStringLiteral("Record")));
    const int columns = recordModel->columnCount();
    // Widths from the headings and the first rows: cell texts are made only for rows in view.
    if (keys != previous || keys.isEmpty()) {
        const QFontMetrics metrics(recordTable->font());
        const int sampled = int(std::min<qsizetype>(rows.size(), 40));
        for (int c = 0; c < columns; ++c) {
            int width = metrics.horizontalAdvance(recordModel->headerData(c, Qt::Horizontal).toString()) + 32;
            for (int r = 0; r < sampled; ++r)
                width = std::max(width, metrics.horizontalAdvance(recordModel->text(r, c).left(100)) + 32);
            // A measured width of 282 stays 282 in the first column but is cut to 208 in the
            // others; a width of 60 is raised to 90.
            recordTable->setColumnWidth(c, std::clamp(width, 90, c == 0 ? 310 : 208));
        }
    }
    sourceLabel->setText(sourceText);
    exportButton->setEnabled(!rows.isEmpty());
    // The filter puts the current row back, or on the first match, which fills the inspector.
    applyFilter();
}

void TerminalWorkspace::applyFilter()
{
    const QString filter = searchBox->text().trimmed();
    // Differing sizes are the sign that the texts are stale: showRecords and showNewsRows empty
    // the list, and the first search afterwards rebuilds it. Code that replaces recordRows must
    // clear the texts as well, or a new list of equal length would be searched by the old texts.
    if (!filter.isEmpty() && recordSearchTexts.size() != recordRows.size()) {
        recordSearchTexts.clear();
        recordSearchTexts.reserve(recordRows.size());
        for (const QJsonValue& record : std::as_const(recordRows))
            recordSearchTexts.append(QString::fromUtf8(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact)));
    }
    const bool newsMode = tool_ == QLatin1String("news") || tool_ == QLatin1String("analysis");
    int matching = int(recordRows.size());
    // The list stays empty without a search text, which the filter takes as showing all rows.
    QList<bool> shown;
    if (!filter.isEmpty()) {
        matching = 0;
        shown.reserve(recordRows.size());
        for (int r = 0; r < recordRows.size(); ++r) {
            // A record that is not an object would have the search text "{}", so it is matched on
            // its own value instead.
            const bool match = recordRows.at(r).isObject() ? recordSearchTexts.at(r).contains(filter, Qt::CaseInsensitive)
                                                           : recordMatches(recordRows.at(r), filter);
            shown.append(match);
            matching += match ? 1 : 0;
        }
    }
    // This has to be read before setShown, because filtering the current row out of the view can
    // change the table's current index.
    const int held = currentRecord() >= 0 ? currentRecord() : heldRecord;
    recordFilter->setShown(shown);
    // The inspector belongs to record mode; news rows open in the reader instead. With no
    // match the current record is held; otherwise it stays while it matches, else the first
    // match becomes current.
    heldRecord = matching == 0 ? held : -1;
    if (!newsMode && matching == 0) {
        recordInspector->clear();
    } else if (!newsMode && !recordTable->currentIndex().isValid()) {
        // Suppose record 7 was held. If it is in the view again its view row is selected; if the
        // lookup gives a negative row, max() turns that into 0, the first match.
        const int row = held >= 0 ? recordFilter->viewRow(held) : -1;
        recordTable->selectRow(std::max(row, 0));
    }
    // While the supply graph is shown, a search without matches does not blank the page.
    // isHidden() asks whether the graph itself was hidden, so the answer does not depend on
    // whether the whole page is on screen.
    const bool nothing = matching == 0 && supplyView->isHidden();
    const QString text = matching == 0
        ? tr3(QStringLiteral("没有符合条件的记录"), QStringLiteral("沒有符合條件的紀錄"), QStringLiteral("No matching records"))
        : tr3(QStringLiteral("%1 条记录"), QStringLiteral("%1 筆紀錄"), QStringLiteral("%1 records")).arg(matching);
    dataStatus->setText(text);
    dataStatus->setVisible(!nothing);
    recordSplitter->setVisible(!newsMode && !nothing);
    articleGrid->setVisible(newsMode && !nothing);
    noRecords->setText(text);
    noRecords->setVisible(nothing);
}

int TerminalWorkspace::currentRecord() const
{
    const QModelIndex current = recordTable->currentIndex();
    // The filter leaves rows out, so a view row is not an index into recordRows; view row 0 may be
    // record 2.
    return current.isValid() ? recordFilter->sourceRow(current.row()) : -1;
}

void TerminalWorkspace::showDetails()
{
    recordInspector->clear();
    const int row = currentRecord();
    if (row < 0 || row >= recordRows.size())
        return;
    const QJsonObject record = recordRows.at(row).toObject();
    // Using the model's fields keeps the inspector in the same order as the table columns; null
    // and absent values get no line.
    for (const QString& key : recordModel->fields()) {
        const QJsonValue value = record.value(key);
        if (value.isNull() || value.isUndefined())
            continue;
        const QString text = recordText(key, value, language);
        auto* item = new QTreeWidgetItem(recordInspector, {recordHeading(key, language), text});
        item->setToolTip(1, plainToolTip(text));
    }
    auto* whole = new QTreeWidgetItem(recordInspector,
                                      {tr3(QStringLiteral("原始记录"), QStringLiteral("原始紀錄"), QStringLiteral("Original record")),
                                       QString()});
    // The record is stored on the item and its children are made on expansion. The forced
    // indicator is needed because Qt otherwise draws no expand arrow on an item without children.
    whole->setData(0, Qt::UserRole, record);
    whole->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    whole->setToolTip(0, tr3(QStringLiteral("展开所有字段，或复制整条原始记录"), QStringLiteral("展開所有欄位，或複製整筆原始紀錄"),
                             QStringLiteral("Expand all fields or copy the complete original record")));
}

void TerminalWorkspace::expandRecord(QTreeWidgetItem* item)
{
    const QVariant value = item->data(0, Qt::UserRole);
    // Items without stored data have nothing to unfold, and existing children mean the tree was
    // already built; without that test each expansion would add it again.
    if (!value.isValid() || item->childCount() > 0)
        return;
    appendRecordTree(item, value.toJsonObject(), language, 0);
}

void TerminalWorkspace::copyInspectorItem()
{
    const QTreeWidgetItem* item = recordInspector->currentItem();
    if (!item)
        return;
    const QVariant value = item->data(0, Qt::UserRole);
    // An item with a stored value is copied as indented JSON, a plain field line as heading, tab
    // and text.
    QApplication::clipboard()->setText(
        value.isValid() ? QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Indented))
                        : item->text(0) + QLatin1Char('\t') + item->text(1));
}

void TerminalWorkspace::openSelection(int row)
{
    if (row < 0 || row >= recordRows.size())
        return;
    const QJsonObject record = recordRows.at(row).toObject();
    // The order of the tests matters: supply nodes come first, then articles, then records with a
    // stock code, and the rest open in the inspector. The entity id is set before open() so that
    // it is in place when the route changes.
    if (!supplyData.isEmpty() && record.contains(QStringLiteral("layer"))) {
        supplyEntityId = record.value(QStringLiteral("id")).toString();
        open(QStringLiteral("supply"), QStringLiteral("xray"));
        return;
    }
    // An id and a title alone do not make an article; outside the news, analysis and hot tools a
    // publisher or a publication time is needed too.
    const bool article = record.value(QStringLiteral("id")).isString() && record.value(QStringLiteral("title")).isString()
        && (tool_ == QLatin1String("news") || tool_ == QLatin1String("analysis") || tool_ == QLatin1String("hot")
            || record.contains(QStringLiteral("publisher")) || record.contains(QStringLiteral("published_at")));
    if (article) {
        readArticle(record.value(QStringLiteral("id")).toString());
        return;
    }
    const QString code = stockCode(record);
    // An unset openInstrument callback would throw when called, so the record is then shown in the
    // inspector, as it is when it has no code.
    if (code.isEmpty() || !openInstrument) {
        showDetails();
        recordInspector->expandAll();
        return;
    }
    Instrument chosen = findInstrument(universe(), code);
    // A code missing from the universe still opens: the instrument is put together from the
    // record. Values that are not strings become empty, except the name, which falls back to the
    // code.
    if (chosen.symbol.isEmpty()) {
        const auto text = [&record](const char* key) {
            const QJsonValue value = record.value(QLatin1String(key));
            return value.isString() ? value.toString() : QString();
        };
        chosen.symbol = code;
        chosen.name = record.value(QStringLiteral("name")).isString() ? text("name") : code;
        chosen.asset = text("asset");
        chosen.currency = text("currency");
        chosen.market = text("market");
    }
    openInstrument(chosen);
}

void TerminalWorkspace::exportRecords()
{
    if (recordRows.isEmpty())
        return;
    const QString proposed = exportName(tool_, area, function);
    // The rows shown when Export is clicked are the ones written: the page may reload or
    // filter while the dialog is open.
    QList<bool> visible;
    // The flags are taken per row of recordRows, the same indexing csvBytes receives the records
    // in.
    visible.reserve(recordRows.size());
    for (int r = 0; r < recordRows.size(); ++r)
        visible.append(recordFilter->shows(r));
    const QByteArray bytes = csvBytes(recordRows, visible, language);
    const QPointer<TerminalWorkspace> self(this);
    // The bytes are held by value, so the file is written even if the page is gone by the time a
    // path is chosen; `self` is needed just to report an error. An empty path writes nothing.
    auto write = [self, bytes](const QString& path) {
        if (path.isEmpty())
            return;
        const QString error = writeExport(path, bytes);
        if (self && !error.isEmpty()) {
            self->dataStatus->setText(error);
            self->dataStatus->show();
        }
    };
    askSavePath(this, tr3(QStringLiteral("导出 CSV"), QStringLiteral("匯出 CSV"), QStringLiteral("Export CSV")), proposed,
                QStringLiteral("CSV (*.csv)"), write);
}
