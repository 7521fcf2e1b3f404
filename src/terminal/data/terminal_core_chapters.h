#pragma once

#include "terminal/data/terminal_core_typed_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

class QGroupBox;
class QLabel;
class QTableWidget;
class TerminalCoreTypedTable;
class QTextBrowser;

// The body of the Core reader: the security's identity and catalog coverage, the published
// records of the chosen chapter and period, and the detail of the selected record.
class TerminalCoreChapters : public QWidget {
public:
    explicit TerminalCoreChapters(QWidget* parent = nullptr);

    void setCatalog(const QJsonObject& catalog);
    void showIdentity();
    void setRecords(int kind, const QJsonArray& rows, bool append);
    void selected();

    // The largest typed table shown: rows and columns beyond these are left out with a note.
    static constexpr int maxTypedRows = 2000;
    static constexpr int maxTypedColumns = 200;

private:
    friend class TerminalCoreTest;

    // Fits the typed table's columns to its rows in view, once it is shown.
    void fitTypedColumns();

    int recordKind = 0;
    QJsonArray records;
    QLabel* identityTitle = nullptr;
    QLabel* identityNote = nullptr;
    QTableWidget* publishedRecords = nullptr;
    QTableWidget* coverageTable = nullptr;
    TerminalCoreTypedView* evidenceTypedTable = nullptr;
    TerminalCoreTypedTable* typedTable = nullptr;
    QTextBrowser* evidenceText = nullptr;
    QGroupBox* coverageDisclosure = nullptr;
    QGroupBox* detailGroup = nullptr;
};

// Digit grouping of a plain decimal text: "-1234.5" gives "-1,234.5"; any other text is kept.
QString groupedDecimal(const QString& text);
