#pragma once

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// A disclosure's typed table as the service lays it out: columns in their index order, cells
// placed left to right past the spans reaching down from the rows above. Rows are laid out
// from the top as far as they are asked for (a row's places depend on the spans above it), and
// a cell's text is read when a view asks for it, so a table at its size cap costs what its
// rows in view cost.
class TerminalCoreTypedTable : public QAbstractTableModel {
public:
    struct Span {
        int row = 0;
        int column = 0;
        int rows = 1;
        int columns = 1;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Shows `table` ({"columns": [...], "rows": [[cell, ...], ...]}) up to the given size.
    void setTable(const QJsonObject& table, int maxRows, int maxColumns);
    void clear();

    // Lays out the rows down to `row` (those above it first) unless that is done already.
    void placeThrough(int row) const;
    // The rows laid out so far, and the cells among them covering more than one place, in the
    // order they were found.
    int placedRows() const { return placed; }
    const QList<Span>& spans() const { return spanList; }
    // The sizes the service sent, before the cap.
    qsizetype sentRows() const { return rows.size(); }
    qsizetype sentColumns() const { return sentColumnCount; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QJsonObject cellAt(int row, int column) const;
    QVariant roleOf(const QJsonObject& cell, int role) const;

    QStringList headings;
    QJsonArray rows;
    qsizetype sentColumnCount = 0;
    int shownRows = 0;
    // The layout so far, extended as rows are asked for.
    mutable int placed = 0;
    // For each place of the rows laid out (row by row), the index of its cell in the row's
    // array, or -1.
    mutable QList<qint32> cellIndex;
    // For each column, the last row that a cell laid out so far covers in it: a place is free
    // when this lies above its row.
    mutable QList<int> coveredThrough;
    mutable QList<Span> spanList;
};
