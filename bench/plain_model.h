#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The baseline of the table benchmarks: a model/view table of rows of ready texts, filled by
// copying them cell by cell as a page would.
class PlainModel : public QAbstractTableModel {
public:
    Q_NEVER_INLINE void fill(const QList<QStringList>& texts)
    {
        beginResetModel();
        rows.clear();
        rows.reserve(texts.size());
        for (const QStringList& source : texts) {
            QStringList cells;
            cells.reserve(source.size());
            for (const QString& text : source)
                cells.append(text);
            rows.append(cells);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() || rows.isEmpty() ? 0 : int(rows.first().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(rows.at(index.row()).at(index.column())) : QVariant();
    }

private:
    QList<QStringList> rows;
};
