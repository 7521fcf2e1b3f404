#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <functional>

class MonthGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTreeWidget;
class TovraApi;
struct TovraResult;

// The IPO calendar page of the terminal: the global calendar of one month and the A-share
// subscriptions of a date range, filtered into a month grid, a record table and a detail tree,
// with CSV and iCalendar exports and the assistant's observation and control. Its texts are
// Simplified Chinese only, but for the note on a reversed range, which is the dictionary's.
class TerminalIpo : public QWidget {
public:
    explicit TerminalIpo(TovraApi* api, QWidget* parent = nullptr);
    ~TerminalIpo() override;

    void reload();
    void invalidate();
    void render();

    QByteArray subscriptionCsv() const;
    void exportFiltered();
    // `undated`: events of a calendar file left out for having no day; the status line says how many.
    bool writeExport(const QString& path, const QByteArray& bytes, QJsonObject fields, int undated = 0);

    QJsonObject operatorRead(const QString& accountId, const QString& key, const QJsonObject& args) const;
    QJsonObject operatorApply(const QString& accountId, const QJsonObject& command, const QJsonObject& target);
    QJsonObject operatorAlternateRead(const QString& accountId, const QString& key, const QJsonObject& args) const;
    QJsonObject operatorAlternateApply(const QString& accountId, const QJsonObject& command,
                                       const QJsonObject& target);

private:
    friend class TerminalIpoTest;

    void exportCalendar();
    void applyReply(int tab, QDate start, QDate end, const TovraResult& result);
    // Whether the subscription dates are reversed; if so, says so beside them.
    bool refuseReversedRange();
    QJsonObject calendarState() const;
    QDate shownMonth() const;
    // Column widths from the texts shown.
    void fitColumns();

    TovraApi* api;
    quint64 generation = 0;
    MonthGrid* monthGrid = nullptr;
    QDateEdit* startDateEdit = nullptr;
    QDateEdit* endDateEdit = nullptr;
    QLabel* rangeNote = nullptr;
    QComboBox* marketBox = nullptr;
    QComboBox* eventBox = nullptr;
    QComboBox* viewBox = nullptr;
    QLineEdit* searchEdit = nullptr;
    QTableWidget* recordTable = nullptr;
    QTreeWidget* detailTree = nullptr;
    QLabel* summaryLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* allDatesButton = nullptr;
    QPushButton* csvButton = nullptr;
    QPushButton* icsButton = nullptr;
    QTabBar* tabBar = nullptr;
    QDate selectedDay;
    QJsonArray events;
    QJsonArray visibleRows;
    QJsonArray filtered;
    bool loading = false;
    bool loaded = false;
    QString error;
    int requestRevision = 0;
    QLabel* titleLabel = nullptr;
    QStringList columnKeys;
    int exportSequence = 0;
    int subscriptionSequence = 0;
    QJsonObject lastExport;
    QJsonObject reply;
    QDate loadedStart;
    QDate loadedEnd;
    QGroupBox* sourcesBox = nullptr;
    QTreeWidget* sourcesTree = nullptr;
};
