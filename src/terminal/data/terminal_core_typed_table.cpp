/*
 * Lays a table sent as JSON, whose cells may span rows and columns, onto a plain grid that a view
 * can query by row and column. setTable takes the headings and row arrays and empties the layout;
 * data and multiData then read through cellAt, which first has placeThrough extend the layout down
 * to the row wanted. A row can be placed only after the rows above it, because their spans decide
 * which of its places are free. The layout grows during const reads, so its state is mutable.
 */
#include "terminal/data/terminal_core_typed_table.h"

#include "market/terminal_records.h"

#include <QCborArray>
#include <QCborMap>
#include <QFont>

#include <algorithm>
#include <cmath>

namespace {

// A fraction, a text or a missing value gives the fallback: 2.5 with fallback 1 gives 1. The clamp
// comes before the cast because converting a double beyond the range of int is undefined; 3e12
// gives 1000000000.
int integerOf(const QJsonValue& value, int fallback)
{
    const double number = value.toDouble(fallback);
    return value.isDouble() && number == std::floor(number) ? int(std::clamp(number, -1e9, 1e9)) : fallback;
}

}  // namespace

void TerminalCoreTypedTable::setTable(const QJsonObject& table, int maxRows, int maxColumns)
{
    beginResetModel();
    const QJsonArray columnsIn = table.value(QStringLiteral("columns")).toArray();
    rows = table.value(QStringLiteral("rows")).toArray();
    sentColumnCount = columnsIn.size();
    QList<QJsonObject> columns;
    for (const QJsonValue& value : columnsIn)
        columns.append(value.toObject());
    // Stable, so columns with the same index, or with none (counted as 0), stay in the order sent.
    std::stable_sort(columns.begin(), columns.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return integerOf(a.value(QStringLiteral("column_index")), 0) < integerOf(b.value(QStringLiteral("column_index")), 0);
    });
    // Columns are capped like rows: a reply of a million columns must not build a million headers.
    const int columnCount = int(std::min<qsizetype>(columns.size(), maxColumns));
    headings.clear();
    for (int c = 0; c < columnCount; ++c)
        headings << columns.at(c).value(QStringLiteral("label")).toString();
    shownRows = int(std::min<qsizetype>(rows.size(), maxRows));
    placed = 0;
    cellIndex.clear();
    // -1 lies above row 0, so each column starts out free.
    coveredThrough.fill(-1, columnCount);
    spanList.clear();
    endResetModel();
}

void TerminalCoreTypedTable::clear()
{
    beginResetModel();
    headings.clear();
    rows = QJsonArray();
    sentColumnCount = 0;
    shownRows = 0;
    placed = 0;
    cellIndex.clear();
    coveredThrough.clear();
    spanList.clear();
    endResetModel();
}

void TerminalCoreTypedTable::placeThrough(int row) const
{
    const int columnCount = int(headings.size());
    const int last = std::min(row, shownRows - 1);
    for (int r = placed; r <= last; ++r) {
        // New places start at -1. A row with too few cells leaves them so, and cellAt turns -1
        // into an empty cell.
        cellIndex.resize(qsizetype(r + 1) * columnCount, -1);
        const QJsonArray cells = rows.at(r).toArray();
        // The same storage read as CBOR: its look-ups by a Latin-1 key cost a fraction of the
        // JSON ones, which matters when a reader goes to the end of a table at its cap.
        const QCborArray stored = QCborArray::fromJsonArray(cells);
        int c = 0;
        for (qint32 i = 0; i < stored.size(); ++i) {
            // Passes the places taken by spans from above. With a cell of rowspan 2 at row 0,
            // column 0, coveredThrough[0] is 1, so the first cell of row 1 goes to column 1. Cells
            // left over when the columns run out are dropped.
            while (c < columnCount && coveredThrough.at(c) >= r)
                ++c;
            if (c >= columnCount)
                break;
            cellIndex[qsizetype(r) * columnCount + c] = i;
            // Most cells hold only their text: one look-up tells them from spanning ones.
            const QCborValue element = stored.at(i);
            if (element.isMap()) {
                const QCborMap map = element.toMap();
                if (map.size() == 1 && map.contains(QLatin1String("text"))) {
                    // c stays where it is: the place now counts as covered, so the loop above
                    // steps past it for the next cell.
                    coveredThrough[c] = r;
                    continue;
                }
            }
            const QJsonObject cell = cells.at(i).toObject();
            // Spans are held to 1..100, then cut at the edge of the rows and columns shown:
            // rowspan 10 at row 3 of 5 becomes 2.
            const int rowSpan = std::min(std::clamp(integerOf(cell.value(QLatin1String("rowspan")), 1), 1, 100), shownRows - r);
            const int columnSpan = std::min(std::clamp(integerOf(cell.value(QLatin1String("colspan")), 1), 1, 100), columnCount - c);
            if (rowSpan > 1 || columnSpan > 1)
                spanList.append({r, c, rowSpan, columnSpan});
            // A wide cell can run across a column that a longer span from above still covers; the
            // larger value keeps that longer reach.
            for (int cc = c; cc < c + columnSpan; ++cc)
                coveredThrough[cc] = std::max(coveredThrough.at(cc), r + rowSpan - 1);
        }
        placed = r + 1;
    }
}

QJsonObject TerminalCoreTypedTable::cellAt(int row, int column) const
{
    placeThrough(row);
    // Places are stored row by row, so the row must be below shownRows and the column below the
    // heading count. Both callers check this first.
    const qint32 index = cellIndex.at(qsizetype(row) * headings.size() + column);
    return index < 0 ? QJsonObject() : rows.at(row).toArray().at(index).toObject();
}

QVariant TerminalCoreTypedTable::roleOf(const QJsonObject& cell, int role) const
{
    if (role == Qt::DisplayRole) {
        // A cell without a text stays blank, while a text sent as null shows a dash.
        if (!cell.contains(QLatin1String("text")))
            return QString();
        const QJsonValue text = cell.value(QLatin1String("text"));
        return text.isNull() || text.isUndefined() ? QStringLiteral("—") : TerminalRecords::scalar(text, QStringLiteral("cn"));
    }
    if (role == Qt::FontRole && cell.value(QLatin1String("header")) == QJsonValue(true)) {
        QFont bold;
        bold.setWeight(QFont::Bold);
        return bold;
    }
    return {};
}

int TerminalCoreTypedTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows;
}

int TerminalCoreTypedTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headings.size());
}

QVariant TerminalCoreTypedTable::data(const QModelIndex& index, int role) const
{
    // Other roles are turned away before cellAt, so asking for them neither lays out rows nor
    // reads a cell.
    if (!index.isValid() || index.row() >= shownRows || index.column() >= headings.size()
        || (role != Qt::DisplayRole && role != Qt::FontRole))
        return {};
    return roleOf(cellAt(index.row(), index.column()), role);
}

// A delegate asks for several roles at once: the cell is read once for all of them.
void TerminalCoreTypedTable::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    const bool inside = index.isValid() && index.row() < shownRows && index.column() < headings.size();
    QJsonObject cell;
    bool read = false;
    for (QModelRoleData& roleData : roleDataSpan) {
        const int role = roleData.role();
        if (!inside || (role != Qt::DisplayRole && role != Qt::FontRole)) {
            roleData.clearData();
            continue;
        }
        if (!read) {
            cell = cellAt(index.row(), index.column());
            read = true;
        }
        roleData.setData(roleOf(cell, role));
    }
}

QVariant TerminalCoreTypedTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings.size())
        return headings.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
