/*
 * Serves one table in two modes, JSON records or news items, and a filter that hides rows by flag.
 * Each change of content happens inside a model reset and empties the other mode's data, so views
 * drop their old indexes. In record mode the headings fix the column count, while the keys tell
 * where a cell's value lies. Cell text is worked out on request through recordText. The filter
 * converts between row numbers in view and row numbers in the source, which differ once rows are
 * hidden.
 */
#include "terminal/workspace/terminal_record_model.h"

#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_headings.h"
#include "ui/widget_kit.h"

void TerminalRecordModel::setRecords(const QJsonArray& rows, const QStringList& keys_, const QSet<QString>& numericKeys,
                                     const QString& language_, const QString& numberedHeading)
{
    beginResetModel();
    newsMode = false;
    news.clear();
    records = rows;
    keys = keys_;
    language = language_;
    headings.clear();
    numeric.clear();
    // Records without a usable key still need one column to be visible as rows. With no records
    // either, the table has no columns at all.
    if (keys.isEmpty() && !rows.isEmpty()) {
        headings.append(numberedHeading);
        numeric.append(false);
    }
    // headings and numeric grow together, because headerData reads both with the same section
    // number.
    for (const QString& key : keys) {
        headings.append(recordHeading(key, language));
        numeric.append(numericKeys.contains(key));
    }
    endResetModel();
}

void TerminalRecordModel::setNews(QList<NewsRow> rows)
{
    beginResetModel();
    newsMode = true;
    records = QJsonArray();
    keys.clear();
    headings.clear();
    numeric.clear();
    news = std::move(rows);
    endResetModel();
}

void TerminalRecordModel::clear()
{
    beginResetModel();
    newsMode = false;
    records = QJsonArray();
    keys.clear();
    headings.clear();
    numeric.clear();
    news.clear();
    endResetModel();
}

// The pointer leads into the model's own list, so it must not be kept past the next setRecords,
// setNews or clear.
const TerminalRecordModel::NewsRow* TerminalRecordModel::newsRow(int row) const
{
    return newsMode && row >= 0 && row < news.size() ? &news.at(row) : nullptr;
}

QString TerminalRecordModel::text(int row, int column) const
{
    if (newsMode)
        return row >= 0 && row < news.size() && column == 0 ? news.at(row).title : QString();
    if (row < 0 || row >= records.size() || column < 0 || column >= headings.size())
        return {};
    // Without keys there is just the numbered column, counted from 1: row 0 reads "1". This must
    // come before keys.at(column), which would be out of range.
    if (keys.isEmpty())
        return QString::number(row + 1);
    return recordText(keys.at(column), records.at(row).toObject().value(keys.at(column)), language);
}

int TerminalRecordModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has to report none.
    if (parent.isValid())
        return 0;
    return int(newsMode ? news.size() : records.size());
}

int TerminalRecordModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return newsMode ? 1 : int(headings.size());
}

QVariant TerminalRecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (newsMode) {
        const NewsRow& row = news.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case Qt::UserRole:
            return row.article;
        case Qt::UserRole + 1:
            return row.analysis;
        case Qt::AccessibleDescriptionRole:
            return row.description;
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole:
        return plainToolTip(text(index.row(), index.column()));
    // Cells align by their own value and headings by the numeric flag, so a text cell can stand to
    // the left under a right-aligned heading.
    case Qt::TextAlignmentRole:
        if (!keys.isEmpty() && records.at(index.row()).toObject().value(keys.at(index.column())).isDouble())
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant TerminalRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // News mode has no headings, so its header requests go to the base class here.
    if (orientation != Qt::Horizontal || section < 0 || section >= headings.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return headings.at(section);
    if (role == Qt::TextAlignmentRole && numeric.at(section))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

// Flags go by source row number, not by record, so they need setting again when the source rows
// change. An equal list returns early and spares a new filter run.
void TerminalRecordFilter::setShown(const QList<bool>& rows)
{
    if (rows == shown)
        return;
    shown = rows;
    invalidateFilter();
}

int TerminalRecordFilter::sourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return mapToSource(index(row, 0)).row();
}

int TerminalRecordFilter::viewRow(int row) const
{
    if (!sourceModel() || row < 0 || row >= sourceModel()->rowCount())
        return -1;
    // A hidden row maps to an invalid index, whose row is -1.
    return mapFromSource(sourceModel()->index(row, 0)).row();
}

bool TerminalRecordFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return shows(sourceRow);
}
