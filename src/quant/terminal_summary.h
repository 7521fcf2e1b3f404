#pragma once

#include <QJsonObject>
#include <QString>
#include <QTextBrowser>

// Colours the summary page is written in, as "#rrggbb".
struct SummaryColours {
    QString body;
    QString rule;
    QString muted;
};

// The summary page of one research record (strategy, factor, run, comparison, catalog entry):
// a heading, the description and a few tables. Every text taken from the record is escaped.
QString summaryHtml(const QJsonObject& record, const SummaryColours& colours);

// The read-only formatted view of one research record, beside its raw JSON. Each present()
// builds the page from the record and the current palette; a theme switch writes the record
// shown again in the new palette's colours, where the reader was.
class TerminalSummary : public QTextBrowser {
public:
    explicit TerminalSummary(QWidget* parent = nullptr);
    void present(const QJsonObject& record);

private:
    void write();

    QJsonObject shown;
};
