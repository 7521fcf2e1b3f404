#pragma once

#include "market/cursor_walk.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TerminalCoreChapters;
class TovraApi;

// The reader of a security's published Core database: one release, one fiscal year, one
// reporting period, chapter by chapter, with its records, evidence and documents.
class TerminalCore : public QDialog {
public:
    TerminalCore(TovraApi* api, const QString& symbol, const QString& functionId, int year, QWidget* parent = nullptr);

    QComboBox* control(const QString& key) const;
    void setPeriods(const QString& keep);
    void setTaxonomy();
    void load(bool more);

    // The service symbol of the security the reader was opened for.
    const QString& openedFor() const { return symbol; }
    // The assistant's view of one selector, and a planned change of it.
    QJsonObject observe(const QString& controlId, const QJsonObject& command, const QJsonObject& route) const;
    bool apply(const QString& controlId, const QJsonObject& command, const QJsonObject& target, const QJsonObject& route);

private:
    friend class TerminalCoreTest;

    void acceptCatalog(const QJsonObject& body, const QString& defaultChapter);
    void showRecords(int kind, bool more, const QJsonObject& body);
    void showNothingPublished();

    bool loading = false;
    bool loaded = false;
    QJsonArray periods;
    QJsonArray coverage;
    QComboBox* yearBox = nullptr;
    QComboBox* functionBox = nullptr;
    QComboBox* subsectionBox = nullptr;
    TovraApi* api;
    QString symbol;
    QString runId;
    CursorWalk walk;
    int year = 0;
    quint64 generation = 0;
    QComboBox* periodBox = nullptr;
    QComboBox* sectionBox = nullptr;
    QComboBox* kindBox = nullptr;
    QLabel* status = nullptr;
    QTreeWidget* rawFields = nullptr;
    TerminalCoreChapters* chapters = nullptr;
    QPushButton* nextPage = nullptr;
};

// The Core chapters that belong to a terminal function of a stock.
QStringList terminalCoreSections(const QString& functionId);
