#pragma once

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// A disclosure's typed table as the service lays it out: columns in their index order, cells
// placed left to right past the spans reaching down from the rows above. Only the placement
// is worked out up front; a cell's text is read when a view asks for it, so a table at its
// size cap costs what its rows in view cost.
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

    // The cells covering more than one place, for the view.
    const QList<Span>& spans() const { return spanList; }
    // The sizes the service sent, before the cap.
    qsizetype sentRows() const { return rows.size(); }
    qsizetype sentColumns() const { return sentColumnCount; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QJsonObject cellAt(int row, int column) const;

    QStringList headings;
    QJsonArray rows;
    qsizetype sentColumnCount = 0;
    int shownRows = 0;
    // For each place (row by row), the index of its cell in the row's array, or -1.
    QList<qint32> cellIndex;
    QList<Span> spanList;
};
