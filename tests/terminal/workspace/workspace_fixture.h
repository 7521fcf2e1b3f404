/*
 * Gives the workspace tests a running window, a local service to answer it and a clock that stands
 * still until a test moves it. start() must succeed before the accessors are used, because they go
 * through the workspace it creates, and stop() takes window and clock down again. Row numbers
 * taken and returned here count the records under the filter, not the rows visible in the table.
 */
#pragma once

#include "support/service_fixture.h"
#include "terminal/workspace/terminal_clock.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimeZone>

#include <memory>

// A shown workspace talking to the loopback service, on a clock the test sets.
struct WorkspaceFixture {
    // Declared before the workspace, so it is destroyed after it; the workspace is built on this
    // service's api pointer.
    ServiceFixture service;
    std::unique_ptr<TerminalWorkspace> ws;
    // The clock reads this field at each call, so assigning to it moves the time for the running
    // workspace at once.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());

    bool start()
    {
        // An earlier workspace goes before the service starts again, and the new clock is in place
        // before the next workspace is built. If the service fails to start, ws stays null.
        ws.reset();
        setTerminalClock([this] { return now; });
        if (!service.start())
            return false;
        ws = std::make_unique<TerminalWorkspace>(service.api.get());
        ws->resize(1200, 800);
        ws->show();
        return true;
    }
    void stop()
    {
        ws.reset();
        // The installed clock captures this fixture, so it must not outlive it.
        setTerminalClock({});
    }

    template <class T>
    T* child(const char* name) const
    {
        // Gives null when no child has both this name and type T; the helpers below use the result
        // unchecked.
        return ws->findChild<T*>(QString::fromLatin1(name));
    }
    QTableView* table() const { return child<QTableView>("terminalRecords"); }
    // The table's filter and the rows under it, filtered out or not.
    QSortFilterProxyModel* filter() const { return qobject_cast<QSortFilterProxyModel*>(table()->model()); }
    QAbstractItemModel* records() const { return filter()->sourceModel(); }
    int rowCount() const { return records()->rowCount(); }
    int columnCount() const { return records()->columnCount(); }
    QString cell(int r, int c) const { return records()->index(r, c).data().toString(); }
    QString heading(int c) const { return records()->headerData(c, Qt::Horizontal).toString(); }
    // The record row of the table's current row, or -1.
    int currentRow() const
    {
        const QModelIndex current = table()->currentIndex();
        return current.isValid() ? filter()->mapToSource(current).row() : -1;
    }
    // A record that the filter hides maps to an invalid index, so the signal would then carry no
    // row.
    void doubleClick(int r) const { emit table()->doubleClicked(filter()->mapFromSource(records()->index(r, 0))); }
    QLabel* status() const { return child<QLabel>("terminalDataStatus"); }
    QLabel* notice() const { return child<QLabel>("terminalNoRecords"); }
    QLabel* title() const { return child<QLabel>("terminalTitle"); }
    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < rowCount(); ++r)
            texts.append(cell(r, c));
        return texts;
    }
    QStringList tabIds() const
    {
        auto* tabs = child<QTabBar>("terminalFunctionTabs");
        QStringList ids;
        for (int i = 0; i < tabs->count(); ++i)
            ids.append(tabs->tabData(i).toString());
        return ids;
    }
    int reads(const char* path) const { return service.own->count("GET", QString::fromLatin1(path)); }
};

inline Instrument appleShare()
{
    return {QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
            QStringLiteral("NASDAQ")};
}
