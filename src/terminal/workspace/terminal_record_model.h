#pragma once

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

// The rows of the terminal's record table. Records keep their JSON and each cell's text is made
// when a view asks for it, so showing ten thousand records costs the rows in view; news items
// carry what their cards show. Views read the texts through the filter below.
class TerminalRecordModel : public QAbstractTableModel {
public:
    // A news item as its card and table row show it.
    struct NewsRow {
        QJsonObject article;
        QString title;
        QString analysis;
        QString description;
        QString language;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Records under `keys`; with no keys, one numbered column headed `numberedHeading`.
    // Columns of `numericKeys` head to the right.
    void setRecords(const QJsonArray& rows, const QStringList& keys, const QSet<QString>& numericKeys,
                    const QString& language, const QString& numberedHeading);
    void setNews(QList<NewsRow> rows);
    void clear();

    const QStringList& fields() const { return keys; }
    // The news item of a row, or null in record mode or out of range.
    const NewsRow* newsRow(int row) const;
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QJsonArray records;
    QStringList keys;
    QStringList headings;
    QList<bool> numeric;
    QString language;
    QList<NewsRow> news;
    bool newsMode = false;
};

// Shows the rows the filter text matched; every row while nothing is set.
class TerminalRecordFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // One flag a source row; an empty list shows every row.
    void setShown(const QList<bool>& rows);
    bool shows(int sourceRow) const { return shown.isEmpty() || shown.value(sourceRow, true); }
    // The source row of a row in view, or -1.
    int sourceRow(int row) const;
    // The row in view of a source row, or -1 while it is filtered out.
    int viewRow(int sourceRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& parent) const override;

private:
    QList<bool> shown;
};
